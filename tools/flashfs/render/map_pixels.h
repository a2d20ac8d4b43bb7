// The sector map as the viewer's FAT view draws it, pixel for pixel, into a
// plain RGB buffer: white lines, cells in g_cellColors, the selected file's
// chain positions in black digits. Platform-free, so the Windows tests can
// hold it against the viewer's own painting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "map_geometry.h"
#include "sector_map.h"
#include "vocabulary.h"

// The digits' font: cells 7 pixels wide (the viewer's font is 7 wide), ink
// 5 x 9 from 1 pixel right of the cell's left and 2 pixels below its top.
constexpr int DIGIT_ADVANCE = 7;
constexpr int DIGIT_INK_WIDTH = 5;
constexpr int DIGIT_INK_HEIGHT = 9;

// Sets pixel (x, y) of an RGB buffer width pixels wide to a COLORREF
// (0x00BBGGRR), the form g_cellColors and the viewer use.
inline void PutRgbPixel(std::vector<unsigned char>& rgb, int width, int x, int y,
                        uint32_t colorref) {
    unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    Rgb c = RgbOf(colorref);
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

// MAP_WIDTH * MAP_HEIGHT pixels, top row first, 3 bytes (red,
// green, blue) each.
std::vector<unsigned char> RenderMapPixels(const SectorMap& map);
