// tobrin.exe itself, with the simulated device library beside it, driven from
// this separate process as a user and an outside tool would: its window, its
// list read back byte for byte, F5 posted to it, its warning read and
// dismissed, its exit code.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "image_builder.h"
#include "master_block.h"
#include "msgbox_watcher.h"
#include "texts.h"

namespace {

std::string g_exe;  // tobrin.exe, from the command line

std::string TempPath(const char* tag) {
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    return std::string(dir) + "tobrin-e2e-" + std::to_string(GetCurrentProcessId()) + "-" + tag;
}

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char*)bytes.data(), bytes.size());
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::vector<std::string> TraceCalls(const std::string& path) {
    std::vector<std::string> calls;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find(" ism");
        if (at == std::string::npos)
            continue;
        size_t end = line.find_first_of("( ", at + 1);
        calls.push_back(line.substr(at + 1, end - at - 1));
    }
    return calls;
}

struct Viewer {
    PROCESS_INFORMATION pi;
    HWND main;
    HWND list;
};

BOOL CALLBACK FindMain(HWND hwnd, LPARAM lParam) {
    Viewer* v = (Viewer*)lParam;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char cls[64] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    if (pid == v->pi.dwProcessId && strcmp(cls, "TOBRIN.MAINFRAME") == 0) {
        v->main = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Answers within 2 s: the loop is running and idle again.
bool Responds(const Viewer& v) {
    DWORD_PTR result;
    return SendMessageTimeoutA(v.main, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &result) != 0;
}

Viewer Start() {
    Viewer v{};
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    std::string cmd = "\"" + g_exe + "\"";
    EXPECT_TRUE(CreateProcessA(g_exe.c_str(), &cmd[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &v.pi));
    for (int k = 0; k < 400 && v.main == NULL; ++k) {
        EnumWindows(FindMain, (LPARAM)&v);
        if (v.main == NULL)
            Sleep(25);
    }
    if (v.main != NULL) {
        WaitForInputIdle(v.pi.hProcess, 5000);
        v.list = GetDlgItem(v.main, 1001);
    }
    return v;
}

DWORD Close(Viewer& v) {
    PostMessageA(v.main, WM_CLOSE, 0, 0);
    DWORD code = 0xDEAD;
    if (WaitForSingleObject(v.pi.hProcess, 10000) == WAIT_OBJECT_0)
        GetExitCodeProcess(v.pi.hProcess, &code);
    else
        TerminateProcess(v.pi.hProcess, 99);
    CloseHandle(v.pi.hProcess);
    CloseHandle(v.pi.hThread);
    return code;
}

// The list from outside: Wine hands another process the text as UTF-16,
// which goes back to the bytes through the ANSI code page.
std::vector<std::pair<std::string, LRESULT>> Items(const Viewer& v) {
    std::vector<std::pair<std::string, LRESULT>> items;
    LRESULT n = SendMessageW(v.list, LB_GETCOUNT, 0, 0);
    for (LRESULT k = 0; k < n; ++k) {
        WCHAR wide[256] = {};
        SendMessageW(v.list, LB_GETTEXT, k, (LPARAM)wide);
        char bytes[512] = {};
        WideCharToMultiByte(CP_ACP, 0, wide, -1, bytes, sizeof bytes, NULL, NULL);
        items.push_back({bytes, SendMessageW(v.list, LB_GETITEMDATA, k, 0)});
    }
    return items;
}

// What the list must show for a block: each live entry, cut inside its entry.
std::vector<std::pair<std::string, LRESULT>> Expected(const MasterBlock& mb) {
    std::vector<std::pair<std::string, LRESULT>> items;
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
        if (!DirEntryIsLive(mb, j))
            continue;
        char name[DE_NAME_MAX + 1];
        CopyDirEntryName(mb, j, name);
        items.push_back({name, j});
    }
    return items;
}

MasterBlock FirstBlock(const std::vector<unsigned char>& image) {
    MasterBlock mb;
    memcpy(mb.bytes, image.data(), sizeof mb.bytes);
    return mb;
}

// Waits until the trace shows n completed reloads (n ismExit calls).
bool WaitForReloads(const std::string& trace, int n) {
    for (int k = 0; k < 400; ++k) {
        std::vector<std::string> calls = TraceCalls(trace);
        if (std::count(calls.begin(), calls.end(), "ismExit") >= n)
            return true;
        Sleep(25);
    }
    return false;
}

class Viewer_ : public ::testing::Test {
protected:
    void SetUp() override {
        trace = TempPath("trace.txt");
        control = TempPath("control.txt");
        image = TempPath("image.bin");
        DeleteFileA(trace.c_str());
        DeleteFileA(control.c_str());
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
    Viewer v = Start();
    ASSERT_NE(v.main, (HWND)NULL);
    ASSERT_TRUE(WaitForReloads(trace, 1));
    ASSERT_TRUE(Responds(v));
    std::vector<std::string> expectedCalls = {"ismInit", "ismGetVersion", "ismReadMem", "ismExit"};
    EXPECT_EQ(TraceCalls(trace), expectedCalls);
    char title[64] = {};
    GetWindowTextA(v.main, title, sizeof title);
    EXPECT_STREQ(title, TEXT_CAPTION);
    std::vector<std::pair<std::string, LRESULT>> items = Items(v);
    EXPECT_GE(items.size(), 12u);
    // A Shift-JIS name of the demo image, byte for byte.
    bool found = false;
    for (auto& item : items)
        found = found || item.first == "\x90\xDD\x92\xE8\x83\x66\x81\x5B\x83\x5E.DAT";
    EXPECT_TRUE(found);
    EXPECT_EQ(Close(v), 0u);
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
    WriteFile(image, first);
    SetEnvironmentVariableA("TOBRIN_SIM_IMAGE", image.c_str());
    Viewer v = Start();
    ASSERT_NE(v.main, (HWND)NULL);
    ASSERT_TRUE(WaitForReloads(trace, 1));
    ASSERT_TRUE(Responds(v));
    EXPECT_EQ(Items(v), Expected(FirstBlock(first)));

    WriteFile(image, second);
    PostMessageA(v.list, WM_KEYDOWN, VK_F5, 1);
    ASSERT_TRUE(WaitForReloads(trace, 2));
    ASSERT_TRUE(Responds(v));
    EXPECT_EQ(Items(v), Expected(FirstBlock(second)));
    std::vector<std::string> calls = TraceCalls(trace);
    std::vector<std::string> twice = {"ismInit", "ismGetVersion", "ismReadMem", "ismExit",
                                      "ismInit", "ismGetVersion", "ismReadMem", "ismExit"};
    EXPECT_EQ(calls, twice);
    EXPECT_EQ(Close(v), 0u);
}

TEST_F(Viewer_, AnInjectedFailureWarnsAndTheViewerRunsOn) {
    WriteFile(image, BuildImageOrThrow(R"(file 0 "A.TXT" 1)"));
    SetEnvironmentVariableA("TOBRIN_SIM_IMAGE", image.c_str());
    Viewer v = Start();
    ASSERT_NE(v.main, (HWND)NULL);
    ASSERT_TRUE(WaitForReloads(trace, 1));
    ASSERT_TRUE(Responds(v));
    ASSERT_EQ(Items(v).size(), 1u);

    const char* failures[] = {"init", "version", "read", "partial"};
    int reloads = 1;
    for (const char* failure : failures) {
        WriteText(control, std::string("TOBRIN_SIM_FAIL=") + failure + "\n");
        BoxWatcher* watcher = StartBoxWatcher(GetWindowThreadProcessId(v.main, NULL));
        PostMessageA(v.list, WM_KEYDOWN, VK_F5, 1);
        ASSERT_TRUE(WaitForReloads(trace, ++reloads)) << failure;
        EXPECT_TRUE(WaitForBoxes(watcher, 1)) << failure;
        std::vector<SeenBox> boxes = StopBoxWatcher(watcher);
        ASSERT_EQ(boxes.size(), 1u) << failure;
        EXPECT_EQ(boxes[0].text, TEXT_READ_FAILED) << failure;
        EXPECT_EQ(boxes[0].caption, TEXT_CAPTION) << failure;
        EXPECT_EQ(boxes[0].owner, v.main) << failure;
        EXPECT_EQ(boxes[0].buttonIds, std::vector<int>{IDOK}) << failure;
        ASSERT_TRUE(Responds(v)) << failure;
        EXPECT_TRUE(Items(v).empty()) << failure;
    }
    // The next F5 with a sound device reads it again.
    WriteText(control, "");
    PostMessageA(v.list, WM_KEYDOWN, VK_F5, 1);
    ASSERT_TRUE(WaitForReloads(trace, ++reloads));
    ASSERT_TRUE(Responds(v));
    EXPECT_EQ(Items(v).size(), 1u);
    EXPECT_EQ(Close(v), 0u);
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
