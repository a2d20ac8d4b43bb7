// The sector map painted into real device contexts and read back pixel by
// pixel: a DIB section of the map's size through a memory DC, and once the
// window.
#include <gtest/gtest.h>

#include <cstring>

#include "app_state.h"
#include "dib_canvas.h"
#include "documented_colours.h"
#include "fake_olvaneif.h"
#include "fat_view.h"
#include "gdi_count.h"
#include "image_builder.h"
#include "loader.h"
#include "in_process.h"
#include "main.h"
#include "map_geometry.h"
#include "sector_map.h"
#include "viewer_digits.h"

namespace {

constexpr COLORREF WHITE = 0x00FFFFFF, BLACK = 0;

COLORREF Pixel(const Canvas& c, int x, int y) { return CanvasPixel(c, x, y); }

void SetState(const char* description, uint32_t fsStart, uint32_t fsEnd, int32_t selected) {
    g_masterBlock = BuildMasterBlock(description);
    g_deviceInfo.fsStart = fsStart;
    g_deviceInfo.fsEnd = fsEnd;
    g_selectedEntry = selected;
}

// Every pixel of sector i's cell in its fill colour, text pixels aside.
// Text is black, its edges smoothed into the fill: every other pixel must be
// the fill darkened toward black, and the text must reach black somewhere.
struct CellLook {
    int filled;
    int other;
    bool othersBlack;
};

CellLook LookAtCell(const Canvas& c, int i, COLORREF fill) {
    CellBox r = MapCellBox(i);
    CellLook look{0, 0, true};
    bool black = false;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            COLORREF p = Pixel(c, x, y);
            if (p == fill) {
                ++look.filled;
            } else {
                ++look.other;
                look.othersBlack = look.othersBlack && DarkerOrSame(p, fill);
                black = black || p == BLACK;
            }
        }
    look.othersBlack = look.othersBlack && (look.other == 0 || black);
    return look;
}

class FatView : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(MakeCellBrushes(), 0); }
    void SetUp() override { canvas = MakeCanvas(); }
    void TearDown() override { FreeCanvas(canvas); }
    Canvas canvas;
};

const uint32_t BASE = 0x00100000;

// One of each state: system 0-1, a selected file 5 -> 9 -> 7, another file
// 20 -> 21, an orphan FAT_END at 30, invalid 40, free elsewhere, and the
// area ending after sector 399.
const char* EVERY_STATE = R"(
    fat 0-1 system
    file 2 "PICKED" 5 9 7
    file 4 "OTHER" 20 21
    fat 30 end
    fat 40 invalid
)";

TEST_F(FatView, EachCellIsFilledWithItsStateColour) {
    SetState(EVERY_STATE, BASE, BASE + 400 * SECTOR_SIZE, 2);
    PaintFatView(canvas.dc);
    const struct {
        int sector;
        CellState state;
    } known[] = {{0, CELL_SYSTEM}, {1, CELL_SYSTEM}, {5, CELL_FILE_SELECTED}, {9, CELL_FILE_SELECTED},
                 {7, CELL_FILE_SELECTED}, {20, CELL_FILE}, {21, CELL_FILE}, {30, CELL_UNKNOWN},
                 {40, CELL_INVALID}, {41, CELL_FREE}, {399, CELL_FREE}, {400, CELL_INVALID},
                 {495, CELL_INVALID}};
    for (auto& k : known) {
        CellLook look = LookAtCell(canvas, k.sector, DOCUMENTED_CELL_COLOURS[k.state]);
        EXPECT_GT(look.filled, CELL_FILL_WIDTH * CELL_FILL_HEIGHT / 2) << "sector " << k.sector;
    }
    // All 496 cells, against the classification the view draws from.
    SectorMap map = BuildSectorMap(g_masterBlock, BASE, BASE + 400 * SECTOR_SIZE, 2);
    for (int i = 0; i < SECTOR_COUNT; ++i) {
        CellLook look = LookAtCell(canvas, i, g_cellColors[map.state[i]]);
        if (map.state[i] == CELL_FILE_SELECTED) {
            EXPECT_GT(look.other, 0) << "selected cell " << i << " has no number";
            EXPECT_TRUE(look.othersBlack) << "cell " << i;
        } else {
            EXPECT_EQ(look.other, 0) << "cell " << i << " should carry no number";
        }
    }
}

