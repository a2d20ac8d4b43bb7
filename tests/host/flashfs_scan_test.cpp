// Finding the area inside a larger dump: the block scorer, the ranking,
// and scan, cat, extract and report on a sparse chip dump over the 256 MiB
// an image may hold.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dump_scan.h"
#include "file_bytes.h"
#include "image_builder.h"
#include "json_reader.h"
#include "master_block.h"
#include "numbers.h"
#include "posix_process.h"
#include "sha256.h"

namespace {

const char* const SOUND = R"(
    sectors 400
    fat 0-3 system
    file 0 "README.TXT" 4 5
    pattern 4-5
    file 2 "\x90\xdd\x92\xe8.DAT" 7 8 9
    pattern 7-9
    file 3 "EMPTY" empty
)";

std::string ImageBytes(const std::string& description) {
    std::vector<unsigned char> b = BuildImageOrThrow(description);
    return std::string(b.begin(), b.end());
}

// Bytes that look like nothing, the same on every run.
std::string Noise(size_t n, uint32_t seed) {
    std::string out(n, '\0');
    for (char& c : out) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    return out;
}

std::string WithFat0System(std::string block) {
    block[MB_FAT_OFFSET] = static_cast<char>(FAT_SYSTEM & 0xFF);
    block[MB_FAT_OFFSET + 1] = static_cast<char>(FAT_SYSTEM >> 8);
    return block;
}

BlockFacts Score(const std::string& block) {
    return ScoreBlock(reinterpret_cast<const unsigned char*>(block.data()), 0);
}

TEST(ScoreBlock, TellsMasterBlocksFromChance) {
    const std::string sound = ImageBytes(SOUND).substr(0, SECTOR_SIZE);
    const struct {
        const char* what;
        std::string block;
        bool plausible;
        int scoreAtLeast, scoreAtMost;
    } cases[] = {
        {"a sound master block", sound, true, 1000, 1000},
        // A broken chain and a name with a control: still plausible, lower.
        {"a damaged one", ImageBytes(std::string(SOUND) + "fat 8 free\nfile 5 \"A\\x01B\" 20\n")
                               .substr(0, SECTOR_SIZE),
         true, 700, 950},
        {"a formatted, empty area", ImageBytes("fat 0 system\n").substr(0, SECTOR_SIZE), true,
         700, 700},
        {"FAT entry 0 = FAT_SYSTEM, noise after it", WithFat0System(Noise(SECTOR_SIZE, 7)), false,
         0, 400},
        // Every FAT value a marker, every entry live with a name of 0xCC bytes.
        {"a fill of 0xCC", std::string(SECTOR_SIZE, '\xCC'), false, 0, 500},
        {"all 0x00", std::string(SECTOR_SIZE, '\0'), false, 0, 0},
        {"a sound block but for FAT entry 0", [&] {
             std::string b = sound;
             b[MB_FAT_OFFSET] = b[MB_FAT_OFFSET + 1] = '\xFF';
             return b;
         }(),
         false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BlockFacts f = Score(c.block);
        EXPECT_EQ(f.plausible, c.plausible);
        EXPECT_GE(f.score, c.scoreAtLeast);
        EXPECT_LE(f.score, c.scoreAtMost);
    }
    BlockFacts f = Score(sound);
    EXPECT_EQ(f.liveEntries, 3);
    EXPECT_EQ(f.printableNames, 3);
    EXPECT_EQ(f.soundChains, 3);
    EXPECT_EQ(f.cleanUnused, 93);
    EXPECT_EQ(f.fatSound, SECTOR_COUNT - 1);
}

TEST(ScoreBlock, SharedSectorsAndLoopsCostPoints) {
    const std::string sound = ImageBytes(SOUND).substr(0, SECTOR_SIZE);
    // Entry 4 ends on entry 0's last sector; entry 5 loops on itself.
    BlockFacts shared = Score(ImageBytes(std::string(SOUND) + "file 4 \"B\" 30 5\n").substr(0, SECTOR_SIZE));
    BlockFacts looped = Score(ImageBytes(std::string(SOUND) + "file 5 \"C\" 31\nfat 31 31\n").substr(0, SECTOR_SIZE));
    EXPECT_EQ(shared.sharedSectors, 1);
    EXPECT_LT(shared.score, Score(sound).score);
    EXPECT_EQ(looped.soundChains, looped.liveEntries - 1);
    EXPECT_LT(looped.score, Score(sound).score);
}

TEST(ScanSummary, KeepsTheBestInOrderWithinItsBound) {
    ScanSummary summary;
    // Scores rise and fall so that insertion order is no help.
    for (int k = 0; k < SCAN_KEEP + 20; ++k) {
        BlockFacts f{};
        f.offset = (uint64_t)k * SECTOR_SIZE;
        f.fat0System = true;
        f.plausible = true;
        f.score = (k * 37) % 101;
        AddScannedBlock(summary, f);
    }
    BlockFacts shortOne{};
    shortOne.fat0System = true;
    shortOne.offset = 0x7000;
    AddScannedBlock(summary, shortOne);
    BlockFacts notEven{};
    AddScannedBlock(summary, notEven);
    ASSERT_EQ(summary.best.size(), (size_t)SCAN_KEEP);
    EXPECT_EQ(summary.plausibleCount, (uint64_t)SCAN_KEEP + 20);
    EXPECT_EQ(summary.shortCount, 1u);
    EXPECT_EQ(summary.firstShort, 0x7000u);
    for (size_t k = 1; k < summary.best.size(); ++k) {
        const BlockFacts& a = summary.best[k - 1];
        const BlockFacts& b = summary.best[k];
        EXPECT_TRUE(a.score > b.score || (a.score == b.score && a.offset < b.offset)) << k;
    }
    // 70 scores over 0..100: the lowest kept is no lower than any left out.
    int leftOutBest = -1;
    for (int k = 0; k < SCAN_KEEP + 20; ++k) {
        int score = (k * 37) % 101;
        bool kept = false;
        for (const BlockFacts& f : summary.best)
            kept = kept || f.offset == (uint64_t)k * SECTOR_SIZE;
        if (!kept)
            leftOutBest = std::max(leftOutBest, score);
    }
    EXPECT_LE(leftOutBest, summary.best.back().score);
}

// --- scan and the commands on a dump ---

class FlashfsDump : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir("flashfs_dump");
        ASSERT_FALSE(dir.empty());
        sound = ImageBytes(SOUND);
    }
    void TearDown() override { EXPECT_TRUE(RemoveTree(dir)); }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    Outcome Run(const std::string& program, std::vector<std::string> args,
                const std::string& stdinData = "") const {
        Invocation r;
        r.program = program;
        r.args = std::move(args);
        r.stdinData = stdinData;
        // Reading or digesting a dump of 272 MiB takes about 3 s under the
        // sanitizers, not the milliseconds of an image: a hang is still caught.
        r.deadlineSeconds = 30;
        return RunProgram(dir, r);
    }
    Outcome Flashfs(std::vector<std::string> args, const std::string& stdinData = "") const {
        return Run(FLASHFS_EXE, std::move(args), stdinData);
    }
    // A sparse file of size bytes with the given blocks written into it.
    bool WriteDump(const std::string& name, uint64_t size,
                   const std::vector<std::pair<uint64_t, std::string>>& parts) const {
        int fd = open(Path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        bool ok = fd >= 0 && ftruncate(fd, (off_t)size) == 0;
        for (const auto& p : parts)
            ok = ok && pwrite(fd, p.second.data(), p.second.size(), (off_t)p.first) ==
                           (ssize_t)p.second.size();
        return fd >= 0 && close(fd) == 0 && ok;
    }

    std::string dir;
    std::string sound;
};

