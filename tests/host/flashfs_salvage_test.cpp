// What flashfs gives of sectors rather than files: cat --sectors, raw
// sectors by number, and extract --orphans, the runs no live entry reaches
// and the single sector left of a freed entry. Through the binary on images
// with known content, every run also holding the inputs to be left as they
// were; the unread sectors of a rescue map in-process, on AreaImage itself.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "check.h"
#include "cli.h"
#include "file_bytes.h"
#include "image_builder.h"
#include "posix_process.h"
#include "recovery.h"
#include "recovery_words.h"
#include "refusal.h"

namespace {

// The iterator-range constructor keeps zero bytes, so an image can be compared whole with program
// output and file contents, which the helpers hand over as strings.
std::string Bytes(const std::vector<unsigned char>& v) {
    return std::string(v.begin(), v.end());
}

// The bytes the named sectors hold in the image, in the order given.
std::string SectorsOf(const std::string& image, const std::vector<int>& sectors) {
    // Repeats are copied again, so {31, 31} gives 8192 bytes. substr clips a sector that the image
    // holds only in part and throws when the start lies past the image's end, so callers name only
    // sectors the image reaches.
    std::string out;
    for (int s : sectors)
        out += image.substr((size_t)s * SECTOR_SIZE, SECTOR_SIZE);
    return out;
}

// These are the bytes expected wherever a sector has no readable content; the messages tested
// below name the value as 0xFF.
std::string Filler(size_t n) {
    return std::string(n, (char)MISSING_BYTE);
}

// Each test gets its own temporary directory and its own empty inputs map, since gtest builds a
// new fixture object for every test. Tests register their files with Input, run the program
// through Flashfs and then look at what appeared under Path.
class Salvage : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir("flashfs_salvage");
        // A fatal failure in SetUp keeps the test body from running; with dir empty, Path would
        // give names at the root of the file system.
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { EXPECT_TRUE(RemoveTree(dir)); }

    std::string Path(const std::string& name) const { return dir + "/" + name; }

    // Writes a file every later run must leave as it is.
    void Input(const std::string& name, const std::string& bytes) {
        // The assertion returns from Input alone, not from the test. Placed before the map is
        // updated, it records only a file that was really written.
        ASSERT_TRUE(WriteText(Path(name), bytes)) << name;
        inputs[name] = bytes;
    }

    // Runs flashfs in the test's directory, then holds every input to its
    // bytes from before.
    Outcome Flashfs(const std::vector<std::string>& args) {
        // The program runs with dir as its working directory, so a relative name in args and Path
        // of the same name mean one file.
        Invocation run;
        run.program = FLASHFS_EXE;
        run.args = args;
        Outcome r = RunProgram(dir, run);
        // Every registered file is read back after every run, whatever the exit status. EXPECT is
        // used because ASSERT cannot return from a function that gives back an Outcome.
        for (auto& input : inputs)
            EXPECT_EQ(ReadFileText(Path(input.first)), input.second) << input.first << " was changed";
        return r;
    }

    std::string dir;
    // Maps a name relative to dir to the bytes it must keep. A test that wants a run to replace
    // one of these files has to erase it here first, as the --force case does.
    std::map<std::string, std::string> inputs;
};

// --- the list ---

TEST(SectorList, ParsesSectorsAndAscendingRangesInOrder) {
    // Each pair holds the first and last sector, both included, so a single number becomes a span
    // with equal ends. Repeats and overlaps stay separate spans: "5,5,3-6,5" gives four. A leading
    // zero does not mean octal, so 010 is 10 and not 8.
    const struct {
        const char* text;
        std::vector<std::pair<int, int>> spans;
    } cases[] = {
        {"30-33,40", {{30, 33}, {40, 40}}},
        {"40,30-33", {{40, 40}, {30, 33}}},  // the order given, not sorted
        {"5,5,3-6,5", {{5, 5}, {5, 5}, {3, 6}, {5, 5}}},
        {"0", {{0, 0}}},
        {"495", {{495, 495}}},
        {"0-495", {{0, 495}}},
        {"7-7", {{7, 7}}},
        {"0x1E-0x21,010", {{30, 33}, {10, 10}}},  // as every number: 0x hex, else decimal
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<SectorSpan> list;
        std::string error;
        ASSERT_TRUE(ParseSectorList(c.text, list, error)) << error;
        // This must be fatal, since the loop below indexes c.spans by the length of the parsed
        // list.
        ASSERT_EQ(list.size(), c.spans.size());
        for (size_t k = 0; k < list.size(); ++k) {
            EXPECT_EQ(list[k].first, c.spans[k].first) << k;
            EXPECT_EQ(list[k].last, c.spans[k].second) << k;
        }
    }
}

