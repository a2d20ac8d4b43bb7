// flashfs.exe with --device and dump against the simulated olvaneif.dll
// beside it: the same output as from the image file, the viewer's four calls
// on every path, and the saved master block.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files.h"
#include "image_builder.h"
#include "sim.h"
#include "master_block.h"
#include "program_run.h"
#include "sim_failures.h"

namespace {

// 400 sectors at the simulator's default start: the area ends at 0x00290000.
const char* const IMAGE = R"(
    sectors 400
    fat 0-3 system
    file 0 "README.TXT" 4 5
    file 2 "\x90\xdd\x92\xe8.DAT" 7 8 9
    file 3 "EMPTY.TMP" empty
    file 5 "LOOP" 20 21
    fat 21 20
    fat 30 end
)";
const char* const AREA = "--fs-start 0x00100000 --fs-end 0x00290000";

std::string TempFile(const std::string& name) {
    return TempPath("flashfs_device_test", name);
}

// The ism* call names of the trace, in order, joined by spaces.
std::string JoinedTraceCalls(const std::string& path) {
    std::string calls;
    for (const std::string& name : TraceCalls(path))
        calls += (calls.empty() ? "" : " ") + name;
    return calls;
}

class FlashfsDevice : public ::testing::Test {
protected:
    void SetUp() override {
        exe = ProgramBeside("flashfs.exe");
        ClearSimSettings();
        image = TempFile("area.img");
        trace = TempFile("trace.txt");
        bytes = BuildImageOrThrow(IMAGE);
        ASSERT_TRUE(WriteFileBytes(image, bytes));
        SetEnvironmentVariableA("TOBRIN_SIM_IMAGE", image.c_str());
        SetEnvironmentVariableA("TOBRIN_SIM_TRACE", trace.c_str());
    }
    void TearDown() override {
        for (const std::string& f : {image, trace, TempFile("dump.bin")})
            DeleteFileA(f.c_str());
    }

    // Runs flashfs.exe with args, its output and errors caught, and starts
    // each run with an empty trace.
    ProgramResult Flashfs(const std::string& args) {
        DeleteFileA(trace.c_str());
        ProgramResult r = RunProgram(exe, args);
        EXPECT_NE(r.rc, 0xFFFFFFFF) << args << ": did not start or did not end in time";
        return r;
    }

    std::string exe, image, trace;
    std::vector<unsigned char> bytes;
};

const char* const VIEWER_CALLS = "ismInit ismGetVersion ismReadMem ismExit";

TEST_F(FlashfsDevice, ShowsWhatTheImageFileShowsAtTheDevicesRange) {
    const struct {
        const char* command;
        DWORD rc;
    } cases[] = {
        {"ls", 0},
        {"map --select 2", 0},
        {"check", 1},
        {"check --json", 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.command);
        ProgramResult device = Flashfs(std::string(c.command) + " --device");
        EXPECT_EQ(device.rc, c.rc) << device.err;
        EXPECT_EQ(device.err, "");
        EXPECT_EQ(JoinedTraceCalls(trace), VIEWER_CALLS);
        ProgramResult file = Flashfs(std::string(c.command) + " " + Quoted(image) + " " + AREA);
        EXPECT_EQ(file.rc, c.rc) << file.err;
        // Only check names its source, in its summary and as JSON.
        std::string want = file.out;
        size_t at;
        std::string jsonImage;
        for (char ch : image)
            jsonImage += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
        while ((at = want.find("\"" + jsonImage + "\"")) != std::string::npos)
            want.replace(at, jsonImage.size() + 2, "\"device\"");
        while ((at = want.find(image + ":")) != std::string::npos)
            want.replace(at, image.size(), "device");
        EXPECT_EQ(device.out, want);
    }
    // The read went to the start of the area the library reported.
    ProgramResult json = Flashfs("check --json --device");
    // Standard output is in text mode: lines end in CR LF, as in every console program.
    EXPECT_NE(json.out.find("\"fs_start\": \"0x00100000\",\r\n  \"fs_end\": \"0x00290000\","), std::string::npos)
        << json.out;
    EXPECT_NE(ReadFileText(trace).find("ismReadMem(0x00100000, 4096) -> 0"), std::string::npos);
}

