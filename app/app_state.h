// The process-wide state. It lives from start-up to the end of the process;
// nothing here is allocated while the program runs.
#pragma once

#include <windows.h>

#include "master_block.h"
#include "sector_map.h"

extern HINSTANCE g_hInstance;     // this program's module, set first in WinMain
extern HWND g_hwndMain;           // the main frame window
extern HWND g_hwndList;           // the file list, child of the main window
extern HWND g_hwndFatView;        // the sector map view, child of the main window
extern HBRUSH g_cellBrushes[CELL_STATE_COUNT];  // one per CellState, made at start-up
extern int32_t g_selectedEntry;   // directory index of the chosen file, -1 for none
extern MasterBlock g_masterBlock; // as read from the device; all 0xFF when none is loaded
extern DeviceInfo g_deviceInfo;   // as the last ismGetVersion left it; zero at start