TEST(SectorList, RefusesAnythingElseInOneSentence) {
    // error is a fragment to be found in the message, not the whole of it. A list with one item is
    // quoted once; with a comma in it, the whole list is quoted first and then the item at fault.
    // The last number does not fit in 64 bits and must be refused, not wrapped round to some
    // sector.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"33-30", "'33-30' runs backwards; give 30-33"},
        {"1,33-30", "'1,33-30': the range '33-30' runs backwards; give 30-33"},
        {"496", "'496' is no sector 0..495, nor a range of them such as 30-33"},
        {"30-496", "'30-496' is no sector 0..495"},
        {"", "'' is no sector 0..495"},
        {",", "',': '' is no sector"},
        {"30,", "'30,': '' is no sector"},
        {",30", "',30': '' is no sector"},
        {"30,,40", "'30,,40': '' is no sector"},
        {"-1", "'-1' is no sector"},
        {"3-", "'3-' is no sector"},
        {"1-2-3", "'1-2-3' is no sector"},
        {" 1", "' 1' is no sector"},
        {"1, 2", "'1, 2': ' 2' is no sector"},
        {"+3", "'+3' is no sector"},
        {"30..33", "'30..33' is no sector"},
        {"x", "'x' is no sector"},
        {"99999999999999999999", "is no sector"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<SectorSpan> list;
        std::string error;
        EXPECT_FALSE(ParseSectorList(c.text, list, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // The text becomes part of a one-line refusal by the program, so it may not break the line
        // itself.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// Sectors hold the builder's pattern, different in every sector, so that
// every byte written can be checked against the image; sector 0 is the
// master block.
const char* const RAW = R"(
    sectors 60
    fat 0-1 system
    file 0 "A.TXT" 30 31 32 33
    pattern 30-33
    pattern 40
    pattern 59
)";

TEST_F(Salvage, CatSectorsWritesTheSectorsInTheOrderGiven) {
    std::string img = Bytes(BuildImageOrThrow(RAW));
    Input("raw.img", img);
    // An empty sectors vector stands for the whole area, expanded in the loop. In "31,31,30-31"
    // sector 31 is asked for three times and has to be written three times, 16384 bytes in all.
    const struct {
        const char* list;
        std::vector<int> sectors;
    } cases[] = {
        {"30-33,40", {30, 31, 32, 33, 40}},
        {"40,33,30", {40, 33, 30}},
        {"31,31,30-31", {31, 31, 30, 31}},
        {"0", {0}},  // the master block: raw bytes, no warning
        {"59", {59}},
        {"0-59", {}},  // filled in below: the whole area
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.list);
        std::vector<int> sectors = c.sectors;
        if (sectors.empty())
            for (int s = 0; s < 60; ++s)
                sectors.push_back(s);
        Outcome r = Flashfs({"cat", "raw.img", "--sectors", c.list});
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // Comparing inside EXPECT_TRUE keeps a failure from printing kilobytes of binary data; the
        // size is shown instead.
        EXPECT_TRUE(r.out == SectorsOf(img, sectors)) << r.out.size() << " bytes";
    }
    // The sectors are not all alike, so the order above is seen.
    ASSERT_NE(SectorsOf(img, {30}), SectorsOf(img, {31}));

    // The joined form --sectors=LIST must work like the two-word form, and -o must move all the
    // bytes from standard output to the file.
    Outcome o = Flashfs({"cat", "raw.img", "--sectors=33,0", "-o", "two.bin"});
    EXPECT_EQ(o.rc, 0) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(ReadFileText(Path("two.bin")) == SectorsOf(img, {33, 0}));
}

// Cut 100 bytes into sector 50: by default the area ends there too; with
// --fs-end the area holds sectors the image lacks.
TEST_F(Salvage, CatSectorsFillsWhatTheImageLacksAndNamesEachSectorOnce) {
    // The cut leaves 204900 bytes: sectors 48 and 49 whole, the first 100 bytes of sector 50, and
    // nothing of sector 51.
    std::string img = Bytes(BuildImageOrThrow("sectors 52\nfat 0-1 system\npattern 48-51"))
                          .substr(0, 50 * SECTOR_SIZE + 100);
    Input("short.img", img);
    // img is already cut here, so the substr gives just the 100 bytes left of sector 50, and 3996
    // bytes of filler complete it.
    std::string s50 = img.substr(50 * SECTOR_SIZE) + Filler(SECTOR_SIZE - 100);
    // Which end a sector runs past decides the wording. Without --fs-end the area stops with the
    // image, so sector 50 is short of area. 0x34000 is 52 sectors, so sectors 50 and 51 lie in the
    // area but not, or not wholly, in the image. 0x33800 is 51 sectors and 2048 bytes, so sector
    // 51 falls short on both counts and both clauses appear.
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string out;
        const char* says;
    } cases[] = {
        {"the area ends inside sector 50, where the image does",
         {"--sectors", "49-50"}, SectorsOf(img, {49}) + s50,
         "sector 50 runs past the area's end: its last 3996 bytes, from byte 100, filled with "
         "0xFF; 2 sectors written"},
        {"short sectors repeated: each named once, in the order first read",
         {"--sectors", "51,50,51,49", "--fs-end", "0x34000"},
         Filler(SECTOR_SIZE) + s50 + Filler(SECTOR_SIZE) + SectorsOf(img, {49}),
         "the image ends before sectors 51, 50 do (a short dump): filled with 0xFF where it "
         "has no bytes; 4 sectors written"},
        {"the area's end inside a sector the image lacks",
         {"--sectors", "51", "--fs-end", "0x33800"}, Filler(SECTOR_SIZE),
         "the image ends before sector 51 does (a short dump): filled with 0xFF where it has no "
         "bytes; sector 51 runs past the area's end: its last 2048 bytes, from byte 2048, filled "
         "with 0xFF; 1 sector written"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"cat", "short.img"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome r = Flashfs(args);
        // Status 1 means that the output was written but part of it is filler; the full length
        // still comes out, so offsets in it stay multiples of the sector size.
        EXPECT_EQ(r.rc, 1) << r.err;
        EXPECT_TRUE(r.out == c.out) << r.out.size() << " bytes";
        // The whole of standard error is compared, which is what proves that the repeated sector
        // 51 is named once and that no further line follows.
        EXPECT_EQ(r.err, std::string("flashfs: cat: ") + c.says + "\n");
    }
}

TEST_F(Salvage, CatSectorsRefusesWithOneLineAndWritesNothing) {
    Input("raw.img", Bytes(BuildImageOrThrow(RAW)));
    // One sector is just the master block, so even a request for sector 0, which the image does
    // hold, has to be refused.
    Input("block.img", Bytes(BuildImageOrThrow("fat 0-1 system\nsectors 1")));
    // Registered as an input although it serves as an output name: Flashfs then checks after each
    // refusal that -o did not truncate or replace it.
    Input("kept.bin", "KEEP");
    // The area of raw.img ends at 60 * 4096 = 0x3C000, so sector 60 is the first one outside;
    // asked for twice, it is named once. With --fs-end 0x28000 the area ends at sector 40, which
    // is refused although the image has bytes there: the area's end decides, not the image's.
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"a sector past the area's end, -o OUT left as it was",
         {"cat", "raw.img", "--sectors", "30,60-61,60", "-o", "kept.bin"},
         "--sectors: sectors 60, 61 lie past the area's end (0x0003C000): the device has no "
         "bytes there; nothing written"},
        {"past the end of an area set smaller", {"cat", "raw.img", "--sectors", "40", "--fs-end", "0x28000"},
         "sector 40 lies past the area's end (0x00028000)"},
        {"a backward range", {"cat", "raw.img", "--sectors", "33-30"},
         "--sectors: '33-30' runs backwards; give 30-33 (flashfs cat --help)"},
        {"an empty item", {"cat", "raw.img", "--sectors", "30,,31", "-o", "kept.bin"},
         "--sectors: '30,,31': '' is no sector 0..495"},
        {"INDEX and a list", {"cat", "raw.img", "0", "--sectors", "30"},
         "give INDEX or --sectors LIST, not both"},
        {"neither", {"cat", "raw.img"}, "give an entry's INDEX, or --sectors LIST"},
        {"--deleted means nothing for sectors", {"cat", "raw.img", "--sectors", "30", "--deleted"},
         "--deleted goes with INDEX"},
        {"only the master block", {"cat", "block.img", "--sectors", "0"},
         "needs an image of the whole area"},
        {"the output is the input", {"cat", "raw.img", "--sectors", "30", "-o", "raw.img"},
         "is the input"},
        // The same name is a count for image, checked as one before image runs.
        {"image's --sectors is still a count", {"image", "out.img", "--sectors", "30-33"},
         "--sectors: '30-33' is no count 1..65536"},
        {"and a list is no option of ls", {"ls", "raw.img", "--sectors", "30"},
         "unknown option '--sectors'"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRefusal(Flashfs(c.args), c.says);
    }
    struct stat st;
    // The image command has to refuse its count before it creates the output file.
    EXPECT_NE(stat(Path("out.img").c_str(), &st), 0);
}

TEST_F(Salvage, CatSectorsWritesNothingToATerminal) {
    Input("raw.img", Bytes(BuildImageOrThrow(RAW)));
    // Flashfs has no way to ask for a terminal, so this run is built by hand and does without the
    // check of the inputs.
    Invocation run;
    run.program = FLASHFS_EXE;
    run.args = {"cat", "raw.img", "--sectors", "30"};
    run.stdoutTerminal = true;
    Outcome o = RunProgram(dir, run);
    // Status 2 marks a refusal, as against 1 for output that was written with gaps.
    EXPECT_EQ(o.rc, 2);
    EXPECT_NE(o.err.find("standard output is a terminal"), std::string::npos) << o.err;
    EXPECT_EQ(o.out.size(), 0u);
}

// --- orphans ---

// Each kind of leftover once. The FAT lines come after the file lines,
// whose links they replace.
const char* const LEFTOVERS = R"(
    sectors 120
    fat 0-1 system
    file 0 "LIVE.TXT" 10 11
    pattern 10-11
    # Deleted: its chain is still linked, a run entry 7 starts.
    file 7 "REPORT.DOC" 30 31 32
    pattern 30-32
    live 7 0x00
    # A run no entry starts; entry 12, deleted, starts inside it.
    fat 40 41
    fat 41 end
    pattern 40-41
    file 12 "MIDDLE" 41
    live 12 0x00
    # A loop with no head.
    fat 50 51
    fat 51 50
    pattern 50-51
    # A second run that links into the first one (30..32): its own file.
    fat 60 31
    pattern 60
    # Deleted, its chain freed: only its first sector is left.
    file 9 "GONE.TXT" 70 71
    pattern 70-71
    live 9 0x00
    fat 70 free
    fat 71 free
    # A live file named as a salvaged file would be, but for case, which
    # some file systems ignore.
    file 3 "ORPHAN-040" 80
    pattern 80
)";

