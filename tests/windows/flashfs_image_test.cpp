// flashfs.exe image against the simulated olvaneif.dll beside it: the image
// and its map for sound, damaged and healed devices, the viewer's session on
// every path, and the files it refuses to touch. The expected image is read
// from the simulator directly, in one read of the whole area.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "image_builder.h"
#include "map_blocks.h"
#include "patterned_image.h"
#include "master_block.h"
#include "olvaneif.h"
#include "program_run.h"
#include "sim_failures.h"
#include "sim.h"

namespace {

const char* const FAILURE_VARIABLES[] = {"TOBRIN_SIM_BAD_SECTORS", "TOBRIN_SIM_FLAKY_SECTORS",
                                         "TOBRIN_SIM_TRACE", "TOBRIN_SIM_FAIL"};
constexpr uint32_t S = SECTOR_SIZE;

typedef std::vector<unsigned char> Bytes;

std::string Env(const char* name) {
    char value[4096];
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value, n) : "";
}

void SetEnv(const char* name, const std::string& value) {
    SetEnvironmentVariableA(name, value.empty() ? NULL : value.c_str());
}

// An image whose every sector past the master block holds its own bytes.

struct Area {
    uint32_t fsStart = 0, fsEnd = 0;
    Bytes bytes;  // fsStart .. fsEnd as the device serves them
};

// The area as a sound device serves it: the failures of the current
// settings switched off for one session of a single read.
Area TrueArea() {
    std::string saved[4];
    for (int k = 0; k < 4; ++k) {
        saved[k] = Env(FAILURE_VARIABLES[k]);
        SetEnv(FAILURE_VARIABLES[k], "");
    }
    Area a;
    DeviceInfo info;
    EXPECT_EQ(ismInit(), 0);
    EXPECT_NE(ismGetVersion(&info, 0), -1);
    a.fsStart = info.fsStart;
    a.fsEnd = info.fsEnd;
    a.bytes.assign(info.fsEnd - info.fsStart, 0);
    EXPECT_EQ(ismReadMem(a.bytes.data(), info.fsStart, (uint32_t)a.bytes.size()), 0);
    ismExit();
    for (int k = 0; k < 4; ++k)
        SetEnv(FAILURE_VARIABLES[k], saved[k]);
    return a;
}

// Written apart from the tool on purpose: sector i lies inside when its
// 32-bit start address is below fsEnd, and holds the bytes up to fsEnd.
uint32_t InsideBytes(const Area& a, int i) {
    uint32_t address = a.fsStart + (uint32_t)i * S;
    if (address >= a.fsEnd)
        return 0;
    return a.fsEnd - address < S ? a.fsEnd - address : S;
}

// Where the image of that many sectors must end: where the area does, so
// that read back it has the device's area.
unsigned long long ImageLength(const Area& a, int sectors) {
    unsigned long long n = 0;
    for (int i = 0; i < sectors; ++i)
        if (InsideBytes(a, i) > 0)
            n = (unsigned long long)i * S + InsideBytes(a, i);
    return n;
}

// The image the tool must write: the area's bytes where the sector was
// read ('+' in states), 0xFF everywhere else, up to the area's end.
Bytes ExpectedImage(const Area& a, const std::string& states) {
    Bytes image(ImageLength(a, (int)states.size()), 0xFF);
    for (size_t i = 0; i < states.size() && i * S < image.size(); ++i) {
        uint32_t inside = InsideBytes(a, (int)i);
        if (states[i] == '+')
            std::copy(a.bytes.begin() + i * S, a.bytes.begin() + i * S + inside, image.begin() + i * S);
    }
    return image;
}

