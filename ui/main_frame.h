// The main frame window: the sector map on the left, the file list on the
// right, the about box in the system menu.
#pragma once

#include <windows.h>

#include "map_geometry.h"

LRESULT CALLBACK MainFrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Size of the sector map view, which is also the height of the client area.
constexpr int FATVIEW_WIDTH = MAP_WIDTH;
constexpr int FATVIEW_HEIGHT = MAP_HEIGHT;

// Width of the file list: a scroll bar, a client edge on either side and
// twelve average characters of its font.
int ListWidth(int cxVScroll, int cxEdge, int charWidth);

// Where a window of the given size starts so that it is centred on the
// screen; halved toward zero, so negative when the window is the larger.
int CentredOrigin(int screenSize, int windowSize);
