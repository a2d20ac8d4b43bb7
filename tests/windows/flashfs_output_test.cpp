// flashfs.exe's writers under Wine (tools/output/safe_output_win.cpp): cat,
// report and extract hold an output against the input by the file's
// identity (another spelling, a hard link, the 8.3 short name), split a path
// only at a single-byte separator (in code page 932 a trail byte can be
// 0x5C), make entry names that are reserved device names into plain files,
// and leave no temporary file beside what they wrote. CTest runs this with a
// Japanese locale, so Wine's ANSI code page is 932 for it and its children.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "files.h"
#include "image_builder.h"
#include "master_block.h"
#include "program_run.h"
#include "sim.h"

namespace {

const char* const IMAGE = R"(
    sectors 40
    fat 0-3 system
    file 0 "README.TXT" 4 5
    data 4 "hello\x0a"
    file 1 "CON" 6
    data 6 "not the console"
    file 2 "NUL.txt" 7
    file 3 "aux.log" 8
    file 4 "COM1" 9
    file 5 "lpt9.dat" 10
    file 6 "PRN." 11
)";

struct Outcome {
    DWORD rc;
    std::string out, err;
};

// The names in dir, sorted; directories end in "\".
std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        names.push_back(name + ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? "\\" : ""));
    } while (FindNextFileA(h, &found));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

void RemoveAll(const std::string& dir) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        // By the attributes, not a trailing "\\": 表's trail byte is one.
        do {
            std::string name = found.cFileName, path = dir + "\\" + name;
            if (name == "." || name == "..")
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveAll(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(h, &found));
        FindClose(h);
    }
    RemoveDirectoryA(dir.c_str());
}

class FlashfsOutput : public ::testing::Test {
protected:
    void SetUp() override {
        ClearSimSettings();
        dir = TempPath("flashfs_output_test", "dir");
        RemoveAll(dir);
        ASSERT_TRUE(CreateDirectoryA(dir.c_str(), NULL)) << dir;
        bytes = BuildImageOrThrow(IMAGE);
        image = std::string(bytes.begin(), bytes.end());
        ASSERT_TRUE(WriteFileBytes(In("area.img"), bytes));
    }
    void TearDown() override { RemoveAll(dir); }

    std::string In(const std::string& name) const { return dir + "\\" + name; }

    // flashfs.exe run in the test's directory, so that names can be given
    // as they are, unquoted (a quote after a trail byte 0x5C would read as
    // an escaped quote).
    Outcome Flashfs(const std::string& args, const std::function<void()>& whileRunning = nullptr) {
        ProgramResult p = RunProgramIn(ProgramBeside("flashfs.exe"), args, dir.c_str(), whileRunning);
        EXPECT_NE(p.rc, 0xFFFFFFFFu) << "flashfs.exe " << args << " did not start or end";
        return Outcome{p.rc, p.out, p.err};
    }

