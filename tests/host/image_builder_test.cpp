#include <gtest/gtest.h>

#include "image_builder.h"

namespace {

TEST(ImageBuilder, FileLaysItsChainInTheFat) {
    MasterBlock mb = BuildMasterBlock(R"(
        # a fragmented file and an empty one
        file 2 "DATA.BIN" 5 9 7
        file 3 "EMPTY" empty
        fat 0 system
        fat 20-22 invalid
    )");
    EXPECT_TRUE(DirEntryIsLive(mb, 2));
    EXPECT_EQ(DirEntryFirstSector(mb, 2), 5);
    EXPECT_EQ(FatEntry(mb, 5), 9);
    EXPECT_EQ(FatEntry(mb, 9), 7);
    EXPECT_EQ(FatEntry(mb, 7), FAT_END);
    EXPECT_EQ(DirEntryFirstSector(mb, 3), FAT_END);
    EXPECT_EQ(FatEntry(mb, 0), FAT_SYSTEM);
    EXPECT_EQ(FatEntry(mb, 19), FAT_FREE);
    for (int i = 20; i <= 22; ++i)
        EXPECT_EQ(FatEntry(mb, i), FAT_INVALID);
    EXPECT_EQ(FatEntry(mb, 23), FAT_FREE);
    EXPECT_FALSE(DirEntryIsLive(mb, 0));
}

TEST(ImageBuilder, RawDirectivesPatchSingleFields) {
    MasterBlock mb = BuildMasterBlock(R"(
        fill 0x00
        live 1 0xFE
        first 1 0xCCCC
        byte 4094 0xEE 0xEE
    )");
    EXPECT_EQ(mb.bytes[MB_DIRECTORY_OFFSET + DIR_ENTRY_SIZE], 0xFE);
    EXPECT_EQ(DirEntryFirstSector(mb, 1), FAT_SYSTEM);
    EXPECT_EQ(FatEntry(mb, 495), FAT_END);
    EXPECT_EQ(FatEntry(mb, 494), 0);
}

TEST(ImageBuilder, ImageSizeFollowsTheDescription) {
    EXPECT_EQ(BuildImageOrThrow("").size(), 496u * 4096u);
    EXPECT_EQ(BuildImageOrThrow("sectors 10").size(), 10u * 4096u);
    EXPECT_EQ(BuildImageOrThrow("size 4097").size(), 4097u);
}

// An argument out of range says which argument it is and its range, so the
// author need not count the line's words.
TEST(ImageBuilder, BadNumbersSayWhatTheyStandForAndTheirRange) {
    const struct {
        const char* line;
        const char* says;
    } cases[] = {
        {"file 96 \"X\" 1", "'96' is no directory index 0..95"},
        {"name 200 \"X\"", "'200' is no directory index 0..95"},
        {"first 0 0x10000", "'0x10000' is no FAT value 0..65535 (or system, invalid, end, free)"},
        {"live 96 0", "'96' is no directory index 0..95"},
        {"live 0 256", "'256' is no byte value 0..255"},
        {"file 0 \"X\" 1 496", "'496' is no sector 0..495"},
        {"fat 3-496 free", "'496' is no sector 0..495"},
        {"fat x free", "'x' is no sector 0..495"},
        {"byte 4096 0", "'4096' is no byte offset 0..4095"},
        {"byte 0 1 0x100", "'0x100' is no byte value 0..255"},
        {"fill -1", "'-1' is no byte value 0..255"},
        {"data 65536 \"X\"", "'65536' is no image sector 0..65535"},
        {"pattern 1-65536", "'65536' is no image sector 0..65535"},
        {"sectors 65537", "'65537' is no sector count 0..65536"},
        {"size 268435457", "'268435457' is no image size 0..268435456"},
    };
    for (auto& c : cases) {
        std::vector<unsigned char> image;
        std::string error;
        EXPECT_FALSE(BuildImage(c.line, image, error)) << c.line;
        EXPECT_EQ(error, std::string("line 1: ") + c.says) << c.line;
    }
}

// A chain written with a sector twice would be cut short at the second
// visit (or loop), which the author did not write.
TEST(ImageBuilder, AFileChainVisitsNoSectorTwice) {
    const struct {
        const char* line;
        const char* says;
    } cases[] = {
        {"file 1 \"A\" 5 5", "line 1: file 1's chain visits sector 5 twice"},
        {"file 2 \"A\" 5 6 7 6", "line 1: file 2's chain visits sector 6 twice"},
    };
    for (auto& c : cases) {
        std::vector<unsigned char> image;
        std::string error;
        EXPECT_FALSE(BuildImage(c.line, image, error)) << c.line;
        EXPECT_EQ(error, c.says);
    }
    // The same sector in two files' chains is the builder's to allow: that
    // is how descriptions plant a shared sector.
    BuildImageOrThrow("file 1 \"A\" 5 6\nfile 2 \"B\" 7 6");
}

TEST(ImageBuilder, BadDescriptionsNameTheirLine) {
    const char* bad[] = {
        "file 96 \"X\" 1",        // no such entry
        "file 0 \"X\" 496",       // no such sector
        "fat 3 0x10000",          // wider than 16 bits
        "fat 9-3 free",           // empty range
        "byte 4095 1 2",          // past the block
        "name 0 \"unterminated",
        "sectors 0",
        "frobnicate 1",
        "data 0 \"over the master block\"",
        "pattern 0-3",
        "pattern 5-4",
        "data 600 \"past the default 496 sectors\"",
        "data 3 unquoted",
    };
    for (const char* line : bad) {
        std::vector<unsigned char> image;
        std::string error;
        EXPECT_FALSE(BuildImage(std::string("# ok\n") + line, image, error)) << line;
        EXPECT_EQ(error.rfind("line 2:", 0), 0u) << line << " -> " << error;
    }
}

// Sector content a test can check byte for byte: the pattern is written
// out here from the header's words, not taken from the builder.
TEST(ImageBuilder, DataAndPatternFillSectorsOfTheImage) {
    std::vector<unsigned char> image = BuildImageOrThrow(R"(
        pattern 2-3
        data 3 "AB\x00C"
        pattern 300
        data 9 "end"
        sectors 301
    )");
    ASSERT_EQ(image.size(), 301u * 4096u);
    auto at = [&](int sector, int k) { return image[(size_t)sector * 4096 + k]; };
    for (int s : {2, 300}) {
        EXPECT_EQ(at(s, 0), s & 0xFF);
        EXPECT_EQ(at(s, 1), s >> 8);
        for (int k = 2; k < 4096; ++k)
            ASSERT_EQ(at(s, k), (7 * s + k) % 256) << s << " " << k;
    }
    // data over a pattern replaces only its own bytes.
    EXPECT_EQ(std::string((const char*)&image[3 * 4096], 4), std::string("AB\0C", 4));
    EXPECT_EQ(at(3, 4), (7 * 3 + 4) % 256);
    EXPECT_EQ(std::string((const char*)&image[9 * 4096], 3), "end");
    EXPECT_EQ(at(9, 3), 0);
    EXPECT_EQ(at(4, 0), 0);
    EXPECT_EQ(PatternByte(300, 4095), (7 * 300 + 4095) % 256);
    // A later "sectors" decides what is in the image, whatever came first.
    std::vector<unsigned char> none;
    std::string error;
    EXPECT_FALSE(BuildImage("pattern 20\nsectors 20", none, error));
    EXPECT_NE(error.find("sector 20 is not wholly in the image"), std::string::npos) << error;
}

}  // namespace
