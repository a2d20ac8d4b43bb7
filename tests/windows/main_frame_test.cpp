// The main frame window, created by the program's own start-up steps, with a
// scripted device behind it.
#include <gtest/gtest.h>

#include "app_state.h"
#include "fake_olvaneif.h"
#include "ids.h"
#include "image_builder.h"
#include "in_process.h"
#include "loader.h"
#include "main.h"
#include "main_frame.h"
#include "map_geometry.h"
#include "msgbox.h"
#include "texts.h"

namespace {

std::string ClassName(HWND hwnd) {
    char name[64] = {};
    GetClassNameA(hwnd, name, sizeof name);
    return name;
}

// GetWindowRect gives screen coordinates; mapping from NULL (the screen) to the parent turns them
// into the parent's client coordinates. The RECT is passed as two POINTs, top left and bottom
// right, hence the count of 2.
RECT RectInParent(HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(NULL, GetParent(child), (POINT*)&r, 2);
    return r;
}

// The width the list is meant to have on this system, measured independently.
int ExpectedListWidth() {
    HFONT font = (HFONT)GetStockObject(ANSI_FIXED_FONT);
    LOGFONTA lf = {};
    GetObjectA(font, sizeof lf, &lf);
    int charWidth = lf.lfWidth;
    // A font can report lfWidth 0; then the average character width is measured with the font
    // selected into a screen DC. The old object is selected back before that DC is released.
    if (charWidth <= 0) {
        HDC dc = GetDC(NULL);
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICA tm;
        GetTextMetricsA(dc, &tm);
        SelectObject(dc, old);
        ReleaseDC(NULL, dc);
        charWidth = tm.tmAveCharWidth;
    }
    // With a 17-pixel scroll bar, 2-pixel edges and 8-pixel characters this gives 17 + 4 + 96 =
    // 117.
    return GetSystemMetrics(SM_CXVSCROLL) + 2 * GetSystemMetrics(SM_CXEDGE) + 12 * charWidth;
}

class MainFrame : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PrepareViewerClasses(); }
    // The fake and the program's state are reset before the window is created, so no test starts
    // from the values of the one before it. If creation fails, the ASSERT ends SetUp and the test
    // body is skipped, but TearDown still runs.
    void SetUp() override {
        ResetFake();
        g_fake.info.fsStart = 0x00100000;
        g_fake.info.fsEnd = 0x00100000 + SECTOR_COUNT * SECTOR_SIZE;
        ResetState();
        ASSERT_EQ(CreateMainWindow(), 0);
        ShowWindow(g_hwndMain, SW_SHOW);
        UpdateWindow(g_hwndMain);
    }
    void TearDown() override {
        // Some tests have already destroyed the window themselves by the time they get here.
        if (IsWindow(g_hwndMain))
            DestroyWindow(g_hwndMain);
        MSG msg;
        // Destroying the window posts WM_QUIT to this thread, so the queue is emptied here; a
        // leftover quit message would carry over into the next test.
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        }
        g_hwndMain = g_hwndList = g_hwndFatView = NULL;
    }
    // Puts a block built from the description into the fake device, then has the program reload.
    // In the tests below, the first number of a file line is the value expected in g_selectedEntry
    // once that file is selected.
    void Load(const char* description) {
        g_fake.block = BuildMasterBlock(description);
        ASSERT_EQ(ReloadMasterBlock(), 0);
    }
    // GetUpdateRect returns nonzero while some part of the view waits to be painted. Asking
    // doesn't validate that part, so the check leaves the pending repaint in place.
    bool ViewInvalid() {
        RECT r;
        return GetUpdateRect(g_hwndFatView, &r, FALSE) != 0;
    }
};

