// The one chain walk: what it visits, in which order, and why it stops; and
// the strict number reading that the tools and the simulator share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chain_walk.h"
#include "image_builder.h"
#include "map_geometry.h"
#include "numbers.h"
#include "sector_chains.h"

namespace {

// One chain and what walking it must report. Description lines apply in order, so a later "fat"
// line replaces the link that the "file" line made: "file 0 "A" 4 5 6" then "fat 6 4" turns the
// end at 6 into a link back to 4.
struct WalkCase {
    const char* what;
    const char* description;  // entry 0 is the chain walked
    // The visited sectors in walk order, each listed once even when the chain loops. A sector in
    // range counts as visited before its own table value is judged, so a link to free sector 6
    // lists 6, while a link of 496 adds nothing.
    std::vector<uint16_t> sectors;
    ChainStop stop;
    // What stopped the walk: the end mark, the sector met a second time, or the number or mark
    // that is no usable link.
    uint16_t value;
};

TEST(ChainWalk, VisitsEachSectorOnceAndSaysWhyItStopped) {
    const WalkCase cases[] = {
        {"sound", "file 0 \"A\" 5 9 7", {5, 9, 7}, CHAIN_END, FAT_END},
        {"empty file", "file 0 \"A\" empty", {}, CHAIN_END, FAT_END},
        {"self-loop", "file 0 \"A\" 4\nfat 4 4", {4}, CHAIN_REVISIT, 4},
        {"back to the start", "file 0 \"A\" 4 5 6\nfat 6 4", {4, 5, 6}, CHAIN_REVISIT, 4},
        {"into the middle", "file 0 \"A\" 4 5 6\nfat 6 5", {4, 5, 6}, CHAIN_REVISIT, 5},
        {"link of 496", "file 0 \"A\" 4 5\nfat 5 496", {4, 5}, CHAIN_BAD_LINK, 496},
        {"link into a free sector", "file 0 \"A\" 4 5\nfat 5 6", {4, 5, 6}, CHAIN_BAD_LINK,
         FAT_FREE},
        {"link into a system sector", "fat 0 system\nfile 0 \"A\" 4\nfat 4 0", {4, 0},
         CHAIN_BAD_LINK, FAT_SYSTEM},
        {"bad first sector", "file 0 \"A\" empty\nfirst 0 0xCCCC", {}, CHAIN_BAD_LINK, FAT_SYSTEM},
        {"first sector 496", "file 0 \"A\" empty\nfirst 0 496", {}, CHAIN_BAD_LINK, 496},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.what);
        MasterBlock mb = BuildMasterBlock(c.description);
        std::vector<uint16_t> seen;
        // The callback gets each sector with its position from 0. Comparing before the push works
        // because seen.size() is then the position due next.
        ChainEnd end = WalkChain(mb, DirEntryFirstSector(mb, 0), [&](uint16_t s, int32_t k) {
            EXPECT_EQ(k, static_cast<int32_t>(seen.size()));
            seen.push_back(s);
        });
        EXPECT_EQ(seen, c.sectors);
        EXPECT_EQ(end.stop, c.stop);
        EXPECT_EQ(end.value, c.value);
        EXPECT_EQ(end.length, static_cast<int32_t>(c.sectors.size()));
        // With nothing visited there is no last sector, which is reported as -1.
        EXPECT_EQ(end.last, c.sectors.empty() ? -1 : c.sectors.back());
        // The list form must agree with the callback form; only the first end.length elements of
        // its array are compared.
        ChainList list = ListChain(mb, DirEntryFirstSector(mb, 0));
        EXPECT_EQ(std::vector<uint16_t>(list.sectors, list.sectors + list.end.length), c.sectors);
    }
}

// The longest walk there can be: every sector once, then back to the first.
TEST(ChainWalk, EndsAfterAllSectorsOfALoopThroughTheWholeTable) {
    // The "fat" line must follow the file's own links, as it replaces the end at 495 with a link
    // to 0. All 496 sectors are then listed before the repeat is noticed, and sector 0 keeps
    // position 0.
    MasterBlock mb = BuildMasterBlock(ChainFile(0, "A", EverySector()) + "fat 495 0\n");
    ChainList list = ListChain(mb, 0);
    EXPECT_EQ(list.end.length, SECTOR_COUNT);
    EXPECT_EQ(list.end.stop, CHAIN_REVISIT);
    EXPECT_EQ(ChainPosition(list, 495), 495);
    EXPECT_EQ(ChainPosition(list, 0), 0);
}