    // A refusal: exit 2, nothing on standard output, one line with the reason.
    void ExpectRefused(const Outcome& r, const std::string& says) {
        EXPECT_EQ(r.rc, 2u) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(says), std::string::npos) << "wanted \"" << says << "\" in: " << r.err;
        EXPECT_EQ(r.err.rfind("flashfs: ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }

    // Entry j's chain as cat must give it: its sectors of the image, whole.
    std::string Content(int first, int count) const {
        return image.substr((size_t)first * SECTOR_SIZE, (size_t)count * SECTOR_SIZE);
    }

    std::string dir, image;
    std::vector<unsigned char> bytes;
};

TEST_F(FlashfsOutput, AnOutputThatIsTheInputByAnotherNameIsRefused) {
    ASSERT_TRUE(CreateDirectoryA(In("sub").c_str(), NULL));
    ASSERT_TRUE(CreateHardLinkA(In("hard.img").c_str(), In("area.img").c_str(), NULL))
        << "no hard link: " << GetLastError();
    const struct {
        const char* what;
        const char* args;
        const char* says;
    } cases[] = {
        {"cat onto the image in capitals", "cat area.img 0 -o AREA.IMG", "AREA.IMG: is the input area.img"},
        {"cat through another folder", "cat area.img 0 -o sub\\..\\area.img",
         "sub\\..\\area.img: is the input area.img"},
        {"cat onto a hard link", "cat area.img 0 -o hard.img", "hard.img: is the input area.img"},
        {"report onto a hard link", "report area.img -o hard.img", "hard.img: is the input area.img"},
        {"report onto the image by a forward slash", "report area.img -o sub/../area.img",
         "sub/../area.img: is the input area.img"},
        // Device names: refused before anything is written, or (CON, which
        // Wine does not open as a file) when the finished temporary file
        // cannot be renamed onto the device; either way nothing is left.
        {"cat to NUL", "cat area.img 0 -o NUL", "NUL: is not a regular file"},
        {"cat to COM1", "cat area.img 0 -o COM1", "COM1: is not a regular file"},
        {"cat to NUL with an extension", "cat area.img 0 -o NUL.txt", "NUL.txt: is not a regular file"},
        {"cat to CON", "cat area.img 0 -o CON", "CON: cannot put the new file in place"},
        {"cat to CON with an extension", "cat area.img 0 -o con.txt", "con.txt: cannot put the new file in place"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRefused(Flashfs(c.args), c.says);
        EXPECT_EQ(ReadFileText(In("area.img")), image);
        // No temporary file, no new name.
        EXPECT_EQ(Names(dir), (std::vector<std::string>{"area.img", "hard.img", "sub\\"}));
    }
}

TEST_F(FlashfsOutput, AnOutputThatIsTheInputByItsShortNameIsRefused) {
    const std::string longName = In("a long image name.img");
    ASSERT_TRUE(WriteFileBytes(longName, bytes));
    char shortPath[MAX_PATH] = {};
    DWORD n = GetShortPathNameA(longName.c_str(), shortPath, sizeof shortPath);
    std::string shortName = n > 0 && n < sizeof shortPath ? shortPath : "";
    shortName = shortName.substr(shortName.find_last_of('\\') + 1);
    if (shortName.empty() || shortName == "a long image name.img" || !FileExists(In(shortName)))
        GTEST_SKIP() << "this file system gives \"a long image name.img\" no 8.3 name that opens it ("
                     << (shortName.empty() ? "none" : shortName) << ")";
    ExpectRefused(Flashfs("cat \"a long image name.img\" 0 -o " + shortName),
                  shortName + ": is the input a long image name.img");
    EXPECT_EQ(ReadFileText(longName), image);
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"a long image name.img", "area.img"}));
}

TEST_F(FlashfsOutput, WritersAndReadersWorkAndLeaveOnlyWhatTheyWrote) {
    Outcome cat = Flashfs("cat area.img 0 -o readme.bin");
    EXPECT_EQ(cat.rc, 0u) << cat.err;
    EXPECT_EQ(ReadFileText(In("readme.bin")), Content(4, 2));
    // Again over the file it wrote: replaced, not appended to.
    ASSERT_TRUE(WriteText(In("readme.bin"), "OLD CONTENT, LONGER THAN NOTHING"));
    EXPECT_EQ(Flashfs("cat area.img 1 -o readme.bin").rc, 0u);
    EXPECT_EQ(ReadFileText(In("readme.bin")), Content(6, 1));

    Outcome info = Flashfs("info area.img 0");
    EXPECT_EQ(info.rc, 0u) << info.err;
    EXPECT_EQ(info.out.rfind("entry 0: live (byte 0 is 0x52)\r\n", 0), 0u) << info.out;
    EXPECT_NE(info.out.find("  walk stopped: FAT_END at sector 5 (position 1)\r\n"), std::string::npos)
        << info.out;

    Outcome report = Flashfs("report area.img -o report.html");
    EXPECT_EQ(report.rc, 0u) << report.err;
    std::string html = ReadFileText(In("report.html"));
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u) << html.substr(0, 80);
    EXPECT_NE(html.find("README.TXT"), std::string::npos);
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"area.img", "readme.bin", "report.html"}));
    EXPECT_EQ(ReadFileText(In("area.img")), image);
}