// One character per sector: the status of the block holding its first
// byte, after checking the blocks cover the image, which ends where the
// area does, without gaps. A sector cut by the area's end shows as 'h' when
// its bytes inside are '+'; a sector past the image's end as 'o'.
std::string SectorStatuses(const std::string& mapText, const Area& a, int sectors) {
    std::vector<MapBlockLine> blocks = MapBlocksOf(mapText);
    unsigned long long next = 0;
    for (const MapBlockLine& b : blocks) {
        EXPECT_EQ(b.pos, next) << mapText;
        next = b.pos + b.size;
    }
    const unsigned long long length = ImageLength(a, sectors);
    EXPECT_EQ(next, length) << mapText;
    auto at = [&](unsigned long long pos) {
        for (const MapBlockLine& b : blocks)
            if (pos >= b.pos && pos < b.pos + b.size)
                return b.status;
        return 'x';
    };
    std::string s;
    for (int i = 0; i < sectors; ++i) {
        unsigned long long pos = (unsigned long long)i * S;
        uint32_t inside = InsideBytes(a, i);
        char c = pos >= length ? 'o' : at(pos);
        if (inside > 0 && inside < S && c == '+' && pos + inside == length)
            c = 'h';
        s += c;
    }
    return s;
}

struct TraceRead {
    uint32_t address, count;
    int result;
};

// The session's calls by name, and its reads.
void ReadSession(const std::string& path, std::string& calls, std::vector<TraceRead>& reads) {
    calls.clear();
    reads.clear();
    for (const TraceCall& call : ReadTrace(path)) {
        const std::string& name = call.name;
        if (name == "ismReadMem") {
            TraceRead r{};
            unsigned long address = 0, count = 0;
            int result = -99;
            sscanf(call.call.c_str(), "ismReadMem(0x%lx, %lu) -> %d", &address, &count, &result);
            r.address = (uint32_t)address;
            r.count = (uint32_t)count;
            r.result = result;
            reads.push_back(r);
            if (!calls.empty() && calls.compare(calls.size() - 10, 10, "ismReadMem") == 0)
                continue;  // a run of reads shows as one
        }
        calls += (calls.empty() ? "" : " ") + name;
    }
}

const char* const SESSION = "ismInit ismGetVersion ismReadMem ismExit";

