// A top-down 32-bit DIB section selected into a memory DC, the size of the
// sector map (MAP_WIDTH x MAP_HEIGHT), to paint into and read back pixel by pixel.
#pragma once

#include <windows.h>

#include <cstdint>

#include "map_geometry.h"

struct Canvas {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    uint32_t* bits;  // 0x00RRGGBB, row by row from the top
};

// Cleared to white, as the view's class background leaves it.
Canvas MakeCanvas();
void FreeCanvas(Canvas& c);

// The pixel at (x, y) as a COLORREF (0x00BBGGRR).
COLORREF CanvasPixel(const Canvas& c, int x, int y);

// Each of red, green and blue at most the fill's: how a cell's number,
// drawn over its fill, must look.
bool DarkerOrSame(COLORREF p, COLORREF fill);