// What the device's block gives, written by hand from IMAGE: the code page
// 932 name as its bytes in text and as \u escapes in JSON (設 U+8A2D, 定
// U+5B9A), and the map in letters to a file but in docs/format.md's colours when
// asked for.
TEST_F(FlashfsDevice, OutputsAreTheOnesWorkedOutByHand) {
    ProgramResult ls = Flashfs("ls --device");
    EXPECT_EQ(ls.rc, 0u) << ls.err;
    EXPECT_EQ(ls.out,
              "index  first sectors  name\r\n"
              "    0      4       2  README.TXT\r\n"
              "    2      7       3  \x90\xdd\x92\xe8.DAT\r\n"
              "    3      -       0  EMPTY.TMP\r\n"
              "    5     20      2!  LOOP\r\n");
    ProgramResult json = Flashfs("ls --device --json");
    EXPECT_EQ(json.rc, 0u) << json.err;
    EXPECT_NE(json.out.find("{\"index\": 2, \"use\": \"live\", \"name\": \"\\u8a2d\\u5b9a.DAT\", "
                            "\"name_hex\": \"90dd92e82e444154\", \"first_sector\": 7, "),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"entry_count\": 4\r\n"), std::string::npos) << json.out;
    ProgramResult check = Flashfs("check --device --json");
    EXPECT_EQ(check.rc, 1u) << check.err;
    EXPECT_NE(check.out.find("\"counts\": {\"loop-start\": 1, \"orphan\": 1},\r\n  \"problem_count\": 2\r\n"),
              std::string::npos)
        << check.out;

    // To a file no colour unless asked for: then each cell in its colour
    // with its letter, or its position when it is the selected file's.
    ProgramResult letters = Flashfs("map --device --select 2");
    EXPECT_EQ(letters.rc, 0u) << letters.err;
    EXPECT_EQ(letters.out.find('\x1b'), std::string::npos);
    EXPECT_NE(letters.out.find("\r\n   0  Y Y Y Y F F - S S S - - - - - -\r\n"
                               "  16  - - - - F F - - - - - - - - U -\r\n"),
              std::string::npos)
        << letters.out;
    EXPECT_NE(letters.out.find("\r\n 400  X X X X X X X X X X X X X X X X\r\n"), std::string::npos);
    ProgramResult colour = Flashfs("map --device --select 2 --color=always");
    EXPECT_EQ(colour.rc, 0u) << colour.err;
    const std::string black = "\x1b[38;2;0;0;0m";
    const struct {
        const char* what;
        std::string cell;
    } cells[] = {
        {"system, light green #C0FFC0", "\x1b[48;2;192;255;192m" + black + "  Y\x1b[0m"},
        {"file, light blue #C0C0FF", "\x1b[48;2;192;192;255m" + black + "  F\x1b[0m"},
        {"free, light gray #C0C0C0", "\x1b[48;2;192;192;192m" + black + "  -\x1b[0m"},
        {"selected at position 2, light cyan #C0FFFF", "\x1b[48;2;192;255;255m" + black + "  2\x1b[0m"},
        {"unknown, yellow #FFFF00", "\x1b[48;2;255;255;0m" + black + "  U\x1b[0m"},
        {"outside, gray #808080", "\x1b[48;2;128;128;128m" + black + "  X\x1b[0m"},
    };
    for (auto& c : cells)
        EXPECT_NE(colour.out.find(c.cell), std::string::npos) << c.what;
    // Row 0 in full: 0-3 system, 4-5 README.TXT, 6 free, 7-9 numbered 0 1 2.
    std::string row0 = "   0  ";
    const char* const look[16][2] = {
        {"192;255;192", "Y"}, {"192;255;192", "Y"}, {"192;255;192", "Y"}, {"192;255;192", "Y"},
        {"192;192;255", "F"}, {"192;192;255", "F"}, {"192;192;192", "-"}, {"192;255;255", "0"},
        {"192;255;255", "1"}, {"192;255;255", "2"}, {"192;192;192", "-"}, {"192;192;192", "-"},
        {"192;192;192", "-"}, {"192;192;192", "-"}, {"192;192;192", "-"}, {"192;192;192", "-"},
    };
    for (int k = 0; k < 16; ++k)
        row0 += std::string(k ? " " : "") + "\x1b[48;2;" + look[k][0] + "m" + black + "  " + look[k][1] + "\x1b[0m";
    EXPECT_NE(colour.out.find("\r\n" + row0 + "\r\n"), std::string::npos);
}

TEST_F(FlashfsDevice, AFailedCallIsAnErrorAndTheConnectionIsClosed) {
    for (const InjectedFailure& c : InjectedFailures()) {
        SCOPED_TRACE(c.name);
        SetEnvironmentVariableA("TOBRIN_SIM_FAIL", c.name);
        for (const char* command : {"ls --device", "check --device", "dump "}) {
            SCOPED_TRACE(command);
            std::string args = command;
            if (args == "dump ")
                args += Quoted(TempFile("dump.bin"));
            ProgramResult r = Flashfs(args);
            EXPECT_EQ(r.rc, 2u);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find(c.flashfsSays), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
            EXPECT_EQ(JoinedTraceCalls(trace), c.calls);
            EXPECT_EQ(GetFileAttributesA(TempFile("dump.bin").c_str()), INVALID_FILE_ATTRIBUTES);
        }
    }
    // Only -1 from ismGetVersion is a failure.
    SetEnvironmentVariableA("TOBRIN_SIM_FAIL", NULL);
    SetEnvironmentVariableA("TOBRIN_SIM_VERSION_RESULT", "-2");
    ProgramResult r = Flashfs("ls --device");
    EXPECT_EQ(r.rc, 0u) << r.err;
    EXPECT_NE(r.out.find("README.TXT"), std::string::npos);
}