// Sectors 30, 40, 50 and 60 begin runs, and 70 is the single sector left of entry 9; its old
// second sector, 71, is free and nothing leads to it, so it must not appear. The run at 60 stops
// after one sector because its link leads into sectors the run at 30 already holds.
TEST_F(Salvage, ExtractOrphansWritesEachRunAndEachFreedEntryWithItsManifestLine) {
    std::string img = Bytes(BuildImageOrThrow(LEFTOVERS));
    Input("left.img", img);
    Outcome r = Flashfs({"extract", "left.img", "out", "--orphans"});
    EXPECT_EQ(r.rc, 1) << r.err;  // the freed entry is not whole
    // Seven files are the two live ones and five salvaged ones. The deleted entries 7, 9 and 12
    // are not counted as files of their own, since --deleted was not given.
    EXPECT_EQ(r.out,
              "out: 7 files (5 salvaged) and MANIFEST.tsv written; 1 not read whole (see "
              "MANIFEST.tsv)\n");
    EXPECT_EQ(r.err,
              "flashfs: extract: freed-070-entry-09-_ONE.TXT: deleted entry 9 starts at sector 70, "
              "which the FAT marks free now: its chain was freed, so only this first sector is "
              "left of it\n");
    // A salvaged name carries its first sector in three digits, then the entry starting there, if
    // one does. The name byte overwritten with 0x00 shows as '_', so REPORT.DOC becomes
    // _EPORT.DOC. Entry 12 starts at 41, inside the run at 40, so that file's name does not
    // mention it. The live ORPHAN-040 differs from orphan-040 by case alone and gets its entry
    // index, 3, as a suffix.
    const struct {
        const char* file;
        std::vector<int> sectors;
    } files[] = {
        {"LIVE.TXT", {10, 11}},
        {"ORPHAN-040-3", {80}},  // the live file gives way to the salvaged name
        {"orphan-030-entry-07-_EPORT.DOC", {30, 31, 32}},
        {"orphan-040", {40, 41}},
        {"orphan-050", {50, 51}},
        {"orphan-060", {60}},
        {"freed-070-entry-09-_ONE.TXT", {70}},
    };
    std::vector<std::string> names = {"MANIFEST.tsv"};
    for (auto& f : files) {
        SCOPED_TRACE(f.file);
        names.push_back(f.file);
        EXPECT_TRUE(ReadFileText(Path(std::string("out/") + f.file)) == SectorsOf(img, f.sectors));
    }
    std::vector<std::string> listed = DirNames(Path("out"));
    std::sort(names.begin(), names.end());
    std::sort(listed.begin(), listed.end());
    // Comparing the full listing also catches files that should not be there, such as one for
    // sector 71 or a temporary file left behind. Both sides are sorted because a directory listing
    // has no fixed order.
    EXPECT_EQ(listed, names);
    // Live files come first by index, then salvaged ones by first sector. index is '-' when no
    // entry starts the run; entry 12 is told of in the chain column instead. name_hex keeps the
    // overwritten first byte as 00, while the quoted name leaves it out. bytes counts whole
    // sectors, so three sectors give 12288.
    EXPECT_EQ(ReadFileText(Path("out/MANIFEST.tsv")),
              "index\tuse\tname_hex\tfile\tsectors\tbytes\tchain\n"
              "0\tlive\t4c4956452e545854\tLIVE.TXT\t2\t8192\tFAT_END at sector 11 (position 1)\n"
              "3\tlive\t4f525048414e2d303430\tORPHAN-040-3\t1\t4096\tFAT_END at sector 80 (position 0)\n"
              "7\torphan\t0045504f52542e444f43\torphan-030-entry-07-_EPORT.DOC\t3\t12288\torphan "
              "run: sectors 30 -> 31 -> 32, then FAT_END, on no file's chain; deleted entry 7 "
              "\"EPORT.DOC\" starts there\n"
              "-\torphan\t-\torphan-040\t2\t8192\torphan run: sectors 40 -> 41, then FAT_END, on "
              "no file's chain; deleted entry 12 \"IDDLE\" starts at sector 41\n"
              "-\torphan\t-\torphan-050\t2\t8192\torphan run: sectors 50 -> 51, then a link back "
              "to sector 50, on no file's chain\n"
              "-\torphan\t-\torphan-060\t1\t4096\torphan run: sector 60: link to sector 31 (of a "
              "run above), on no file's chain\n"
              "9\tfreed\t004f4e452e545854\tfreed-070-entry-09-_ONE.TXT\t1\t4096\tdeleted entry "
              "9 starts at sector 70, which the FAT marks free now: its chain was freed, so only "
              "this first sector is left of it\n");

    // Without --orphans extract is as it was: the live files alone.
    Outcome plain = Flashfs({"extract", "left.img", "plain"});
    // The same image gave status 1 above; without --orphans the freed entry is not looked at and
    // nothing counts as incomplete.
    EXPECT_EQ(plain.rc, 0) << plain.err;
    std::vector<std::string> plainNames = DirNames(Path("plain"));
    std::sort(plainNames.begin(), plainNames.end());
    // With no salvaged name to give way to, the live ORPHAN-040 keeps its own name without a
    // suffix.
    EXPECT_EQ(plainNames, (std::vector<std::string>{"LIVE.TXT", "MANIFEST.tsv", "ORPHAN-040"}));
}