TEST_F(FatView, GridLinesStayWhite) {
    SetState(EVERY_STATE, BASE, BASE + 400 * SECTOR_SIZE, 2);
    PaintFatView(canvas.dc);
    int notWhite = 0;
    for (int y = 0; y < MAP_HEIGHT; ++y)
        for (int x = 0; x < MAP_WIDTH; ++x)
            if (MapSectorAt(x, y) < 0 && Pixel(canvas, x, y) != WHITE)
                ++notWhite;
    EXPECT_EQ(notWhite, 0);
}

TEST_F(FatView, CornerCellsFillTheirExactRectangles) {
    SetState("fat 0-495 system", BASE, BASE + SECTOR_COUNT * SECTOR_SIZE, -1);
    PaintFatView(canvas.dc);
    const COLORREF system = g_cellColors[CELL_SYSTEM];
    // Worked out by hand on purpose, not from map_geometry.h, so that a
    // wrong pitch or fill there shows here.
    const struct {
        int sector;
        RECT r;
    } corners[] = {{0, {1, 1, 24, 14}}, {17, {25, 15, 48, 28}}, {495, {361, 421, 384, 434}}};
    for (auto& c : corners) {
        RECT r = c.r;
        // Inside: first and last pixel of each edge. Outside: one step beyond each side.
        EXPECT_EQ(Pixel(canvas, r.left, r.top), system) << c.sector;
        EXPECT_EQ(Pixel(canvas, r.right - 1, r.bottom - 1), system) << c.sector;
        EXPECT_EQ(Pixel(canvas, r.left - 1, r.top), WHITE) << c.sector;
        EXPECT_EQ(Pixel(canvas, r.left, r.top - 1), WHITE) << c.sector;
        EXPECT_EQ(Pixel(canvas, r.right, r.bottom - 1), WHITE) << c.sector;
        EXPECT_EQ(Pixel(canvas, r.right - 1, r.bottom), WHITE) << c.sector;
        EXPECT_EQ(LookAtCell(canvas, c.sector, system).filled, 23 * 13) << c.sector;  // by hand too
    }
}

TEST_F(FatView, SelectedFileIsNumberedInChainOrder) {
    SetState(EVERY_STATE, BASE, BASE + SECTOR_COUNT * SECTOR_SIZE, 2);
    PaintFatView(canvas.dc);
    auto pixel = [&](int x, int y) { return Pixel(canvas, x, y); };
    // PICKED's chain 5 -> 9 -> 7, by hand.
    const struct {
        int sector;
        int number;
    } chain[] = {{5, 0}, {9, 1}, {7, 2}};
    for (auto& c : chain)
        EXPECT_EQ(NumberMismatch(pixel, c.sector, c.number), "");
    // Every digit, and numbers of two and three digits, where one chain runs
    // through the first 124 sectors in order: cell i shows i.
    std::string all = "file 0 \"ALL\"";
    for (int i = 0; i < 124; ++i)
        all += " " + std::to_string(i);
    SetState(all.c_str(), BASE, BASE + SECTOR_COUNT * SECTOR_SIZE, 0);
    PaintFatView(canvas.dc);
    for (int sector : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 47, 99, 100, 123})
        EXPECT_EQ(NumberMismatch(pixel, sector, sector), "");
    // The recorded digits tell each other apart.
    for (int a = 0; a < 10; ++a)
        for (int b = a + 1; b < 10; ++b)
            EXPECT_GT(InkDifference(ExpectedNumberInk(a), ExpectedNumberInk(b)), 2 * INK_SLACK_PER_DIGIT)
                << a << " and " << b;
}

TEST_F(FatView, StateAtStartAndAfterAFailedRead) {
    // At start: no device information, no block: every cell outside the area.
    memset(&g_deviceInfo, 0, sizeof g_deviceInfo);
    ResetState();
    PaintFatView(canvas.dc);
    for (int i = 0; i < SECTOR_COUNT; ++i)
        ASSERT_EQ(LookAtCell(canvas, i, g_cellColors[CELL_INVALID]).filled, CELL_FILL_WIDTH * CELL_FILL_HEIGHT) << i;
    // A failed read after the range was fetched: free inside it, invalid outside.
    g_deviceInfo.fsStart = BASE;
    g_deviceInfo.fsEnd = BASE + 100 * SECTOR_SIZE + 1;
    PaintFatView(canvas.dc);
    for (int i = 0; i < SECTOR_COUNT; ++i) {
        COLORREF want = g_cellColors[i <= 100 ? CELL_FREE : CELL_INVALID];
        ASSERT_EQ(LookAtCell(canvas, i, want).filled, CELL_FILL_WIDTH * CELL_FILL_HEIGHT) << i;
    }
}

