// flashfs for the engineer at a damaged device: ls --all, info, cat, extract
// and check's verdicts, run as the real binary over a corpus of whole-area
// images with known content. Every case also holds the inputs to be left
// byte for byte as they were, and a refusal to be one line with exit 2.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "check.h"
#include "check_words.h"
#include "file_names.h"
#include "listing.h"
#include "recovery.h"
#include "image_builder.h"
#include "json_reader.h"
#include "master_block.h"
#include "file_bytes.h"
#include "posix_process.h"
#include "refusal.h"

namespace {

// The range constructor copies every byte, zeros included, so an image can be written, cut and
// compared as a std::string.
std::string Bytes(const std::vector<unsigned char>& v) {
    return std::string(v.begin(), v.end());
}

// Everything under root: each path with what it is and holds (a link's
// target, a file's bytes), to tell whether anything changed or appeared.
void Snapshot(const std::string& root, const std::string& rel, std::map<std::string, std::string>& out) {
    // A directory that cannot be opened adds nothing to the map, and root itself gets no entry.
    // Keys are relative to root and begin with a slash, such as "/out/README.TXT", which is the
    // form the tests use when they add expected paths.
    DIR* d = opendir((root + rel).c_str());
    if (d == nullptr)
        return;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = rel + "/" + name;
        struct stat st;
        // lstat describes the link itself. With stat, a link would be recorded as the file it
        // points to, and a link replaced by a real file with the same bytes would look unchanged.
        if (lstat((root + path).c_str(), &st) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            // readlink does not end the target with a zero byte, so its return value is the only
            // length there is. On failure it returns -1 and the target is recorded as empty.
            ssize_t n = readlink((root + path).c_str(), target, sizeof target);
            out[path] = "link:" + std::string(target, n > 0 ? (size_t)n : 0);
        } else if (S_ISDIR(st.st_mode)) {
            out[path] = "dir";
            // The directory gets its own entry before the recursion, so an empty one that appears
            // or vanishes still shows as a change. The prefixes "file:" and "link:" keep a file
            // whose content is "dir" apart from a directory.
            Snapshot(root, path, out);
        } else {
            out[path] = "file:" + ReadFileText(root + path);
        }
    }
    closedir(d);
}

// Paths that differ between two snapshots, so that a failure names them
// rather than printing whole files.
std::vector<std::string> Changed(const std::map<std::string, std::string>& a,
                                 const std::map<std::string, std::string>& b) {
    std::vector<std::string> out;
    // This pass finds paths that are gone from b or hold something else there. The count test
    // comes first because at throws on a missing key.
    for (auto& e : a)
        if (b.count(e.first) == 0 || b.at(e.first) != e.second)
            out.push_back(e.first);
    // This pass adds only the paths new in b, so a path is never listed twice. Two equal snapshots
    // give an empty vector, which is what the tests compare against.
    for (auto& e : b)
        if (a.count(e.first) == 0)
            out.push_back(e.first);
    return out;
}

// The fixture gives each test a temporary directory of its own, in which flashfs runs, so the
// names passed as arguments are relative to it. Image or the test itself registers files in
// inputs, and each call of Flashfs then compares them all with the bytes remembered there.
class Recovery : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir("flashfs_recovery");
        // A fatal failure in SetUp makes googletest skip the test body, so no test goes on to
        // build paths from an empty directory name.
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { EXPECT_TRUE(RemoveTree(dir)); }

    std::string Path(const std::string& name) const { return dir + "/" + name; }

    // Builds the image and remembers its bytes, so that every run can be
    // held to leave it as it was.
    std::string Image(const std::string& name, const std::string& description) {
        std::string bytes = Bytes(BuildImageOrThrow(description));
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns a string. A failed write is reported here and the test goes on.
        EXPECT_TRUE(WriteText(Path(name), bytes)) << "fixture not written: " << name;
        // The key is the name relative to dir and may include a subdirectory, as
        // "inside/README.TXT" does; that directory must exist before Image is called. Building
        // again under the same name replaces the bytes remembered for it.
        inputs[name] = bytes;
        return name;
    }

    // Runs flashfs in the test's directory with these arguments, no shell.
    Outcome Flashfs(const std::vector<std::string>& args) {
        Invocation run;
        run.program = FLASHFS_EXE;
        run.args = args;
        // The limit is passed on only when a test has set one; otherwise the Invocation keeps its
        // own default.
        if (fileSizeLimit > 0)
            run.fileSizeLimit = fileSizeLimit;
        Outcome r = RunProgram(dir, run);
        // Registered files are read back after every run, also after refusals and failed writes,
        // so a test does not need to repeat this check. EXPECT lets the outcome still reach the
        // caller, whose own checks then run too.
        for (auto& input : inputs)
            EXPECT_EQ(ReadFileText(Path(input.first)), input.second) << input.first << " was changed";
        return r;
    }

    std::string dir;
    // Maps a name relative to dir to the bytes that file must keep. A test may also add files that
    // are not images, such as an output that a refused command must leave alone.
    std::map<std::string, std::string> inputs;
    long fileSizeLimit = 0;  // bytes any file flashfs writes may hold; 0 for no limit
};

// A device with known content: sectors hold the builder's pattern (bytes
// derived from the sector's index) or text, so that every byte recovered
// can be checked against the image itself.
const char* const FIELD = R"(
    sectors 300
    fat 0-1 system
    # A fragmented file; its last sector is shared with entry 9.
    file 0 "EVENT.LOG" 10 11 60
    pattern 10-11
    pattern 60
    file 1 "NOTES.TXT" 4
    data 4 "first line\x0asecond line\x0a"
    file 2 "EMPTY" empty
    # Sector 21 links back to 20.
    file 3 "LOOPED" 20 21
    pattern 20-21
    fat 21 20
    # Runs into a free sector, and a link that names no sector.
    file 4 "INTOFREE" 50 51
    pattern 50-51
    fat 51 free
    file 5 "BADLINK" 55 56
    pattern 55-56
    fat 56 0x0300
    file 6 "BADFIRST" empty
    first 6 0x1234
    # Deleted, its sectors still there; an erased entry with only a first sector.
    file 7 "REPORT.DOC" 150 151
    pattern 150-151
    live 7 0x00
    file 8 "XOLD" 160
    live 8 0xFF
    pattern 160
    file 9 "SHARE" 70 60
    pattern 70
    # Past the image's 300 sectors.
    file 10 "FAR" 40 400
    pattern 40
)";

// The bytes the named sectors hold in the image, in the order given.
std::string SectorsOf(const std::string& image, std::vector<int> sectors) {
    std::string out;
    // Sectors are joined in the order given, not in ascending order, so {70, 60} describes a chain
    // that runs backwards. An empty list gives an empty string. A sector that starts past the end
    // of the image makes substr throw, so the lists name only sectors the image has.
    for (int s : sectors)
        out += image.substr((size_t)s * SECTOR_SIZE, SECTOR_SIZE);
    return out;
}

