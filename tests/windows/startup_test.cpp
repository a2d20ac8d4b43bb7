// Start-up, the message loop and fatal errors, driven in-process with a
// scripted device. Fatal paths run as death tests: the child process shows
// the real error box, which a watcher reads, reports and dismisses.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "app_state.h"
#include "fake_olvaneif.h"
#include "main.h"
#include "in_process.h"
#include "msgbox.h"
#include "texts.h"

namespace {

int Count(const std::string& names, const std::string& call) {
    int n = 0;
    for (size_t at = names.find(call); at != std::string::npos; at = names.find(call, at + 1))
        ++n;
    return n;
}

// Messages that reached the list's window procedure, i.e. were dispatched.
WNDPROC g_listProc;
std::vector<UINT> g_listGot;
LRESULT CALLBACK SpyList(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN || msg == WM_CHAR)
        g_listGot.push_back(msg);
    return CallWindowProcA(g_listProc, hwnd, msg, wParam, lParam);
}

class MessageLoop : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PrepareViewerClasses(); }
    void SetUp() override {
        ResetFake();
        ASSERT_EQ(CreateMainWindow(), 0);
        g_listProc = (WNDPROC)SetWindowLongPtrA(g_hwndList, GWLP_WNDPROC, (LONG_PTR)SpyList);
        g_listGot.clear();
    }
    void TearDown() override {
        if (IsWindow(g_hwndMain))
            DestroyWindow(g_hwndMain);
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        }
    }
};

TEST_F(MessageLoop, F5KeyDownsReloadAndGoNoFurther) {
    // The loop looks at the message alone: Shift and Ctrl make no difference,
    // nor does the window it is meant for.
    PostMessageA(g_hwndList, WM_KEYDOWN, VK_F5, 0x003F0001);
    PostMessageA(g_hwndMain, WM_KEYDOWN, VK_F5, 0x403F0001);   // auto-repeat
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    PostMessageA(g_hwndFatView, WM_KEYDOWN, VK_F5, 0x003F0001);
    PostThreadMessageA(GetCurrentThreadId(), WM_KEYDOWN, VK_F5, 0);
    keys[VK_SHIFT] = keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    // Not F5: Alt+F5, other keys, a wParam that only ends in 0x74.
    PostMessageA(g_hwndList, WM_SYSKEYDOWN, VK_F5, 0x203F0001);
    PostMessageA(g_hwndList, WM_KEYDOWN, VK_F6, 0x00400001);
    PostMessageA(g_hwndList, WM_KEYDOWN, 0x10000 | VK_F5, 0);
    PostMessageA(g_hwndList, WM_KEYDOWN, 'A', 0x001E0001);
    PostQuitMessage(7);
    EXPECT_EQ(RunMessageLoop(), 7);
    EXPECT_EQ(Count(FakeCallNames(), "ismInit"), 4);
    EXPECT_EQ(Count(FakeCallNames(), "ismExit"), 4);
    // Only the messages that were not F5 key-downs reached the list, and the
    // key-down of 'A' was translated into a character.
    std::vector<UINT> expected = {WM_SYSKEYDOWN, WM_KEYDOWN, WM_KEYDOWN, WM_KEYDOWN, WM_CHAR};
    EXPECT_EQ(g_listGot, expected);
}

TEST_F(MessageLoop, ClosingTheWindowEndsTheLoopWithCodeZero) {
    PostMessageA(g_hwndMain, WM_CLOSE, 0, 0);
    EXPECT_EQ(RunMessageLoop(), 0);
    EXPECT_FALSE(IsWindow(g_hwndMain));
}

