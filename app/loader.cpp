#include "loader.h"

#include <cstring>

#include "app_state.h"
#include "device_session.h"
#include "texts.h"

void ResetState() {
    if (g_hwndList != NULL)
        SendMessageA(g_hwndList, LB_RESETCONTENT, 0, 0);
    memset(g_masterBlock.bytes, 0xFF, sizeof g_masterBlock.bytes);
    g_selectedEntry = -1;
}

// A refused item gets no data: LB_SETITEMDATA with -1 would set the
// data of every item. It is left out, and the entries after it still go in.
void ListLiveEntries() {
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
        if (!DirEntryIsLive(g_masterBlock, j))
            continue;
        char name[DE_NAME_MAX + 1];
        CopyDirEntryName(g_masterBlock, j, name);
        LRESULT index = SendMessageA(g_hwndList, LB_ADDSTRING, 0, (LPARAM)name);
        if (index < 0)
            continue;
        SendMessageA(g_hwndList, LB_SETITEMDATA, (WPARAM)index, (LPARAM)j);
    }
}

int32_t ReloadMasterBlock() {
    ResetState();
    // The device is closed again before anything is listed or shown.
    DeviceSessionEnd end = RunDeviceSession(g_deviceInfo, [] {
        return ReadDevice(g_masterBlock.bytes, g_deviceInfo.fsStart, SECTOR_SIZE);
    });
    if (end.step != DEVICE_SESSION_DONE) {
        ResetState();
        InvalidateRect(g_hwndFatView, NULL, FALSE);
        MessageBoxA(g_hwndMain, TEXT_READ_FAILED, TEXT_CAPTION, MB_OK | MB_ICONWARNING);
        return -1;
    }
    ListLiveEntries();
    InvalidateRect(g_hwndFatView, NULL, FALSE);
    return 0;
}