// stat of the device: the same facts as of its dumped master block, and
// neither the file's digest nor the area's, each said to be unknown.
TEST_F(FlashfsDevice, StatTellsWhatTheMasterBlockAloneCannot) {
    std::string dump = TempFile("dump.bin");
    ASSERT_EQ(Flashfs("dump " + Quoted(dump)).rc, 0u);
    ProgramResult device = Flashfs("stat --device");
    ASSERT_EQ(device.rc, 0u) << device.err;
    EXPECT_EQ(JoinedTraceCalls(trace), VIEWER_CALLS);
    ProgramResult file = Flashfs("stat " + Quoted(dump) + " " + AREA);
    ASSERT_EQ(file.rc, 0u) << file.err;
    // The line that starts with head, without its CR LF; "" when none does.
    auto line = [](const std::string& out, const std::string& head) {
        size_t at = out.rfind("\n" + head) + 1;
        if (at == 0 && out.compare(0, head.size(), head) != 0)
            return std::string();
        return out.substr(at, out.find("\r\n", at) - at);
    };
    for (const char* head : {"area ", "sectors by state", "  file          ", "  free ", "  live ",
                             "  deleted ", "check ", "  master block  "}) {
        SCOPED_TRACE(head);
        EXPECT_NE(line(file.out, head), "") << file.out;
        if (std::string(head) != "  file          ")
            EXPECT_EQ(line(device.out, head), line(file.out, head));
    }
    EXPECT_EQ(line(device.out, "image length "), "image length    none: the master block read from the device");
    EXPECT_EQ(line(device.out, "  area          "),
              "  area          not known: the device gives only the master block");
    EXPECT_EQ(line(device.out, "  file          "),
              "  file          none: the device gives only the master block, and there is no file");
    ProgramResult json = Flashfs("stat --device --json");
    ASSERT_EQ(json.rc, 0u) << json.err;
    EXPECT_NE(json.out.find("\"source\": \"device\",\r\n"), std::string::npos) << json.out;
    EXPECT_EQ(json.out.find("\"image_bytes\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("{\"of\": \"file\", \"state\": \"no-file\", \"note\": "), std::string::npos)
        << json.out;
}

TEST_F(FlashfsDevice, DumpSavesTheMasterBlockAndTellsTheRange) {
    std::string dump = TempFile("dump.bin");
    ProgramResult r = Flashfs("dump " + Quoted(dump));
    ASSERT_EQ(r.rc, 0u) << r.err;
    EXPECT_EQ(JoinedTraceCalls(trace), VIEWER_CALLS);
    EXPECT_EQ(ReadFileText(dump), std::string(bytes.begin(), bytes.begin() + SECTOR_SIZE));
    EXPECT_NE(r.out.find(AREA), std::string::npos) << r.out;
    // The dump with the range it printed reads as the device does; each run
    // must succeed and list the files, or two failures would agree.
    auto listed = [&](const std::string& args) {
        ProgramResult run = Flashfs(args);
        EXPECT_EQ(run.rc, 0u) << args << ": " << run.err;
        EXPECT_NE(run.out.find("README.TXT"), std::string::npos) << args << ": " << run.out;
        return run.out;
    };
    EXPECT_EQ(listed("ls " + Quoted(dump) + " " + AREA), listed("ls --device"));
    EXPECT_EQ(listed("map " + Quoted(dump) + " " + AREA + " --select 0"), listed("map --device --select 0"));
    ProgramResult diff = Flashfs("diff " + Quoted(dump) + " --device " + AREA);
    EXPECT_EQ(diff.rc, 0u) << diff.out << diff.err;
    // The dump and the device both hold the master block alone: the line
    // says so of each, and no sector's bytes were compared.
    EXPECT_EQ(diff.out, "no differences\r\ncompared: the master blocks only; the sectors' bytes "
                        "were not compared: " + dump + " holds only the master block, and "
                        "--device gives only the master block\r\n");

    ProgramResult nowhere = Flashfs("dump " + Quoted(TempFile("no-such-dir\\dump.bin")));
    EXPECT_EQ(nowhere.rc, 2u);
    // One line naming the path, from the output that was never made.
    EXPECT_NE(nowhere.err.find("no-such-dir\\dump.bin: "), std::string::npos) << nowhere.err;
    EXPECT_EQ(nowhere.err.find('\n'), nowhere.err.size() - 1) << nowhere.err;
}

// --device is one image among several: its report under "==> device <==",
// read once with the viewer's calls; the range options set the file's
// range. In JSON Lines its path is "--device" and it has no digest.
TEST_F(FlashfsDevice, TheDeviceIsOneImageAmongSeveral) {
    ProgramResult device = Flashfs("check --device");
    ProgramResult file = Flashfs("check " + Quoted(image) + " " + AREA);
    ProgramResult both = Flashfs("check --device " + Quoted(image) + " " + AREA);
    EXPECT_EQ(both.rc, 1u) << both.err;
    EXPECT_EQ(both.err, "");
    EXPECT_EQ(JoinedTraceCalls(trace), VIEWER_CALLS);
    EXPECT_EQ(both.out, "==> device <==\r\n" + device.out + "\r\n==> " + image + " <==\r\n" + file.out);
    ProgramResult json = Flashfs("check --json " + Quoted(image) + " --device " + AREA);
    EXPECT_EQ(json.rc, 1u) << json.err;
    std::string jsonImage;
    for (char ch : image)
        jsonImage += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
    const std::string first = "{\"path\":\"" + jsonImage + "\",\"sha256\":\"";
    ASSERT_EQ(json.out.rfind(first, 0), 0u) << json.out;
    const std::string digest = json.out.substr(first.size(), 65);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), 64u) << digest;
    EXPECT_EQ(digest[64], '"');
    const size_t second = json.out.find("\r\n") + 2;
    EXPECT_EQ(json.out.compare(second, 45, "{\"path\":\"--device\",\"format\":\"flashfs-check/1\""), 0)
        << json.out;
    EXPECT_EQ(json.out.find("\r\n", second), json.out.size() - 2) << "not two lines: " << json.out;
}