// The first plausible offset scan prints, as --offset takes it.
std::string FirstOffset(const std::string& text) {
    size_t at = text.find("\n--offset ");
    if (at == std::string::npos)
        return "";
    at += 10;
    return text.substr(at, text.find(' ', at) - at);
}

// A chip dump of 272 MiB, sparse: the area 4 KiB-aligned but not on a MiB,
// a block of noise after FAT_SYSTEM before it, an older, damaged copy of the
// master block long after it, and the dump going on past the area. Each
// test below reads it through once or twice, so they are kept apart to run
// side by side.
constexpr uint64_t CHIP_AREA_AT = 0x123000;
constexpr uint64_t CHIP_BYTES = IMAGE_MAX_BYTES + (16u << 20);
constexpr uint64_t AREA_BYTES = (uint64_t)SECTOR_COUNT * SECTOR_SIZE;

class FlashfsChipDump : public FlashfsDump {
protected:
    void SetUp() override {
        FlashfsDump::SetUp();
        const std::string decoy = WithFat0System(Noise(SECTOR_SIZE, 3));
        const std::string older =
            ImageBytes(std::string(SOUND) + "fat 8 free\n").substr(0, SECTOR_SIZE);
        ASSERT_TRUE(WriteDump("chip.bin", CHIP_BYTES,
                              {{0x5000, decoy}, {CHIP_AREA_AT, sound}, {0x9000000, older}}));
    }
};