// Entry names that Windows takes for devices (CON, NUL.txt, COM1, ...) are
// made into real files with another name, holding the entry's sectors.
TEST_F(FlashfsOutput, ExtractMakesReservedDeviceNamesIntoPlainFiles) {
    Outcome r = Flashfs("extract area.img out");
    ASSERT_EQ(r.rc, 0u) << r.err;
    const struct {
        const char* file;
        int sector;
        int count;
    } files[] = {
        {"README.TXT", 4, 2}, {"_CON", 6, 1}, {"_NUL.txt", 7, 1}, {"_aux.log", 8, 1},
        {"_COM1", 9, 1},      {"_lpt9.dat", 10, 1},
        // A trailing dot, which Windows would strip, is kept as %2E.
        {"PRN%2E", 11, 1},
    };
    std::vector<std::string> want = {"MANIFEST.tsv"};
    for (auto& f : files) {
        SCOPED_TRACE(f.file);
        want.push_back(f.file);
        std::string path = In("out\\" + std::string(f.file));
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
        EXPECT_EQ(GetFileType(h), (DWORD)FILE_TYPE_DISK);
        CloseHandle(h);
        EXPECT_EQ(ReadFileText(path), Content(f.sector, f.count));
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Names(In("out")), want);
    std::string manifest = ReadFileText(In("out\\MANIFEST.tsv"));
    EXPECT_NE(manifest.find("\t434f4e\t_CON\t1\t4096\t"), std::string::npos) << manifest;

    // Again: new names only, unless --force; the files are left as they are.
    ASSERT_TRUE(WriteText(In("out\\_CON"), "MINE"));
    // The path it names is as a Windows user writes it.
    ExpectRefused(Flashfs("extract area.img out"), "out\\README.TXT: already exists");
    EXPECT_EQ(ReadFileText(In("out\\_CON")), "MINE");
    Outcome forced = Flashfs("extract area.img out --force");
    EXPECT_EQ(forced.rc, 0u) << forced.err;
    EXPECT_EQ(ReadFileText(In("out\\_CON")), Content(6, 1));
    EXPECT_EQ(Names(In("out")), want);
}

// Raw sectors go out as bytes, never through text mode (sector 4 holds a
// line feed); a salvaged file's name is made for the ANSI functions as an
// entry's is, its Shift-JIS name (ア is 0x83 0x41) after the run's sector.
TEST_F(FlashfsOutput, CatSectorsAndExtractOrphansWriteBytesAndNamesAsTheyAre) {
    Outcome raw = Flashfs("cat area.img --sectors 5,4,5 -o raw.bin");
    EXPECT_EQ(raw.rc, 0u) << raw.err;
    EXPECT_TRUE(ReadFileText(In("raw.bin")) == Content(5, 1) + Content(4, 1) + Content(5, 1));
    Outcome piped = Flashfs("cat area.img --sectors 4");
    EXPECT_EQ(piped.rc, 0u) << piped.err;
    EXPECT_TRUE(piped.out == Content(4, 1)) << piped.out.size() << " bytes";

    if (GetACP() != 932)
        GTEST_SKIP() << "Wine's ANSI code page is " << GetACP()
                     << ", not 932: the ja_JP.UTF-8 locale is missing (scripts/lib/setup.sh makes it as root)";
    std::vector<unsigned char> left = BuildImageOrThrow(
        "sectors 40\nfat 0-1 system\nfile 7 \"X\x83\x41.TXT\" 20 21\nlive 7 0x00\n"
        "pattern 20-21\nfat 30 end\npattern 30\n");
    ASSERT_TRUE(WriteFileBytes(In("left.img"), left));
    Outcome r = Flashfs("extract left.img out --orphans");
    EXPECT_EQ(r.rc, 0u) << r.err;
    const std::string tied = "orphan-020-entry-07-_\x83\x41.TXT";
    EXPECT_EQ(Names(In("out")), Sorted({"MANIFEST.tsv", "orphan-030", tied}));
    std::string want((const char*)left.data() + 20 * SECTOR_SIZE, 2 * SECTOR_SIZE);
    EXPECT_TRUE(ReadFileText(In("out\\" + tied)) == want);
    // The manifest is UTF-8 everywhere.
    EXPECT_NE(ReadFileText(In("out\\MANIFEST.tsv")).find("\torphan-020-entry-07-_\xE3\x82\xA2.TXT\t"),
              std::string::npos);
}