TEST_F(MainFrame, ClientAreaHoldsExactlyTheViewAndTheList) {
    int listWidth = ExpectedListWidth();
    // The list has room for a name: the measured width, not a zero lfWidth.
    EXPECT_GT(listWidth, GetSystemMetrics(SM_CXVSCROLL) + 2 * GetSystemMetrics(SM_CXEDGE));
    RECT client;
    GetClientRect(g_hwndMain, &client);
    EXPECT_EQ(client.right, MAP_WIDTH + listWidth);
    EXPECT_EQ(client.bottom, MAP_HEIGHT);

    RECT outer;
    GetWindowRect(g_hwndMain, &outer);
    // Centring goes by the outer size, with caption and border, not by the client size checked
    // above.
    int w = outer.right - outer.left, h = outer.bottom - outer.top;
    EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - w) / 2);
    EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - h) / 2);

    char title[64] = {};
    GetWindowTextA(g_hwndMain, title, sizeof title);
    EXPECT_STREQ(title, TEXT_CAPTION);
    LONG style = GetWindowLongA(g_hwndMain, GWL_STYLE);
    EXPECT_EQ(style & (WS_BORDER | WS_SYSMENU | WS_MINIMIZEBOX), WS_BORDER | WS_SYSMENU | WS_MINIMIZEBOX);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CHILD | WS_POPUP), 0);
    EXPECT_EQ(GetMenu(g_hwndMain), (HMENU)NULL);
}

// One child window and what it must look like. Both children start at the top and fill the client
// height, so only the horizontal place is listed for each case.
struct ChildCase {
    const char* what;
    HWND* hwnd;
    const char* className;
    int id;
    LONG style;     // exactly these of the style bits below
    LONG exStyle;
    int left, width;
};

TEST_F(MainFrame, ChildrenHaveTheirClassesIdsPlacesAndStyles) {
    int listWidth = ExpectedListWidth();
    const LONG listStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_DISABLENOSCROLL |
                           LBS_NOINTEGRALHEIGHT | LBS_NOTIFY;
    const ChildCase cases[] = {
        {"view", &g_hwndFatView, "TOBRIN.FATVIEW", IDC_FATVIEW, WS_CHILD | WS_VISIBLE, 0, 0, MAP_WIDTH},
        {"list", &g_hwndList, "ListBox", IDC_FILELIST, listStyle, WS_EX_CLIENTEDGE, MAP_WIDTH,
         listWidth},
    };
    // The bits to compare include some that neither child may have, such as LBS_SORT and
    // WS_HSCROLL, so an extra style fails the comparison just as a missing one does.
    const LONG watched = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | WS_BORDER |
                         LBS_DISABLENOSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY | LBS_SORT |
                         LBS_MULTIPLESEL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS;
    for (const ChildCase& c : cases) {
        HWND hwnd = *c.hwnd;
        ASSERT_TRUE(IsWindow(hwnd)) << c.what;
        EXPECT_EQ(GetParent(hwnd), g_hwndMain) << c.what;
        // Window class names are case-insensitive in Windows, so the comparison is too.
        EXPECT_STRCASEEQ(ClassName(hwnd).c_str(), c.className) << c.what;
        EXPECT_EQ(GetDlgCtrlID(hwnd), c.id) << c.what;
        RECT r = RectInParent(hwnd);
        EXPECT_EQ(r.left, c.left) << c.what;
        EXPECT_EQ(r.top, 0) << c.what;
        EXPECT_EQ(r.right - r.left, c.width) << c.what;
        EXPECT_EQ(r.bottom, MAP_HEIGHT) << c.what;
        // LBS_HASSTRINGS is implied by the list box itself; leave it out.
        EXPECT_EQ(GetWindowLongA(hwnd, GWL_STYLE) & watched & ~LBS_HASSTRINGS, c.style) << c.what;
        EXPECT_EQ(GetWindowLongA(hwnd, GWL_EXSTYLE) & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE),
                  c.exStyle) << c.what;
    }
    // The expected list width is counted in characters of this font, so the list must draw with
    // the same one.
    EXPECT_EQ((HFONT)SendMessageA(g_hwndList, WM_GETFONT, 0, 0), GetStockObject(ANSI_FIXED_FONT));
}