TEST_F(Salvage, ExtractOrphansExitsZeroWhenEveryRunIsHeldWholeAndOneWhenNot) {
    // Two runs and no directory entry at all: the second one ends at the last sector, so a cut can
    // damage it and leave the first whole.
    const char* runs = "sectors 40\nfat 0-1 system\nfat 20 21\nfat 21 end\npattern 20-21\n"
                       "fat 38 39\nfat 39 end\npattern 38-39\n";
    std::string img = Bytes(BuildImageOrThrow(runs));
    Input("runs.img", img);
    Outcome whole = Flashfs({"extract", "runs.img", "whole", "--orphans"});
    EXPECT_EQ(whole.rc, 0) << whole.err;
    EXPECT_EQ(whole.err, "");
    EXPECT_TRUE(ReadFileText(Path("whole/orphan-038")) == SectorsOf(img, {38, 39}));

    // Cut inside sector 39, the area set to hold it whole: filled and said.
    std::string cut = img.substr(0, 39 * SECTOR_SIZE + 10);
    // Sector 39 keeps 10 bytes. --fs-end 0x28000 is 40 sectors, so the area still takes in all of
    // sector 39 and the gap is reported as a short dump, not as the area's end.
    Input("cut.img", cut);
    Outcome part = Flashfs({"extract", "cut.img", "part", "--orphans", "--fs-end", "0x28000"});
    EXPECT_EQ(part.rc, 1) << part.err;
    std::string lack = "the image ends before sector 39 does (a short dump): filled with 0xFF where "
                       "it has no bytes";
    // An exact match, so orphan-020, which lost nothing, must not be mentioned.
    EXPECT_EQ(part.err, "flashfs: extract: orphan-038: orphan run: sectors 38 -> 39, then FAT_END, "
                        "on no file's chain; " + lack + "\n");
    // The 10 bytes that survive stay in place and only the 4086 after them are filled.
    EXPECT_TRUE(ReadFileText(Path("part/orphan-038")) ==
                SectorsOf(img, {38}) + cut.substr(39 * SECTOR_SIZE) + Filler(SECTOR_SIZE - 10));
    EXPECT_TRUE(ReadFileText(Path("part/orphan-020")) == SectorsOf(img, {20, 21}));
    // The manifest still counts 8192 bytes, since the file is written at full length with the
    // filler included.
    EXPECT_NE(ReadFileText(Path("part/MANIFEST.tsv")).find("\torphan-038\t2\t8192\torphan run: "),
              std::string::npos);
}

