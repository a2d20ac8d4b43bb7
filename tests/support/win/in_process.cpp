#include "in_process.h"

#include <gtest/gtest.h>

#include <atomic>

#include "app_state.h"
#include "ids.h"
#include "main.h"
#include "map_geometry.h"

ListItems ReadListItems(HWND list) {
    ListItems items;
    // An error gives LB_ERR, which is -1, so the loop does not run and the list comes back empty.
    LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT k = 0; k < n; ++k) {
        char text[256] = {};
        SendMessageA(list, LB_GETTEXT, k, (LPARAM)text);
        items.push_back({text, SendMessageA(list, LB_GETITEMDATA, k, 0)});
    }
    return items;
}

void PrepareViewerClasses() {
    g_hInstance = GetModuleHandleA(NULL);
    // A failed ASSERT leaves only this function; the caller goes on unless it checks for the
    // failure itself.
    ASSERT_EQ(MakeCellBrushes(), 0);
    ASSERT_EQ(RegisterMainFrameClass(), 0);
    ASSERT_EQ(RegisterFatViewClass(), 0);
}

namespace {

// Written by the window's thread, read by watchers on others.
std::atomic<int> g_paints{0};
std::atomic<int> g_erases{0};
HANDLE g_painted;  // set at each paint

const char STAND_IN_CLASS[] = "TOBRIN.TEST.STANDIN";

LRESULT CALLBACK StandInProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        // BeginPaint validates the update region; without it WM_PAINT would keep coming.
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        if (hwnd == g_hwndFatView) {
            // Counted before the event is set, so a woken waiter finds the count already raised.
            ++g_paints;
            SetEvent(g_painted);
        }
        return 0;
    }
    if (msg == WM_ERASEBKGND && hwnd == g_hwndFatView)
        ++g_erases;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

bool CreateStandInWindows() {
    HINSTANCE instance = GetModuleHandleA(NULL);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = StandInProc;
    wc.hInstance = instance;
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = STAND_IN_CLASS;
    RegisterClassA(&wc);  // fails harmlessly from the second time on
    // Made once and kept for later calls; it is auto-reset, so one wait uses up the signal.
    if (g_painted == NULL)
        g_painted = CreateEventA(NULL, FALSE, FALSE, NULL);
    g_hwndMain = CreateWindowExA(0, STAND_IN_CLASS, "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 600, 500, NULL, NULL, instance, NULL);
    g_hwndFatView = CreateWindowExA(0, STAND_IN_CLASS, NULL, WS_CHILD | WS_VISIBLE, 0, 0, MAP_WIDTH,
                                    MAP_HEIGHT, g_hwndMain, (HMENU)IDC_FATVIEW, instance, NULL);
    g_hwndList = CreateWindowExA(WS_EX_CLIENTEDGE, "LISTBOX", NULL,
                                 WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY, MAP_WIDTH, 0, 150,
                                 MAP_HEIGHT, g_hwndMain, (HMENU)IDC_FILELIST, instance, NULL);
    if (g_hwndMain == NULL || g_hwndFatView == NULL || g_hwndList == NULL)
        return false;
    // Delivers the pending first paints now, so that the reset below starts the counts after them.
    UpdateWindow(g_hwndMain);
    UpdateWindow(g_hwndFatView);
    ResetStandInViewPaints();
    return true;
}

void DestroyStandInWindows() {
    // Destroying the main window takes its child windows with it. Windows allows this only on the
    // thread that created it.
    DestroyWindow(g_hwndMain);
    g_hwndMain = g_hwndList = g_hwndFatView = NULL;
}

ViewPaints StandInViewPaints() {
    return {g_paints.load(), g_erases.load()};
}

void ResetStandInViewPaints() {
    g_paints = 0;
    g_erases = 0;
    ResetEvent(g_painted);
}

bool WaitForStandInViewPaint(DWORD timeoutMs) {
    // The count comes first because an earlier wait may have used up the event for a paint that
    // still counts.
    return g_paints.load() > 0 || WaitForSingleObject(g_painted, timeoutMs) == WAIT_OBJECT_0;
}
