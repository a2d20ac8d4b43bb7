// The least a Win32 program of this kind does before its first paint: register
// a class, create a window, show it, paint its client area with one brush, and
// wait for messages. It is the yardstick for the viewer's start-up time and
// memory, so it is built and linked the way tobrin.exe is and its window has
// the viewer's style and about its size.
//
// Built a second time with BARE_WITH_DEVICE_LIBRARY, it also imports
// olvaneif.dll, so that the cost of loading that library alone can be told
// apart from the viewer's own.
#include <windows.h>

#include "map_geometry.h"

#ifdef BARE_WITH_DEVICE_LIBRARY
#include "olvaneif.h"
#endif

// What the start-up timer looks for on the screen: the brush's colour.
constexpr COLORREF BARE_COLOUR = RGB(0x40, 0x80, 0xC0);

// The viewer's client area is its map and a list about 130 wide.
constexpr int BARE_CLIENT_WIDTH = MAP_WIDTH + 130;
constexpr int BARE_CLIENT_HEIGHT = MAP_HEIGHT;

static HBRUSH g_brush;  // the one brush, made at start-up and never freed

static LRESULT CALLBACK BareProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(dc, &client, g_brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int nCmdShow) {
    g_brush = CreateSolidBrush(BARE_COLOUR);
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = BareProc;
    wc.hInstance = hInstance;
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    wc.lpszClassName = "BARE.WINDOW";
    if (g_brush == NULL || RegisterClassA(&wc) == 0)
        return 1;

    DWORD style = WS_OVERLAPPED | WS_BORDER | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT outer = {0, 0, BARE_CLIENT_WIDTH, BARE_CLIENT_HEIGHT};
    AdjustWindowRect(&outer, style, FALSE);
    int width = outer.right - outer.left;
    int height = outer.bottom - outer.top;
    HWND hwnd = CreateWindowExA(0, wc.lpszClassName, "bare window", style,
                                (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                                (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, NULL,
                                NULL, hInstance, NULL);
    if (hwnd == NULL)
        return 1;
#ifdef BARE_WITH_DEVICE_LIBRARY
    // Never true; the call is there so that the library is imported.
    if (nCmdShow < 0)
        ismExit();
#endif
    ShowWindow(hwnd, nCmdShow);
    UpdateWindow(hwnd);

    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) != 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return (int)msg.wParam;
}