TEST_F(Salvage, ExtractOrphansReplacesNothingWithoutForce) {
    Input("left.img", Bytes(BuildImageOrThrow(LEFTOVERS)));
    ASSERT_EQ(mkdir(Path("out").c_str(), 0755), 0);
    // The clash is with a salvaged name, not a live one. Registering the file makes Flashfs verify
    // that the refused run left its four bytes alone.
    Input("out/orphan-050", "MINE");
    ExpectRefusal(Flashfs({"extract", "left.img", "out", "--orphans"}),
                  "out/orphan-050: already exists; --force replaces what is in DIR");
    // LIVE.TXT would have no clash, so its absence shows that all names, the salvaged ones too,
    // are checked before the first file is written.
    EXPECT_EQ(DirNames(Path("out")), std::vector<std::string>{"orphan-050"});
    // Zeros at the wrong offset would make an orphan of every sector.
    Input("zero.img", Bytes(BuildImageOrThrow("fill 0\nsectors 40")));
    ExpectRefusal(Flashfs({"extract", "zero.img", "zeros", "--orphans"}),
                  "--orphans: zero.img: does not look like a master block");
    struct stat st;
    EXPECT_NE(stat(Path("zeros").c_str(), &st), 0) << "DIR made before the refusal";
    // The next run is meant to replace this file; left in the map, it would be reported as
    // changed.
    inputs.erase("out/orphan-050");
    Outcome forced = Flashfs({"extract", "left.img", "out", "--orphans", "--force"});
    // --force does not alter the status: it is 1 because of the freed entry at sector 70, as
    // without a clash.
    EXPECT_EQ(forced.rc, 1) << forced.err;
    EXPECT_EQ(ReadFileText(Path("out/orphan-050")).size(), 2u * SECTOR_SIZE);
}