TEST_F(FlashfsChipDump, OverTheImageLimitItIsFoundThenRead) {
    Outcome scan = Flashfs({"scan", "chip.bin"});
    ASSERT_EQ(scan.rc, 0) << scan.err;
    EXPECT_EQ(FirstOffset(scan.out), "0x123000") << scan.out;
    // The older copy ranks after the sound one; the noise is only counted.
    EXPECT_LT(scan.out.find("--offset 0x123000 "), scan.out.find("--offset 0x9000000 ")) << scan.out;
    EXPECT_NE(scan.out.find("2 plausible master blocks"), std::string::npos) << scan.out;
    EXPECT_NE(scan.out.find("not proven"), std::string::npos) << scan.out;
    EXPECT_NE(scan.out.find("1 more block has FAT entry 0 = FAT_SYSTEM but too little else of a "
                            "master block (the first at --offset 0x5000)"),
              std::string::npos)
        << scan.out;
    const std::string offset = FirstOffset(scan.out);

    // Entry 0's content is its two sectors; nothing past the area was needed.
    Outcome cat = Flashfs({"cat", "chip.bin", "0", "--offset", offset});
    ASSERT_EQ(cat.rc, 0) << cat.err;
    EXPECT_EQ(cat.out, sound.substr(4 * SECTOR_SIZE, 2 * SECTOR_SIZE));

    Outcome extract = Flashfs({"extract", "chip.bin", "out", "--offset", offset});
    ASSERT_EQ(extract.rc, 0) << extract.err;
    EXPECT_EQ(ReadFileText(Path("out/README.TXT")), sound.substr(4 * SECTOR_SIZE, 2 * SECTOR_SIZE));

    // Bytes past the area are the dump's nature, not a problem.
    Outcome check = Flashfs({"check", "chip.bin", "--offset", offset});
    EXPECT_EQ(check.rc, 0) << check.out;
    EXPECT_EQ(check.out.find("trailing"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("goes on " + std::to_string(CHIP_BYTES - CHIP_AREA_AT - AREA_BYTES) +
                             " bytes past the area"),
              std::string::npos)
        << check.out;

    // An area said to be larger than any image is refused, not the file.
    Outcome huge = Flashfs({"cat", "chip.bin", "0", "--offset", offset, "--fs-end", "0x10000001"});
    EXPECT_EQ(huge.rc, 2);
    EXPECT_NE(huge.err.find("the area holds 268435457 bytes, more than 268435456"),
              std::string::npos)
        << huge.err;
    // Without --offset the file is the image, and is refused as before.
    Outcome whole = Flashfs({"cat", "chip.bin", "0"});
    EXPECT_EQ(whole.rc, 2);
    EXPECT_NE(whole.err.find("more than 268435456 bytes from the offset on"), std::string::npos)
        << whole.err;
}

TEST_F(FlashfsChipDump, OverTheImageLimitItIsReported) {
    // The report reads the area, however large the file it digests.
    Outcome report = Flashfs({"report", "chip.bin", "--offset", "0x123000", "-o", "chip.html"});
    ASSERT_EQ(report.rc, 0) << report.err;
    std::string area = sound + std::string(AREA_BYTES - sound.size(), '\0');
    const std::string page = ReadFileText(Path("chip.html"));
    EXPECT_NE(page.find("<dd id=\"file-size\">" + std::to_string(CHIP_BYTES) + " bytes</dd>"),
              std::string::npos);
    EXPECT_NE(page.find("<dd class=\"hash\" id=\"area-sha256\">" +
                        Sha256Hex(area.data(), area.size()) + "</dd>"),
              std::string::npos);
}

TEST_F(FlashfsChipDump, OverTheImageLimitItIsReadFromAPipe) {
    // The offset skipped and the rest discarded: a stream of any length.
    Outcome piped = Run("/bin/sh", {"-c", std::string("cat chip.bin | '") + FLASHFS_EXE +
                                              "' cat - 2 --offset 0x123000"});
    ASSERT_EQ(piped.rc, 0) << piped.err;
    EXPECT_EQ(piped.out, sound.substr(7 * SECTOR_SIZE, 3 * SECTOR_SIZE));
}

TEST_F(FlashfsDump, ReportAtAnOffsetTellsTheFileFromTheArea) {
    // The area is 400 sectors and ends 4 KiB before the dump does.
    const std::string dump = std::string(0x5000, '\x11') + sound + std::string(SECTOR_SIZE, '\x22');
    ASSERT_TRUE(WriteText(Path("dump.bin"), dump));
    const std::string fileSha = Sha256Hex(dump.data(), dump.size());
    const std::string areaSha = Sha256Hex(sound.data(), sound.size());
    const std::string fileBytes = std::to_string(dump.size());
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string stdinData;
    } cases[] = {
        {"a file", {"report", "dump.bin", "--offset", "0x5000", "--fs-end", "0x190000"}, ""},
        {"a stream", {"report", "-", "--offset", "20480", "--fs-end", "0x190000"}, dump},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome o = Flashfs(c.args, c.stdinData);
        ASSERT_EQ(o.rc, 0) << o.err;
        for (const std::string& want :
             {"<dt>file size</dt><dd id=\"file-size\">" + fileBytes + " bytes</dd>",
              "<dt>file SHA-256</dt><dd class=\"hash\" id=\"file-sha256\">" + fileSha + "</dd>",
              std::string("<dt>area in the file</dt><dd id=\"area-bytes\">1638400 bytes from "
                          "--offset 0x5000 (20480)</dd>"),
              "<dt>area SHA-256</dt><dd class=\"hash\" id=\"area-sha256\">" + areaSha + "</dd>",
              "\"evidence\": {\"file\": {\"bytes\": " + fileBytes + ", \"sha256\": \"" + fileSha +
                  "\"}, \"area\": {\"offset\": 20480, \"bytes\": 1638400, \"sha256\": \"" +
                  areaSha + "\"}}"})
            EXPECT_NE(o.out.find(want), std::string::npos) << want;
        EXPECT_EQ(o.out.find("<dt>size</dt>"), std::string::npos);
    }
    // Without --offset the file is the image: one size, one digest, as ever.
    Outcome plain = Flashfs({"report", "dump.bin"});
    EXPECT_NE(plain.out.find("<dt>size</dt><dd>" + fileBytes + " bytes</dd>"), std::string::npos);
    EXPECT_NE(plain.out.find("<dt>SHA-256</dt><dd class=\"hash\">" + fileSha + "</dd>"),
              std::string::npos);
    EXPECT_EQ(plain.out.find("evidence"), std::string::npos);
}