TEST_F(FatView, LeavesTheDeviceContextAsItFoundIt) {
    SetState(EVERY_STATE, BASE, BASE + SECTOR_COUNT * SECTOR_SIZE, 2);
    HFONT mine = (HFONT)GetStockObject(SYSTEM_FONT);
    SelectObject(canvas.dc, mine);
    SetBkMode(canvas.dc, OPAQUE);
    SetTextColor(canvas.dc, RGB(255, 0, 0));
    SetTextAlign(canvas.dc, TA_RIGHT | TA_BOTTOM);
    PaintFatView(canvas.dc);
    EXPECT_EQ(GetBkMode(canvas.dc), OPAQUE);
    EXPECT_EQ(GetTextColor(canvas.dc), RGB(255, 0, 0));
    EXPECT_EQ(GetTextAlign(canvas.dc), (UINT)(TA_RIGHT | TA_BOTTOM));
    EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_FONT), (HGDIOBJ)mine);
}

// Counted as the soak counts them, so a leak shows however Wine reuses its
// freed slots.
TEST_F(FatView, ThousandPaintsLeakNoGdiObject) {
    SetState(EVERY_STATE, BASE, BASE + SECTOR_COUNT * SECTOR_SIZE, 2);
    PaintFatView(canvas.dc);
    int before = GdiObjects();
    ASSERT_GT(before, 0) << "the count sees no object at all";
    for (int k = 0; k < 1000; ++k)
        PaintFatView(canvas.dc);
    EXPECT_EQ(GdiObjects(), before);
    // The count sees one object more.
    HBRUSH probe = CreateSolidBrush(RGB(1, 2, 3));
    EXPECT_EQ(GdiObjects(), before + 1);
    DeleteObject(probe);
}

// The real window: start-up's own classes and main window, the view painted
// by its WM_PAINT and read back from the screen.
TEST(FatViewWindow, PaintsThroughBeginPaintOnScreen) {
    PrepareViewerClasses();
    ResetFake();
    g_fake.info.fsStart = BASE;
    g_fake.info.fsEnd = BASE + 400 * SECTOR_SIZE;
    g_fake.block = BuildMasterBlock(EVERY_STATE);
    ASSERT_EQ(CreateMainWindow(), 0);
    SetWindowPos(g_hwndMain, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    UpdateWindow(g_hwndMain);
    ASSERT_EQ(ReloadMasterBlock(), 0);
    g_selectedEntry = 2;
    InvalidateRect(g_hwndFatView, NULL, FALSE);
    UpdateWindow(g_hwndFatView);
    GdiFlush();

    Canvas direct = MakeCanvas();
    PaintFatView(direct.dc);
    Canvas screen = MakeCanvas();
    // What the window shows may reach the screen a moment after its paint;
    // read it until it matches, or the time is up.
    int differ = 0;
    for (DWORD start = GetTickCount();; Sleep(10)) {
        HDC viewDc = GetDC(g_hwndFatView);
        BitBlt(screen.dc, 0, 0, MAP_WIDTH, MAP_HEIGHT, viewDc, 0, 0, SRCCOPY);
        ReleaseDC(g_hwndFatView, viewDc);
        differ = 0;
        for (int y = 0; y < MAP_HEIGHT; ++y)
            for (int x = 0; x < MAP_WIDTH; ++x)
                differ += Pixel(screen, x, y) != Pixel(direct, x, y);
        if (differ == 0 || GetTickCount() - start > 5000)
            break;
    }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(Pixel(screen, 1, 1), g_cellColors[CELL_SYSTEM]);
    EXPECT_EQ(Pixel(screen, MAP_WIDTH - 1, MAP_HEIGHT - 1), WHITE);
    FreeCanvas(screen);
    FreeCanvas(direct);
    DestroyWindow(g_hwndMain);
}

}  // namespace