// Each case runs cat once and checks exit code, standard output and standard error together. Exit
// 1 still comes with content: whatever was read before the chain broke must be on standard output,
// as with LOOPED, where 20 links to 21 and 21 back to 20, so both sectors come out once.
TEST_F(Recovery, CatGivesEveryByteWhereTheChainIsSoundAndSaysWhereItBroke) {
    Image("field.img", FIELD);
    // Image has to run first, since indexing inputs with an unknown name would create an empty
    // entry. The reference stays valid when other images are added, because a std::map does not
    // move its elements.
    const std::string& img = inputs["field.img"];
    const struct {
        const char* what;
        std::vector<std::string> args;
        int rc;
        std::vector<int> sectors;  // what standard output must hold
        const char* says;          // on standard error, or "" for nothing
    } cases[] = {
        {"a fragmented chain in chain order", {"cat", "field.img", "0"}, 0, {10, 11, 60}, ""},
        {"text in one sector, the sector whole", {"cat", "field.img", "1"}, 0, {4}, ""},
        {"an empty file", {"cat", "field.img", "2"}, 0, {}, ""},
        {"a loop: each sector once", {"cat", "field.img", "3"}, 1, {20, 21},
         "sector 21 (position 1) links back to sector 20, first reached at position 0"},
        {"into a free sector: the walk's sectors", {"cat", "field.img", "4"}, 1, {50, 51},
         "a free sector (FAT_FREE)"},
        {"a link that names no sector", {"cat", "field.img", "5"}, 1, {55, 56},
         "sector 56 (position 1) holds 0x0300, which names no sector"},
        {"a first sector that names no sector", {"cat", "field.img", "6"}, 1, {},
         "firstSector 0x1234 names no sector"},
        {"a deleted file, read as the FAT stands now", {"cat", "field.img", "7", "--deleted"}, 0,
         {150, 151}, "entry 7 is deleted: read along the FAT as it stands now"},
        {"an erased entry that kept its first sector", {"cat", "field.img", "8", "--deleted"}, 0,
         {160}, "entry 8 is erased"},
        {"a sector shared with a later entry", {"cat", "field.img", "9"}, 0, {70, 60}, ""},
        {"the range given: content stops before a sector past the area",
         {"cat", "field.img", "0", "--fs-end", "0x32000"}, 1, {10, 11},
         "content stops before sector 60 (position 2), past the area's end; 2 sectors read"},
        {"a sector past the image, which is the area", {"cat", "field.img", "10"}, 1, {40},
         "content stops before sector 400 (position 1), past the area's end"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome r = Flashfs(c.args);
        // The exit code and the message are independent. The deleted and erased entries exit with
        // 0 although a note about them goes to standard error, because their chains end properly.
        EXPECT_EQ(r.rc, c.rc) << r.err;
        // The comparison is made inside EXPECT_TRUE so that a failure prints only a size.
        // EXPECT_EQ would print thousands of bytes of sector content.
        EXPECT_TRUE(r.out == SectorsOf(img, c.sectors)) << r.out.size() << " bytes";
        // An empty expectation means that standard error must be silent, not that it goes
        // unchecked.
        if (*c.says == '\0') {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        }
    }
    // The pattern is what the builder says it is, so the sectors above are not all alike.
    EXPECT_EQ((unsigned char)img[10 * SECTOR_SIZE + 100], PatternByte(10, 100));
    // Together with the two checks around it this shows that the pattern depends on the sector. If
    // all sectors were alike, a cat that read the wrong ones would still pass the cases above.
    EXPECT_EQ((unsigned char)img[10 * SECTOR_SIZE], 10);
    EXPECT_NE(SectorsOf(img, {10}), SectorsOf(img, {11}));
}

// Chains that run into what is not the file's: the master block, a sector
// marked system or invalid. The FAT lines come last so that they stand over
// the links the file lines made.
const char* const FOREIGN = R"(
    sectors 60
    file 0 "TOMASTER" 20 0
    pattern 20
    file 1 "TOSYSTEM" 25 30 31
    pattern 25
    pattern 30-31
    file 2 "TOINVALID" 35 36
    pattern 35-36
    file 3 "ONSYSTEM" 30
    fat 0-1 system
    fat 30 system
    fat 36 invalid
)";

