// The sector map view: 16 columns by 31 rows of cells, one per sector, with
// the selected file's chain positions written in its cells.
#pragma once

#include <windows.h>

LRESULT CALLBACK FatViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Draws the whole map from the process-wide state onto dc. Every call builds
// the map afresh; nothing is buffered or kept.
void PaintFatView(HDC dc);

// The numbers' font: 14 high, 7 wide, fixed pitch; the face is the mapper's
// choice. The caller deletes it.
HFONT CreateNumberFont();

// The rectangle filled for sector i: MapCellBox in the view's client area.
RECT CellRect(int sector);
