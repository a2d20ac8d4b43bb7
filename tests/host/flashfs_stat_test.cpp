// check's warnings of names, case by case, and stat: its summary's facts
// against hand-worked counts, its digests and what it says is not known,
// the unread sectors of a rescue map, and the binary's text and JSON.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "check.h"
#include "check_words.h"
#include "file_bytes.h"
#include "image_builder.h"
#include "json_reader.h"
#include "posix_process.h"
#include "stat_words.h"
#include "sha256.h"
#include "summary.h"

namespace {

// --- names ---

// "kind@byte" for each warning of the block, in order.
std::vector<std::string> Warnings(const MasterBlock& mb) {
    // Each test compares this list whole with the one it expects, so an extra warning, a missing
    // one or a changed order fails it.
    std::vector<std::string> out;
    // 496 * 4096 is an area of full length, so no sector lies past its end. The blocks given here
    // hold empty files, which leaves the names as the thing under test.
    for (const Problem& p : CheckMasterBlock(mb, 0, 496 * 4096)) {
        // Errors are dropped here. Two entries with identical names are reported as an error, so
        // that case below expects an empty list.
        if (!ProblemIsWarning(p.kind))
            continue;
        std::string w = ProblemKindName(p.kind);
        // A negative nameByte means the warning is about the name as a whole. "PRN." shows both
        // forms: "edge-space-or-dot@3" for the dot, then "reserved-device-name" with no position.
        if (p.nameByte >= 0)
            w += "@" + std::to_string(p.nameByte);
        // The first entry number follows a space and later ones a comma, so a group of three reads
        // "case-duplicate-name 0,2,5". Kinds that concern one name carry no entries here and keep
        // the bare form.
        for (size_t k = 0; k < p.entries.size(); ++k)
            w += (k == 0 ? " " : ",") + std::to_string(p.entries[k]);
        out.push_back(w);
    }
    return out;
}

// One row of the name table. The expected strings are in the form Warnings builds, and an empty
// list means the name must pass without a warning.
struct NameCase {
    const char* what;
    const char* name;  // in the builder's quoting: \xNN, \\, \"
    std::vector<std::string> expected;
};

TEST(FlashfsNameWarnings, EachKindAndTheNamesThatOnlyLookLikeOne) {
    // Positions count the stored bytes from 0, not the characters of the escapes: "TAB\\x09X" has
    // its tab at 3. They also step over double-byte characters as units. In "\\x83\\x5c\\\\" the
    // stored bytes are 83 5C 5C; the first 5C belongs to the character begun by 83, so the
    // separator is reported at 2. Likewise "\\x83CON" is one character followed by "ON", not a
    // device name.
    const NameCase cases[] = {
        {"plain", "PLAIN.TXT", {}},
        {"two double-byte characters", "\\x90\\xdd\\x92\\xe8.DAT", {}},
        {"half-width katakana", "\\xb6\\xc5.TXT", {}},
        {"a user-defined character", "\\xf0\\x40.USR", {}},
        {"a control first", "\\x01ABC", {"control-in-name@0"}},
        {"a tab inside", "TAB\\x09X", {"control-in-name@3"}},
        {"DEL at the end", "DEL\\x7f", {"control-in-name@3"}},
        {"0x80 starts no character", "BAD\\x80", {"invalid-shift-jis@3"}},
        {"a lead byte cut off at the end", "CUT\\x90", {"invalid-shift-jis@3"}},
        {"control and invalid, each once", "\\x01\\x80\\x02\\x80", {"control-in-name@0", "invalid-shift-jis@1"}},
        {"a leading space", " LEAD", {"edge-space-or-dot@0"}},
        {"a trailing space", "TRAIL ", {"edge-space-or-dot@5"}},
        {"a leading dot", ".HIDDEN", {"edge-space-or-dot@0"}},
        {"a trailing dot", "END.", {"edge-space-or-dot@3"}},
        {"a dot in the middle", "MID.DLE", {}},
        {"a space in the middle", "TWO WORDS", {}},
        {"CON", "CON", {"reserved-device-name"}},
        {"lower case, with an extension", "con.txt", {"reserved-device-name"}},
        {"LPT9 in mixed case", "Lpt9.DAT", {"reserved-device-name"}},
        {"COM1 with two extensions", "COM1.TAR.GZ", {"reserved-device-name"}},
        {"NUL with a space before the dot", "NUL .TXT", {"reserved-device-name"}},
        {"PRN and a trailing dot", "PRN.", {"edge-space-or-dot@3", "reserved-device-name"}},
        {"AUX", "aux", {"reserved-device-name"}},
        {"CONSOLE is no device", "CONSOLE", {}},
        {"COM0, which Windows takes too", "COM0", {"reserved-device-name"}},
        {"CONIN$", "conin$.log", {"reserved-device-name"}},
        {"COM10 is no device", "COM10", {}},
        {"LPT alone is no device", "LPT", {}},
        {"a prefix before CON", "XCON.TXT", {}},
        {"CON after a dot", "A.CON", {}},
        {"C as a double-byte trail byte", "\\x83CON", {}},
        {"a slash", "A/B", {"separator-in-name@1"}},
        {"a backslash", "A\\\\B", {"separator-in-name@1"}},
        {"the first of two separators", "A\\\\B/C", {"separator-in-name@1"}},
        {"0x5C as a trail byte", "\\x83\\x5c.DAT", {}},
        {"a trail byte 0x5C, then a backslash", "\\x83\\x5c\\\\", {"separator-in-name@2"}},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty file owns no chain, so the name can be varied without touching the FAT. Entry 3
        // is used, but its number does not show up in the expected strings.
        std::string d = std::string("fat 0 system\nfile 3 \"") + c.name + "\" empty\n";
        EXPECT_EQ(Warnings(BuildMasterBlock(d)), c.expected);
    }
}

// Only the ASCII letters that stand as characters of their own may be folded. The katakana pair 83
// 41 and 83 61 differs just as "A" and "a" do in its second byte, so folding byte by byte would
// wrongly join two different characters. Full-width A and a are a real case pair, yet are compared
// exactly and give no warning.
TEST(FlashfsNameWarnings, CaseOnlyDuplicatesFoldAsciiAndCompareDoubleByteExactly) {
    const struct {
        const char* what;
        const char* entries;  // builder lines after FAT entry 0
        std::vector<std::string> expected;
    } cases[] = {
        {"case only", "file 1 \"ABC\" empty\nfile 4 \"abc\" empty\n", {"case-duplicate-name 1,4"}},
        {"three spellings, one group", "file 0 \"Readme.txt\" empty\nfile 2 \"README.TXT\" empty\n"
                                       "file 5 \"readme.txt\" empty\n",
         {"case-duplicate-name 0,2,5"}},
        {"the same bytes are a duplicate, not a case duplicate",
         "file 0 \"ABC\" empty\nfile 1 \"ABC\" empty\n", {}},
        {"katakana whose trail bytes are A and a", "file 0 \"\\x83\\x41\" empty\nfile 1 \"\\x83\\x61\" empty\n", {}},
        {"full-width A and a", "file 0 \"\\x82\\x60\" empty\nfile 1 \"\\x82\\x81\" empty\n", {}},
        {"a deleted entry does not count", "file 0 \"abc\" empty\nfile 1 \"ABC\" empty\nlive 1 0x00\n", {}},
        {"ASCII folded around a double-byte character",
         "file 0 \"x\\x90\\xdd.dat\" empty\nfile 1 \"X\\x90\\xdd.DAT\" empty\n", {"case-duplicate-name 0,1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The FAT line comes first in every description, so the rows need to give nothing but
        // entries. The numbers after the kind are entry numbers: entries 1 and 4 give "1,4", not
        // "0,1".
        EXPECT_EQ(Warnings(BuildMasterBlock(std::string("fat 0 system\n") + c.entries)), c.expected);
    }
}

TEST(FlashfsNameWarnings, WarningsAloneLeaveTheBlockSound) {
    AreaImage image;
    // Each name earns exactly one warning: "CON" as a device name and "a/b" for its separator. The
    // counts of 2 and the two kinds in the text below rest on this.
    image.block = BuildMasterBlock("fat 0 system\nfile 0 \"CON\" empty\nfile 1 \"a/b\" empty\n");
    image.fsStart = 0;
    image.fsEnd = 496 * 4096;
    image.label = "w.img";
    std::vector<Problem> problems = CheckMasterBlock(image.block, 0, image.fsEnd);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(ErrorCount(problems), 0);
    NoMasterBlockFacts facts;
    // The verdict must follow the errors and not the length of the problem list, which is 2 here.
    EXPECT_EQ(JudgeCheck(image, problems, facts), VERDICT_SOUND);
    std::string text = FormatCheckText(image, problems, NAME_RAW);
    // The leading newline in the wanted text ties the match to the start of a line, so it cannot
    // be met by the tail of a longer one.
    EXPECT_NE(text.find("\nw.img: no problems; 2 warnings (1 reserved-device-name, 1 separator-in-name)\n"),
              std::string::npos)
        << text;
    nlohmann::json doc = nlohmann::json::parse(FormatCheckJson(image, problems));
    EXPECT_EQ(doc["verdict"], "sound");
    // problem_count counts errors, while the "problems" array also holds the warnings, so a reader
    // of the JSON must not expect the two to agree.
    EXPECT_EQ(doc["problem_count"], 0);
    EXPECT_EQ(doc["warning_count"], 2);
    for (const auto& p : doc["problems"])
        EXPECT_EQ(p["severity"], "warning");
}

// --- stat's facts ---

std::vector<unsigned char> Fixture(const char* name) {
    // FLASHFS_FIXTURES is joined to "/" as adjacent string literals, so the build must define it
    // as a quoted string. The fixture is a text description, and the image is built from it afresh
    // on each call.
    return BuildImageOrThrow(ReadFileText(std::string(FLASHFS_FIXTURES "/") + name + ".txt"));
}

// The area's length is passed apart from the bytes, so a test can describe an image shorter or
// longer than its area. The first SECTOR_SIZE bytes are copied as the master block, so the vector
// must hold at least that many. No reads are set, which stands for an image without a rescue map.
AreaImage ImageOf(const std::vector<unsigned char>& bytes, uint64_t areaBytes) {
    AreaImage image;
    memcpy(image.block.bytes, bytes.data(), SECTOR_SIZE);
    image.fsStart = 0;
    image.fsEnd = (uint32_t)areaBytes;
    image.label = "x.img";
    image.imageBytes = bytes.size();
    return image;
}

TEST(FlashfsSummary, CountsTheSoundFixtureAsWorkedByHand) {
    // sound.txt: 400 sectors; system 0-3; files of 2, 7, 3, 13, 0, 12 and 1
    // sectors; invalid 120-123 and 398, and the 96 sectors past the area.
    std::vector<unsigned char> bytes = Fixture("sound");
    ASSERT_EQ(bytes.size(), 400u * 4096);
    ImageSummary s = SummarizeImage(ImageOf(bytes, bytes.size()), &bytes, SOURCE_FILE, 0);
    EXPECT_EQ(s.sectorsInArea, 400);
    EXPECT_EQ(s.cells[CELL_SYSTEM], 4);
    // 2 + 7 + 3 + 13 + 0 + 12 + 1 sectors; the empty file adds none.
    EXPECT_EQ(s.cells[CELL_FILE], 38);
    // Four sectors at 120-123 and one at 398 make 5. The cells cover all 496 sectors of the FAT,
    // so the 96 past a 400-sector area are counted as invalid too.
    EXPECT_EQ(s.cells[CELL_INVALID], 5 + 96);
    EXPECT_EQ(s.cells[CELL_FREE], 496 - 4 - 38 - 101);
    // Testing one sum against 0 is enough because counts are not negative, so no two can cancel
    // out.
    EXPECT_EQ(s.cells[CELL_UNKNOWN] + s.cells[CELL_ERROR] + s.cells[CELL_FILE_SELECTED], 0);
    EXPECT_EQ(s.entries[ENTRY_LIVE], 7);
    // Live and blank entries add up to the 96 of the directory, so none is left for the deleted or
    // erased states.
    EXPECT_EQ(s.entries[ENTRY_BLANK], 89);
    EXPECT_EQ(s.verdict, VERDICT_SOUND);
    EXPECT_EQ(s.errorCount + s.warningCount, 0);
    EXPECT_FALSE(s.haveMap);
}

TEST(FlashfsSummary, CountsTheDamagedFixturesProblemsAndEntriesAsItsCommentsPlantThem) {
    std::vector<unsigned char> bytes = Fixture("damaged");
    ImageSummary s = SummarizeImage(ImageOf(bytes, bytes.size()), &bytes, SOURCE_FILE, 0);
    // Entries 0-12 live (11 by its unterminated name), 13 deleted.
    EXPECT_EQ(s.entries[ENTRY_LIVE], 13);
    EXPECT_EQ(s.entries[ENTRY_DELETED], 1);
    EXPECT_EQ(s.entries[ENTRY_ERASED], 0);
    EXPECT_EQ(s.entries[ENTRY_BLANK], 82);
    EXPECT_EQ(s.sectorsInArea, 300);
    // Kinds not set below stay at 0, so the loop also fails on a problem that the fixture did not
    // plant.
    int expected[PROBLEM_KIND_COUNT] = {};
    for (ProblemKind k : {PROBLEM_LOOP_SELF, PROBLEM_LOOP_START, PROBLEM_LOOP_MIDDLE,
                          PROBLEM_BAD_FIRST_SECTOR, PROBLEM_INTO_SYSTEM, PROBLEM_INTO_FREE,
                          PROBLEM_INTO_INVALID, PROBLEM_BEYOND_AREA, PROBLEM_SHARED_SECTOR,
                          PROBLEM_UNTERMINATED_NAME, PROBLEM_DUPLICATE_NAME})
        expected[k] = 1;
    expected[PROBLEM_BAD_LINK] = 2;  // 41 on BADLINK's chain, 110 on none
    expected[PROBLEM_ORPHAN] = 2;    // 100, and OLD.BAK's 120-121
    for (int k = 0; k < PROBLEM_KIND_COUNT; ++k)
        EXPECT_EQ(s.problems[k], expected[k]) << ProblemKindName((ProblemKind)k);
    // Eleven kinds found once and two found twice: 11 + 2 + 2 = 15. That is the sum of all kinds,
    // so none of them is a mere warning.
    EXPECT_EQ(s.errorCount, 15);
    EXPECT_EQ(s.verdict, VERDICT_PROBLEMS);
}

TEST(FlashfsSummary, SaysWhichDigestsAreKnownAndOfWhat) {
    // An erased block of 4096 0xFF bytes; its digest from sha256sum.
    const std::string erased = "f47a8ec3e9aff2318d896942282ad4fe37d6391c82914f54a5da8a37de1300c6";
    std::vector<unsigned char> block(SECTOR_SIZE, 0xFF);
    std::vector<unsigned char> whole(8 * SECTOR_SIZE, 0xFF);
    // The 100 bytes added are 0x00 while the area is 0xFF, so a digest that ran on past the area
    // would come out different.
    std::vector<unsigned char> longer = whole;
    longer.resize(whole.size() + 100, 0x00);
    const struct {
        const char* what;
        const std::vector<unsigned char>* bytes;
        uint64_t areaBytes;
        ImageSource source;
        DigestState file, area;
    } cases[] = {
        {"the device", nullptr, 496 * 4096, SOURCE_FILE, DIGEST_NO_FILE, DIGEST_NO_FILE},
        {"the master block alone", &block, 496 * 4096, SOURCE_FILE, DIGEST_KNOWN, DIGEST_BLOCK_ONLY},
        {"a short dump", &whole, 9 * SECTOR_SIZE, SOURCE_FILE, DIGEST_KNOWN, DIGEST_SHORT},
        {"the whole area", &whole, 8 * SECTOR_SIZE, SOURCE_STREAM, DIGEST_KNOWN, DIGEST_KNOWN},
        {"bytes past the area", &longer, 8 * SECTOR_SIZE, SOURCE_FILE, DIGEST_KNOWN, DIGEST_KNOWN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The device case has no bytes to pass on, but an AreaImage still needs a master block, so
        // it borrows the erased one. Each case therefore starts with the same 4096 bytes, and one
        // expected digest serves them all.
        AreaImage image = ImageOf(c.bytes ? *c.bytes : block, c.areaBytes);
        ImageSummary s = SummarizeImage(image, c.bytes, c.source, 0);
        EXPECT_EQ(s.masterBlock.sha256, erased);
        EXPECT_EQ(s.file.state, c.file);
        EXPECT_EQ(s.area.state, c.area);
        // The digest is empty exactly when its state is not DIGEST_KNOWN, so the state tells why a
        // digest is absent.
        EXPECT_EQ(s.file.sha256.empty(), c.file != DIGEST_KNOWN);
        EXPECT_EQ(s.area.sha256.empty(), c.area != DIGEST_KNOWN);
    }
    // The area's digest is of its own bytes, not the file's.
    ImageSummary whole8 = SummarizeImage(ImageOf(whole, whole.size()), &whole, SOURCE_FILE, 0);
    // The area is 32768 bytes of a 32868-byte file. In whole8 the area is the entire file, so its
    // file digest serves as the reference for the area here.
    ImageSummary past = SummarizeImage(ImageOf(longer, whole.size()), &longer, SOURCE_FILE, 0);
    EXPECT_EQ(past.area.sha256, whole8.file.sha256);
    EXPECT_NE(past.file.sha256, whole8.file.sha256);
    // A reader that kept less than the file cannot vouch for the file.
    AreaImage cut = ImageOf(whole, whole.size());
    // The image now claims nine sectors while the vector holds eight.
    cut.imageBytes = whole.size() + SECTOR_SIZE;
    EXPECT_EQ(SummarizeImage(cut, &whole, SOURCE_FILE, 0).file.state, DIGEST_NOT_HELD);
}

TEST(FlashfsSummary, ListsTheUnreadSectorsOfTheAreaFromTheMap) {
    std::vector<unsigned char> bytes = Fixture("sound");
    AreaImage image = ImageOf(bytes, bytes.size());
    // One state for each sector of the FAT, 496 in all, although the area has 400. The states set
    // below mark the last sector inside the area, 399, as well as 450 beyond it.
    image.reads.assign(SECTOR_COUNT, SECTOR_BYTES_READ);
    image.mapLabel = "sound.img.map";
    for (int s : {10, 11, 12, 399})
        image.reads[s] = SECTOR_BYTES_NOT_TRIED;
    image.reads[60] = SECTOR_BYTES_BAD;
    // Past the 400-sector area: no byte of the area, nothing to count.
    image.reads[450] = SECTOR_BYTES_BAD;
    ImageSummary s = SummarizeImage(image, &bytes, SOURCE_FILE, 0);
    ASSERT_TRUE(s.haveMap);
    EXPECT_EQ(s.notTried, (std::vector<int>{10, 11, 12, 399}));
    EXPECT_EQ(s.bad, (std::vector<int>{60}));
    std::string text = FormatStatText(image, s);
    // 10, 11, 12, 399 and 60 make the 5 unread sectors; 450 is left out. The text joins neighbours
    // into ranges, while the JSON below lists each sector by itself.
    EXPECT_NE(text.find("rescue map      sound.img.map: 5 sectors of the area unread\n"
                        "  not tried     4: 10-12, 399\n"
                        "  bad           1: 60\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("5 of its sectors were never read"), std::string::npos) << text;
    nlohmann::json doc = nlohmann::json::parse(FormatStatJson(image, s));
    EXPECT_EQ(doc["unread"]["not_tried"], nlohmann::json::array({10, 11, 12, 399}));
    EXPECT_EQ(doc["unread"]["bad_count"], 1);

    // Without a map nothing is unread, and the output says none was read.
    image.reads.clear();
    // The map's label is still set, so this also shows that haveMap depends on the reads and not
    // on the label.
    s = SummarizeImage(image, &bytes, SOURCE_FILE, 0);
    EXPECT_FALSE(s.haveMap);
    EXPECT_TRUE(s.notTried.empty() && s.bad.empty());
    EXPECT_FALSE(nlohmann::json::parse(FormatStatJson(image, s)).contains("unread"));
}

TEST(FlashfsSummary, SectorRanges) {
    const struct {
        // Sectors are given in ascending order. Two neighbours already form a range, and a gap of
        // one sector starts a new item.
        std::vector<int> sectors;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{7}, "7"},
        {{1, 2}, "1-2"},
        {{0, 2, 4}, "0, 2, 4"},
        {{3, 4, 5, 9, 10, 495}, "3-5, 9-10, 495"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SectorRangesText(c.sectors), c.text);
}

// --- the binary ---

class FlashfsStatRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir("flashfs_stat");
        // A fatal failure here ends SetUp, and gtest then skips the test body, so nothing is
        // written under an empty path.
        ASSERT_FALSE(dir.empty());
        ASSERT_TRUE(WriteFileBytes(dir + "/damaged.img", Fixture("damaged")));
    }
    void TearDown() override { EXPECT_TRUE(RemoveTree(dir)); }
    // The command line is split into words, so an argument with a space in it cannot be passed
    // this way. File names in it are relative to dir, where the program is run, whereas the tests
    // give stdinPath with dir in front.
    Outcome Flashfs(const std::string& args, const std::string& stdinPath = "") {
        Invocation run;
        run.program = FLASHFS_EXE;
        run.args = SplitWords(args);
        run.stdinPath = stdinPath;
        return RunProgram(dir, run);
    }
    std::string dir;
};

TEST_F(FlashfsStatRun, JsonIsStrictAndHoldsTheCounts) {
    Outcome r = Flashfs("stat damaged.img --json");
    // The image has 15 problems and stat still exits with 0: it describes an image and does not
    // judge it through its exit code.
    ASSERT_EQ(r.rc, 0) << r.err;
    ASSERT_TRUE(IsOneJsonValue(r.out)) << r.out;
    nlohmann::json doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["format"], "flashfs-stat/1");
    EXPECT_EQ(doc["image_bytes"], 300 * 4096);
    EXPECT_EQ(doc["image_length"], "whole-area");
    EXPECT_EQ(doc["entries"]["live"], 13);
    EXPECT_EQ(doc["problem_kinds"]["orphan"], 2);
    EXPECT_EQ(doc["problem_count"], 15);
    // The sum must reach 496 although the area has 300 sectors, because those past its end are
    // counted as well. It would also expose a sector counted twice or missed.
    int sectors = 0;
    for (const auto& n : doc["sectors"])
        sectors += n.get<int>();
    EXPECT_EQ(sectors, 496);
    EXPECT_EQ(doc["digests"][1]["of"], "file");
    // The file is exactly as long as the area, so both digests cover the same bytes.
    EXPECT_EQ(doc["digests"][1]["sha256"], doc["digests"][2]["sha256"]);
}

TEST_F(FlashfsStatRun, AShortImageAndStandardInputSayWhatIsNotKnown) {
    // The fixture cut to 100 sectors and a half, read as an area of 300.
    std::vector<unsigned char> bytes = Fixture("damaged");
    // 100 * 4096 + 2048 = 411648 bytes. The area asked for below is 0x12C000 = 1228800 bytes, or
    // 300 sectors, which leaves 817152 missing. The half sector at the end is what brings
    // partial-sector in addition to short-image.
    bytes.resize(100 * 4096 + 2048);
    ASSERT_TRUE(WriteFileBytes(dir + "/short.img", bytes));
    Outcome r = Flashfs("stat short.img --fs-end 0x12C000");
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("image length    411648 bytes, 817152 short of the area: a short dump\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  area          not known: the image holds 411648 of the area's 1228800 bytes\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("1 short-image, 1 partial-sector"), std::string::npos) << r.out;

    r = Flashfs("stat -", dir + "/damaged.img");
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("(of what was read from standard input to its end"), std::string::npos) << r.out;

    // Also where the file would have been digested as read: a digest begun
    // and given up leaves nothing behind (the sanitizers' build says).
    for (const char* line : {"stat missing.img", "stat missing.img --offset 0"}) {
        r = Flashfs(line);
        EXPECT_EQ(r.rc, 2) << line << ": " << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

// Inside a larger dump, the file's digest is of the whole file and the
// area's of the area alone, each as sha256sum would give it.
TEST_F(FlashfsStatRun, InALargerDumpTheFileAndTheAreaHaveDigestsOfTheirOwn) {
    std::vector<unsigned char> area = Fixture("damaged");
    // 64 * 4096 is 0x40000, the offset passed to stat. The filler differs before and after the
    // area, so a digest that took in bytes from either side would not match.
    std::vector<unsigned char> dump(64 * 4096, 0x5A);
    dump.insert(dump.end(), area.begin(), area.end());
    dump.insert(dump.end(), 10 * 4096, 0xA5);
    ASSERT_TRUE(WriteFileBytes(dir + "/dump.bin", dump));
    // --fs-end is counted from the start of the area, not of the dump: 0x12C000 is the area's own
    // 300 sectors, though in the dump it ends at 0x16C000.
    Outcome r = Flashfs("stat dump.bin --offset 0x40000 --fs-end 0x12C000 --json");
    ASSERT_EQ(r.rc, 0) << r.err;
    nlohmann::json doc = nlohmann::json::parse(r.out);
    ASSERT_EQ(doc["digests"][1]["of"], "file");
    EXPECT_EQ(doc["digests"][1]["sha256"], Sha256Hex(dump.data(), dump.size()));
    ASSERT_EQ(doc["digests"][2]["of"], "area");
    EXPECT_EQ(doc["digests"][2]["sha256"], Sha256Hex(area.data(), area.size()));
    // The same dump through a pipe: the file's digest is of what went by.
    r = Flashfs("stat - --offset 0x40000 --fs-end 0x12C000 --json", dir + "/dump.bin");
    ASSERT_EQ(r.rc, 0) << r.err;
    doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["digests"][1]["sha256"], Sha256Hex(dump.data(), dump.size()));
    EXPECT_EQ(doc["digests"][2]["sha256"], Sha256Hex(area.data(), area.size()));
}

}  // namespace