// The walk reaches the foreign sector and counts it, but cat must not output it. For TOSYSTEM the
// file line made 25 -> 30 -> 31; marking 30 as system then removed the link to 31, so only sector
// 25 is content and the message names sector 30 at position 1.
TEST_F(Recovery, ContentStopsBeforeASectorThatIsNotTheFiles) {
    Image("foreign.img", FOREIGN);
    const std::string& img = inputs["foreign.img"];
    const struct {
        const char* what;
        int entry;
        std::vector<int> sectors;
        const char* says;
    } cases[] = {
        {"a link into the master block", 0, {20},
         "entry 0: chain broken: the link from sector 20 leads into sector 0 (position 1), a "
         "system sector (FAT_SYSTEM); content stops before sector 0 (position 1), the master "
         "block; 1 sector read\n"},
        {"a link into a system sector", 1, {25},
         "entry 1: chain broken: the link from sector 25 leads into sector 30 (position 1), a "
         "system sector (FAT_SYSTEM); content stops before sector 30 (position 1), a system "
         "sector, no file's; 1 sector read\n"},
        {"a link into an invalid sector", 2, {35},
         "; content stops before sector 36 (position 1), an invalid sector, no file's; 1 sector "
         "read\n"},
        {"a first sector marked system", 3, {},
         "entry 3: chain broken: firstSector 30 is a system sector (FAT_SYSTEM), not a file's; "
         "content stops before sector 30 (position 0), a system sector, no file's; 0 sectors "
         "read\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome r = Flashfs({"cat", "foreign.img", std::to_string(c.entry)});
        EXPECT_EQ(r.rc, 1) << r.err;
        EXPECT_TRUE(r.out == SectorsOf(img, c.sectors)) << r.out.size() << " bytes";
        // The first newline has to be the last character, so the message is exactly one line.
        // Empty output would also satisfy this comparison, as both sides would be npos; the prefix
        // check after it rules that out.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        // rfind with position 0 can match only at the start of the string, so this is a test for
        // the prefix.
        EXPECT_EQ(r.err.rfind("flashfs: cat: entry " + std::to_string(c.entry) + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // check names the same sectors, so the two agree on where the file ends.
    Outcome check = Flashfs({"check", "foreign.img"});
    EXPECT_NE(check.out.find("into-master-block"), std::string::npos) << check.out;

    Outcome x = Flashfs({"extract", "foreign.img", "out"});
    EXPECT_EQ(x.rc, 1) << x.err;
    // All four entries count as files written, even ONSYSTEM, which yields no bytes at all. A file
    // whose first sector is already refused still gets its place in the manifest.
    EXPECT_EQ(x.out, "out: 4 files and MANIFEST.tsv written; 4 not read whole (see MANIFEST.tsv)\n");
    EXPECT_EQ(ReadFileText(Path("out/TOMASTER")), SectorsOf(img, {20}));
    EXPECT_EQ(ReadFileText(Path("out/TOSYSTEM")), SectorsOf(img, {25}));
    std::string manifest = ReadFileText(Path("out/MANIFEST.tsv"));
    // The sectors column counts the chain as walked, including the sector that stopped the
    // reading, while the bytes column counts what was written. TOMASTER therefore has 2 sectors
    // and 4096 bytes, and ONSYSTEM below has 1 sector and 0 bytes.
    EXPECT_NE(manifest.find("\tTOMASTER\t2\t4096\tchain broken: the link from sector 20 leads into "
                            "sector 0 (position 1), a system sector (FAT_SYSTEM); content stops "
                            "before sector 0 (position 1), the master block; 1 sector read\n"),
              std::string::npos) << manifest;
    EXPECT_NE(manifest.find("\tONSYSTEM\t1\t0\tchain broken: firstSector 30 is a system sector"),
              std::string::npos) << manifest;
}

// Cut to 50 sectors and 100 bytes: by default the area ends where the file
// does, inside sector 50; with --fs-end past that the dump is short.
const char* const SHORT = R"(
    sectors 52
    fat 0-1 system
    file 0 "TAIL" 49 50
    pattern 49-50
    file 1 "LAST" 51
    pattern 51
)";

TEST_F(Recovery, WhatAShortDumpLacksIsFilledAndNamed) {
    // The builder makes 52 whole sectors and the cut leaves 50 * 4096 + 100 = 204900 bytes. Sector
    // 49 is complete, sector 50 has its first 100 bytes, and sector 51 is gone.
    std::string img = Bytes(BuildImageOrThrow(SHORT)).substr(0, 50 * SECTOR_SIZE + 100);
    ASSERT_TRUE(WriteText(Path("short.img"), img));
    // Image would write the builder's bytes uncut, so the shortened file is written and registered
    // by hand. Without this entry Flashfs would not check that it stays unchanged.
    inputs["short.img"] = img;
    // The expected content of TAIL: 4096 bytes of sector 49, 100 of sector 50, then 3996 bytes of
    // 0xFF, which makes 8192. The filling keeps the content a whole number of sectors, so later
    // bytes keep their position in the file.
    std::string tail = img.substr(49 * SECTOR_SIZE) + std::string(SECTOR_SIZE - 100, '\xff');
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string out;
        const char* says;
    } cases[] = {
        {"the area ends inside sector 50, where the image does", {"cat", "short.img", "0"}, tail,
         "entry 0: sector 50 runs past the area's end: its last 3996 bytes, from byte 100, filled "
         "with 0xFF; 2 sectors read\n"},
        {"the area holds sector 50 whole, the image does not", {"cat", "short.img", "0", "--fs-end", "0x33000"},
         tail,
         "entry 0: the image ends before sector 50 does (a short dump): filled with 0xFF where it "
         "has no bytes; 2 sectors read\n"},
        {"a sector of the area wholly past the image", {"cat", "short.img", "1", "--fs-end", "0x34000"},
         std::string(SECTOR_SIZE, '\xff'),
         "entry 1: the image ends before sector 51 does (a short dump): filled with 0xFF where it "
         "has no bytes; 1 sector read\n"},
        {"by default sector 51 lies past the area", {"cat", "short.img", "1"}, "",
         "entry 1: content stops before sector 51 (position 0), past the area's end; 0 sectors read\n"},
    };
    // The cases differ in where the area ends. By default it ends at byte 204900, so sector 51,
    // which starts at 208896, lies past it and yields nothing. With --fs-end 0x34000 the area
    // holds 52 sectors, so the same sector belongs to it and comes out as 4096 bytes of 0xFF.
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome r = Flashfs(c.args);
        EXPECT_EQ(r.rc, 1) << r.err;
        EXPECT_TRUE(r.out == c.out) << r.out.size() << " bytes";
        // The whole of standard error is compared, so a second message or a missing newline fails
        // as well.
        EXPECT_EQ(r.err, std::string("flashfs: cat: ") + c.says);
    }
    Outcome x = Flashfs({"extract", "short.img", "out", "--fs-end", "0x34000"});
    EXPECT_EQ(x.rc, 1) << x.err;
    EXPECT_EQ(x.out, "out: 2 files and MANIFEST.tsv written; 2 not read whole (see MANIFEST.tsv)\n");
    EXPECT_TRUE(ReadFileText(Path("out/TAIL")) == tail);
    // The whole manifest is compared, header included, which fixes the order of columns and rows.
    // The chain column repeats cat's wording without the "flashfs: cat: entry N: " in front.
    EXPECT_EQ(ReadFileText(Path("out/MANIFEST.tsv")),
              "index\tuse\tname_hex\tfile\tsectors\tbytes\tchain\n"
              "0\tlive\t5441494c\tTAIL\t2\t8192\tthe image ends before sector 50 does (a short "
              "dump): filled with 0xFF where it has no bytes; 2 sectors read\n"
              "1\tlive\t4c415354\tLAST\t1\t4096\tthe image ends before sector 51 does (a short "
              "dump): filled with 0xFF where it has no bytes; 1 sector read\n");
}

// check on the same cut image: the area, as long as the file by default or
// as --fs-end gives it, against what the file holds.
TEST_F(Recovery, CheckNamesAnImageThatIsNotAsLongAsTheArea) {
    // Here only sector 50 is affected by the cut, so each message can be traced to the 100 bytes
    // the image holds of it: 50 * 4096 = 204800, and 204900 with the rest.
    std::string img = Bytes(BuildImageOrThrow("sectors 51\nfat 0-1 system\nfile 0 \"TAIL\" 49 50"))
                          .substr(0, 50 * SECTOR_SIZE + 100);
    ASSERT_TRUE(WriteText(Path("short.img"), img));
    inputs["short.img"] = img;
    // The same file is judged against five areas. 0x32064 is 204900, exactly the file's length, so
    // stating it turns the partial sector of the default case into no problem at all. 0x33000 and
    // 0x34000 are 51 and 52 sectors, longer than the file; 0x32000 is 50 sectors, shorter than it.
    const struct {
        const char* what;
        const char* fsEnd;  // or "" for the default
        int rc;
        std::vector<std::string> lines;  // check's text, every line
        const char* json;                // a problem's fields, or "" for none
    } cases[] = {
        {"the area taken from the file ends inside a sector: said, since the dump may be cut",
         "", 1,
         {"partial-sector: sector 50: the image ends 100 bytes into it and, with no --fs-end, the "
          "area is taken to end there too; either the dump stopped partway through a sector, or "
          "the device's area ends inside it (then give --fs-end)",
          "short.img: 1 problem (1 partial-sector)"},
         "{\"kind\": \"partial-sector\", \"sector\": 50, \"image_bytes\": 204900, "
         "\"area_bytes\": 204900, \"area_end_from_file\": true, \"message\": "},
        {"the device's area ends there too", "0x32064", 0, {"short.img: no problems"}, ""},
        {"the area holds sector 50 whole: short, and cut inside a sector", "0x33000", 1,
         {"short-image: the image holds 204900 bytes, the area 208896: sector 50 is not wholly in "
          "it, a short dump; cat and extract fill what is missing with 0xFF",
          "partial-sector: sector 50: the image ends 100 bytes into it, inside the area, so the "
          "dump stopped partway through a sector",
          "short.img: 2 problems (1 short-image, 1 partial-sector)"},
         "{\"kind\": \"short-image\", \"sector\": 50, \"image_bytes\": 204900, \"area_bytes\": "
         "208896, \"last_sector\": 50, \"message\": "},
        {"two sectors short", "0x34000", 1,
         {"short-image: the image holds 204900 bytes, the area 212992: sectors 50..51 are not "
          "wholly in it, a short dump; cat and extract fill what is missing with 0xFF",
          "partial-sector: sector 50: the image ends 100 bytes into it, inside the area, so the "
          "dump stopped partway through a sector",
          "short.img: 2 problems (1 short-image, 1 partial-sector)"},
         "{\"kind\": \"partial-sector\", \"sector\": 50, \"image_bytes\": 204900, "
         "\"area_bytes\": 212992, \"message\": "},
        {"the area ends at sector 50's start: the rest trails, the file leaves the area", "0x32000", 1,
         {"trailing-bytes: the image holds 100 bytes past the area's end (204900 bytes, the area "
          "204800); nothing reads them",
          "beyond-area: entry 0 \"TAIL\": sector 50 (position 1) lies past the end of the area",
          "short.img: 2 problems (1 beyond-area, 1 trailing-bytes)"},
         "{\"kind\": \"trailing-bytes\", \"image_bytes\": 204900, \"area_bytes\": 204800, "
         "\"message\": "},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"check", "short.img"};
        // An empty fsEnd leaves the option out entirely. Passing it with an empty value would test
        // the parsing of the option and not the default.
        if (*c.fsEnd != '\0')
            args.insert(args.end(), {"--fs-end", c.fsEnd});
        Outcome r = Flashfs(args);
        EXPECT_EQ(r.rc, c.rc) << r.err;
        std::string text;
        for (const std::string& line : c.lines)
            text += line + "\n";
        // The text is compared whole, so the order of the lines counts and an extra problem fails
        // the case.
        EXPECT_EQ(r.out, text);
        // The JSON run reuses the same arguments, so both forms must agree on the exit code for
        // the same area.
        args.push_back("--json");
        Outcome j = Flashfs(args);
        EXPECT_EQ(j.rc, c.rc);
        EXPECT_TRUE(IsOneJsonValue(j.out)) << j.out;
        // The verdict has to follow the exit code: 0 goes with "sound" and 1 with "problems".
        EXPECT_NE(j.out.find(c.rc == 0 ? "\"verdict\": \"sound\"" : "\"verdict\": \"problems\""),
                  std::string::npos) << j.out;
        // The expected fragment stops at the "message" key. It fixes the fields before it, their
        // order and their values, and leaves the wording to the text comparison above.
        if (*c.json != '\0') {
            EXPECT_NE(j.out.find(c.json), std::string::npos) << j.out;
        }
    }
    // info says how much of a sector the area holds, not just that it starts inside.
    const struct {
        const char* sector;
        const char* fsEnd;
        const char* place;
    } places[] = {
        {"49", "", "(in the area)"},
        {"50", "", "(partly in the area: it ends 100 bytes into the sector)"},
        {"50", "0x33000", "(in the area)"},
        {"50", "0x32000", "(outside the area)"},
    };
    // The place depends on the area and not on how much the file holds. Sector 50 is "in the area"
    // with --fs-end 0x33000 although the image has only 100 of its bytes, and outside it with
    // 0x32000, since the area then ends where the sector starts.
    for (auto& c : places) {
        SCOPED_TRACE(std::string(c.sector) + " " + c.fsEnd);
        std::vector<std::string> args = {"info", "short.img", "--sector", c.sector};
        if (*c.fsEnd != '\0')
            args.insert(args.end(), {"--fs-end", c.fsEnd});
        Outcome r = Flashfs(args);
        EXPECT_EQ(r.rc, 0) << r.err;
        size_t at = r.out.find("  address     ");
        // The check is fatal because substr with npos as its start would throw.
        ASSERT_NE(at, std::string::npos) << r.out;
        std::string line = r.out.substr(at, r.out.find('\n', at) - at);
        // Cuts the address line down to its bracketed part, so the comparison is exact and "(in
        // the area)" cannot pass for the longer "(partly in the area: ...".
        EXPECT_EQ(line.substr(line.find(" (") + 1), c.place) << line;
    }
    // Read at --offset the file is a larger dump: what follows the area is
    // its nature and said as a fact; what it lacks of the area is still short.
    const struct {
        const char* fsEnd;
        int rc;
        const char* says;
    } atOffset[] = {
        {"0x32000", 1,
         "short.img: read at --offset 0: the area is the 204800 bytes from there; the dump goes "
         "on 100 bytes past the area, as a larger dump does (nothing reads them)\n"
         "beyond-area: entry 0 \"TAIL\": sector 50 (position 1) lies past the end of the area\n"
         "short.img: 1 problem (1 beyond-area)\n"},
        {"0x34000", 1,
         "short.img: read at --offset 0: the file holds 204900 of the area's 212992 bytes from "
         "there, to its end\nshort-image: "},
    };
    // With --fs-end 0x32000 and no --offset the same file had 2 problems, one of them
    // trailing-bytes. With --offset 0 the 100 bytes past the area move to the opening line and
    // only beyond-area is counted. The exit code stays 1 because entry 0 still leaves the area.
    for (auto& c : atOffset) {
        SCOPED_TRACE(c.fsEnd);
        Outcome r = Flashfs({"check", "short.img", "--offset", "0", "--fs-end", c.fsEnd});
        EXPECT_EQ(r.rc, c.rc) << r.err;
        // Only the start of the output is compared. The second case stops at "short-image: ",
        // since the full wording of that problem is checked in the cases above.
        EXPECT_EQ(r.out.substr(0, strlen(c.says)), c.says);
        EXPECT_EQ(r.out.find("trailing"), std::string::npos) << r.out;
    }
    // A file of only the master block stands for the whole area: nothing short.
    Image("block.img", "fat 0-1 system\nsectors 1");
    // 0x40000 is an area of 64 sectors against a file of one, which would be a short image if the
    // file held more than the master block.
    Outcome block = Flashfs({"check", "block.img", "--fs-end", "0x40000"});
    EXPECT_EQ(block.rc, 0) << block.out;
}