TEST_F(MainFrame, SystemMenuEndsWithASeparatorAndTheAboutItem) {
    // FALSE asks for the window's current menu; TRUE would reset it to the default and drop the
    // about item.
    HMENU menu = GetSystemMenu(g_hwndMain, FALSE);
    int n = GetMenuItemCount(menu);
    ASSERT_GE(n, 2);
    EXPECT_EQ(GetMenuState(menu, n - 2, MF_BYPOSITION) & MF_SEPARATOR, (UINT)MF_SEPARATOR);
    EXPECT_EQ(GetMenuItemID(menu, n - 1), (UINT)IDM_ABOUT);
    EXPECT_EQ(GetMenuState(menu, n - 1, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED), 0u);
    char text[64] = {};
    GetMenuStringA(menu, n - 1, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, TEXT_ABOUT_MENU_ITEM);
}

TEST(MainFrameArithmetic, CentringHalvesTowardZero) {
    // Integer division in C++ drops the fraction toward zero: (100 - 105) / 2 is -2, where an
    // arithmetic right shift would give -3. Likewise (1024 - 501) / 2 = 523 / 2 = 261.
    struct { int screen, window, origin; } cases[] = {
        {1024, 500, 262}, {1024, 501, 261}, {100, 100, 0},
        {100, 105, -2},   // 5 wider than the screen
        {100, 106, -3}, {0, 5, -2}, {0, 1, 0},
    };
    for (auto& c : cases)
        EXPECT_EQ(CentredOrigin(c.screen, c.window), c.origin) << c.screen << " " << c.window;
}

TEST(MainFrameArithmetic, ListWidthIsScrollBarEdgesAndTwelveCharacters) {
    // The edge width counts twice, once for each side: 2 * 2 = 4, and with 12 * 6 = 72 the sum is
    // 93.
    EXPECT_EQ(ListWidth(17, 2, 6), 17 + 4 + 72);
    EXPECT_EQ(ListWidth(16, 2, 8), 16 + 4 + 96);
}

// THREE stands before SEVEN here, so an alphabetically sorted list would swap them and item 1
// would give 3 instead of 7. Cursor -1 clears the list's selection, and the stored entry must then
// be -1.
TEST_F(MainFrame, SelectionChangeStoresTheItemDataAndRepaints) {
    Load(R"(file 3 "THREE" 5
            file 7 "SEVEN" 6)");
    const struct {
        const char* what;
        int cursor;
        int32_t selected;
    } steps[] = {{"second item", 1, 7}, {"first item", 0, 3}, {"no item", -1, -1}};
    for (auto& s : steps) {
        UpdateWindow(g_hwndFatView);
        // The view must have nothing left to paint at this point, or the check after the command
        // could pass on a repaint from an earlier step.
        ASSERT_FALSE(ViewInvalid());
        // LB_SETCURSEL doesn't notify the parent, so the notification is sent by hand, with the
        // control id in the low word and the code in the high word.
        SendMessageA(g_hwndList, LB_SETCURSEL, s.cursor, 0);
        LRESULT r = SendMessageA(g_hwndMain, WM_COMMAND, MAKEWPARAM(IDC_FILELIST, LBN_SELCHANGE),
                                 (LPARAM)g_hwndList);
        EXPECT_EQ(r, 0) << s.what;
        EXPECT_EQ(g_selectedEntry, s.selected) << s.what;
        EXPECT_TRUE(ViewInvalid()) << s.what;
    }
}

