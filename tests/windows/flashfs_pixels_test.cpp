// flashfs's map pixels against the viewer's own PaintFatView, painted into a
// DIB section of the map's size: every pixel outside the numbered cells equal, and in
// each numbered cell the same fill around a number centred at the same point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_state.h"
#include "dib_canvas.h"
#include "fat_view.h"
#include "image_builder.h"
#include "main.h"
#include "map_geometry.h"
#include "map_pixels.h"
#include "sector_chains.h"
#include "sector_map.h"

namespace {

constexpr int W = MAP_WIDTH, H = MAP_HEIGHT;

// Both pixels as 0xRRGGBB.
uint32_t ViewerPixel(const Canvas& c, int x, int y) {
    return c.bits[y * W + x] & 0xFFFFFF;
}

uint32_t ToolPixel(const std::vector<unsigned char>& rgb, int x, int y) {
    const unsigned char* p = &rgb[(y * W + x) * 3];
    return (p[0] << 16) | (p[1] << 8) | p[2];
}

uint32_t FillOf(int state) {
    uint32_t c = g_cellColors[state];  // 0x00BBGGRR
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Text is black, its edges blended into the fill: every channel at or below the fill's.
bool IsInkOver(uint32_t p, uint32_t fill) {
    return p != fill && (p >> 16) <= (fill >> 16) && ((p >> 8) & 0xFF) <= ((fill >> 8) & 0xFF) &&
           (p & 0xFF) <= (fill & 0xFF);
}

struct Ink {
    int count, left, top, right, bottom;  // bounding box, inclusive
    int notFillOrInk;
    int notBlack;
};

template <typename PixelAt>
Ink FindInk(const CellBox& r, uint32_t fill, PixelAt pixelAt) {
    Ink ink{0, W, H, -1, -1, 0, 0};
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            uint32_t p = pixelAt(x, y);
            if (p == fill)
                continue;
            if (!IsInkOver(p, fill)) {
                ++ink.notFillOrInk;
                continue;
            }
            ++ink.count;
            ink.notBlack += p != 0;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    return ink;
}

struct Case {
    const char* what;
    std::string description;
    uint32_t fsStart, fsEnd;
    int32_t selected;
};

const uint32_t BASE = 0x00100000;

// One chain through every sector, in steps of 7 so that positions and sector
// numbers differ: 496 numbers of one, two and three digits.
std::string ChainThroughAll() {
    return ChainFile(0, "ALL", EverySector(7));
}

std::vector<Case> Cases() {
    return {
        {"every state, a file of three selected", R"(
            fat 0-1 system
            file 2 "PICKED" 5 9 7
            file 4 "OTHER" 20 21
            fat 30 end
            fat 40 invalid
         )", BASE, BASE + 400 * SECTOR_SIZE, 2},
        {"a chain through all sectors, selected", ChainThroughAll(), BASE, BASE + SECTOR_COUNT * SECTOR_SIZE, 0},
        {"the same, nothing selected", ChainThroughAll(), BASE, BASE + SECTOR_COUNT * SECTOR_SIZE, -1},
        // A later entry takes over shared sectors; a loop ends the walk.
        {"damaged chains", R"(
            fat 0 system
            file 1 "LOOPED" 3 4 5 6
            fat 6 4
            file 2 "LATER" 5 100 101
            first 3 0x1234
            fat 200 0x0300
         )", BASE, BASE + 300 * SECTOR_SIZE + 1, 1},
        {"no device information, no block", "", 0, 0, -1},
    };
}

TEST(FlashfsPixels, MatchPaintFatViewOutsideTheNumbers) {
    ASSERT_EQ(MakeCellBrushes(), 0);
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        g_masterBlock = BuildMasterBlock(c.description);
        g_deviceInfo.fsStart = c.fsStart;
        g_deviceInfo.fsEnd = c.fsEnd;
        g_selectedEntry = c.selected;
        Canvas canvas = MakeCanvas();
        PaintFatView(canvas.dc);
        GdiFlush();
        SectorMap map = BuildSectorMap(g_masterBlock, c.fsStart, c.fsEnd, c.selected);
        std::vector<unsigned char> rgb = RenderMapPixels(map);
        ASSERT_EQ(rgb.size(), (size_t)W * H * 3);

        bool numbered[W * H] = {};
        int numberedCells = 0;
        for (int i = 0; i < SECTOR_COUNT; ++i) {
            if (map.state[i] != CELL_FILE_SELECTED)
                continue;
            ++numberedCells;
            CellBox r = MapCellBox(i);
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    numbered[y * W + x] = true;
        }

        int differ = 0;
        std::string first;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (!numbered[y * W + x] && ViewerPixel(canvas, x, y) != ToolPixel(rgb, x, y)) {
                    if (differ++ == 0)
                        first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
                }
        EXPECT_EQ(differ, 0) << "first at " << first;

        // Each number: the same fill, ink only where text may be, centred
        // alike; flashfs draws plain black.
        for (int i = 0; i < SECTOR_COUNT; ++i) {
            if (map.state[i] != CELL_FILE_SELECTED)
                continue;
            SCOPED_TRACE("sector " + std::to_string(i) + ", number " + std::to_string(map.position[i]));
            CellBox r = MapCellBox(i);
            uint32_t fill = FillOf(CELL_FILE_SELECTED);
            Ink viewer = FindInk(r, fill, [&](int x, int y) { return ViewerPixel(canvas, x, y); });
            Ink tool = FindInk(r, fill, [&](int x, int y) { return ToolPixel(rgb, x, y); });
            ASSERT_GT(viewer.count, 0);
            ASSERT_GT(tool.count, 0);
            EXPECT_EQ(viewer.notFillOrInk, 0);
            EXPECT_EQ(tool.notFillOrInk, 0);
            EXPECT_EQ(tool.notBlack, 0);
            // Centres to within a pixel, in half pixels.
            EXPECT_LE(std::abs((viewer.left + viewer.right) - (tool.left + tool.right)), 2);
            EXPECT_LE(std::abs((viewer.top + viewer.bottom) - (tool.top + tool.bottom)), 2);
            // As many digits: the width within a few pixels, one digit being 7.
            EXPECT_LE(std::abs((viewer.right - viewer.left) - (tool.right - tool.left)), 3);
        }
        if (c.selected >= 0) {
            EXPECT_GT(numberedCells, 0);
        }
        FreeCanvas(canvas);
    }
}

}  // namespace