TEST_F(FlashfsDevice, RangeOptionsAreForImageFilesOnly) {
    ProgramResult r = Flashfs(std::string("ls --device ") + AREA);
    EXPECT_EQ(r.rc, 2u);
    EXPECT_NE(r.err.find("the device gives its own"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileText(trace), "");
    // png takes no --device; and the Windows build has no png at all. Each
    // says so, and neither opens the device or the output.
    const std::string picture = TempFile("x.png");
    const struct {
        std::string args;
        const char* err;
    } refused[] = {
        {"png --device " + Quoted(picture), "flashfs: png: unknown option '--device' (flashfs png --help)\r\n"},
        {"png " + Quoted(image) + " " + Quoted(picture),
         "flashfs: png: png is not in this build (it needs libpng)\r\n"},
    };
    for (auto& c : refused) {
        SCOPED_TRACE(c.args);
        ProgramResult png = Flashfs(c.args);
        EXPECT_EQ(png.rc, 2u);
        EXPECT_EQ(png.out, "");
        EXPECT_EQ(png.err, c.err);
        EXPECT_EQ(ReadFileText(trace), "");
        EXPECT_FALSE(FileExists(picture));
    }
}

// A library that lacks one of the four calls is refused whole, before any
// call is made: no ismInit that would need an ismExit.
TEST(FlashfsDeviceLibrary, ALibraryWithoutIsmReadMemIsRefusedBeforeAnyCall) {
    ClearSimSettings();
    const std::string folder = TempFile("partial");
    CreateDirectoryA(folder.c_str(), NULL);
    const std::string exe = folder + "\\flashfs.exe", dll = folder + "\\olvaneif.dll",
                      calls = folder + "\\calls.txt";
    ASSERT_TRUE(CopyFileA(ProgramBeside("flashfs.exe").c_str(), exe.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(ProgramBeside("olvaneif_no_read.dll").c_str(), dll.c_str(), FALSE));
    SetEnvironmentVariableA("TOBRIN_PARTIAL_TRACE", calls.c_str());
    const std::string out = folder + "\\out.img";
    for (std::string args : {std::string("ls --device"), std::string("check --device --json"),
                             "dump " + Quoted(out), "image " + Quoted(out)}) {
        SCOPED_TRACE(args);
        ProgramResult r = RunProgram(exe, args);
        EXPECT_EQ(r.rc, 2u) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("olvaneif.dll has no ismReadMem"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_FALSE(FileExists(calls)) << ReadFileText(calls);
        EXPECT_FALSE(FileExists(out));
        EXPECT_FALSE(FileExists(out + ".map"));
    }
    SetEnvironmentVariableA("TOBRIN_PARTIAL_TRACE", NULL);
    for (const std::string& f : {exe, dll, calls})
        DeleteFileA(f.c_str());
    RemoveDirectoryA(folder.c_str());
}

}  // namespace
