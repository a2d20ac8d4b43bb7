/*
 * Paints the sector map on WM_PAINT and leaves other messages to the default procedure.
 * FatViewProc calls OnPaint, which passes its paint DC to PaintFatView. The map comes from global
 * state, so a change there shows only once the window is invalidated.
 */
#include "fat_view.h"

#include "app_state.h"
#include "map_geometry.h"
#include "sector_map.h"

RECT CellRect(int sector) {
    CellBox box = MapCellBox(sector);
    RECT rect = {box.left, box.top, box.right, box.bottom};
    return rect;
}

HFONT CreateNumberFont() {
    LOGFONTA lf = {};
    lf.lfHeight = 14;
    lf.lfWidth = 7;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfPitchAndFamily = FIXED_PITCH;
    return CreateFontIndirectA(&lf);
}

void PaintFatView(HDC dc) {
    SaveDC(dc);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    // Makes the x given to TextOutA the middle of the number; y stays its top.
    SetTextAlign(dc, TA_CENTER);
    HFONT font = CreateNumberFont();
    SelectObject(dc, font);

    SectorMap map = BuildSectorMap(g_masterBlock, g_deviceInfo.fsStart, g_deviceInfo.fsEnd,
                                   g_selectedEntry);
    for (int i = 0; i < SECTOR_COUNT; ++i) {
        RECT rect = CellRect(i);
        // The state is the brush's index, so g_cellBrushes needs an entry for every state in the
        // map.
        FillRect(dc, &rect, g_cellBrushes[map.state[i]]);
        if (map.state[i] == CELL_FILE_SELECTED) {
            char number[32];
            int length = wsprintfA(number, "%d", map.position[i]);
            TextOutA(dc, (rect.left + rect.right) / 2, rect.top, number, length);
        }
    }

    // Restoring deselects the font, so it can be deleted.
    RestoreDC(dc, -1);
    DeleteObject(font);
}

static LRESULT OnPaint(HWND hwnd) {
    PAINTSTRUCT ps;
    // Validates the update region; without this WM_PAINT would keep coming.
    HDC dc = BeginPaint(hwnd, &ps);
    PaintFatView(dc);
    EndPaint(hwnd, &ps);
    return 0;
}

LRESULT CALLBACK FatViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT:
        return OnPaint(hwnd);
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}
