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
    };
    for (const char* line : bad) {
        std::vector<unsigned char> image;
        std::string error;
        EXPECT_FALSE(BuildImage(std::string("# ok\n") + line, image, error)) << line;
        EXPECT_EQ(error.rfind("line 2:", 0), 0u) << line << " -> " << error;
    }
}

}  // namespace
