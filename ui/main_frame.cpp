#include "main_frame.h"

#include "app_state.h"
#include "ids.h"
#include "main.h"
#include "texts.h"

int ListWidth(int cxVScroll, int cxEdge, int charWidth) {
    return cxVScroll + 2 * cxEdge + 12 * charWidth;
}

int CentredOrigin(int screenSize, int windowSize) {
    return (screenSize - windowSize) / 2;
}

// The font's average character width as its description gives it. Some
// platforms describe the stock fixed font with lfWidth 0 ("default width");
// then the width is measured with the font selected into a DC.
static int AverageCharWidth(HWND hwnd, HFONT font) {
    LOGFONTA lf = {};
    GetObjectA(font, sizeof lf, &lf);
    if (lf.lfWidth > 0)
        return lf.lfWidth;
    TEXTMETRICA tm = {};
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, font);
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return tm.tmAveCharWidth;
}

// The frame's share of the window, measured now, is added to the wanted client
// size; with no menu bar and no sizing border it does not change with the size.
static void SizeAndCentre(HWND hwnd, int listWidth) {
    RECT outer, client;
    GetWindowRect(hwnd, &outer);
    GetClientRect(hwnd, &client);
    int width = listWidth + FATVIEW_WIDTH + (outer.right - outer.left - client.right);
    int height = FATVIEW_HEIGHT + (outer.bottom - outer.top - client.bottom);
    int cxScreen = GetSystemMetrics(SM_CXSCREEN);
    int cyScreen = GetSystemMetrics(SM_CYSCREEN);
    MoveWindow(hwnd, CentredOrigin(cxScreen, width), CentredOrigin(cyScreen, height), width, height,
               TRUE);
}

static LRESULT OnCreate(HWND hwnd) {
    HMENU menu = GetSystemMenu(hwnd, FALSE);
    if (menu == NULL)
        return -1;
    AppendMenuA(menu, MF_SEPARATOR, (UINT_PTR)-1, NULL);
    AppendMenuA(menu, MF_STRING, IDM_ABOUT, TEXT_ABOUT_MENU_ITEM);

    g_hwndFatView = CreateWindowExA(0, FATVIEW_CLASS, NULL, WS_CHILD | WS_VISIBLE, 0, 0,
                                    FATVIEW_WIDTH, FATVIEW_HEIGHT, hwnd, (HMENU)IDC_FATVIEW,
                                    g_hInstance, NULL);
    if (g_hwndFatView == NULL)
        return -1;

    HFONT font = (HFONT)GetStockObject(ANSI_FIXED_FONT);
    if (font == NULL)
        return -1;
    int charWidth = AverageCharWidth(hwnd, font);
    int cxEdge = GetSystemMetrics(SM_CXEDGE);
    int cxVScroll = GetSystemMetrics(SM_CXVSCROLL);
    int listWidth = ListWidth(cxVScroll, cxEdge, charWidth);

    g_hwndList = CreateWindowExA(WS_EX_CLIENTEDGE, "LISTBOX", NULL,
                                 WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_DISABLENOSCROLL |
                                     LBS_NOINTEGRALHEIGHT | LBS_NOTIFY,
                                 FATVIEW_WIDTH, 0, listWidth, FATVIEW_HEIGHT, hwnd,
                                 (HMENU)IDC_FILELIST, g_hInstance, NULL);
    if (g_hwndList == NULL)
        return -1;
    SendMessageA(g_hwndList, WM_SETFONT, (WPARAM)font, 0);

    SizeAndCentre(hwnd, listWidth);
    return 0;
}

static LRESULT OnSelectionChange() {
    LRESULT index = SendMessageA(g_hwndList, LB_GETCURSEL, 0, 0);
    g_selectedEntry = -1;
    if (index != LB_ERR)
        g_selectedEntry = (int32_t)SendMessageA(g_hwndList, LB_GETITEMDATA, (WPARAM)index, 0);
    InvalidateRect(g_hwndFatView, NULL, FALSE);
    return 0;
}

static LRESULT OnAbout(HWND hwnd) {
    MessageBoxA(hwnd, TEXT_ABOUT, TEXT_CAPTION, MB_OK | MB_ICONINFORMATION);
    return 0;
}

LRESULT CALLBACK MainFrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        return OnCreate(hwnd);
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_SETFOCUS:
        SetFocus(g_hwndList);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_FILELIST && HIWORD(wParam) == LBN_SELCHANGE)
            return OnSelectionChange();
        break;
    case WM_SYSCOMMAND:
        // The whole value: the low four bits are not masked off.
        if (wParam == IDM_ABOUT)
            return OnAbout(hwnd);
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}