// --- unread sectors, as a rescue map gives them ---

// An image read in-process with a map's verdict on some sectors: what the
// image holds there is filler, however real it looks.
AreaImage WithReads(const std::vector<unsigned char>& bytes, const std::vector<int>& unread) {
    AreaImage image;
    // Copies the first sector as the master block, so bytes must hold at least SECTOR_SIZE bytes.
    // The rest is not kept in the AreaImage; callers pass the same vector alongside it.
    memcpy(image.block.bytes, bytes.data(), SECTOR_SIZE);
    image.fsStart = 0;
    // The area ends with the image by default; a caller that wants an image shorter than its area
    // raises fsEnd afterwards.
    image.fsEnd = (uint32_t)bytes.size();
    image.label = "mapped.img";
    image.imageBytes = bytes.size();
    // There is one verdict for each possible sector, however short the image, so a sector beyond
    // the image's end can be marked unread too.
    image.reads.assign(SECTOR_COUNT, SECTOR_BYTES_READ);
    // Odd sectors are marked bad and even ones not tried, so that both verdicts are exercised: of
    // 31, 41 and 70 the first two are bad and the last was not tried. Both must be treated as
    // unread.
    for (int s : unread)
        image.reads[s] = s % 2 ? SECTOR_BYTES_BAD : SECTOR_BYTES_NOT_TRIED;
    image.mapLabel = "mapped.img.map";
    return image;
}

TEST(SalvageUnread, UnreadSectorsAreFilledAndListedWhereverTheyAreRead) {
    std::vector<unsigned char> bytes = BuildImageOrThrow(LEFTOVERS);
    AreaImage image = WithReads(bytes, {31, 41, 70});
    std::string img = Bytes(bytes);

    // The spans hold 1 + 3 + 1 = 5 sectors. Sector 31 is read twice but listed once, and 41 stays
    // ahead of it because the list follows the order of reading, not the sector number.
    RawSectorFacts raw = DescribeRawSectors(image, bytes, {{41, 41}, {30, 32}, {31, 31}});
    EXPECT_EQ(raw.count, 5u);
    EXPECT_TRUE(raw.outside.empty());
    EXPECT_EQ(raw.shortfall.unread, (std::vector<int>{41, 31}));
    EXPECT_TRUE(raw.shortfall.missing.empty());
    EXPECT_EQ(RawSectorsNote(raw), "the rescue map marks sectors 41, 31 unread (never tried, or every "
                                   "read failed): filled with 0xFF; 5 sectors written");
    // A short image whose map marks a lost sector unread too: the image has
    // no bytes there at all, so it is missing, as it would be without a map.
    std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + 100 * SECTOR_SIZE);
    AreaImage lost = WithReads(cut, {101});
    // The image ends at sector 100 and the area now at 103, so 101 and 102 lie inside the area and
    // are missing, not outside it.
    lost.fsEnd = 103 * SECTOR_SIZE;
    RawSectorFacts both = DescribeRawSectors(lost, cut, {{101, 102}});
    EXPECT_EQ(both.shortfall.missing, (std::vector<int>{101, 102}));
    EXPECT_TRUE(both.shortfall.unread.empty());
    EXPECT_EQ(RawSectorsNote(both),
              "the image ends before sectors 101, 102 do (a short dump): filled with 0xFF where it "
              "has no bytes; 2 sectors written");
    // One it holds part of is filler there by the map: unread, all of it filled.
    std::vector<unsigned char> part(bytes.begin(), bytes.begin() + 101 * SECTOR_SIZE + 100);
    AreaImage partly = WithReads(part, {101});
    partly.fsEnd = 103 * SECTOR_SIZE;
    std::vector<unsigned char> taken;
    // Sector 101 has 100 bytes in the image, but the map's verdict covers them as well, so unlike
    // the cut image without a map none of them is kept.
    SectorTake half = TakeAreaSector(partly, part, 101, taken);
    EXPECT_TRUE(half.missing && half.unread);
    EXPECT_TRUE(Bytes(taken) == Filler(SECTOR_SIZE));
    std::vector<unsigned char> one;
    SectorTake took = TakeAreaSector(image, bytes, 31, one);
    EXPECT_TRUE(took.unread);
    EXPECT_TRUE(Bytes(one) == Filler(SECTOR_SIZE));
    // If the image itself held 0xFF in sector 31, the check above would pass even when the map was
    // ignored.
    ASSERT_NE(SectorsOf(img, {31}), Filler(SECTOR_SIZE)) << "the image holds a pattern there";

    // The pointers lead into salvaged, which must stay unchanged while they are used. First
    // sectors are distinct in this image, so none overwrites another.
    std::map<int, const SalvagedFile*> byFirst;
    std::vector<SalvagedFile> salvaged =
        SalvageOrphans(image, bytes, CheckMasterBlock(image.block, image.fsStart, image.fsEnd));
    for (const SalvagedFile& f : salvaged)
        byFirst[f.first] = &f;
    // Checked before the lookup, since operator[] on an absent key would insert a null pointer and
    // the next line would dereference it.
    ASSERT_EQ(byFirst.count(30), 1u);
    const SalvagedFile& run = *byFirst[30];
    EXPECT_EQ(run.shortfall.unread, std::vector<int>{31});
    EXPECT_FALSE(SalvagedWhole(run));
    // Only the unread middle sector is replaced; its neighbours keep their bytes and their places
    // in the file.
    EXPECT_TRUE(Bytes(run.content) == SectorsOf(img, {30}) + Filler(SECTOR_SIZE) + SectorsOf(img, {32}));
    ASSERT_EQ(byFirst.count(70), 1u);
    EXPECT_EQ(byFirst[70]->shortfall.unread, std::vector<int>{70});
    EXPECT_TRUE(Bytes(byFirst[70]->content) == Filler(SECTOR_SIZE));
    ASSERT_EQ(byFirst.count(50), 1u);
    // A loop counts as whole when all its sectors were read: the link back does not make its
    // content incomplete.
    EXPECT_TRUE(SalvagedWhole(*byFirst[50]));

    // A file's own chain through an unread sector: the same rule.
    RecoveredFile f = RecoverFile(image, bytes, 7);
    EXPECT_EQ(f.unread, std::vector<int>{31});
    EXPECT_FALSE(RecoveredWhole(f));
    // Entry 7 starts the run at 30, so recovering it by its index and salvaging the run must give
    // the same bytes, filler included.
    EXPECT_TRUE(Bytes(f.content) == Bytes(run.content));
}

