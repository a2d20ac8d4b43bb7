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

// Grid geometry, in pixels of the view's client area.
constexpr int GRID_COLUMNS = 16;
constexpr int CELL_PITCH_X = 24;
constexpr int CELL_PITCH_Y = 14;

// The rectangle filled for sector i (right and bottom exclusive); the pixel
// row and column before each cell stay white and form the grid lines.
RECT CellRect(int sector);
