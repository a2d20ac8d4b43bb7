// The sector map as the viewer's FAT view draws it, pixel for pixel, into a
// plain RGB buffer: white lines, cells in g_cellColors, the selected file's
// chain positions in black digits. Platform-free, so the Windows tests can
// hold it against the viewer's own painting.
#pragma once

#include <vector>

#include "map_geometry.h"
#include "sector_map.h"

// The digits' font: cells 7 pixels wide (the viewer's font is 7 wide), ink
// 5 x 9 from 1 pixel right of the cell's left and 2 pixels below its top.
constexpr int DIGIT_ADVANCE = 7;
constexpr int DIGIT_INK_WIDTH = 5;
constexpr int DIGIT_INK_HEIGHT = 9;

// MAP_WIDTH * MAP_HEIGHT pixels, top row first, 3 bytes (red,
// green, blue) each.
std::vector<unsigned char> RenderMapPixels(const SectorMap& map);
