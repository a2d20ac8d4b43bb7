/*
 * Reads list boxes by window messages, and sets up the viewer's window classes for tests.
 */
#include "viewer_in_process.h"

#include <gtest/gtest.h>

#include "app_state.h"
#include "main.h"

ListItems ReadListItems(HWND list) {
    ListItems items;
    // A failed count gives LB_ERR, which is -1, so the loop is skipped and items stays empty.
    LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT k = 0; k < n; ++k) {
        char text[256] = {};
        SendMessageA(list, LB_GETTEXT, k, (LPARAM)text);
        items.push_back({text, SendMessageA(list, LB_GETITEMDATA, k, 0)});
    }
    return items;
}

void PrepareViewerClasses() {
    g_hInstance = GetModuleHandleA(NULL);
    ASSERT_EQ(MakeCellBrushes(), 0);
    ASSERT_EQ(RegisterMainFrameClass(), 0);
    ASSERT_EQ(RegisterFatViewClass(), 0);
}
