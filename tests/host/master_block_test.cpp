/*
 * Pins down the byte layout of the master block through its accessor functions: which directory
 * entries are live, where fields and FAT links sit, how sector addresses compare with an area's
 * end, and how names are cut. Blocks come either from one repeated byte, patched at literal
 * offsets, or from a text description given to the image builder. The literal offsets matter,
 * since they check the layout independently of the constants used elsewhere.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "image_builder.h"
#include "master_block.h"

namespace {

MasterBlock Filled(unsigned char b) {
    MasterBlock mb;
    memset(mb.bytes, b, sizeof mb.bytes);
    return mb;
}

TEST(MasterBlockLayout, BlockOfFFHasNoLiveEntryAndAllFatFree) {
    MasterBlock mb = Filled(0xFF);
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j)
        EXPECT_FALSE(DirEntryIsLive(mb, j)) << j;
    for (int i = 0; i < SECTOR_COUNT; ++i)
        EXPECT_EQ(FatEntry(mb, i), FAT_FREE) << i;
}

// Zero means different things in the two tables: as an entry's byte 0 it marks the entry not live,
// but as a FAT value it is a link to sector 0, not a free sector.
TEST(MasterBlockLayout, BlockOf00HasNoLiveEntryAndEveryFatLinksToSectorZero) {
    MasterBlock mb = Filled(0x00);
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j)
        EXPECT_FALSE(DirEntryIsLive(mb, j)) << j;
    for (int i = 0; i < SECTOR_COUNT; ++i)
        EXPECT_EQ(FatEntry(mb, i), 0) << i;
}

struct LiveCase {
    unsigned char byte0;
    bool live;
};

TEST(MasterBlockLayout, ByteZeroDecidesWhetherAnEntryIsLive) {
    // 0x01 and 0xFE sit right beside the two values that mean not live, so a check that used a
    // range instead of those exact values would fail here.
    const LiveCase cases[] = {{0x00, false}, {0xFF, false}, {0x01, true}, {0xFE, true}, {'A', true}};
    for (const LiveCase& c : cases) {
        // Every entry holds a name and a firstSector; only byte 0 changes.
        MasterBlock mb = BuildMasterBlock(R"(
            file 0 "FIRST.BIN" 3
            file 7 "MIDDLE.BIN" 4
            file 95 "LAST.BIN" 5
        )");
        for (int j : {0, 7, 95}) {
            mb.bytes[MB_DIRECTORY_OFFSET + DIR_ENTRY_SIZE * j] = c.byte0;
            // The cast prints the byte as a number; streamed as it is, it would appear as a raw
            // character.
            EXPECT_EQ(DirEntryIsLive(mb, j), c.live) << "byte0 " << int(c.byte0) << " entry " << j;
        }
    }
}

// The bytes 05 01 must read as 0x0105 = 261; read in the opposite order they would give 0x0501 =
// 1281.
TEST(MasterBlockLayout, FieldsAreLittleEndianAtTheirOffsets) {
    MasterBlock mb = Filled(0xFF);
    // Entry 2's firstSector sits at 32 + 64 + 26 = 122; FAT entry 261 at 3104 + 522.
    mb.bytes[122] = 0x05;
    mb.bytes[123] = 0x01;
    mb.bytes[3626] = 0x05;
    mb.bytes[3627] = 0x01;
    EXPECT_EQ(DirEntryFirstSector(mb, 2), 261);
    EXPECT_EQ(FatEntry(mb, 261), 261);
    // The last FAT entry is the last two bytes of the block.
    mb.bytes[4094] = 0xEE;
    mb.bytes[4095] = 0xEE;
    EXPECT_EQ(FatEntry(mb, 495), FAT_END);
    // Entry 494 occupies bytes 4092 and 4093, still FF FF, so this catches a read that is off by
    // one entry.
    EXPECT_EQ(FatEntry(mb, 494), FAT_FREE);
}

TEST(MasterBlockLayout, EmptyFileIsStillALiveEntry) {
    MasterBlock mb = BuildMasterBlock(R"(file 4 "EMPTY" empty)");
    EXPECT_TRUE(DirEntryIsLive(mb, 4));
    EXPECT_EQ(DirEntryFirstSector(mb, 4), FAT_END);
}

// One call of SectorInArea; fsEnd is exclusive, and what labels the row when it fails.
struct AreaCase {
    const char* what;
    uint32_t fsStart, fsEnd;
    int sector;
    bool inside;
};

TEST(MasterBlockLayout, SectorLiesInsideWhenItsStartIsBelowTheEnd) {
    // A sector counts by its start alone: with ten sectors from 0x10000, sector 9 starts 36864
    // bytes in, below the end at 40960, while sector 10 starts exactly there and is outside. With
    // an end of 0 no unsigned start can be below it, so every sector is outside.
    const AreaCase cases[] = {
        {"ten sectors: first", 0x10000, 0x10000 + 10 * 4096, 0, true},
        {"ten sectors: last", 0x10000, 0x10000 + 10 * 4096, 9, true},
        {"ten sectors: one past", 0x10000, 0x10000 + 10 * 4096, 10, false},
        {"ten sectors: far past", 0x10000, 0x10000 + 10 * 4096, 495, false},
        {"record before first fill", 0, 0, 0, false},
        {"record before first fill, last", 0, 0, 495, false},
        {"starts below the end, ends past it", 0, 4096 * 5 + 1, 5, true},
        {"starts one byte below the end", 0, 4096 * 5 + 4095, 5, true},
        {"starts exactly at the end", 0, 4096 * 5, 5, false},
        // 0xFFFFF000 + 4096 wraps to 0, which is below any non-zero end.
        {"wrap: sector 0 near the top", 0xFFFFF000u, 0xFFFFFFFFu, 0, true},
        {"wrap: sector 1 wraps to 0", 0xFFFFF000u, 0x2000, 1, true},
        {"wrap: sector 3 wraps to 0x2000", 0xFFFFF000u, 0x2000, 3, false},
        {"end below start", 0x8000, 0x1000, 0, false},
    };
    for (const AreaCase& c : cases)
        EXPECT_EQ(SectorInArea(c.fsStart, c.fsEnd, c.sector), c.inside) << c.what;
}

TEST(MasterBlockLayout, SectorAddressWrapsIn32Bits) {
    EXPECT_EQ(SectorAddress(0x00200000u, 0), 0x00200000u);
    EXPECT_EQ(SectorAddress(0x00200000u, 495), 0x00200000u + 495u * 4096u);
    EXPECT_EQ(SectorAddress(0xFFFFF000u, 1), 0u);
    // The first sector step uses up the 4096 bytes left before the wrap, so 494 steps remain
    // counted from 0.
    EXPECT_EQ(SectorAddress(0xFFFFF000u, 495), 494u * 4096u);
}

struct NameCase {
    const char* what;
    const char* description;
    int entry;
    std::string expected;
};

// The descriptions are raw strings, so their \x escapes reach the builder as text and are decoded
// there, whereas the compiler decodes those in the expected names.
TEST(MasterBlockLayout, NameStopsAtZeroByteAndNeverLeavesItsEntry) {
    const NameCase cases[] = {
        {"plain name", R"(file 0 "README.TXT" 1)", 0, "README.TXT"},
        {"Shift-JIS bytes unchanged", R"(file 1 "\x83\x65\x83\x58\x83\x67.BIN" 1)", 1,
         "\x83\x65\x83\x58\x83\x67.BIN"},
        {"25 bytes and a zero", R"(file 2 "ABCDEFGHIJKLMNOPQRSTUVWXY" 1)", 2,
         "ABCDEFGHIJKLMNOPQRSTUVWXY"},
        // No zero byte at all in the 32 bytes: the name is cut before firstSector.
        {"no zero in the entry", R"(name 3 "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345")", 3,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        // The zero byte of a firstSector below 256 does not extend the name either.
        {"zero only inside firstSector", R"(name 4 "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            first 4 7)", 4, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {"name of one byte", R"(name 5 "\x01\x00")", 5, "\x01"},
    };
    for (const NameCase& c : cases) {
        MasterBlock mb = BuildMasterBlock(c.description);
        // The bytes after the entry must not leak into the name.
        if (c.entry + 1 < DIR_ENTRY_COUNT)
            memset(mb.bytes + MB_DIRECTORY_OFFSET + DIR_ENTRY_SIZE * (c.entry + 1), 'Z', 32);
        // Room for the longest name, its zero byte and 8 guard bytes, so a small overrun lands in
        // the guard instead of corrupting the stack.
        char name[DE_NAME_MAX + 1 + 8];
        // Filling with a non-zero byte makes a missing terminator visible: the string built from
        // name below would pick up question marks.
        memset(name, '?', sizeof name);
        int n = CopyDirEntryName(mb, c.entry, name);
        EXPECT_EQ(n, (int)c.expected.size()) << c.what;
        // The length function and the copy must agree, as callers may use either to size or read a
        // name.
        EXPECT_EQ(DirEntryNameLength(mb, c.entry), n) << c.what;
        EXPECT_EQ(std::string(name), c.expected) << c.what;
        EXPECT_EQ(name[DE_NAME_MAX + 1], '?') << c.what << ": wrote past the name buffer";
    }
}

TEST(MasterBlockLayout, LastEntryNameWithoutZeroStopsBeforeTheFat) {
    // Entry 95 ends where the FAT begins; a name there must not run into it.
    MasterBlock mb = Filled('N');
    // Every byte of the block is N, the FAT included, so only the length limit can end the name:
    // entry 95 starts at 32 + 32 * 95 = 3072, its name stops after 26 bytes at 3098, and the FAT
    // begins at 3104.
    EXPECT_EQ(DirEntryNameLength(mb, 95), DE_NAME_MAX);
    char name[DE_NAME_MAX + 1];
    CopyDirEntryName(mb, 95, name);
    EXPECT_EQ(std::string(name), std::string(DE_NAME_MAX, 'N'));
}

}  // namespace
