#include "map_pixels.h"

#include <cstdio>
#include <cstring>

namespace {

// '#' is ink. Drawn after the shapes of a plain fixed-pitch sans face at
// this size, so the numbers sit where the viewer's do.
const char* const DIGIT_GLYPHS[10][DIGIT_INK_HEIGHT] = {
    {".###.", "#...#", "#...#", "#...#", "#.#.#", "#...#", "#...#", "#...#", ".###."},
    {".##..", "#.#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"},
    {".###.", "#...#", "....#", "....#", "...#.", "..#..", ".#...", "#....", "#####"},
    {".###.", "#...#", "....#", "....#", "..##.", "....#", "....#", "#...#", ".###."},
    {"...#.", "..##.", ".#.#.", "#..#.", "#..#.", "#####", "...#.", "...#.", "...#."},
    {"#####", "#....", "#....", "####.", "....#", "....#", "....#", "#...#", ".###."},
    {"..##.", ".#...", "#....", "####.", "#...#", "#...#", "#...#", "#...#", ".###."},
    {"#####", "....#", "...#.", "...#.", "..#..", "..#..", ".#...", ".#...", ".#..."},
    {".###.", "#...#", "#...#", "#...#", ".###.", "#...#", "#...#", "#...#", ".###."},
    {".###.", "#...#", "#...#", "#...#", "#...#", ".####", "....#", "...#.", ".##.."},
};

// Like TextOutA under TA_CENTER | TA_TOP: the text's box centred on x, its
// top at y. Ink outside the cell is dropped; three digits fit with room.
void DrawNumber(std::vector<unsigned char>& rgb, const CellBox& cell, int x, int y, int value) {
    char digits[16];
    int n = snprintf(digits, sizeof digits, "%d", value);
    int left = x - DIGIT_ADVANCE * n / 2;
    for (int k = 0; k < n; ++k) {
        if (digits[k] < '0' || digits[k] > '9')
            continue;
        const char* const* glyph = DIGIT_GLYPHS[digits[k] - '0'];
        for (int row = 0; row < DIGIT_INK_HEIGHT; ++row)
            for (int col = 0; col < DIGIT_INK_WIDTH; ++col) {
                int px = left + DIGIT_ADVANCE * k + 1 + col, py = y + 2 + row;
                if (glyph[row][col] == '#' && px >= cell.left && px < cell.right &&
                    py >= cell.top && py < cell.bottom)
                    PutRgbPixel(rgb, MAP_WIDTH, px, py, 0x000000);
            }
    }
}

}  // namespace

std::vector<unsigned char> RenderMapPixels(const SectorMap& map) {
    // The class background: the lines between the cells stay white.
    std::vector<unsigned char> rgb(static_cast<size_t>(MAP_WIDTH) * MAP_HEIGHT * 3, 0xFF);
    for (int i = 0; i < SECTOR_COUNT; ++i) {
        CellBox r = MapCellBox(i);
        uint32_t colour = g_cellColors[map.state[i]];
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                PutRgbPixel(rgb, MAP_WIDTH, x, y, colour);
        if (map.state[i] == CELL_FILE_SELECTED)
            DrawNumber(rgb, r, (r.left + r.right) / 2, r.top, map.position[i]);
    }
    return rgb;
}