TEST(ChainWalk, OwnersAreTheHighestLiveEntryWithItsPosition) {
    MasterBlock mb = BuildMasterBlock(
        "file 1 \"A\" 10 11 12\n"
        "file 4 \"B\" 20 11\n"  // 11 shared: entry 4 decides, at position 1
        "file 2 \"C\" 30\n"
        "live 2 0x00\n");       // deleted: reaches nothing
    SectorOwners o = FindSectorOwners(mb);
    EXPECT_EQ(o.entry[10], 1);
    EXPECT_EQ(o.position[10], 0);
    EXPECT_EQ(o.entry[11], 4);
    EXPECT_EQ(o.position[11], 1);
    // Sector 30 is still linked in the table, but its only entry is deleted, so both owner and
    // position are -1.
    EXPECT_EQ(o.entry[30], -1);
    EXPECT_EQ(o.position[30], -1);
    EXPECT_EQ(ListEntryChain(mb, 2).end.length, 0);
}

TEST(MapGeometry, CellsTileThePictureWithOneWhiteLineBetween) {
    EXPECT_EQ(MAP_WIDTH, 385);
    EXPECT_EQ(MAP_HEIGHT, 435);
    // Right and bottom are exclusive. Cells step by 24 across and 14 down, 16 to a row: sector 17
    // is column 1, row 1, so left is 1 + 24 = 25 and top is 1 + 14 = 15.
    const struct {
        int sector;
        CellBox box;
    } corners[] = {{0, {1, 1, 24, 14}}, {17, {25, 15, 48, 28}}, {495, {361, 421, 384, 434}}};
    for (const auto& c : corners) {
        CellBox b = MapCellBox(c.sector);
        EXPECT_EQ(b.left, c.box.left);
        EXPECT_EQ(b.top, c.box.top);
        EXPECT_EQ(b.right, c.box.right);
        EXPECT_EQ(b.bottom, c.box.bottom);
    }
    // Every pixel belongs to exactly the cell MapCellBox gives it, or to a line.
    std::vector<int> owner(MAP_WIDTH * MAP_HEIGHT, -1);
    for (int s = 0; s < SECTOR_COUNT; ++s) {
        CellBox b = MapCellBox(s);
        for (int y = b.top; y < b.bottom; ++y)
            for (int x = b.left; x < b.right; ++x) {
                // A pixel already claimed means two cells overlap. Those still -1 after the loops
                // are the lines, where MapSectorAt must also give -1.
                ASSERT_EQ(owner[y * MAP_WIDTH + x], -1);
                owner[y * MAP_WIDTH + x] = s;
            }
    }
    for (int y = 0; y < MAP_HEIGHT; ++y)
        for (int x = 0; x < MAP_WIDTH; ++x)
            ASSERT_EQ(MapSectorAt(x, y), owner[y * MAP_WIDTH + x]) << x << "," << y;
    EXPECT_EQ(MapSectorAt(-1, 5), -1);
    // Just past the right edge, plain division would give column 16 of row 0, which is the number
    // of sector 16 in the next row.
    EXPECT_EQ(MapSectorAt(MAP_WIDTH, 5), -1);
}

TEST(Numbers, DecimalOrHexAndNothingElse) {
    const struct {
        const char* text;
        // The limit is inclusive: 255 passes with a max of 255, and 256 does not.
        uint64_t max;
        bool ok;
        uint64_t value;
    } cases[] = {
        {"0", 10, true, 0},
        {"010", 100, true, 10},  // decimal, never octal
        {"0x41", 0xFF, true, 0x41},
        {"0X4a", 0xFF, true, 0x4A},
        {"255", 255, true, 255},
        {"256", 255, false, 0},
        {"0xFFFFFFFF", 0xFFFFFFFF, true, 0xFFFFFFFF},
        {"0x100000000", 0xFFFFFFFF, false, 0},
        {"18446744073709551616", UINT64_MAX, false, 0},  // 2^64 must not wrap
        {"", 10, false, 0},
        {"0x", 10, false, 0},
        {"+1", 10, false, 0},
        {"-1", 10, false, 0},
        {"+0x41", 0xFF, false, 0},
        {" 1", 10, false, 0},
        {"1 ", 10, false, 0},
        {"1a", 100, false, 0},
        {"0xg", 100, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A starting value that no case expects, so a write on refusal shows.
        uint64_t v = 12345;
        EXPECT_EQ(ParseUnsigned(c.text, c.max, v), c.ok);
        if (c.ok)
            EXPECT_EQ(v, c.value);
        else
            EXPECT_EQ(v, 12345u) << "a refused text must leave the value alone";
    }
    // A NUL byte after the digits is a byte after the digits.
    uint64_t v = 0;
    // The explicit length of 3 keeps the NUL in the view; built from the pointer alone it would
    // end at "12" and be accepted.
    EXPECT_FALSE(ParseUnsigned(std::string_view("12\0", 3), 100, v));
}

}  // namespace