class FlashfsImage : public ::testing::Test {
protected:
    void SetUp() override {
        exe = ProgramBeside("flashfs.exe");
        ClearSimSettings();
        char dir[MAX_PATH];
        GetTempPathA(sizeof dir, dir);
        work = std::string(dir) + "flashfs_image_test_" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(work.c_str(), NULL);
        out = work + "\\out.img";
        trace = work + "\\trace.txt";
        SetEnv("TOBRIN_SIM_TRACE", trace);
    }
    void TearDown() override {
        ClearSimSettings();
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA((work + "\\*").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do
                DeleteFileA((work + "\\" + found.cFileName).c_str());
            while (FindNextFileA(h, &found));
            FindClose(h);
        }
        RemoveDirectoryA(work.c_str());
    }
    void Serve(const Bytes& image) {
        std::string path = work + "\\served.img";
        ASSERT_TRUE(WriteFileBytes(path, image));
        SetEnv("TOBRIN_SIM_IMAGE", path);
    }
    // Runs flashfs image OUT with args after an empty trace.
    ProgramResult Image(const std::string& args = "") {
        DeleteFileA(trace.c_str());
        ProgramResult r = RunProgram(exe, "image " + Quoted(out) + (args.empty() ? "" : " " + args));
        ReadSession(trace, calls, reads);
        return r;
    }
    int ReadsOf(uint32_t address, uint32_t count) const {
        int n = 0;
        for (const TraceRead& r : reads)
            n += r.address == address && r.count == count;
        return n;
    }
    // The files in the work directory, to see that nothing was left behind.
    std::vector<std::string> Files() {
        std::vector<std::string> names;
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA((work + "\\*").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    names.push_back(found.cFileName);
            while (FindNextFileA(h, &found));
            FindClose(h);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string exe, work, out, trace, calls;
    std::vector<TraceRead> reads;
};

struct SoundCase {
    const char* what;
    int servedSectors;     // 0: the built-in demo image
    const char* fsEnd;     // TOBRIN_SIM_FS_END, or NULL
    const char* args;
    int imageSectors;
    const char* statuses;  // run-length: "400+96?"
};

std::string Expand(const char* runs) {
    std::string s;
    for (const char* p = runs; *p;) {
        char* end;
        long n = strtol(p, &end, 10);
        s.append((size_t)n, *end);
        p = end + 1;
    }
    return s;
}

TEST_F(FlashfsImage, SoundDeviceGivesTheSimulatorsImage) {
    const SoundCase cases[] = {
        {"a full area of 496 sectors", 496, NULL, "", 496, "496+"},
        {"the demo image: 400 sectors inside, 96 outside", 0, NULL, "", 496, "400+96o"},
        {"an area ending half way through sector 10", 12, "0x0010A800", "", 496, "10+1h485o"},
        {"--sectors for a larger area", 600, NULL, "--sectors 600", 600, "600+"},
        {"--sectors fewer than the area", 496, NULL, "--sectors=100", 100, "100+"},
    };
    for (const SoundCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetEnv("TOBRIN_SIM_IMAGE", "");
        if (c.servedSectors > 0)
            Serve(PatternedSectors(c.servedSectors));
        SetEnv("TOBRIN_SIM_FS_END", c.fsEnd ? c.fsEnd : "");
        Area area = TrueArea();
        ProgramResult r = Image(c.args);
        EXPECT_EQ(r.rc, 0u) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(calls, SESSION);
        std::string statuses = Expand(c.statuses);
        std::string file = ReadFileText(out);
        Bytes written(file.begin(), file.end());
        ASSERT_EQ(written.size(), ImageLength(area, c.imageSectors));
        std::string plain = statuses;
        for (char& ch : plain)
            ch = ch == 'h' ? '+' : ch;
        EXPECT_TRUE(written == ExpectedImage(area, plain)) << "the image differs";
        if (c.servedSectors == 0 || c.servedSectors == c.imageSectors) {
            // Read back, the image is the device: the served bytes exactly.
            EXPECT_TRUE(written == area.bytes) << "not byte for byte the served image";
        }
        // The summary gives the range to read it with, as dump does.
        EXPECT_NE(r.err.find("; the device's area is --fs-start " + SimAddress(area.fsStart) +
                             " --fs-end " + SimAddress(area.fsEnd)),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(SectorStatuses(ReadFileText(out + ".map"), area, c.imageSectors), statuses);
        // One summary line when standard error is no console.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(r.err.find("\r"), r.err.size() - 2) << r.err;
        std::vector<std::string> files = {"out.img", "out.img.map", "served.img", "trace.txt"};
        if (c.servedSectors == 0)
            files.erase(files.begin() + 2);
        EXPECT_EQ(Files(), files);
        if (c.servedSectors == 0 || c.servedSectors == c.imageSectors) {
            // Read back by flashfs, the image is the device: no difference
            // from the device's own bytes, the same cells in the same states.
            std::string device = work + "\\device.img";
            ASSERT_TRUE(WriteFileBytes(device, area.bytes));
            ProgramResult d = RunProgram(exe, "diff " + Quoted(device) + " " + Quoted(out));
            EXPECT_EQ(d.rc, 0u) << d.out << d.err;
            // The image's map, found beside it, goes with both: it says
            // every sector of the area was read.
            ProgramResult m1 =
                RunProgram(exe, "map " + Quoted(device) + " --map " + Quoted(out + ".map"));
            ProgramResult m2 = RunProgram(exe, "map " + Quoted(out));
            EXPECT_EQ(m1.rc, 0u) << m1.err;
            EXPECT_EQ(m2.rc, 0u) << m2.err;
            EXPECT_EQ(m2.out, m1.out);
            EXPECT_NE(m2.out.find(".map): 0 sectors of the area unread"), std::string::npos) << m2.out;
            EXPECT_NE(m2.err.find("reading the map"), std::string::npos) << m2.err;
            DeleteFileA(device.c_str());
        }
        DeleteFileA((work + "\\served.img").c_str());
        DeleteFileA(out.c_str());
        DeleteFileA((out + ".map").c_str());
    }
    // Large reads: the demo's 400 sectors in reads of 64.
    SetEnv("TOBRIN_SIM_IMAGE", "");
    SetEnv("TOBRIN_SIM_FS_END", "");
    Image();
    ASSERT_EQ(reads.size(), 7u);
    EXPECT_EQ(reads[0].count, 64 * S);
    ProgramResult again = Image("--force");
    EXPECT_NE(again.err.find("400 of 400 sectors read, 0 unreadable, 96 outside the area"),
              std::string::npos)
        << again.err;
}

TEST_F(FlashfsImage, BadSectorsAreMappedAndFlakyOnesReadOnRetry) {
    Serve(PatternedSectors(496));
    Area area = TrueArea();
    SetEnv("TOBRIN_SIM_BAD_SECTORS", "3,17-20,495");
    SetEnv("TOBRIN_SIM_FLAKY_SECTORS", "5:2,9:1,300:7");
    std::string bad = std::string(3, '+') + "-" + std::string(13, '+') + "----" +
                      std::string(474, '+') + "-";
    for (const char* retries : {"", "--retries 0", "--retries 5"}) {
        SCOPED_TRACE(retries);
        ProgramResult r = Image(std::string(retries) + " --force");
        EXPECT_EQ(r.rc, 1u) << r.err;
        EXPECT_EQ(calls, SESSION);
        std::string statuses = SectorStatuses(ReadFileText(out + ".map"), area, 496);
        std::string want = bad;
        // Sector 300 fails 7 times: the chunk read, five halvings down to a
        // pair, and then alone once; with no retries it stays unread.
        if (std::string(retries) == "--retries 0")
            want[300] = '-';
        EXPECT_EQ(statuses, want);
        std::string image = ReadFileText(out);
        EXPECT_TRUE(Bytes(image.begin(), image.end()) == ExpectedImage(area, want));
        int attempts = std::string(retries).empty() ? 4 : std::string(retries) == "--retries 0" ? 1 : 6;
        for (int sector : {3, 17, 20, 495})
            EXPECT_EQ(ReadsOf(area.fsStart + sector * S, S), attempts) << "sector " << sector;
        EXPECT_NE(r.err.find("unreadable"), std::string::npos);
    }
}

TEST_F(FlashfsImage, ResumeAfterTheSectorsHealCompletesImageAndMap) {
    Serve(PatternedSectors(496));
    Area area = TrueArea();
    SetEnv("TOBRIN_SIM_BAD_SECTORS", "3,17-20,200");
    ASSERT_EQ(Image().rc, 1u);
    std::string firstMap = ReadFileText(out + ".map");

    // Still bad: the same sectors read again, alone, and nothing else.
    ProgramResult r = Image("--resume --retries 1");
    EXPECT_EQ(r.rc, 1u) << r.err;
    EXPECT_EQ(calls, SESSION);
    for (const TraceRead& t : reads) {
        for (uint32_t k = 0; k < t.count; k += S) {
            uint32_t sector = (t.address + k - area.fsStart) / S;
            EXPECT_TRUE(sector == 3 || (sector >= 17 && sector <= 20) || sector == 200) << sector;
        }
    }
    EXPECT_EQ(SectorStatuses(ReadFileText(out + ".map"), area, 496),
              SectorStatuses(firstMap, area, 496));

    SetEnv("TOBRIN_SIM_BAD_SECTORS", "");
    r = Image("--resume");
    EXPECT_EQ(r.rc, 0u) << r.err;
    EXPECT_EQ(calls, SESSION);
    ASSERT_EQ(reads.size(), 3u);  // 3, 17-20 in one read, 200
    EXPECT_EQ(reads[1].address, area.fsStart + 17 * S);
    EXPECT_EQ(reads[1].count, 4 * S);
    EXPECT_TRUE(ReadFileText(out) == ReadFileText(work + "\\served.img"));
    std::string map = ReadFileText(out + ".map");
    EXPECT_EQ(SectorStatuses(map, area, 496), std::string(496, '+'));
    EXPECT_NE(map.find("# Finished\n"), std::string::npos) << map;

    // Nothing left to read: one session without reads.
    r = Image("--resume");
    EXPECT_EQ(r.rc, 0u) << r.err;
    EXPECT_EQ(calls, "ismInit ismGetVersion ismExit");
}

TEST_F(FlashfsImage, ResumeRefusesFilesThatDoNotMatchBeforeTouchingTheDevice) {
    Serve(PatternedSectors(16));
    ASSERT_EQ(Image("--sectors 16").rc, 0u);
    std::string image = ReadFileText(out), map = ReadFileText(out + ".map");
    struct Case {
        const char* what;
        std::string image, map;
        const char* args;
        const char* says;
    };
    const Case cases[] = {
        {"no map", image, "", "--resume", "out.img.map: not found; --resume goes on from the map"},
        {"a map of another size", image.substr(0, 8 * S), map, "--resume", "reaches past the image's 32768 bytes"},
        {"a part of a sector, with the map of more", image.substr(0, 100), map, "--resume",
         "reaches past the image's 100 bytes"},
        {"an empty image", "", map, "--resume", "out.img: is empty"},
        {"a damaged map", image, "0 + 1\n0 10 +\n", "--resume", "out.img.map: the blocks end at 10"},
        {"--sectors against the image", image, map, "--resume --sectors 20", "holds 16 sectors"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileA((out + ".map").c_str());
        ASSERT_TRUE(WriteText(out, c.image));
        if (!c.map.empty()) {
            ASSERT_TRUE(WriteText(out + ".map", c.map));
        }
        ProgramResult r = Image(c.args);
        EXPECT_EQ(r.rc, 2u);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(calls, "");
        EXPECT_EQ(ReadFileText(out), c.image);
    }
    DeleteFileA(out.c_str());
    DeleteFileA((out + ".map").c_str());
    ProgramResult r = Image("--resume");
    EXPECT_EQ(r.rc, 2u);
    EXPECT_NE(r.err.find("cannot open the image to go on with it"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("leave out --resume to start a new one"), std::string::npos) << r.err;
}

TEST_F(FlashfsImage, DeviceOrOutputTroubleIsExitTwoWithNothingWritten) {
    Serve(PatternedSectors(16));
    // A read that fails is a bad sector to image; the calls before the
    // area is known end it.
    for (const InjectedFailure& c : InjectedFailures()) {
        if (!c.beforeTheRange)
            continue;
        SCOPED_TRACE(c.name);
        SetEnv("TOBRIN_SIM_FAIL", c.name);
        ProgramResult r = Image();
        EXPECT_EQ(r.rc, 2u);
        EXPECT_NE(r.err.find(c.flashfsSays), std::string::npos) << r.err;
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(Files(), (std::vector<std::string>{"served.img", "trace.txt"}));
    }
    SetEnv("TOBRIN_SIM_FAIL", "");

    // Outputs that cannot be written: the device is never opened.
    std::string savedOut = out;
    out = work + "\\no-such-dir\\out.img";
    ProgramResult r = Image();
    EXPECT_EQ(r.rc, 2u);
    EXPECT_EQ(calls, "");
    out = savedOut;
    CreateDirectoryA((out + ".map").c_str(), NULL);
    r = Image();
    EXPECT_EQ(r.rc, 2u);
    EXPECT_NE(r.err.find("out.img.map"), std::string::npos) << r.err;
    EXPECT_EQ(calls, "");
    RemoveDirectoryA((out + ".map").c_str());

    const struct {
        const char* args;
        const char* says;
    } bad[] = {
        {"--retries x", "--retries: 'x' is no count"},
        {"--sectors 0", "--sectors: '0' is no count 1..65536"},
        {"--sectors 65537", "is no count"},
        {"--retries -1", "--retries: '-1' is no count"},
        {"--sectors", "--sectors needs a value"},
        {"--resume=yes", "unknown option"},
    };
    for (auto& b : bad) {
        SCOPED_TRACE(b.args);
        r = Image(b.args);
        EXPECT_EQ(r.rc, 2u);
        EXPECT_NE(r.err.find(b.says), std::string::npos) << r.err;
        EXPECT_EQ(calls, "");
    }
    r = RunProgram(exe, "image -");
    EXPECT_EQ(r.rc, 2u);
    EXPECT_NE(r.err.find("its map goes beside it"), std::string::npos) << r.err;
}

// An earlier image, even a partial one, is worth more than a new run's: it
// is replaced only with --force, and never touches the device otherwise.
TEST_F(FlashfsImage, KeepsAnEarlierImageUnlessForced) {
    Serve(PatternedSectors(32));
    SetEnv("TOBRIN_SIM_BAD_SECTORS", "7");
    ASSERT_EQ(Image("--sectors 32").rc, 1u);
    SetEnv("TOBRIN_SIM_BAD_SECTORS", "");
    const std::string firstImage = ReadFileText(out), firstMap = ReadFileText(out + ".map");
    Serve(PatternedSectors(8));
    Area area = TrueArea();
    ProgramResult kept = Image("--sectors 32");
    EXPECT_EQ(kept.rc, 2u);
    EXPECT_NE(kept.err.find("out.img: already exists; --resume goes on with the image, --force "
                            "replaces it"),
              std::string::npos)
        << kept.err;
    EXPECT_EQ(calls, "");
    EXPECT_EQ(ReadFileText(out), firstImage);
    EXPECT_EQ(ReadFileText(out + ".map"), firstMap);
    // A map alone counts as an earlier run too.
    DeleteFileA(out.c_str());
    EXPECT_EQ(Image("--sectors 32").rc, 2u);
    EXPECT_EQ(ReadFileText(out + ".map"), firstMap);

    ASSERT_EQ(Image("--sectors 32 --force").rc, 0u);
    EXPECT_EQ(SectorStatuses(ReadFileText(out + ".map"), area, 32), Expand("8+24o"));
    std::string image = ReadFileText(out);
    EXPECT_TRUE(Bytes(image.begin(), image.end()) == ExpectedImage(area, Expand("8+24o")));
    EXPECT_EQ(Files(), (std::vector<std::string>{"out.img", "out.img.map", "served.img", "trace.txt"}));
}

}  // namespace

// A run ended outright (TerminateProcess: no handler of ours runs, as when
// a console is killed) while it reads: the old image and map stay as they
// were and no temporary file is left beside them.
TEST_F(FlashfsImage, AKilledRunLeavesTheOldFilesAndNoTemporaryFile) {
    Serve(PatternedSectors(496));
    ASSERT_EQ(Image().rc, 0u);
    const std::string oldImage = ReadFileText(out), oldMap = ReadFileText(out + ".map");
    // Slow reads of a device with a bad sector: the run is under way for seconds.
    SetEnv("TOBRIN_SIM_READ_DELAY_US", "100000");
    SetEnv("TOBRIN_SIM_BAD_SECTORS", "100-140");
    DeleteFileA(trace.c_str());
    std::string log = work + "\\run.log";
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(StartProgram(exe, "image " + Quoted(out) + " --force", log, log + ".err", pi));
    // Its temporary files exist once the device is read: wait for reads.
    for (int k = 0; k < 600; ++k) {
        if (ReadFileText(trace).find("ismReadMem") != std::string::npos)
            break;
        Sleep(10);
    }
    ASSERT_NE(ReadFileText(trace).find("ismReadMem"), std::string::npos) << "no read began";
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 0), (DWORD)WAIT_TIMEOUT) << "it ended before the kill";
    ASSERT_TRUE(TerminateProcess(pi.hProcess, 9));
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    SetEnv("TOBRIN_SIM_READ_DELAY_US", "");
    SetEnv("TOBRIN_SIM_BAD_SECTORS", "");
    EXPECT_EQ(Files(), (std::vector<std::string>{"out.img", "out.img.map", "run.log", "run.log.err",
                                                 "served.img", "trace.txt"}));
    EXPECT_EQ(ReadFileText(out), oldImage);
    EXPECT_EQ(ReadFileText(out + ".map"), oldMap);
}