TEST_F(MainFrame, ArrowKeyInTheListSelectsLikeAUserWould) {
    Load(R"(file 3 "THREE" 5
            file 7 "SEVEN" 6)");
    SetFocus(g_hwndList);
    // Selects item 0 without notifying the parent, so the 7 expected below has to come from the
    // key moving the selection to item 1.
    SendMessageA(g_hwndList, LB_SETCURSEL, 0, 0);
    // The list box's own key handling notifies the parent.
    SendMessageA(g_hwndList, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(g_selectedEntry, 7);
}

TEST_F(MainFrame, OtherCommandsLeaveTheSelection) {
    Load(R"(file 3 "THREE" 5)");
    SendMessageA(g_hwndList, LB_SETCURSEL, 0, 0);
    // 42 belongs to no loaded entry; a command wrongly taken for a selection change would replace
    // it with 3.
    g_selectedEntry = 42;
    // Each value differs from the selection change in its control id or its notification code. No
    // box watcher runs here, so an about box opened by IDM_ABOUT would hold the test up until
    // someone closed it.
    const WPARAM others[] = {
        MAKEWPARAM(IDC_FILELIST, LBN_DBLCLK), MAKEWPARAM(IDC_FILELIST, LBN_SETFOCUS),
        MAKEWPARAM(IDC_FILELIST, LBN_KILLFOCUS), MAKEWPARAM(IDC_FATVIEW, LBN_SELCHANGE),
        MAKEWPARAM(IDM_ABOUT, 0), MAKEWPARAM(IDC_FILELIST, 0)};
    for (WPARAM w : others) {
        UpdateWindow(g_hwndFatView);
        SendMessageA(g_hwndMain, WM_COMMAND, w, (LPARAM)g_hwndList);
        EXPECT_EQ(g_selectedEntry, 42) << std::hex << w;
        EXPECT_FALSE(ViewInvalid()) << std::hex << w;
    }
}

TEST_F(MainFrame, FocusIsHandedOnToTheList) {
    // The focus is first put on the view, so finding it on the list afterwards can't be a leftover
    // from before.
    SetFocus(g_hwndFatView);
    SetFocus(g_hwndMain);
    EXPECT_EQ(GetFocus(), g_hwndList);
}

TEST_F(MainFrame, AboutItemShowsTheAboutText) {
    // The watcher must run before the command is sent: the message box keeps SendMessageA from
    // returning until it is closed, and the watching thread is what closes it.
    BoxWatcher* watcher = StartBoxWatcher();
    EXPECT_EQ(SendMessageA(g_hwndMain, WM_SYSCOMMAND, IDM_ABOUT, 0), 0);
    std::vector<SeenBox> boxes = StopBoxWatcher(watcher);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, TEXT_ABOUT);
    EXPECT_EQ(boxes[0].caption, TEXT_CAPTION);
    EXPECT_EQ(boxes[0].owner, g_hwndMain);
    // A modal box disables its owner for as long as it is up.
    EXPECT_FALSE(boxes[0].ownerWasEnabled);
    EXPECT_EQ(boxes[0].buttonIds, std::vector<int>{IDOK});
    EXPECT_EQ(boxes[0].icon, InformationIcon());
}

TEST_F(MainFrame, OtherSystemCommandsGetTheDefaultProcessing) {
    BoxWatcher* watcher = StartBoxWatcher();
    // Near misses of the about command: not masked, not truncated.
    SendMessageA(g_hwndMain, WM_SYSCOMMAND, IDM_ABOUT + 1, 0);
    // Adding 0x10000 leaves the low 16 bits as they are in IDM_ABOUT, so a handler that compared
    // only the low word would open the box.
    SendMessageA(g_hwndMain, WM_SYSCOMMAND, 0x10000 + IDM_ABOUT, 0);
    SendMessageA(g_hwndMain, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(g_hwndMain));
    SendMessageA(g_hwndMain, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(g_hwndMain));
    // Closing comes last because it destroys the window that the earlier steps need.
    SendMessageA(g_hwndMain, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(g_hwndMain));
    EXPECT_TRUE(StopBoxWatcher(watcher).empty());
}

TEST_F(MainFrame, DestroyingTheWindowPostsQuitWithCodeZero) {
    DestroyWindow(g_hwndMain);
    MSG msg;
    // The filter lets only WM_QUIT through; its wParam carries the exit code.
    ASSERT_TRUE(PeekMessageA(&msg, NULL, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 0u);
}

}  // namespace
