/*
 * Defines the process-wide state; g_selectedEntry starts at -1, meaning no selection.
 */
#include "app_state.h"

HINSTANCE g_hInstance;
HWND g_hwndMain;
HWND g_hwndList;
HWND g_hwndFatView;
HBRUSH g_cellBrushes[CELL_STATE_COUNT];
int32_t g_selectedEntry = -1;
MasterBlock g_masterBlock;
DeviceInfo g_deviceInfo;