// --- any block ---

// Random blocks of mostly links and markers, names of any bytes (tabs and
// newlines too) and a random length, so that runs of every shape appear.
std::vector<unsigned char> RandomArea(std::mt19937& rng) {
    std::uniform_int_distribution<int> byte(0, 255), sector(0, SECTOR_COUNT - 1), pick(0, 9);
    // The length is 1 to 496 whole sectors, so many links lead past the area's end. The loop after
    // it fills all of it with random bytes, and the FAT and directory are then adjusted on top.
    std::vector<unsigned char> image((size_t)SECTOR_SIZE * (1 + sector(rng)));
    for (unsigned char& c : image)
        c = (unsigned char)byte(rng);
    const uint16_t markers[] = {FAT_SYSTEM, FAT_INVALID, FAT_END, FAT_FREE};
    std::uniform_int_distribution<int> value(0, 10);
    for (int i = 0; i < SECTOR_COUNT; ++i) {
        int k = value(rng);
        // Of the eleven equally likely values, 0 to 5 give a link to some sector 0..495, 6 to 9
        // pick markers[0] to markers[3], and 10 gives an arbitrary 16-bit value. Purely random
        // words would rarely link to a sector, and long runs would hardly occur.
        uint16_t v = k < 6 ? (uint16_t)sector(rng) : k < 10 ? markers[k - 6] : (uint16_t)(byte(rng) << 8 | byte(rng));
        WriteU16LE(&image[MB_FAT_OFFSET + 2 * i], v);
    }
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
        unsigned char* e = &image[MB_DIRECTORY_OFFSET + DIR_ENTRY_SIZE * j];
        // One draw decides both the first name byte and the start sector. Every entry given 0x00
        // or 0xFF has k below 4 and so also gets a start in 0..495, which lets deleted entries
        // meet runs and free sectors often; for k of 8 or 9 the start stays random.
        int k = pick(rng);
        if (k < 3)
            e[0] = 0x00;
        else if (k < 4)
            e[0] = 0xFF;
        if (k < 8)
            WriteU16LE(e + DE_FIRST_SECTOR_OFFSET, (uint16_t)sector(rng));
    }
    return image;
}

