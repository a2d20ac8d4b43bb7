// Ctrl+C in the middle of flashfs.exe image: the device let
// go with ismExit, the image and map written and agreeing, exit code 2, and
// --resume going on from there; a --resume killed outright leaves a map that
// still agrees with the image. Under Wine a console control event reaches
// a child only inside a pseudo-terminal, so CTest runs this program through
// script(1); it shares its console with the child and ignores the event
// itself.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "image_builder.h"
#include "map_blocks.h"
#include "patterned_image.h"
#include "master_block.h"
#include "program_run.h"

namespace {

constexpr uint32_t S = SECTOR_SIZE;
constexpr uint32_t START = 0x00100000;
constexpr int BAD = 100;
constexpr int LATER_BAD = 300;

BOOL WINAPI IgnoreControl(DWORD) {
    return TRUE;
}


// Reads of the sector alone in the trace so far.
int ReadsOfSector(const std::string& trace, int sector) {
    char call[64];
    snprintf(call, sizeof call, "ismReadMem(0x%08lX, 4096)", (unsigned long)(START + sector * S));
    int n = 0;
    for (const std::string& line : ReadLines(trace))
        n += line.find(call) != std::string::npos;
    return n;
}

// Per sector, the status of the map's block holding its first byte.
std::string SectorStatuses(const std::string& mapPath, int sectors) {
    std::string s(sectors, 'x');
    for (const MapBlockLine& b : MapBlocksOf(ReadFileText(mapPath)))
        for (unsigned long long i = b.pos / S; i < (b.pos + b.size) / S && i < (unsigned long long)sectors; ++i)
            s[i] = b.status;
    return s;
}

class FlashfsImageInterrupt : public ::testing::TestWithParam<DWORD> {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetConsoleCtrlHandler(IgnoreControl, TRUE));
        char dir[MAX_PATH];
        GetTempPathA(sizeof dir, dir);
        std::string stem = std::string(dir) + "flashfs_image_interrupt_" + std::to_string(GetCurrentProcessId());
        served = stem + "_served.img";
        out = stem + "_out.img";
        trace = stem + "_trace.txt";
        image = PatternedSectors(496);
        ASSERT_TRUE(WriteFileBytes(served, image)) << served;
        SetEnvironmentVariableA("TOBRIN_SIM_IMAGE", served.c_str());
        SetEnvironmentVariableA("TOBRIN_SIM_TRACE", trace.c_str());
        SetEnvironmentVariableA("TOBRIN_SIM_READ_DELAY_US", "1000");
    }
    void TearDown() override {
        for (const std::string& f : {served, out, out + ".map", trace, out + ".out", out + ".err"})
            DeleteFileA(f.c_str());
    }
    std::string served, out, trace;
    std::vector<unsigned char> image;
};

// The map says '+' for exactly the sectors in want, and the image holds the
// device's bytes there and 0xFF everywhere else.
void ExpectImageAsMapped(const std::string& out, const std::vector<unsigned char>& image,
                         const std::string& want) {
    EXPECT_EQ(SectorStatuses(out + ".map", 496), want);
    std::string written = ReadFileText(out);
    ASSERT_EQ(written.size(), image.size());
    for (int i = 0; i < 496; ++i) {
        std::string expected = want[i] == '+' ? std::string(image.begin() + i * S, image.begin() + (i + 1) * S)
                                              : std::string(S, '\xFF');
        EXPECT_TRUE(written.compare((size_t)i * S, S, expected) == 0) << "sector " << i;
    }
}

// Starts flashfs.exe with args and waits until it is deep in the retries of
// the bad sector, read from the trace.
bool StartAndWaitForRetries(const std::string& args, const std::string& out, const std::string& trace,
                            int bad, PROCESS_INFORMATION& pi) {
    DeleteFileA(trace.c_str());
    if (!StartProgram(ProgramBeside("flashfs.exe"), args, out + ".out", out + ".err", pi))
        return false;
    for (int k = 0; k < 2000; ++k) {
        if (ReadsOfSector(trace, bad) >= 20)
            return true;
        if (WaitForSingleObject(pi.hProcess, 10) == WAIT_OBJECT_0)
            return false;
    }
    return false;
}

DWORD WaitForExit(PROCESS_INFORMATION& pi) {
    DWORD rc = 0xDEAD;
    if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0)
        TerminateProcess(pi.hProcess, 0xDEAD);
    else
        GetExitCodeProcess(pi.hProcess, &rc);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return rc;
}

TEST_P(FlashfsImageInterrupt, StopsWithImageAndMapWrittenAndTheDeviceClosed) {
    const DWORD event = GetParam();
    // A sector that never reads and retries without end: only the event ends the run.
    SetEnvironmentVariableA("TOBRIN_SIM_BAD_SECTORS", std::to_string(BAD).c_str());
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(StartAndWaitForRetries("image " + Quoted(out) + " --retries 1000000", out, trace, BAD, pi))
        << ReadFileText(out + ".err");
    EXPECT_TRUE(GenerateConsoleCtrlEvent(event, 0)) << GetLastError();
    EXPECT_EQ(WaitForExit(pi), 2u);
    std::string err = ReadFileText(out + ".err");
    EXPECT_NE(err.find("interrupted"), std::string::npos) << err;

    // One session, closed.
    std::vector<std::string> lines = ReadLines(trace);
    ASSERT_FALSE(lines.empty());
    int inits = 0, exits = 0;
    for (const std::string& line : lines) {
        inits += line.find(" ismInit") != std::string::npos;
        exits += line.find(" ismExit") != std::string::npos;
    }
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(exits, 1);
    EXPECT_NE(lines.back().find(" ismExit -> 0"), std::string::npos) << lines.back();

    // Read up to the bad sector, which failed, and nothing tried after it.
    ExpectImageAsMapped(out, image, std::string(BAD, '+') + "-" + std::string(496 - BAD - 1, '?'));
    EXPECT_NE(ReadFileText(out + ".map").find("# Interrupted by user\n"), std::string::npos);

    // --resume with the first sector healed and a later one bad, killed
    // outright while it retries that one: every map on disk so far matches
    // the image, so the one left behind does.
    SetEnvironmentVariableA("TOBRIN_SIM_BAD_SECTORS", std::to_string(LATER_BAD).c_str());
    ASSERT_TRUE(StartAndWaitForRetries("image " + Quoted(out) + " --resume --retries 1000000", out, trace,
                                       LATER_BAD, pi));
    TerminateProcess(pi.hProcess, 9);
    WaitForExit(pi);
    ExpectImageAsMapped(out, image, std::string(LATER_BAD, '+') + std::string(496 - LATER_BAD, '?'));

    // Healed, --resume completes it.
    SetEnvironmentVariableA("TOBRIN_SIM_BAD_SECTORS", NULL);
    ProgramResult r = RunProgram(ProgramBeside("flashfs.exe"), "image " + Quoted(out) + " --resume");
    EXPECT_EQ(r.rc, 0u) << r.err;
    EXPECT_TRUE(ReadFileText(out) == std::string(image.begin(), image.end()));
    EXPECT_EQ(SectorStatuses(out + ".map", 496), std::string(496, '+'));
}

// Ctrl+Break takes the same path in the tool, but Wine 8 refuses to send it
// to the console's processes (GenerateConsoleCtrlEvent fails with error 6).
INSTANTIATE_TEST_SUITE_P(Events, FlashfsImageInterrupt, ::testing::Values(CTRL_C_EVENT),
                         [](const ::testing::TestParamInfo<DWORD>& info) {
                             return info.param == CTRL_C_EVENT ? "CtrlC" : "CtrlBreak";
                         });

}  // namespace
