// view_bench: the viewer's paint and reload, timed in-process against the
// least each could cost. The real main window is made through the viewer's
// own start-up steps and the real olvaneif.dll beside the program (the
// simulator, normally on its demo image) is read.
//
//   view_bench [BATCHES [PAINTS_PER_BATCH]]
//
// Paint: PaintFatView into the FAT view's window DC, against 496 FillRects of
// the same cells with one brush into the same DC; GdiFlush after each, so no
// batched drawing is left out. (Under Wine a window DC draws into the
// window's surface in this process's memory; the surface is sent to the X
// server later, once for a burst of drawing, for both alike, and is not in
// these figures.) The two take turns batch by batch and the median batch of
// each is reported, per paint.
// Reload: ReloadMasterBlock and the repaint it asks for, against the four
// calls of the device library alone.
// Also: where a paint's time goes, each step of it timed the same way.
//
// Output: one "NAME VALUE" line per figure, times in microseconds.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app_state.h"
#include "fat_view.h"
#include "image_builder.h"
#include "loader.h"
#include "main.h"
#include "olvaneif.h"
#include "sector_chains.h"
#include "sector_map.h"

namespace {

int g_batches = 31;
int g_perBatch = 20;

HDC g_dc;             // the FAT view's window DC, held for the whole run
HBRUSH g_floorBrush;  // the floor's one brush

LONGLONG Ticks() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

double Us(LONGLONG from, LONGLONG to) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return 1e6 * double(to - from) / double(f.QuadPart);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Handles whatever the window has queued (list repaints and the like), so
// that none of it lands inside a timed batch.
void Drain() {
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Median time per call of each of the measures, taking turns batch by batch.
std::vector<double> TimeInTurns(const std::vector<void (*)()>& measures, int batches,
                                int perBatch) {
    std::vector<std::vector<double>> perCall(measures.size());
    for (int b = 0; b < batches; ++b) {
        for (size_t m = 0; m < measures.size(); ++m) {
            Drain();
            LONGLONG t0 = Ticks();
            for (int k = 0; k < perBatch; ++k)
                measures[m]();
            LONGLONG t1 = Ticks();
            perCall[m].push_back(Us(t0, t1) / perBatch);
        }
    }
    std::vector<double> result;
    for (const std::vector<double>& v : perCall)
        result.push_back(Median(v));
    return result;
}

// --- the paint and its floor ---

void Paint() {
    PaintFatView(g_dc);
    GdiFlush();
}

void FloorFills() {
    for (int i = 0; i < SECTOR_COUNT; ++i) {
        RECT r = CellRect(i);
        FillRect(g_dc, &r, g_floorBrush);
    }
    GdiFlush();
}

// A paint the way the view gets one when it is invalidated: the window
// procedure, BeginPaint and EndPaint around PaintFatView. Its floor goes the
// same way with the 496 fills in place of PaintFatView: the view's procedure
// is wrapped in one that does either, so both pay the same for the wrapping.
bool g_floorInWmPaint;

LRESULT CALLBACK WrappedFatViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_PAINT || !g_floorInWmPaint)
        return FatViewProc(hwnd, msg, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    for (int i = 0; i < SECTOR_COUNT; ++i) {
        RECT r = CellRect(i);
        FillRect(dc, &r, g_floorBrush);
    }
    EndPaint(hwnd, &ps);
    return 0;
}

void PaintThroughWmPaint() {
    g_floorInWmPaint = false;
    InvalidateRect(g_hwndFatView, NULL, FALSE);
    UpdateWindow(g_hwndFatView);
    GdiFlush();
}

void FloorThroughWmPaint() {
    g_floorInWmPaint = true;
    InvalidateRect(g_hwndFatView, NULL, FALSE);
    UpdateWindow(g_hwndFatView);
    GdiFlush();
}

// --- a paint taken apart: each step alone, as PaintFatView does it ---

SectorMap g_map;  // the current map, for the fills alone

void StepDcState() {
    SaveDC(g_dc);
    SetBkMode(g_dc, TRANSPARENT);
    SetTextColor(g_dc, RGB(0, 0, 0));
    SetTextAlign(g_dc, TA_CENTER);
    RestoreDC(g_dc, -1);
}

void StepFont() {
    HFONT font = CreateNumberFont();
    HGDIOBJ old = SelectObject(g_dc, font);
    SelectObject(g_dc, old);
    DeleteObject(font);
}

void StepBuildMap() {
    SectorMap map = BuildSectorMap(g_masterBlock, g_deviceInfo.fsStart, g_deviceInfo.fsEnd,
                                   g_selectedEntry);
    // Keep the compiler from dropping the call.
    g_map.state[0] = map.state[0];
}

void StepFillsByState() {
    for (int i = 0; i < SECTOR_COUNT; ++i) {
        RECT r = CellRect(i);
        FillRect(g_dc, &r, g_cellBrushes[g_map.state[i]]);
    }
    GdiFlush();
}

// The numbers of the selected file, with the font and DC state set up once
// outside: what TextOutA adds on top of the fills.
void StepNumbers() {
    for (int i = 0; i < SECTOR_COUNT; ++i) {
        if (g_map.state[i] != CELL_FILE_SELECTED)
            continue;
        RECT r = CellRect(i);
        char number[32];
        int length = wsprintfA(number, "%d", g_map.position[i]);
        TextOutA(g_dc, (r.left + r.right) / 2, r.top, number, length);
    }
    GdiFlush();
}

// --- the reload and its floor ---

void Reload() {
    ReloadMasterBlock();
    UpdateWindow(g_hwndFatView);
    GdiFlush();
}

// --- a reload taken apart ---

MasterBlock g_loadedBlock;  // the device's block, kept for the list refills

// The list's part of a reload: emptied, then one item per live entry.
void StepListRefill() {
    ResetState();
    g_masterBlock = g_loadedBlock;
    ListLiveEntries();
}

// What the list box does after each change of its contents: it sets its
// scroll bar, which redraws it.
void StepScrollBarRedraw() {
    SCROLLINFO si = {};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    GetScrollInfo(g_hwndList, SB_VERT, &si);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    SetScrollInfo(g_hwndList, SB_VERT, &si, TRUE);
}

void DeviceReadAlone() {
    static DeviceInfo info;
    static MasterBlock block;
    ismInit();
    ismGetVersion(&info, 0);
    ismReadMem(block.bytes, info.fsStart, SECTOR_SIZE);
    ismExit();
}

// --- the sector map on this target ---

// A read and a write per sector and nothing in between, as on the host.
__attribute__((noinline)) void FloorPass(const MasterBlock& mb, uint8_t* state) {
    for (int i = 0; i < SECTOR_COUNT; ++i)
        state[i] = static_cast<uint8_t>(FatEntry(mb, i));
}

void MapFloor() {
    static uint8_t cells[SECTOR_COUNT];
    FloorPass(g_masterBlock, cells);
}

// The live entry whose chain has the most sectors: the most numbers to draw.
int32_t LargestEntry() {
    int32_t best = -1;
    int bestCells = 0;
    for (int32_t j = 0; j < DIR_ENTRY_COUNT; ++j) {
        if (!DirEntryIsLive(g_masterBlock, j))
            continue;
        SectorMap map =
            BuildSectorMap(g_masterBlock, g_deviceInfo.fsStart, g_deviceInfo.fsEnd, j);
        int n = 0;
        for (int i = 0; i < SECTOR_COUNT; ++i)
            n += map.state[i] == CELL_FILE_SELECTED;
        if (n > bestCells) {
            bestCells = n;
            best = j;
        }
    }
    return best;
}

// Sets the selection and the map the steps work on; returns the cells numbered.
int Select(int32_t entry) {
    g_selectedEntry = entry;
    g_map = BuildSectorMap(g_masterBlock, g_deviceInfo.fsStart, g_deviceInfo.fsEnd, entry);
    int n = 0;
    for (int i = 0; i < SECTOR_COUNT; ++i)
        n += g_map.state[i] == CELL_FILE_SELECTED;
    return n;
}

void Report(const char* name, double value) {
    printf("%s %.2f\n", name, value);
    fflush(stdout);
}

bool MakeMainWindow() {
    g_hInstance = GetModuleHandleA(NULL);
    ResetState();
    if (MakeCellBrushes() != 0 || RegisterMainFrameClass() != 0 || RegisterFatViewClass() != 0 ||
        CreateMainWindow() != 0) {
        fprintf(stderr, "view_bench: the main window could not be made\n");
        return false;
    }
    ShowWindow(g_hwndMain, SW_SHOWNORMAL);
    UpdateWindow(g_hwndMain);
    // A failed read would stop at its warning box, so ask the device first.
    if (ismInit() != 0) {
        fprintf(stderr, "view_bench: the device library does not answer\n");
        return false;
    }
    ismExit();
    if (ReloadMasterBlock() != 0)
        return false;
    Drain();
    return true;
}

// The device's own block: no file chosen, then its largest file chosen.
void MeasurePaints() {
    Select(-1);
    std::vector<double> t = TimeInTurns(
        {Paint, FloorFills, StepDcState, StepFont, StepBuildMap, StepFillsByState}, g_batches,
        g_perBatch);
    Report("paint_us", t[0]);
    Report("floor_fillrect_us", t[1]);
    Report("step_dc_state_us", t[2]);
    Report("step_font_us", t[3]);
    Report("step_build_map_us", t[4]);
    Report("step_fills_by_state_us", t[5]);

    LONG_PTR viewProc =
        SetWindowLongPtrA(g_hwndFatView, GWLP_WNDPROC, (LONG_PTR)WrappedFatViewProc);
    t = TimeInTurns({PaintThroughWmPaint, FloorThroughWmPaint}, g_batches, g_perBatch);
    SetWindowLongPtrA(g_hwndFatView, GWLP_WNDPROC, viewProc);
    Report("paint_wm_paint_us", t[0]);
    Report("floor_wm_paint_us", t[1]);

    Report("selected_numbered_cells", Select(LargestEntry()));
    t = TimeInTurns({Paint, FloorFills}, g_batches, g_perBatch);
    Report("paint_selected_us", t[0]);
    Report("floor_fillrect_selected_us", t[1]);

    // The numbers alone, with the font and the DC state set up once outside.
    SaveDC(g_dc);
    HFONT font = CreateNumberFont();
    SelectObject(g_dc, font);
    SetBkMode(g_dc, TRANSPARENT);
    SetTextAlign(g_dc, TA_CENTER);
    t = TimeInTurns({StepNumbers}, g_batches, g_perBatch);
    RestoreDC(g_dc, -1);
    DeleteObject(font);
    Report("step_numbers_us", t[0]);

    t = TimeInTurns({StepBuildMap, MapFloor}, g_batches, g_perBatch * 50);
    Report("map_typical_us", t[0]);
    Report("map_floor_us", t[1]);
}

// The heaviest block there is: all 96 entries walk one chain over every
// sector, and the entry whose walk comes last, so owns every cell, is chosen.
void MeasureWorstCase() {
    g_masterBlock = BuildMasterBlock(EveryEntryOnOneChain(EverySector()));
    g_deviceInfo.fsEnd = g_deviceInfo.fsStart + SECTOR_COUNT * SECTOR_SIZE;
    Report("worst_numbered_cells", Select(DIR_ENTRY_COUNT - 1));
    std::vector<double> t = TimeInTurns({Paint, FloorFills}, g_batches, g_perBatch);
    Report("paint_worst_us", t[0]);
    Report("floor_fillrect_worst_us", t[1]);
    t = TimeInTurns({StepBuildMap}, g_batches, g_perBatch);
    Report("map_worst_us", t[0]);
}

// Reloads are slower and fewer are needed; each leaves no file chosen.
void MeasureReload() {
    g_loadedBlock = g_masterBlock;
    int batches = std::max(3, g_batches / 2);
    std::vector<double> t =
        TimeInTurns({Reload, DeviceReadAlone, StepListRefill, StepScrollBarRedraw}, batches,
                    std::max(1, g_perBatch / 4));
    Report("reload_us", t[0]);
    Report("device_read_us", t[1]);
    Report("step_list_refill_us", t[2]);
    Report("step_scroll_bar_redraw_us", t[3]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1)
        g_batches = std::max(3, atoi(argv[1]));
    if (argc > 2)
        g_perBatch = std::max(1, atoi(argv[2]));
    if (!MakeMainWindow())
        return 1;
    g_dc = GetDC(g_hwndFatView);
    g_floorBrush = CreateSolidBrush(RGB(0x40, 0x80, 0xC0));
    Report("files", double(SendMessageA(g_hwndList, LB_GETCOUNT, 0, 0)));

    MeasurePaints();
    MeasureWorstCase();
    // Back to the device's block for the reloads.
    if (ReloadMasterBlock() != 0)
        return 1;
    MeasureReload();

    ReleaseDC(g_hwndFatView, g_dc);
    DestroyWindow(g_hwndMain);
    Drain();
    return 0;
}
