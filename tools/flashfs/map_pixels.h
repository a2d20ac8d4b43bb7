// The sector map as the viewer's FAT view draws it, pixel for pixel, into a
// plain RGB buffer: white lines, cells in g_cellColors, the selected file's
// chain positions in black digits. Platform-free, so the Windows tests can
// hold it against the viewer's own painting.
#pragma once

#include <vector>

#include "sector_map.h"

constexpr int MAP_PIXEL_WIDTH = 385;   // 16 cells of 24, and the last line
constexpr int MAP_PIXEL_HEIGHT = 435;  // 31 cells of 14, and the last line
constexpr int MAP_CELL_PITCH_X = 24;
constexpr int MAP_CELL_PITCH_Y = 14;

// Right and bottom exclusive, as in the platform's fills.
struct PixelRect {
    int left, top, right, bottom;
};

// The 23 x 13 pixels that sector i's fill covers.
PixelRect MapCellRect(int sector);

// The digits' font: cells 7 pixels wide (the viewer's font is 7 wide), ink
// 5 x 9 from 1 pixel right of the cell's left and 2 pixels below its top.
constexpr int DIGIT_ADVANCE = 7;
constexpr int DIGIT_INK_WIDTH = 5;
constexpr int DIGIT_INK_HEIGHT = 9;

// MAP_PIXEL_WIDTH * MAP_PIXEL_HEIGHT pixels, top row first, 3 bytes (red,
// green, blue) each.
std::vector<unsigned char> RenderMapPixels(const SectorMap& map);