TEST_F(MessageLoop, AFailedReloadWarnsAndTheLoopRunsOn) {
    g_fake.initResult = 1;
    BoxWatcher* watcher = StartBoxWatcher();
    PostMessageA(g_hwndList, WM_KEYDOWN, VK_F5, 0);
    // Closed only once the warning is gone: the box's own loop would
    // otherwise take the close too. Only this thread's boxes count; other
    // tests show theirs on the same display.
    DWORD ui = GetCurrentThreadId();
    std::thread closer([watcher, ui] {
        WaitForBoxes(watcher, 1);
        SeenBox box;
        while (ReadBox(ui, box))
            Sleep(5);
        PostMessageA(g_hwndMain, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(RunMessageLoop(), 0);
    closer.join();
    std::vector<SeenBox> boxes = StopBoxWatcher(watcher);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(IsReadFailureWarning(boxes[0], g_hwndMain));
}

// In a death test's child: report each box on stderr, where the parent
// matches it, then let the watcher close it.
std::string Hex(const std::string& bytes) {
    std::string out;
    char two[3];
    for (unsigned char b : bytes) {
        snprintf(two, sizeof two, "%02X", b);
        out += two;
    }
    return out;
}

// A box that closes by itself before the user could read it does not count:
// it must still be up a while later. The sleep is that while: what is
// checked is that nothing happens, and there is no event to wait for.
void ReportBox(SeenBox& box) {
    Sleep(300);
    fprintf(stderr, "BOX text=%s caption=%s owner=%s buttons=%d icon=%s stayed=%s\n",
            Hex(box.text).c_str(), Hex(box.caption).c_str(), box.owner ? "some" : "none",
            (int)box.buttonIds.size(), box.icon == ErrorIcon() ? "error" : "other",
            IsWindow(box.hwnd) ? "yes" : "no");
    fflush(stderr);
}

std::string ExpectedFatalBox(const std::string& text) {
    return "BOX text=" + Hex(text) + " caption=" + Hex(TEXT_CAPTION) +
           " owner=none buttons=1 icon=error stayed=yes";
}

TEST(FatalError, ShowsTheErrorBoxAndExitsWithMinusOne) {
    EXPECT_EXIT(
        {
            StartBoxWatcher(GetCurrentThreadId(), ReportBox);
            FatalError(TEXT_STARTUP_ERROR);
        },
        ::testing::ExitedWithCode(-1), ExpectedFatalBox(TEXT_STARTUP_ERROR));
}

TEST(FatalError, FormatsAndCutsTheTextAt255Bytes) {
    std::string long_text(300, 'x');
    EXPECT_EXIT(
        {
            StartBoxWatcher(GetCurrentThreadId(), ReportBox);
            FatalError("%d:%s", 42, long_text.c_str());
        },
        ::testing::ExitedWithCode(-1), ExpectedFatalBox("42:" + std::string(252, 'x')));
}

// Refuses to create one class of window, as a system short of resources would.
const char* g_refusedClass;
LRESULT CALLBACK RefuseCreation(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        CBT_CREATEWNDA* create = (CBT_CREATEWNDA*)lParam;
        if (HIWORD((UINT_PTR)create->lpcs->lpszClass) != 0 &&
            lstrcmpiA(create->lpcs->lpszClass, g_refusedClass) == 0)
            return 1;
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}

struct StartupFailure {
    const char* what;
    const char* registeredAlready;  // a class the test registers first, so start-up cannot
    const char* refused;            // a class of window whose creation is refused
};

void PrintTo(const StartupFailure& f, std::ostream* os) { *os << f.what; }

class StartUpFailure : public ::testing::TestWithParam<StartupFailure> {};

LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_P(StartUpFailure, ShowsTheStartUpErrorAndExitsWithMinusOne) {
    const StartupFailure& f = GetParam();
    EXPECT_EXIT(
        {
            HINSTANCE instance = GetModuleHandleA(NULL);
            if (f.registeredAlready != NULL) {
                WNDCLASSA wc = {};
                wc.lpfnWndProc = PlainProc;
                wc.hInstance = instance;
                wc.lpszClassName = f.registeredAlready;
                RegisterClassA(&wc);
            }
            if (f.refused != NULL) {
                g_refusedClass = f.refused;
                SetWindowsHookExA(WH_CBT, RefuseCreation, NULL, GetCurrentThreadId());
            }
            StartBoxWatcher(GetCurrentThreadId(), ReportBox);
            StartUp(instance, SW_SHOWDEFAULT);
        },
        ::testing::ExitedWithCode(-1), ExpectedFatalBox(TEXT_STARTUP_ERROR));
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, StartUpFailure,
    ::testing::Values(
        StartupFailure{"main class taken", "TOBRIN.MAINFRAME", NULL},
        StartupFailure{"view class taken", "TOBRIN.FATVIEW", NULL},
        StartupFailure{"main window refused", NULL, "TOBRIN.MAINFRAME"},
        // The view is refused inside the main window's creation, whose
        // destruction posts WM_QUIT before the error box comes up.
        StartupFailure{"view refused", NULL, "TOBRIN.FATVIEW"},
        StartupFailure{"list refused", NULL, "LISTBOX"}));

}  // namespace