TEST_F(FlashfsDump, ScanOfNothingStreamsAndJson) {
    ASSERT_TRUE(WriteText(Path("empty.bin"), ""));
    ASSERT_TRUE(WriteText(Path("short.bin"), sound.substr(0, SECTOR_SIZE - 1)));
    // A block at the very end of a dump whose length is no whole number of blocks.
    const std::string tail = std::string(0x3000, '\xFF') + sound.substr(0, SECTOR_SIZE) + "xyz";
    ASSERT_TRUE(WriteText(Path("tail.bin"), tail));
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string stdinData;
        int rc;
        const char* says;
    } cases[] = {
        {"an empty file", {"scan", "empty.bin"}, "", 1,
         "empty.bin: 0 bytes, 0 blocks at 4 KiB steps; no plausible master block\n"},
        {"shorter than a block", {"scan", "short.bin"}, "", 1,
         "short.bin: 4095 bytes, 0 blocks at 4 KiB steps; no plausible master block\n"},
        {"the last whole block", {"scan", "tail.bin"}, "", 0, "\n--offset 0x3000  score 1000:"},
        {"standard input", {"scan", "-"}, std::string(0x7000, '\0') + sound, 0,
         "standard input: 1667072 bytes, 407 blocks at 4 KiB steps; 1 plausible master block"},
        {"a directory", {"scan", "."}, "", 2, "is a directory"},
        // Every block a candidate, none plausible: told, not listed.
        {"a fill of 0xCC", {"scan", "-"}, std::string(4 * SECTOR_SIZE, '\xCC'), 1,
         "standard input: 16384 bytes, 4 blocks at 4 KiB steps; no plausible master block\n"
         "4 blocks have FAT entry 0 = FAT_SYSTEM but too little else of a master block (the "
         "first at --offset 0)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome o = Flashfs(c.args, c.stdinData);
        EXPECT_EQ(o.rc, c.rc) << o.err;
        EXPECT_NE((o.out + o.err).find(c.says), std::string::npos) << o.out << o.err;
        std::vector<std::string> json = c.args;
        json.push_back("--json");
        Outcome j = Flashfs(json, c.stdinData);
        EXPECT_EQ(j.rc, c.rc);
        if (c.rc != 2) {
            EXPECT_TRUE(IsOneJsonValue(j.out)) << j.out;
            EXPECT_NE(j.out.find("\"format\": \"flashfs-scan/1\""), std::string::npos) << j.out;
            EXPECT_NE(j.out.find("\"proven\": false"), std::string::npos) << j.out;
        }
    }
    // The offset in JSON, both as a number and as --offset takes it.
    Outcome j = Flashfs({"scan", "tail.bin", "--json"});
    EXPECT_NE(j.out.find("{\"offset\": 12288, \"offset_text\": \"0x3000\", \"score\": 1000,"),
              std::string::npos)
        << j.out;
    EXPECT_EQ(j.out.find("first_short"), std::string::npos) << j.out;
    // Its files would lie past the dump's end, which is said, not hidden.
    EXPECT_NE(j.out.find("\"highest_sector\": 9, \"dump_holds_chains\": false}"), std::string::npos)
        << j.out;
    Outcome whole = Flashfs({"scan", "-"}, std::string(0x7000, '\0') + sound);
    EXPECT_NE(whole.out.find("; the chains reach sector 9, inside the dump\n"), std::string::npos)
        << whole.out;
}

}  // namespace