// The refusals cover the entry, the image and the output path. FIELD defines entries 0 to 10, so
// entry 50 is blank: --deleted admits a deleted or erased entry but not one that holds nothing.
TEST_F(Recovery, CatRefusesWithOneLineAndWritesNothing) {
    Image("field.img", FIELD);
    Image("block.img", "fat 0-1 system\nfile 0 \"A\" 5\nsectors 1");
    ASSERT_TRUE(WriteText(Path("kept.bin"), "KEEP"));
    // Registering the output file as an input lets Flashfs itself prove that a refused -o neither
    // emptied nor replaced it. The case that names field.img as its own output is covered the same
    // way.
    inputs["kept.bin"] = "KEEP";
    ASSERT_EQ(mkdir(Path("adir").c_str(), 0755), 0);
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"a blank entry with -o: the output is not touched",
         {"cat", "field.img", "50", "--deleted", "-o", "kept.bin"}, "entry 50 is blank"},
        {"only the master block", {"cat", "block.img", "0"}, "needs an image of the whole area"},
        {"a deleted entry without --deleted", {"cat", "field.img", "7"},
         "entry 7 is not in use (deleted); --deleted"},
        {"a blank entry, even with --deleted", {"cat", "field.img", "50", "--deleted"},
         "entry 50 is blank"},
        {"no such entry", {"cat", "field.img", "96"}, "'96' is no directory index 0..95"},
        {"an index that is no number", {"cat", "field.img", "x1"}, "'x1' is no directory index"},
        {"the output is the input", {"cat", "field.img", "0", "-o", "field.img"}, "is the input"},
        {"the output is a directory", {"cat", "field.img", "0", "-o", "adir"},
         "adir: is a directory; give a file to write"},
        {"a missing image", {"cat", "missing.img", "0"}, "missing.img: cannot open"},
        {"the device", {"cat", "--device", "0"}, "needs an image of the whole area"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRefusal(Flashfs(c.args), c.says);
    }
    // -o writes the file and nothing to standard output.
    Outcome r = Flashfs({"cat", "field.img", "1", "-o", "notes.out"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // The file holds the whole sector, 4096 bytes, although the text takes up only the first 23:
    // 11 for the first line and 12 for the second, newlines included. The directory entry gives no
    // length that would let cat stop earlier.
    EXPECT_EQ(ReadFileText(Path("notes.out")), SectorsOf(inputs["field.img"], {4}));
    EXPECT_EQ(ReadFileText(Path("notes.out")).substr(0, 23), "first line\nsecond line\n");
}

TEST_F(Recovery, CatWritesNoContentToATerminal) {
    Image("field.img", FIELD);
    // The run is set up by hand because Flashfs has no way to ask for a terminal as standard
    // output. The comparison of the input with its remembered bytes therefore has to be repeated
    // at the end of the test.
    Invocation run;
    run.program = FLASHFS_EXE;
    run.args = {"cat", "field.img", "1"};
    run.stdoutTerminal = true;
    Outcome o = RunProgram(dir, run);
    EXPECT_EQ(o.rc, 2);
    EXPECT_NE(o.err.find("standard output is a terminal"), std::string::npos) << o.err;
    // Both streams are joined before the search, so the content may not turn up in either of them.
    EXPECT_EQ((o.out + o.err).find("first line"), std::string::npos) << o.out;
    EXPECT_EQ(ReadFileText(Path("field.img")), inputs["field.img"]);
}

TEST_F(Recovery, LsAllShowsWhatUnusedEntriesStillHold) {
    Image("field.img", FIELD);
    Outcome all = Flashfs({"ls", "field.img", "--all"});
    EXPECT_EQ(all.rc, 0) << all.err;
    // The builder wrote REPORT.DOC and then set byte 0 of the entry to 0x00. That byte was the
    // first letter of the name, so only EPORT.DOC can be shown. In the same way XOLD becomes OLD
    // when 0xFF marks the entry as erased.
    EXPECT_NE(all.out.find("    7    150       2  (deleted) EPORT.DOC\n"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("    8    160       1  (erased) OLD\n"), std::string::npos) << all.out;
    // Blank entries stay out; without --all so do the unused ones.
    EXPECT_EQ(all.out.find("\n   50 "), std::string::npos);
    Outcome live = Flashfs({"ls", "field.img"});
    EXPECT_EQ(live.out.find("(deleted)"), std::string::npos);
    EXPECT_EQ(live.out.find("    8 "), std::string::npos);

    Outcome json = Flashfs({"ls", "field.img", "--all", "--json"});
    EXPECT_EQ(json.rc, 0);
    EXPECT_TRUE(IsOneJsonValue(json.out)) << json.out;
    EXPECT_NE(json.out.find("\"format\": \"flashfs-ls/1\""), std::string::npos);
    EXPECT_NE(json.out.find("{\"index\": 7, \"use\": \"deleted\", \"name\": \"EPORT.DOC\""),
              std::string::npos) << json.out;
    // FIELD defines entries 0 to 10, and --all counts the deleted and the erased one among them:
    // 11 in all. The blank entries are not counted.
    EXPECT_NE(json.out.find("\"entry_count\": 11"), std::string::npos) << json.out;
    // With no --fs-end the area ends with the image: 300 sectors of 4096 bytes are 1228800, or
    // 0x12C000.
    EXPECT_NE(json.out.find("\"fs_end\": \"0x0012C000\""), std::string::npos);
}

// Each cell line shows who reaches a sector and who decides it. Sector 60 is reached by entry 0 at
// position 2 and by entry 9 at position 1, written "0@2,9@1". The highest index decides, so the
// state is "file" and not "selected" even while entry 0 is the one selected.
TEST_F(Recovery, InfoExplainsEveryStepAndWhoDecidesTheCell) {
    Image("field.img", FIELD);
    // In the first case's second row of bytes, 0A 00 is the first sector, 10, stored low byte
    // first. In the cell cases, sector 450 is past this image's 300 sectors but still has a FAT
    // entry, so info describes it as outside the area at 450 * 4096 = 0x1C2000 and exits with 0.
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> lines;  // each must appear
    } cases[] = {
        {"a live entry: its bytes, and a cell another entry decides", {"info", "field.img", "0"},
         {"entry 0: live (byte 0 is 0x45)\n",
          "  bytes     45 56 45 4E 54 2E 4C 4F 47 00 00 00 00 00 00 00\n",
          "            00 00 00 00 00 00 00 00 00 00 0A 00 FF FF FF FF\n",
          "  name      \"EVENT.LOG\" (9 bytes)\n", "  states    on the map with entry 0 selected\n",
          "         0      10  0x0000A000  11           selected          0@0         entry 0 (this)\n",
          "         2      60  0x0003C000  FAT_END      file              0@2,9@1     entry 9\n",
          "  walk stopped: FAT_END at sector 60 (position 2)\n"}},
        {"a loop", {"info", "field.img", "3"},
         {"  walk stopped: sector 21 (position 1) links back to sector 20, first reached at position 0\n"}},
        {"into a free sector", {"info", "field.img", "4"},
         {"         1      51  0x00033000  FAT_FREE     selected          4@1         entry 4 (this)\n",
          "  walk stopped: the link from sector 50 leads into sector 51 (position 1), a free sector"}},
        {"a deleted entry: nothing on the map is its", {"info", "field.img", "7"},
         {"entry 7: deleted (byte 0 is 0x00)\n", "  rest      \"EPORT.DOC\" (9 bytes",
          "on the map with nothing selected; an entry not in use cannot be selected\n",
          "         0     150  0x00096000  151          unknown           -           -\n"}},
        {"a bad first sector", {"info", "field.img", "6"},
         {"  first     0x1234\n", "  chain     0 sectors\n",
          "  walk stopped: firstSector 0x1234 names no sector\n"}},
        {"one cell, nothing selected", {"info", "field.img", "--sector", "60"},
         {"  state       file, on the map with nothing selected\n",
          "  reached by  entry 0 \"EVENT.LOG\" at position 2, entry 9 \"SHARE\" at position 1\n",
          "  decides     entry 9 (position 1), the highest index reaching it\n"}},
        {"one cell with the entry that loses it selected", {"info", "field.img", "--sector", "60", "--select", "0"},
         {"the selected entry 0 reaches it at position 2 but does not decide it, so it is not numbered"}},
        {"one cell with the deciding entry selected", {"info", "field.img", "--sector", "60", "--select", "9"},
         {"  state       selected, on the map with entry 9 selected, numbered 1\n"}},
        {"a cell outside the area", {"info", "field.img", "--sector", "450"},
         {"  address     0x001C2000 (outside the area)\n", "  state       outside the area"}},
        {"an orphan cell", {"info", "field.img", "--sector", "150"},
         {"  state       unknown", "links to sector 151, but no live entry's chain reaches it"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome r = Flashfs(c.args);
        // info explains a broken chain as its result and exits with 0 with nothing on standard
        // error, where cat exits with 1 for the same entry.
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.err, "");
        for (const std::string& line : c.lines)
            EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin:\n" << r.out;
        // Each case is repeated with --json on a copy of its arguments, so every state shown as
        // text is also checked to give one well-formed JSON value.
        std::vector<std::string> json = c.args;
        json.push_back("--json");
        Outcome j = Flashfs(json);
        EXPECT_EQ(j.rc, 0) << j.err;
        EXPECT_TRUE(IsOneJsonValue(j.out)) << j.out;
        EXPECT_NE(j.out.find("\"format\": \"flashfs-info/1\""), std::string::npos);
    }
    // The limit for --sector is the FAT's 496 entries and not the image's length, so 496 is
    // refused here while 450 was accepted above. --select takes only an entry that is in use, and
    // only together with --sector, since INDEX already selects its own entry.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } refusals[] = {
        {{"info", "field.img"}, "give an entry's INDEX, or --sector S"},
        {{"info", "field.img", "0", "--sector", "3"}, "give INDEX or --sector S, not both"},
        {{"info", "field.img", "--sector", "496"}, "--sector: '496' is no sector 0..495"},
        {{"info", "field.img", "--sector", "3", "--select", "7"}, "--select: entry 7 is not in use"},
        {{"info", "field.img", "0", "--select", "0"}, "--select goes with --sector"},
        {{"info", "field.img", "96"}, "'96' is no directory index"},
    };
    for (auto& c : refusals) {
        SCOPED_TRACE(c.says);
        ExpectRefusal(Flashfs(c.args), c.says);
    }
}

// Entry names as a hostile or damaged device may hold them, and the file
// names extract must make of them: one path component each, the same file
// on no file system as another, no Windows device.
TEST(RecoveryNames, EveryNameIsOneSafeDistinctComponent) {
    // lost says that byte 0 of the name is gone, which puts "_" in front and keeps even an empty
    // name from giving an empty file name. The percent sign is itself escaped, "50%" to "50%25",
    // so a literal name cannot be taken for an escaped one. One literal is split before "DEL"
    // because the hex escape \x09 would otherwise swallow the letters D and E.
    const struct {
        std::string bytes;
        bool lost;
        const char* file;
    } cases[] = {
        {"README.TXT", false, "README.TXT"},
        {"../../etc/passwd", false, "..%2F..%2Fetc%2Fpasswd"},
        {"/abs", false, "%2Fabs"},
        {"a\\b", false, "a%5Cb"},
        {"..", false, "%2E%2E"},
        {".", false, "%2E"},
        {"...", false, "%2E%2E%2E"},
        {".hidden.", false, ".hidden%2E"},
        {"A.", false, "A%2E"},
        {"trail ", false, "trail%20"},
        {"CON", false, "_CON"},
        {"con.txt", false, "_con.txt"},
        {"Lpt1", false, "_Lpt1"},
        {"COM9.tar.gz", false, "_COM9.tar.gz"},
        {"NUL .txt", false, "_NUL .txt"},
        {"AUX.", false, "AUX%2E"},
        {"COM10", false, "COM10"},
        {"CONSOLE", false, "CONSOLE"},
        {"\x01TAB\x09" "DEL\x7f", false, "%01TAB%09DEL%7F"},
        {"A:B*C?D\"E<F>G|H", false, "A%3AB%2AC%3FD%22E%3CF%3EG%7CH"},
        {"50%", false, "50%25"},
        {"PROGRA~1", false, "PROGRA%7E1"},
        {"\x90\xdd\x92\xe8.DAT", false, "\xe8\xa8\xad\xe5\xae\x9a.DAT"},
        // The trail byte 0x5C of a double-byte character is no backslash.
        {"\x83\x5c", false, "\xe3\x82\xbd"},
        {"BAD\x80NAME\x90", false, "BAD%80NAME%90"},
        {"EPORT.DOC", true, "_EPORT.DOC"},
        {"", true, "_"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::string name = SafeFileName(c.bytes, c.lost);
        EXPECT_EQ(name, c.file);
        // The exact comparison above already covers the table as it stands. These checks state the
        // rules themselves, so a new row with a wrong expectation still fails if its name could
        // leave the directory.
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_EQ(name.find('\\'), std::string::npos);
        EXPECT_NE(name, ".");
        EXPECT_NE(name, "..");
        EXPECT_FALSE(name.empty());
    }
    // Names equal but for case, also in full-width and Greek letters, the
    // manifest's own name, and a suffix that meets another entry's name.
    std::vector<NamedEntry> entries = {
        {0, "README.TXT", false}, {3, "readme.txt", false}, {4, "ReadMe.Txt", false},
        {5, "manifest.TSV", false}, {6, "\x82\x60", false},  {7, "\x82\x81", false},
        {8, "\x83\x9f", false},    {9, "\x83\xbf", false},   {10, "readme-4.txt", false},
        {11, "X", false},          {12, "X", false},         {13, "X-12", false},
    };
    // Two results show the suffix being tested again. Entry 4 becomes "ReadMe-4.Txt", so entry 10,
    // really named "readme-4.txt", must become "readme-4-10.txt". Entry 12 becomes "X-12", so
    // entry 13, which holds that name itself, becomes "X-12-13".
    std::vector<std::string> names = AssignFileNames(entries, {"MANIFEST.tsv"});
    EXPECT_EQ(names, (std::vector<std::string>{"README.TXT", "readme-3.txt", "ReadMe-4.Txt",
                                               "manifest-5.TSV", "\xef\xbc\xa1", "\xef\xbd\x81-7",
                                               "\xce\x91", "\xce\xb1-9", "readme-4-10.txt", "X",
                                               "X-12", "X-12-13"}));
    std::set<std::string> folded;
    // insert reports false when an equal folded name is already in the set, so this loop proves
    // that no two results are the same file where case is ignored.
    for (const std::string& n : names)
        EXPECT_TRUE(folded.insert(FoldedName(n)).second) << n;
}

// Names that would climb out of DIR, clash in case with each other or with the manifest, or name a
// device, next to two chains that cannot be read whole: LOOPED goes 9 -> 10 -> 9, and FAR leads to
// sector 200 of a 100-sector image. Each file has sectors of its own, so a file written under the
// wrong name is recognised by its content.
const char* const HOSTILE = R"(
    sectors 100
    fat 0-1 system
    file 0 "README.TXT" 2
    data 2 "the real readme\x0a"
    file 1 "../outside.txt" 3
    file 2 "readme.txt" 4
    file 3 "CON" 5
    file 4 "MANIFEST.TSV" 6
    file 5 "sub\\dir\x01" 7
    file 6 ".." 8
    file 7 "LOOPED" 9 10
    fat 10 9
    file 8 "FAR" 11 200
    file 9 "OLD.BAK" 12 13
    live 9 0x00
    pattern 3-13
)";

// The test lists all paths that may exist afterwards and compares them with the whole tree. A file
// written anywhere else in the test's directory shows up as a difference, as does a missing one.
TEST_F(Recovery, ExtractWritesEveryFileSafelyIntoDirAndNothingElsewhere) {
    Image("hostile.img", HOSTILE);
    const std::string& img = inputs["hostile.img"];
    std::map<std::string, std::string> before;
    Snapshot(dir, "", before);
    Outcome r = Flashfs({"extract", "hostile.img", "out"});
    EXPECT_EQ(r.rc, 1) << r.err;
    // Entries 0 to 8 are live, which makes 9 files. LOOPED counts as not read whole although both
    // its sectors were written, because its chain never reached an end marker; FAR lacks what lies
    // past the area.
    EXPECT_EQ(r.out, "out: 9 files and MANIFEST.tsv written; 2 not read whole (see MANIFEST.tsv)\n");
    EXPECT_NE(r.err.find("entry 7 (LOOPED): chain broken"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("entry 8 (FAR): content stops before sector 200 (position 1), past the area's end"),
              std::string::npos) << r.err;

    std::map<std::string, std::string> after;
    Snapshot(dir, "", after);
    // Starting from the earlier snapshot means that everything that was there before has to be
    // there still, with the same content.
    std::map<std::string, std::string> expected = before;
    expected["/out"] = "dir";
    expected["/out/README.TXT"] = "file:" + SectorsOf(img, {2});
    expected["/out/..%2Foutside.txt"] = "file:" + SectorsOf(img, {3});
    expected["/out/readme-2.txt"] = "file:" + SectorsOf(img, {4});
    expected["/out/_CON"] = "file:" + SectorsOf(img, {5});
    expected["/out/MANIFEST-4.TSV"] = "file:" + SectorsOf(img, {6});
    expected["/out/sub%5Cdir%01"] = "file:" + SectorsOf(img, {7});
    expected["/out/%2E%2E"] = "file:" + SectorsOf(img, {8});
    expected["/out/LOOPED"] = "file:" + SectorsOf(img, {9, 10});
    expected["/out/FAR"] = "file:" + SectorsOf(img, {11});
    std::string manifest = after["/out/MANIFEST.tsv"];
    // The manifest is taken out of the snapshot and compared by itself below, so that a mismatch
    // shows its text and not just its path. It keeps the "file:" prefix that Snapshot put in
    // front, which is why the expected text begins with it.
    after.erase("/out/MANIFEST.tsv");
    EXPECT_EQ(Changed(after, expected), std::vector<std::string>{});
    EXPECT_EQ(manifest,
              "file:index\tuse\tname_hex\tfile\tsectors\tbytes\tchain\n"
              "0\tlive\t524541444d452e545854\tREADME.TXT\t1\t4096\tFAT_END at sector 2 (position 0)\n"
              "1\tlive\t2e2e2f6f7574736964652e747874\t..%2Foutside.txt\t1\t4096\tFAT_END at sector 3 (position 0)\n"
              "2\tlive\t726561646d652e747874\treadme-2.txt\t1\t4096\tFAT_END at sector 4 (position 0)\n"
              "3\tlive\t434f4e\t_CON\t1\t4096\tFAT_END at sector 5 (position 0)\n"
              "4\tlive\t4d414e49464553542e545356\tMANIFEST-4.TSV\t1\t4096\tFAT_END at sector 6 (position 0)\n"
              "5\tlive\t7375625c64697201\tsub%5Cdir%01\t1\t4096\tFAT_END at sector 7 (position 0)\n"
              "6\tlive\t2e2e\t%2E%2E\t1\t4096\tFAT_END at sector 8 (position 0)\n"
              "7\tlive\t4c4f4f504544\tLOOPED\t2\t8192\tchain broken: sector 10 (position 1) links back "
              "to sector 9, first reached at position 0; 2 sectors read\n"
              "8\tlive\t464152\tFAR\t2\t4096\tcontent stops before sector 200 (position 1), past "
              "the area's end; 1 sector read\n");

    // With --deleted the deleted entry comes too, under a name of its own.
    Outcome d = Flashfs({"extract", "hostile.img", "all", "--deleted"});
    EXPECT_EQ(d.rc, 1) << d.err;
    EXPECT_EQ(ReadFileText(Path("all/_LD.BAK")), SectorsOf(img, {12, 13}));
    // name_hex holds the entry's raw bytes with the deletion mark 00 still in front. The manifest
    // thus keeps what the file name "_LD.BAK" can no longer show.
    EXPECT_NE(ReadFileText(Path("all/MANIFEST.tsv")).find("9\tdeleted\t004c442e42414b\t_LD.BAK\t2\t8192\t"),
              std::string::npos);
}

// With the area cut short, a file is whole only if its chain stays in it:
// what lies past the end is not taken, so the count and the files agree.
TEST_F(Recovery, ExtractCountsAsNotWholeOnlyFilesItCut) {
    Image("field.img", FIELD);
    const std::string& img = inputs["field.img"];
    // 0x30000 is 48 sectors, so the area holds sectors 0 to 47. Of the 9 live files only NOTES.TXT
    // and EMPTY are whole. LOOPED and BADFIRST break as they did before, and EVENT.LOG, INTOFREE,
    // BADLINK, SHARE and FAR all reach a sector past 47, which makes 7.
    Outcome r = Flashfs({"extract", "field.img", "out", "--fs-end", "0x30000"});
    EXPECT_EQ(r.rc, 1) << r.err;
    EXPECT_EQ(r.out, "out: 9 files and MANIFEST.tsv written; 7 not read whole (see MANIFEST.tsv)\n");
    const struct {
        const char* file;
        std::vector<int> sectors;
        const char* chain;  // the manifest's last column
    } files[] = {
        {"EVENT.LOG", {10, 11}, "content stops before sector 60 (position 2), past the area's end; 2 sectors read"},
        {"NOTES.TXT", {4}, "FAT_END at sector 4 (position 0)"},
        {"SHARE", {}, "content stops before sector 70 (position 0), past the area's end; 0 sectors read"},
        {"FAR", {40}, "content stops before sector 400 (position 1), past the area's end; 1 sector read"},
    };
    std::string manifest = ReadFileText(Path("out/MANIFEST.tsv"));
    for (auto& f : files) {
        SCOPED_TRACE(f.file);
        std::string bytes = SectorsOf(img, f.sectors);
        EXPECT_TRUE(ReadFileText(Path(std::string("out/") + f.file)) == bytes);
        // The tabs on both sides make this a match of a whole column, so "FAR" cannot be found
        // inside a longer name.
        EXPECT_NE(manifest.find(std::string("\t") + f.file + "\t"), std::string::npos) << manifest;
        // Size and chain are searched for together, so the byte count must stand in the same row
        // as its reason. For EVENT.LOG that is 8192 with the stop before sector 60.
        EXPECT_NE(manifest.find("\t" + std::to_string(bytes.size()) + "\t" + f.chain + "\n"),
                  std::string::npos) << manifest;
    }
}

// The first link leads to a file that exists and the second to a path whose directory does not.
// Following the first would overwrite precious.txt and following the second would fail, so both
// show whether extract writes through a link or replaces it.
TEST_F(Recovery, ExtractNeverFollowsAPlantedLinkAndReplacesOnlyWithForce) {
    Image("hostile.img", HOSTILE);
    const std::string& img = inputs["hostile.img"];
    ASSERT_TRUE(WriteText(Path("precious.txt"), "PRECIOUS"));
    inputs["precious.txt"] = "PRECIOUS";
    ASSERT_EQ(mkdir(Path("out").c_str(), 0755), 0);
    // A link planted where extract will write README.TXT, and one where
    // the manifest goes, both pointing out of the directory.
    ASSERT_EQ(symlink("../precious.txt", Path("out/README.TXT").c_str()), 0);
    // This link leads nowhere, so a test that follows links would report that MANIFEST.tsv does
    // not exist. Only looking at the link itself finds the name taken.
    ASSERT_EQ(symlink("/tmp/flashfs_recovery_no_such_dir/x", Path("out/MANIFEST.tsv").c_str()), 0);
    std::map<std::string, std::string> before;
    Snapshot(dir, "", before);

    // README.TXT belongs to entry 0, and nothing may have been written when the refusal comes. The
    // snapshots compare link targets too, so a link that had been replaced would show.
    ExpectRefusal(Flashfs({"extract", "hostile.img", "out"}),
                  "out/README.TXT: already exists; --force replaces what is in DIR");
    std::map<std::string, std::string> after;
    Snapshot(dir, "", after);
    EXPECT_EQ(Changed(after, before), std::vector<std::string>{});

    Outcome r = Flashfs({"extract", "hostile.img", "out", "--force"});
    EXPECT_EQ(r.rc, 1) << r.err;
    struct stat st;
    // lstat is needed here. stat would follow a link that was still in place, find the regular
    // file precious.txt and pass.
    ASSERT_EQ(lstat(Path("out/README.TXT").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link itself is replaced";
    EXPECT_EQ(ReadFileText(Path("out/README.TXT")), SectorsOf(img, {2}));
    ASSERT_EQ(lstat(Path("out/MANIFEST.tsv").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadFileText(Path("precious.txt")), "PRECIOUS");
    EXPECT_NE(lstat("/tmp/flashfs_recovery_no_such_dir", &st), 0);

    // A second run without --force finds its own files and leaves them.
    Snapshot(dir, "", before);
    ExpectRefusal(Flashfs({"extract", "hostile.img", "out"}), "already exists");
    Snapshot(dir, "", after);
    EXPECT_EQ(Changed(after, before), std::vector<std::string>{});
}

// The write fails in the middle of the extraction. The seven files before it stay and are listed,
// while the file that failed must leave nothing behind under its own name or a temporary one.
TEST_F(Recovery, AFailedWriteIsReportedAndWhatWasWrittenIsListed) {
    Image("hostile.img", HOSTILE);
    // Files of one sector fit, the two-sector LOOPED (entry 7) does not.
    fileSizeLimit = 6000;
    Outcome r = Flashfs({"extract", "hostile.img", "out"});
    fileSizeLimit = 0;
    // A failed write exits with 2 and prints no summary, unlike a file that was merely not read
    // whole, which gives 1 and the count of files.
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("out/LOOPED: cannot write"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the files written before it are in MANIFEST.tsv"), std::string::npos);
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    std::string manifest = ReadFileText(Path("out/MANIFEST.tsv"));
    // Entry 6 is the last one written before the failure. Its row and the absence of LOOPED show
    // that the manifest lists what is on the disk and not what was planned.
    EXPECT_NE(manifest.find("6\tlive\t2e2e\t%2E%2E\t1\t4096\t"), std::string::npos) << manifest;
    EXPECT_EQ(manifest.find("LOOPED"), std::string::npos) << manifest;
    EXPECT_EQ(ReadFileText(Path("out/README.TXT")), SectorsOf(inputs["hostile.img"], {2}));
    struct stat st;
    EXPECT_NE(lstat(Path("out/LOOPED").c_str(), &st), 0) << "no half file";
    std::map<std::string, std::string> files;
    // The whole tree is searched, so a temporary file left beside the outputs, or beside the
    // image, is found wherever it is.
    Snapshot(dir, "", files);
    for (auto& f : files)
        EXPECT_EQ(f.first.find(".tmp"), std::string::npos) << f.first;
}

TEST_F(Recovery, ExtractRefusesWhatItCannotDoCleanly) {
    Image("hostile.img", HOSTILE);
    Image("block.img", "fat 0 system\nsectors 1");
    ASSERT_TRUE(WriteText(Path("afile"), "F"));
    inputs["afile"] = "F";
    // HOSTILE's entry 0 is named README.TXT, so a directory of that name stands exactly where its
    // file would go. --force is given in that case to show that it replaces files but not
    // directories.
    ASSERT_EQ(mkdir(Path("withdir").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("withdir/README.TXT").c_str(), 0755), 0);
    // The image inside DIR, under the name an entry would be written to.
    ASSERT_EQ(mkdir(Path("inside").c_str(), 0755), 0);
    // The directory is made first because Image only writes the file. The copy is registered under
    // its path, so Flashfs would notice if extract replaced its own input with the content of
    // entry 0.
    Image("inside/README.TXT", HOSTILE);
    std::map<std::string, std::string> before;
    Snapshot(dir, "", before);
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"DIR is a file", {"extract", "hostile.img", "afile"}, "afile: exists and is not a directory"},
        {"DIR's parent is missing", {"extract", "hostile.img", "no/such/dir"},
         "no/such/dir: cannot create the directory"},
        {"a directory where a file goes, even with --force",
         {"extract", "hostile.img", "withdir", "--force"}, "withdir/README.TXT: is not a file"},
        {"the image itself where a file goes", {"extract", "inside/README.TXT", "inside", "--force"},
         "is the input"},
        {"only the master block", {"extract", "block.img", "x"}, "needs an image of the whole area"},
        {"the device", {"extract", "--device", "x"}, "needs an image of the whole area"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The snapshot taken before the loop serves all cases, since none of them may change the
        // tree. That includes creating DIR: after the two refusals that name "x", no such
        // directory may exist.
        ExpectRefusal(Flashfs(c.args), c.says);
        std::map<std::string, std::string> after;
        Snapshot(dir, "", after);
        EXPECT_EQ(Changed(after, before), std::vector<std::string>{});
    }
}

// The summaries are traced on two extremes. A blank block gives one problem instead of one for
// each sector, while a block of zeros gives 496: one for FAT entry 0 and 495 orphans, since
// sectors 1 to 495 hold a link but no live entry reaches them.
TEST_F(Recovery, CheckSaysWhatAPersonNeedsFirst) {
    Image("blank.img", "");
    Image("zero.img", "fill 0");
    Image("field.img", FIELD);
    Outcome blank = Flashfs({"check", "blank.img"});
    EXPECT_EQ(blank.rc, 1);
    EXPECT_EQ(blank.out,
              "blank: every byte of the master block is 0xFF: erased flash, no file system written\n"
              "blank.img: 1 problem (1 blank)\n");

    // --max 2 limits how many problems are printed, not how many are counted: two are shown, 496 -
    // 2 = 494 are announced as left out, and the last line still gives all 496.
    Outcome zero = Flashfs({"check", "zero.img", "--max", "2"});
    EXPECT_EQ(zero.rc, 1);
    EXPECT_EQ(zero.out.rfind("zero.img: does not look like a master block: FAT entry 0 is 0x0000", 0), 0u)
        << zero.out;
    EXPECT_NE(zero.out.find("\n... 494 more not shown (--max 2)\nzero.img: 496 problems (1 fat0-not-system, 495 orphan)\n"),
              std::string::npos) << zero.out;
    int lines = 0;
    for (char c : zero.out)
        lines += c == '\n';
    // The five lines are the opening remark about the block, two problems, the line about those
    // not shown, and the summary.
    EXPECT_EQ(lines, 5);

    Outcome field = Flashfs({"check", "field.img"});
    EXPECT_EQ(field.rc, 1);
    // An orphan chain is linked to an unused entry by its first sector: entry 7 still holds 150,
    // which tells the reader where the lost content belonged.
    EXPECT_NE(field.out.find("orphan: sectors 150 -> 151, then FAT_END, on no file's chain; deleted entry 7 "
                             "\"EPORT.DOC\" starts there\n"),
              std::string::npos) << field.out;
    EXPECT_NE(field.out.find("orphan: sector 160: FAT_END, on no file's chain; erased entry 8 \"OLD\" starts there\n"),
              std::string::npos) << field.out;

    // JSON always holds every problem and the counts, whatever --max says.
    Outcome json = Flashfs({"check", "zero.img", "--json", "--max", "2"});
    EXPECT_EQ(json.rc, 1);
    EXPECT_TRUE(IsOneJsonValue(json.out));
    EXPECT_NE(json.out.find("\"verdict\": \"not-a-master-block\""), std::string::npos);
    EXPECT_NE(json.out.find("\"counts\": {\"fat0-not-system\": 1, \"orphan\": 495}"), std::string::npos);
    EXPECT_NE(json.out.find("\"problem_count\": 496"), std::string::npos);
    Outcome blankJson = Flashfs({"check", "blank.img", "--json"});
    EXPECT_NE(blankJson.out.find("\"verdict\": \"blank\""), std::string::npos);
    ExpectRefusal(Flashfs({"check", "zero.img", "--max", "-1"}), "--max: '-1' is no count");
}

// Random blocks whose FAT values are mostly links and markers, so that
// chains of every shape appear, with names of any bytes and a tail of
// sectors that may end anywhere.
std::string RandomImage(std::mt19937& rng) {
    std::uniform_int_distribution<int> byte(0, 255), sector(0, SECTOR_COUNT - 1), pick(0, 9);
    // The length is 1 to 496 whole sectors, so the master block is there every time while links
    // may lead past the end of the image.
    std::string image((size_t)SECTOR_SIZE * (1 + sector(rng)), '\0');
    for (char& c : image)
        c = (char)byte(rng);
    unsigned char* mb = reinterpret_cast<unsigned char*>(&image[0]);
    const uint16_t markers[] = {FAT_SYSTEM, FAT_INVALID, FAT_END, FAT_FREE};
    for (int i = 0; i < SECTOR_COUNT; ++i) {
        // Of ten draws, six give a number that names a sector, three a marker and one any 16-bit
        // value. Purely random values would mostly name no sector, and nearly every chain would
        // break at its first step.
        int k = pick(rng);
        uint16_t v = k < 6 ? (uint16_t)sector(rng) : k < 9 ? markers[k - 6] : (uint16_t)(byte(rng) << 8 | byte(rng));
        WriteU16LE(mb + MB_FAT_OFFSET + 2 * i, v);
    }
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
        unsigned char* e = mb + MB_DIRECTORY_OFFSET + DIR_ENTRY_SIZE * j;
        int k = pick(rng);
        // Two of ten entries are marked deleted and one erased. The others keep their random first
        // byte.
        if (k < 2) e[0] = 0x00;
        else if (k < 3) e[0] = 0xFF;
        // Eight of ten entries get a first sector that exists, the deleted and erased ones among
        // them, so their chains are walked as well. The rest keep random bytes, which mostly name
        // no sector.
        if (k < 8) WriteU16LE(e + DE_FIRST_SECTOR_OFFSET, (uint16_t)sector(rng));
    }
    return image;
}

// Whatever the block holds, the recovery's own functions end, agree with
// the walk, and give names that stay one component and JSON that parses.
TEST(RecoveryAnyBlock, EveryEntryAndCellIsExplainedWithoutFault) {
    // The seed is fixed, so the same standard library gives the same blocks on each run and the
    // round number is enough to find a failing one again.
    std::mt19937 rng(20261224);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string bytes = RandomImage(rng);
        AreaImage image;
        memcpy(image.block.bytes, bytes.data(), SECTOR_SIZE);
        image.fsStart = 0;
        // The area is set to the image's own length, so no sector of the area is absent from the
        // image. That is why missing has to be empty for every entry below.
        image.fsEnd = (uint32_t)bytes.size();
        image.label = "random.img";
        std::vector<unsigned char> area(bytes.begin(), bytes.end());
        std::vector<NamedEntry> named;
        for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
            RecoveredFile f = RecoverFile(image, area, j);
            // A chain longer than the number of sectors would have visited one twice, so this
            // bound shows that the walk also ends on loops.
            ASSERT_LE(f.chain.end.length, SECTOR_COUNT);
            // Content is exactly the sectors before the first that is not the
            // file's, each as the image holds it; the image is the whole area.
            size_t taken = f.stopSector < 0 ? (size_t)f.chain.end.length : (size_t)f.stopPosition;
            // This has to be fatal, because the loop below indexes content by the same count.
            ASSERT_EQ(f.content.size(), taken * SECTOR_SIZE);
            ASSERT_TRUE(f.missing.empty());
            for (size_t k = 0; k < taken; ++k) {
                int s = f.chain.sectors[k];
                ASSERT_NE(s, 0);
                ASSERT_NE(FatEntry(image.block, s), FAT_SYSTEM);
                ASSERT_NE(FatEntry(image.block, s), FAT_INVALID);
                // Comparing with the area at s * 4096 shows that the sectors came in chain order
                // and from the right place. A content of the right size alone would not show that.
                ASSERT_EQ(0, memcmp(&f.content[k * SECTOR_SIZE], &area[(size_t)s * SECTOR_SIZE], SECTOR_SIZE));
            }
            if (f.stopSector >= 0) {
                int s = f.stopSector;
                // A stop must have one of the reasons cat reports: the master block, a system or
                // invalid sector, or a start at or past the end. Together with the loop above this
                // means that nothing is cut without cause.
                ASSERT_TRUE(s == 0 || FatEntry(image.block, s) == FAT_SYSTEM ||
                            FatEntry(image.block, s) == FAT_INVALID || (size_t)s * SECTOR_SIZE >= area.size());
            }
            // Any entry that is not live counts as having lost its first byte, since the mark took
            // its place. All entries are passed on, blank ones too, so many empty names have to be
            // told apart by their suffixes.
            named.push_back({j, ShownNameBytes(image.block, j), !DirEntryIsLive(image.block, j)});
        }
        std::vector<std::string> names = AssignFileNames(named, {"MANIFEST.tsv"});
        // The set starts with the manifest's name, so an entry that folds to the same name fails
        // the check below just as two equal entries would.
        std::set<std::string> folded{FoldedName("MANIFEST.tsv")};
        for (const std::string& n : names) {
            ASSERT_TRUE(folded.insert(FoldedName(n)).second) << n;
            ASSERT_EQ(n.find('/'), std::string::npos) << n;
            ASSERT_EQ(n.find('\\'), std::string::npos) << n;
            ASSERT_NE(n, ".");
            ASSERT_NE(n, "..");
            // The loop variable is unsigned because a plain char may be signed: bytes of 0x80 and
            // above, which are part of UTF-8 names, would then be negative and fail the
            // comparison.
            for (unsigned char c : n)
                ASSERT_GE(c, 0x20) << n;
        }
        std::vector<CellFacts> cells = FindAllCellFacts(image.block, 0, image.fsEnd, -1);
        for (const CellFacts& c : cells) {
            // A cell has a decider exactly when some chain reaches it. The last entry in reachedBy
            // has to be that decider, which matches info's rule that the highest index wins.
            ASSERT_EQ(c.decider >= 0, !c.reachedBy.empty());
            if (c.decider >= 0) {
                ASSERT_EQ(c.decider, c.reachedBy.back().entry);
            }
        }
        // The formatters get the same random names and chains. Names of any bytes are what could
        // break the quoting, so each JSON form is parsed as a whole.
        std::vector<Problem> problems = CheckMasterBlock(image.block, 0, image.fsEnd);
        ASSERT_TRUE(IsOneJsonValue(FormatCheckJson(image, problems)));
        ASSERT_FALSE(FormatCheckText(image, problems, NAME_UTF8, 5).empty());
        ASSERT_TRUE(IsOneJsonValue(FormatListingJson(image, ListEntries(image.block, true))));
    }
}

// cat --deleted's exit code as the manual's rules (docs/flashfs.1) give it, from the walk
// alone: a blank entry 2; a chain that breaks (a loop, a link that names no
// sector or leads into a free sector) or reaches a sector that is not the
// file's (sector 0, one marked system or invalid, one past the area's end,
// here the image's) 1; else 0.
int CatExitByTheRules(const std::string& image, int j) {
    MasterBlock mb;
    memcpy(mb.bytes, image.data(), SECTOR_SIZE);
    // A deleted or erased entry that still holds something is read like a live one, since the test
    // passes --deleted. Only an entry with nothing left is refused.
    if (!DirEntryIsLive(mb, j) && !DirEntryHoldsRemains(mb, j))
        return 2;
    bool foreign = false;
    ChainEnd end = WalkChain(mb, DirEntryFirstSector(mb, j), [&](uint16_t s, int32_t) {
        uint16_t v = FatEntry(mb, s);
        // Once set, foreign stays set for the rest of the walk. The last test asks whether the
        // sector fits completely: in an image of 60 sectors, sector 59 ends exactly at the image's
        // size and belongs to it, while sector 60 does not.
        foreign = foreign || s == 0 || v == FAT_SYSTEM || v == FAT_INVALID ||
                  (size_t)(s + 1) * SECTOR_SIZE > image.size();
    });
    // Both conditions are needed for 0. A chain can end properly at FAT_END and still have passed
    // a sector beyond the image, and a loop can stay entirely within the file's own sectors.
    return !foreign && end.stop == CHAIN_END ? 0 : 1;
}

// The binary on random images: every command ends with its documented
// exit code, valid JSON, and standard error only where it says something.
TEST_F(Recovery, RandomImagesThroughEveryCommand) {
    std::mt19937 rng(4096);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string name = "random" + std::to_string(round) + ".img";
        std::string bytes = RandomImage(rng);
        ASSERT_TRUE(WriteText(Path(name), bytes));
        inputs[name] = bytes;
        // Every ninth entry is taken, starting at the round number, so the rounds look at
        // different entries: 0, 9, 18 in the first and 1, 10, 19 in the second. This keeps the
        // number of program runs small.
        for (int j = round; j < DIR_ENTRY_COUNT; j += 9) {
            Outcome text = Flashfs({"info", name, std::to_string(j)});
            EXPECT_EQ(text.rc, 0) << text.err;
            EXPECT_NE(text.out.find("  walk stopped: "), std::string::npos) << text.out;
            Outcome json = Flashfs({"info", name, std::to_string(j), "--json"});
            EXPECT_TRUE(IsOneJsonValue(json.out)) << json.out;
            Outcome cat = Flashfs({"cat", name, std::to_string(j), "--deleted"});
            // The expected code comes from the FAT walk alone and not from RecoverFile, so the
            // binary is not compared with its own logic.
            EXPECT_EQ(cat.rc, CatExitByTheRules(bytes, j)) << "entry " << j << ": " << cat.err;
            // The names hold any bytes, and an escape byte passed on to standard error could
            // control the terminal that shows it.
            EXPECT_EQ(cat.err.find('\x1b'), std::string::npos);
        }
        // The first and the last sector are among those asked for. The random image may end before
        // some of them, and info must still answer with exit 0.
        for (int s : {0, 1, 100, 495}) {
            Outcome cell = Flashfs({"info", name, "--sector", std::to_string(s), "--json"});
            EXPECT_EQ(cell.rc, 0) << cell.err;
            EXPECT_TRUE(IsOneJsonValue(cell.out)) << cell.out;
        }
        Outcome ls = Flashfs({"ls", name, "--all", "--json"});
        EXPECT_TRUE(IsOneJsonValue(ls.out));
        Outcome check = Flashfs({"check", name, "--json"});
        EXPECT_EQ(check.rc, 1);
        EXPECT_TRUE(IsOneJsonValue(check.out));
        std::map<std::string, std::string> before;
        Snapshot(dir, "", before);
        std::string out = "out" + std::to_string(round);
        Outcome extract = Flashfs({"extract", name, out, "--deleted"});
        // The image decides whether every file can be read whole, so both 0 and 1 are accepted. 2
        // would mean that names built from random bytes led to a refusal or a failed write.
        EXPECT_TRUE(extract.rc == 0 || extract.rc == 1) << extract.err;
        std::map<std::string, std::string> after;
        Snapshot(dir, "", after);
        // Changed also lists paths that vanished or got new content, so nothing outside this
        // round's output directory may have been touched in any way.
        for (const std::string& path : Changed(before, after))
            EXPECT_EQ(path.rfind("/" + out, 0), 0u) << path;
    }
}

}  // namespace
