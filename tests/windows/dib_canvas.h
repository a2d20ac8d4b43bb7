// A 385 x 435 top-down 32-bit DIB section selected into a memory DC: the
// size of the sector map view, to paint into and read back pixel by pixel.
#pragma once

#include <windows.h>

#include <cstdint>

constexpr int CANVAS_W = 385, CANVAS_H = 435;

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