// 表 is 0x95 0x5C in code page 932: a writer that split paths at every
// 0x5C byte would look for a folder "\x95" and name its temporary file "".
TEST_F(FlashfsOutput, APathWhoseTrailByteIsABackslashIsOneName) {
    if (GetACP() != 932)
        GTEST_SKIP() << "Wine's ANSI code page is " << GetACP()
                     << ", not 932: the ja_JP.UTF-8 locale is missing (scripts/lib/setup.sh makes it as root)";
    const std::string kanji = "\x95\x5C";  // 表
    ASSERT_TRUE(CreateDirectoryA(In(kanji).c_str(), NULL));
    Outcome intoDir = Flashfs("cat area.img 0 -o " + kanji + "\\readme.bin");
    EXPECT_EQ(intoDir.rc, 0u) << intoDir.err;
    EXPECT_EQ(ReadFileText(In(kanji + "\\readme.bin")), Content(4, 2));
    // A file whose own name ends in the trail byte, in the current folder
    // and in the folder named by it.
    Outcome named = Flashfs("cat area.img 0 -o " + kanji + "\\" + kanji);
    EXPECT_EQ(named.rc, 0u) << named.err;
    EXPECT_EQ(ReadFileText(In(kanji + "\\" + kanji)), Content(4, 2));
    Outcome here = Flashfs("cat area.img 1 -o x" + kanji);
    EXPECT_EQ(here.rc, 0u) << here.err;
    EXPECT_EQ(ReadFileText(In("x" + kanji)), Content(6, 1));
    Outcome report = Flashfs("report area.img -o " + kanji + "\\r" + kanji);
    EXPECT_EQ(report.rc, 0u) << report.err;
    Outcome extract = Flashfs("extract area.img " + kanji + "\\out");
    EXPECT_EQ(extract.rc, 0u) << extract.err;
    EXPECT_EQ(ReadFileText(In(kanji + "\\out\\README.TXT")), Content(4, 2));
    // Nothing but what was asked for, and no temporary file anywhere.
    EXPECT_EQ(Names(dir), Sorted({"area.img", "x" + kanji, kanji + "\\"}));
    EXPECT_EQ(Names(In(kanji)), Sorted({"out\\", "r" + kanji, "readme.bin", kanji}));
    EXPECT_EQ(Names(In(kanji + "\\out")).size(), 8u);
}

// The paths of the "==> PATH <==" headers of a run over several images.
std::vector<std::string> Headers(const std::string& out) {
    std::vector<std::string> paths;
    for (size_t at = 0, eol; at < out.size(); at = eol + 1) {
        eol = out.find('\n', at);
        if (eol == std::string::npos)
            eol = out.size();
        std::string line = out.substr(at, eol - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("==> ", 0) == 0 && line.size() > 8 && line.compare(line.size() - 4, 4, " <==") == 0)
            paths.push_back(line.substr(4, line.size() - 8));
    }
    return paths;
}