// Whatever the block holds: no sector a live chain reaches is salvaged, no
// sector is in two runs, every salvaged byte is the image's own, and what
// the manifest says of each stays one field of one line.
TEST(SalvageAnyBlock, SalvagesOnlyWhatNoLiveChainReachesAndEachSectorOnce) {
    // The fixed seed makes a failing round repeatable with the same standard library.
    std::mt19937 rng(20261225);
    int runs = 0, tied = 0, freed = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<unsigned char> bytes = RandomArea(rng);
        AreaImage image;
        memcpy(image.block.bytes, bytes.data(), SECTOR_SIZE);
        image.fsStart = 0;
        image.fsEnd = (uint32_t)bytes.size();
        image.label = "random.img";
        const MasterBlock& mb = image.block;
        // Worked out from the directory and FAT directly, as a reference against which the
        // salvaged runs are checked.
        bool live[SECTOR_COUNT] = {};
        for (int j = 0; j < DIR_ENTRY_COUNT; ++j)
            if (DirEntryIsLive(mb, j))
                WalkChain(mb, DirEntryFirstSector(mb, j), [&](uint16_t s, int32_t) { live[s] = true; });
        std::set<int> inRuns;
        int previous = -1;
        for (const SalvagedFile& f :
             SalvageOrphans(image, bytes, CheckMasterBlock(mb, image.fsStart, image.fsEnd))) {
            // Files come in order of first sector. Equal values are allowed because two deleted
            // entries can start at the same freed sector, each giving its own file.
            ASSERT_GE(f.first, previous);
            previous = f.first;
            ASSERT_FALSE(f.sectors.empty());
            ASSERT_EQ(f.sectors[0], f.first);
            ASSERT_EQ(f.content.size(), f.sectors.size() * SECTOR_SIZE);
            for (size_t k = 0; k < f.sectors.size(); ++k) {
                int s = f.sectors[k];
                // Checked before the memcmp: the area ends at bytes.size(), so a sector inside it
                // can be read from bytes in full. It is also why no filler can be expected here.
                ASSERT_TRUE(SectorInArea(image.fsStart, image.fsEnd, s)) << s;
                // Sector 0 holds the master block, so it is not file content even when a random
                // link leads to it.
                ASSERT_NE(s, 0);
                ASSERT_EQ(0, memcmp(&f.content[k * SECTOR_SIZE], &bytes[(size_t)s * SECTOR_SIZE], SECTOR_SIZE));
            }
            if (f.kind == SALVAGE_ORPHAN_RUN) {
                ++runs;
                // entry is negative when no entry starts the run; the comparison adds 1 for each
                // run that has one.
                tied += f.entry >= 0;
                for (int s : f.sectors) {
                    ASSERT_FALSE(live[s]) << s;
                    // inRuns lives for the whole round, so this catches a sector repeated within
                    // one run, as by a loop followed too far, as well as one shared by two runs.
                    ASSERT_TRUE(inRuns.insert(s).second) << "sector " << s << " in two runs";
                }
                if (f.entry >= 0) {
                    // An entry that starts further inside the run must not be tied to it, as with
                    // entry 12 and the run at 40 in the fixed image.
                    ASSERT_EQ(DirEntryFirstSector(mb, f.entry), f.first);
                }
                ASSERT_TRUE(SalvagedWhole(f));
            } else {
                ++freed;
                ASSERT_EQ(f.sectors.size(), 1u);
                ASSERT_EQ(FatEntry(mb, f.first), FAT_FREE);
                ASSERT_FALSE(DirEntryIsLive(mb, f.entry));
                // Its one sector is read in full, yet the file is not whole, because the links to
                // whatever followed are gone.
                ASSERT_FALSE(SalvagedWhole(f));
            }
            std::string text = SalvageText(mb, f);
            ASSERT_FALSE(text.empty());
            // Random names may contain tabs and line ends, and the text quotes names, so they have
            // to be made printable or they would split the manifest line.
            ASSERT_EQ(text.find_first_of("\t\n\r"), std::string::npos) << text;
        }
    }
    // The blocks gave every kind, so none of the rules above went untried.
    EXPECT_GT(runs, 0);
    EXPECT_GT(tied, 0);
    EXPECT_GT(freed, 0);
}

// The binary on random images with every entry taken: each file written
// is one line of the manifest and each line one file, all distinct.
TEST_F(Salvage, ExtractOrphansOnRandomImagesListsEveryFileOnce) {
    std::mt19937 rng(496);
    int salvaged = 0;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string name = "random" + std::to_string(round) + ".img";
        // FAT entry 0 as a master block has it, so that the block is never
        // refused as no master block at all.
        std::vector<unsigned char> bytes = RandomArea(rng);
        WriteU16LE(&bytes[MB_FAT_OFFSET], FAT_SYSTEM);
        Input(name, Bytes(bytes));
        // A new directory for each round, so that no name from an earlier round can cause an
        // "already exists" refusal.
        std::string out = "out" + std::to_string(round);
        Outcome r = Flashfs({"extract", name, out, "--deleted", "--orphans"});
        // Random content may or may not leave gaps, so both 0 and 1 are right; a refusal or a
        // crash is not.
        EXPECT_TRUE(r.rc == 0 || r.rc == 1) << r.err;
        std::vector<std::string> lines = ReadLines(Path(out + "/MANIFEST.tsv"));
        ASSERT_FALSE(lines.empty());
        std::set<std::string> files;
        for (size_t k = 1; k < lines.size(); ++k) {
            std::vector<std::string> fields;
            size_t at = 0;
            for (size_t tab; (tab = lines[k].find('\t', at)) != std::string::npos; at = tab + 1)
                fields.push_back(lines[k].substr(at, tab - at));
            fields.push_back(lines[k].substr(at));
            // A raw tab in a name would give more than seven fields and a raw newline would cut
            // the line short, so the count checks the escaping too.
            ASSERT_EQ(fields.size(), 7u) << lines[k];
            // Field 3 is the file column; names made from random bytes, with case and suffixes at
            // play, must still not collide.
            EXPECT_TRUE(files.insert(fields[3]).second) << fields[3];
            salvaged += fields[1] == "orphan" || fields[1] == "freed";
        }
        // The manifest does not list itself, so it is added before the listing is compared.
        // Equality of the sets then works both ways: no file without a line and no line without a
        // file.
        files.insert("MANIFEST.tsv");
        std::vector<std::string> names = DirNames(Path(out));
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), files);
    }
    EXPECT_GT(salvaged, 0) << "no round gave a salvaged file to list";
}

}  // namespace
