/*
 * Makes, reads and frees a memory bitmap that GDI paints and the tests read directly through its
 * bits.
 */
#include "dib_canvas.h"

Canvas MakeCanvas() {
    Canvas c{};
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = MAP_WIDTH;
    // A negative height puts the top row first, as CanvasPixel's index expects.
    bi.bmiHeader.biHeight = -MAP_HEIGHT;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    c.dc = CreateCompatibleDC(NULL);
    c.bitmap = CreateDIBSection(c.dc, &bi, DIB_RGB_COLORS, (void**)&c.bits, NULL, 0);
    c.old = SelectObject(c.dc, c.bitmap);
    RECT all = {0, 0, MAP_WIDTH, MAP_HEIGHT};
    FillRect(c.dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    return c;
}

void FreeCanvas(Canvas& c) {
    // A bitmap cannot be deleted while selected into a DC, so the old one goes back first.
    SelectObject(c.dc, c.old);
    DeleteObject(c.bitmap);
    DeleteDC(c.dc);
}

COLORREF CanvasPixel(const Canvas& c, int x, int y) {
    uint32_t v = c.bits[y * MAP_WIDTH + x];
    // Red and blue trade places: 0x00C0C0FF in the bits becomes the COLORREF 0x00FFC0C0.
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

bool DarkerOrSame(COLORREF p, COLORREF fill) {
    return GetRValue(p) <= GetRValue(fill) && GetGValue(p) <= GetGValue(fill) &&
           GetBValue(p) <= GetBValue(fill);
}