// A folder given as an image is its files in byte order of their names,
// joined to it with a backslash, its folders left out unless -r; a folder
// whose name ends in a trail byte 0x5C (表) still gets its separator.
TEST_F(FlashfsOutput, AFolderIsItsFilesInByteOrder) {
    const std::string kanji = "\x95\x5C";  // 表
    const bool cp932 = GetACP() == 932;
    for (const std::string& folder : {std::string("dumps"), kanji}) {
        if (folder == kanji && !cp932)
            continue;
        SCOPED_TRACE(folder == kanji ? "kanji" : folder);
        ASSERT_TRUE(CreateDirectoryA(In(folder).c_str(), NULL));
        ASSERT_TRUE(CreateDirectoryA(In(folder + "\\sub").c_str(), NULL));
        // Names differ by more than case: Windows takes b.img for B.img.
        for (const char* name : {"a.img", "B.img", "sub\\c.img"})
            ASSERT_TRUE(WriteFileBytes(In(folder + "\\" + name), bytes));
        Outcome flat = Flashfs("ls " + folder);
        EXPECT_EQ(flat.rc, 0u) << flat.err;
        EXPECT_EQ(Headers(flat.out), (std::vector<std::string>{folder + "\\B.img", folder + "\\a.img"}));
        EXPECT_NE(flat.err.find(folder + "\\sub: skipped: a directory"), std::string::npos) << flat.err;
        Outcome deep = Flashfs("check -r " + folder + " --json");
        EXPECT_EQ(deep.rc, 0u) << deep.err;
        EXPECT_EQ(deep.err, "");
        // Three lines, each starting with its path (JSON doubles the backslash).
        const std::string json = folder == kanji ? "\\u8868" : folder;
        for (const char* name : {"B.img", "a.img", "sub\\\\c.img"})
            EXPECT_NE(deep.out.find("{\"path\":\"" + json + "\\\\" + name + "\""), std::string::npos)
                << name << "\n" << deep.out;
    }
    if (!cp932)
        GTEST_SKIP() << "Wine's ANSI code page is " << GetACP()
                     << ", not 932: the folder named with a trail byte 0x5C was not tried";
}

// The temporary file sits beside the target under a name made from the
// target's own last component: ".表.tmp..." for 表, where a split at the
// trail byte would make it "表..tmp...". image reads slowly here (the
// simulator waits at every read), so its temporary files can be seen.
TEST_F(FlashfsOutput, TheTemporaryFileIsNamedAfterTheWholeLastComponent) {
    if (GetACP() != 932)
        GTEST_SKIP() << "Wine's ANSI code page is " << GetACP()
                     << ", not 932: the ja_JP.UTF-8 locale is missing (scripts/lib/setup.sh makes it as root)";
    const std::string kanji = "\x95\x5C";  // 表
    SetEnvironmentVariableA("TOBRIN_SIM_IMAGE", In("area.img").c_str());
    SetEnvironmentVariableA("TOBRIN_SIM_READ_DELAY_US", "400000");
    std::vector<std::string> seen;
    Outcome r = Flashfs("image " + kanji, [&] {
        for (DWORD start = GetTickCount(); GetTickCount() - start < 20000 && seen.empty(); Sleep(5))
            for (const std::string& name : Names(dir))
                if (name.find(".tmp") != std::string::npos)
                    seen.push_back(name);
    });
    ClearSimSettings();
    EXPECT_EQ(r.rc, 0u) << r.err;
    ASSERT_FALSE(seen.empty()) << "no temporary file seen while image ran";
    for (const std::string& name : seen)
        EXPECT_TRUE(name.rfind("." + kanji + ".tmp", 0) == 0 || name.rfind("." + kanji + ".map.tmp", 0) == 0)
            << "a temporary file named " << name;
    // The image begins with the device's master block (the simulator's area
    // runs on past the file it serves).
    EXPECT_TRUE(ReadFileText(In(kanji)).substr(0, SECTOR_SIZE) == image.substr(0, SECTOR_SIZE));
    EXPECT_EQ(Names(dir), Sorted({"area.img", kanji, kanji + ".map"}));
}

}  // namespace
