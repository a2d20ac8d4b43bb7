// tobrin.exe itself, with the simulated device library beside it, driven from
// this separate process as a user and an outside tool would: its window, its
// list read back byte for byte, F5 posted to it, its warning read and
// dismissed, its exit code.
#include <gtest/gtest.h>

#include <cstdio>

#include "image_builder.h"
#include "master_block.h"
#include "texts.h"
#include "program_run.h"
#include "sim_failures.h"
#include "viewer_driver.h"

namespace {

std::string g_exe;  // tobrin.exe, from the command line

// Waits until the trace shows n completed reloads (n ismExit calls).
bool WaitForReloads(const std::string& trace, int n) {
    return WaitForCalls(trace, "ismExit", n);
}

class Viewer_ : public ::testing::Test {
protected:
    void SetUp() override {
        trace = TempPath("tobrin-e2e", "trace.txt");
        control = TempPath("tobrin-e2e", "control.txt");
        image = TempPath("tobrin-e2e", "image.bin");
        DeleteFileA(trace.c_str());
        DeleteFileA(control.c_str());
        // None of the caller's simulator settings may steer the viewer here.
        ClearSimSettings();
        SetEnvironmentVariableA("TOBRIN_SIM_TRACE", trace.c_str());
        SetEnvironmentVariableA("TOBRIN_SIM_CONTROL", control.c_str());
        SetEnvironmentVariableA("TOBRIN_SIM_IMAGE", NULL);
    }
    void TearDown() override {
        DeleteFileA(trace.c_str());
        DeleteFileA(control.c_str());
        DeleteFileA(image.c_str());
    }
    std::string trace, control, image;
};

TEST_F(Viewer_, StartsOnTheDemoImageAndExitsZeroOnClose) {
    Viewer v = StartViewer(g_exe);
    ASSERT_NE(v.main, (HWND)NULL);
    ASSERT_TRUE(WaitForReloads(trace, 1));
    ASSERT_TRUE(Responds(v.main));
    std::vector<std::string> expectedCalls = {"ismInit", "ismGetVersion", "ismReadMem", "ismExit"};
    EXPECT_EQ(TraceCalls(trace), expectedCalls);
    char title[64] = {};
    GetWindowTextA(v.main, title, sizeof title);
    EXPECT_STREQ(title, TEXT_CAPTION);
    std::vector<std::pair<std::string, LRESULT>> items = ListItemBytes(v.list);
    EXPECT_GE(items.size(), 12u);
    // A Shift-JIS name of the demo image, byte for byte.
    bool found = false;
    for (auto& item : items)
        found = found || item.first == "\x90\xDD\x92\xE8\x83\x66\x81\x5B\x83\x5E.DAT";
    EXPECT_TRUE(found);
    EXPECT_EQ(CloseViewer(v), 0u);
}

TEST_F(Viewer_, F5ReadsTheDeviceAgainAndSeesAChangedImage) {
    std::vector<unsigned char> first = BuildImageOrThrow(R"(
        fat 0 system
        file 0 "FIRST.TXT" 1 2
        file 5 "\x83\x65\x83\x58\x83\x67" 3)");
    std::vector<unsigned char> second = BuildImageOrThrow(R"(
        fat 0 system
        file 1 "SECOND.TXT" 4
        name 2 "NO-ZERO-BYTE-IN-THIS-ENTRY-1234"
        file 9 "EMPTY" empty)");
    ASSERT_TRUE(WriteFileBytes(image, first)) << image;
    SetEnvironmentVariableA("TOBRIN_SIM_IMAGE", image.c_str());
    Viewer v = StartViewer(g_exe);
    ASSERT_NE(v.main, (HWND)NULL);
    ASSERT_TRUE(WaitForReloads(trace, 1));
    ASSERT_TRUE(Responds(v.main));
    EXPECT_EQ(ListItemBytes(v.list), ExpectedItemBytes(FirstBlock(first)));

    EXPECT_TRUE(WriteFileBytes(image, second)) << image;
    PostMessageA(v.list, WM_KEYDOWN, VK_F5, 1);
    ASSERT_TRUE(WaitForReloads(trace, 2));
    ASSERT_TRUE(Responds(v.main));
    EXPECT_EQ(ListItemBytes(v.list), ExpectedItemBytes(FirstBlock(second)));
    std::vector<std::string> calls = TraceCalls(trace);
    std::vector<std::string> twice = {"ismInit", "ismGetVersion", "ismReadMem", "ismExit",
                                      "ismInit", "ismGetVersion", "ismReadMem", "ismExit"};
    EXPECT_EQ(calls, twice);
    EXPECT_EQ(CloseViewer(v), 0u);
}

TEST_F(Viewer_, AnInjectedFailureWarnsAndTheViewerRunsOn) {
    ASSERT_TRUE(WriteFileBytes(image, BuildImageOrThrow(R"(file 0 "A.TXT" 1)"))) << image;
    SetEnvironmentVariableA("TOBRIN_SIM_IMAGE", image.c_str());
    Viewer v = StartViewer(g_exe);
    ASSERT_NE(v.main, (HWND)NULL);
    ASSERT_TRUE(WaitForReloads(trace, 1));
    ASSERT_TRUE(Responds(v.main));
    ASSERT_EQ(ListItemBytes(v.list).size(), 1u);

    int reloads = 1;
    for (const InjectedFailure& injected : InjectedFailures()) {
        const char* failure = injected.name;
        ASSERT_TRUE(WriteTextAtomically(control, std::string("TOBRIN_SIM_FAIL=") + failure + "\n"));
        BoxWatcher* watcher = StartBoxWatcher(GetWindowThreadProcessId(v.main, NULL));
        PostMessageA(v.list, WM_KEYDOWN, VK_F5, 1);
        ASSERT_TRUE(WaitForReloads(trace, ++reloads)) << failure;
        EXPECT_TRUE(WaitForBoxes(watcher, 1)) << failure;
        std::vector<SeenBox> boxes = StopBoxWatcher(watcher);
        ASSERT_EQ(boxes.size(), 1u) << failure;
        EXPECT_TRUE(IsReadFailureWarning(boxes[0], v.main)) << failure;
        ASSERT_TRUE(Responds(v.main)) << failure;
        EXPECT_TRUE(ListItemBytes(v.list).empty()) << failure;
    }
    // The next F5 with a sound device reads it again.
    ASSERT_TRUE(WriteTextAtomically(control, ""));
    PostMessageA(v.list, WM_KEYDOWN, VK_F5, 1);
    ASSERT_TRUE(WaitForReloads(trace, ++reloads));
    ASSERT_TRUE(Responds(v.main));
    EXPECT_EQ(ListItemBytes(v.list).size(), 1u);
    EXPECT_EQ(CloseViewer(v), 0u);
}

// Start-up that fails, on the real exe seen from another process: the
// error box with the start-up text, no owner, OK alone and the error icon,
// and exit code -1 once it is dismissed.
TEST_F(Viewer_, AFailedStartUpShowsTheErrorBoxAndExitsWithMinusOne) {
    HMODULE hook = LoadLibraryA(ProgramBeside("refuse_main_window.dll").c_str());
    ASSERT_NE(hook, (HMODULE)NULL) << GetLastError();
    HOOKPROC refuse = (HOOKPROC)(void*)GetProcAddress(hook, "RefuseMainWindow");
    ASSERT_NE(refuse, (HOOKPROC)NULL);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::string cmd = "\"" + g_exe + "\"";
    ASSERT_TRUE(CreateProcessA(g_exe.c_str(), &cmd[0], NULL, NULL, FALSE, CREATE_SUSPENDED, NULL, NULL,
                               &si, &pi));
    HHOOK installed = SetWindowsHookExA(WH_CBT, refuse, hook, pi.dwThreadId);
    if (installed == NULL) {
        TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        FAIL() << "no hook on the viewer's thread: " << GetLastError();
    }
    ResumeThread(pi.hThread);
    SeenBox box;
    bool seen = WaitForBox(pi.dwThreadId, box);
    EXPECT_TRUE(seen) << "no box";
    if (seen) {
        EXPECT_EQ(box.text, TEXT_STARTUP_ERROR);
        EXPECT_EQ(box.caption, TEXT_CAPTION);
        EXPECT_EQ(box.owner, (HWND)NULL);
        EXPECT_EQ(box.buttonIds, std::vector<int>{IDOK});
        EXPECT_EQ(box.iconSeen, "error");
        // Still running while the box is up; ended by its dismissal.
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), (DWORD)WAIT_TIMEOUT);
        EXPECT_TRUE(DismissBox(box));
    }
    DWORD rc = 0;
    if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0)
        TerminateProcess(pi.hProcess, 1);
    GetExitCodeProcess(pi.hProcess, &rc);
    EXPECT_EQ(rc, (DWORD)-1);
    // It never reached the device.
    EXPECT_EQ(TraceCalls(trace), std::vector<std::string>{});
    UnhookWindowsHookEx(installed);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    FreeLibrary(hook);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        fprintf(stderr, "usage: viewer_e2e_test TOBRIN_EXE\n");
        return 2;
    }
    g_exe = argv[1];
    return RUN_ALL_TESTS();
}
