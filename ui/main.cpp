/*
 * Brings the program up and keeps it running until its main window is destroyed. StartUp stores
 * the instance handle first, because the class and window steps read it. Those steps report
 * failure by return code, and the first failure goes to FatalError. Once the window is shown,
 * RunMessageLoop passes messages to the window procedures.
 */
#include "main.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app_state.h"
#include "fat_view.h"
#include "loader.h"
#include "main_frame.h"
#include "resource.h"
#include "texts.h"

const char MAINFRAME_CLASS[] = "TOBRIN.MAINFRAME";
const char FATVIEW_CLASS[] = "TOBRIN.FATVIEW";

void FatalError(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // A window whose creation was refused has already posted WM_QUIT; a box
    // that meets it closes at once, unseen. Take it off the queue first.
    MSG quit;
    PeekMessageA(&quit, NULL, WM_QUIT, WM_QUIT, PM_REMOVE);
    MessageBoxA(NULL, text, TEXT_CAPTION, MB_OK | MB_ICONERROR | MB_TASKMODAL);
    exit(-1);
}

// A NULL brush is kept like the others; the ones made before it stay.
int MakeCellBrushes() {
    for (int i = 0; i < CELL_STATE_COUNT; ++i) {
        g_cellBrushes[i] = CreateSolidBrush(g_cellColors[i]);
        if (g_cellBrushes[i] == NULL)
            return -1;
    }
    return 0;
}

int RegisterMainFrameClass() {
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainFrameProc;
    wc.hInstance = g_hInstance;
    wc.hIcon = LoadIconA(g_hInstance, MAKEINTRESOURCEA(IDI_APPICON));
    // The brush stays NULL from the memset, so the frame erases no background; its two children
    // fill the client area.
    wc.lpszClassName = MAINFRAME_CLASS;
    return RegisterClassA(&wc) != 0 ? 0 : -1;
}

int RegisterFatViewClass() {
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = FatViewProc;
    wc.hInstance = g_hInstance;
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = FATVIEW_CLASS;
    return RegisterClassA(&wc) != 0 ? 0 : -1;
}

// Position and size are placeholders: WM_CREATE sizes and centres the window.
int CreateMainWindow() {
    // WM_CREATE runs inside this call, before g_hwndMain is assigned, so its handler must use the
    // hwnd it is given. When it returns -1, the result here is NULL.
    g_hwndMain = CreateWindowExA(0, MAINFRAME_CLASS, TEXT_CAPTION,
                                 WS_OVERLAPPED | WS_BORDER | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 100,
                                 100, NULL, NULL, g_hInstance, NULL);
    return g_hwndMain != NULL ? 0 : -1;
}

int StartUp(HINSTANCE hInstance, int nCmdShow) {
    g_hInstance = hInstance;
    ResetState();
    // Evaluation stops at the first failure. Both classes must be registered before
    // CreateMainWindow, since WM_CREATE already creates the FATVIEW_CLASS child.
    if (MakeCellBrushes() != 0 || RegisterMainFrameClass() != 0 || RegisterFatViewClass() != 0 ||
        CreateMainWindow() != 0)
        FatalError(TEXT_STARTUP_ERROR);
    ShowWindow(g_hwndMain, nCmdShow);
    UpdateWindow(g_hwndMain);
    ReloadMasterBlock();
    return RunMessageLoop();
}

int RunMessageLoop() {
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) != 0) {
        // Key messages go to the window with the focus, usually the list, so F5 is caught here
        // before dispatch.
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_F5) {
            ReloadMasterBlock();
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return (int)msg.wParam;
}
