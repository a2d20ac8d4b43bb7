// The reload against a scripted device, with a real list box and real
// warning boxes that are read and dismissed.
#include <gtest/gtest.h>

#include <cstring>

#include "app_state.h"
#include "fake_olvaneif.h"
#include "image_builder.h"
#include "loader.h"
#include "in_process.h"
#include "msgbox.h"

namespace {

// The state while the warning was up, read on the thread that owns it (in
// the box's own message loop) at the watcher's request.
struct AtWarning {
    // True only if each byte of g_masterBlock was 0xFF when the box was up.
    bool blockAllFF;
    LRESULT listCount;
    int32_t selected;
    bool viewPainted;
};
// Emptied in SetUp. Its false flags then fail the checks if no snapshot was taken, so a warning
// that was never looked at cannot pass for a cleared state.
AtWarning g_atWarning;
HWND g_look;  // a message-only window of the test's thread

// Runs on the thread that created g_look, which is also the one running the reload, so it reads
// the globals without a lock. wParam brings in the watcher's finding about the paint.
LRESULT CALLBACK LookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_APP)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    bool allFF = true;
    for (unsigned char b : g_masterBlock.bytes)
        allFF = allFF && b == 0xFF;
    g_atWarning = {allFF, SendMessageA(g_hwndList, LB_GETCOUNT, 0, 0), g_selectedEntry,
                   wParam != 0};
    return 0;
}

// The box's own message loop paints the view only if the view was
// invalidated before the box came up.
void LookAtState(SeenBox&) {
    // The wait comes before the message. Inside LookProc it would hold up the very message loop
    // that has to deliver the paint.
    bool painted = WaitForStandInViewPaint();
    // SendMessageA returns only when LookProc has finished, so the snapshot is complete before
    // this callback ends.
    SendMessageA(g_look, WM_APP, painted, 0);
}

// Not zero, so a read at this address can be told from one made with the zeroed g_deviceInfo.
constexpr uint32_t FS_START = 0x00200000;

class Loader : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateStandInWindows());
        WNDCLASSA wc = {};
        wc.lpfnWndProc = LookProc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "LOADERTEST.LOOK";
        // The result is not checked: when a second test runs in the same process the class is
        // already registered, and the window below can still be created from it.
        RegisterClassA(&wc);
        g_look = CreateWindowExA(0, wc.lpszClassName, NULL, 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
                                 wc.hInstance, NULL);
        ASSERT_NE(g_look, (HWND)NULL);
        ResetFake();
        g_fake.info.fsStart = FS_START;
        g_fake.info.fsEnd = FS_START + SECTOR_COUNT * SECTOR_SIZE;
        // Zeroed separately because ResetState leaves the device information alone.
        memset(&g_deviceInfo, 0, sizeof g_deviceInfo);
        ResetState();
        ResetStandInViewPaints();
        g_atWarning = {};
        // Started last, when g_look exists for the callback to send to. If an assertion above ends
        // SetUp early, watcher stays NULL and TearDown skips it.
        watcher = StartBoxWatcher(GetCurrentThreadId(), LookAtState);
    }
    void TearDown() override {
        if (watcher)
            StopBoxWatcher(watcher);
        // Destroyed only after the watcher has stopped, so that no callback sends to a window that
        // is gone.
        DestroyWindow(g_look);
        DestroyStandInWindows();
    }
    // Call it once per test, after the last reload that may warn: with the watcher stopped,
    // nothing dismisses a later box and the reload would wait in it. The NULL keeps TearDown from
    // stopping the same watcher twice.
    std::vector<SeenBox> Boxes() {
        std::vector<SeenBox> seen = StopBoxWatcher(watcher);
        watcher = NULL;
        return seen;
    }
    void Serve(const char* description) { g_fake.block = BuildMasterBlock(description); }
    // The view is repainted once for the reload, without an erase.
    void ExpectViewRepaintedWithoutErase() {
        // UpdateWindow paints only what is still invalid. After a success the pending paint
        // happens here. After a failure the box's loop has already done it and this adds none, so
        // the count is 1 both ways.
        UpdateWindow(g_hwndFatView);
        EXPECT_EQ(StandInViewPaints().paints, 1);
        EXPECT_EQ(StandInViewPaints().erases, 0);
    }
    BoxWatcher* watcher = NULL;
};

TEST_F(Loader, SuccessCallsTheLibraryInOrderAndClosesBeforeListing) {
    Serve(R"(file 3 "A.TXT" 5
             file 7 "B.TXT" 6)");
    EXPECT_EQ(ReloadMasterBlock(), 0);
    // Fatal on a mismatch, because the checks below index exactly these four calls.
    ASSERT_EQ(FakeCallNames(), "ismInit ismGetVersion ismReadMem ismExit");
    const std::vector<FakeCall>& c = g_fake.calls;
    // The state is already cleared when the device is opened.
    EXPECT_TRUE(c[0].blockAllFF);
    EXPECT_EQ(c[0].listCount, 0);
    EXPECT_EQ(c[1].buffer, (const void*)&g_deviceInfo);
    EXPECT_EQ(c[1].address, 0u);
    // The read goes to the block at the fsStart just fetched, 4096 bytes.
    EXPECT_EQ(c[2].buffer, (const void*)g_masterBlock.bytes);
    EXPECT_EQ(c[2].address, FS_START);
    EXPECT_EQ(c[2].count, 4096u);
    // The connection is closed before the list is filled.
    EXPECT_EQ(c[3].listCount, 0);
    EXPECT_EQ(memcmp(g_masterBlock.bytes, g_fake.block.bytes, 4096), 0);
    EXPECT_EQ(g_deviceInfo.fsStart, FS_START);
    // The second value is the item's data, which is the directory entry's number and not the
    // position in the list: B.TXT is item 1 but carries 7.
    ListItems expected = {{"A.TXT", 3}, {"B.TXT", 7}};
    EXPECT_EQ(ReadListItems(g_hwndList), expected);
    EXPECT_TRUE(Boxes().empty());
    ExpectViewRepaintedWithoutErase();
}

TEST_F(Loader, VersionResultsOtherThanMinusOneAreSuccess) {
    // The -2 rules out a test for any negative result, and 0 and 1 together rule out a test for
    // zero or nonzero.
    for (int32_t result : {1, -2, 0, 0x7FFFFFFF}) {
        // The fake's calls add up over reloads, so each round starts with an empty record.
        g_fake.calls.clear();
        g_fake.versionResult = result;
        EXPECT_EQ(ReloadMasterBlock(), 0) << result;
        EXPECT_EQ(FakeCallNames(), "ismInit ismGetVersion ismReadMem ismExit") << result;
    }
    EXPECT_TRUE(Boxes().empty());
}

// One way for the reload to fail: the fake's three results, the bytes a failing read still
// delivers, and the calls expected. Each expected list ends in ismExit, even when ismInit itself
// failed.
struct FailureCase {
    const char* what;
    int32_t initResult, versionResult, readResult;
    uint32_t readBytesWritten;
    const char* calls;
};

// GoogleTest finds this by its name and prints the case's text; without it a failure would show
// the struct's raw bytes.
void PrintTo(const FailureCase& f, std::ostream* os) { *os << f.what; }

class LoaderFailure : public Loader, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LoaderFailure, ClosesOnceClearsTheStateAndWarns) {
    const FailureCase& f = GetParam();
    // A live entry, so that a block which was delivered in full and then not cleared would show up
    // as a list item.
    Serve(R"(file 0 "KEPT.BIN" 1)");
    g_fake.initResult = f.initResult;
    g_fake.versionResult = f.versionResult;
    g_fake.readResult = f.readResult;
    g_fake.readBytesWritten = f.readBytesWritten;
    // Any value but -1 would do; it lets the check below see the selection being reset.
    g_selectedEntry = 0;
    EXPECT_EQ(ReloadMasterBlock(), -1);
    EXPECT_EQ(FakeCallNames(), f.calls);
    std::vector<SeenBox> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(IsReadFailureWarning(boxes[0], g_hwndMain));
    EXPECT_FALSE(boxes[0].ownerWasEnabled);
    // Whatever the library wrote, the state is cleared again before the warning.
    EXPECT_TRUE(g_atWarning.blockAllFF);
    EXPECT_EQ(g_atWarning.listCount, 0);
    EXPECT_EQ(g_atWarning.selected, -1);
    EXPECT_TRUE(g_atWarning.viewPainted);
    EXPECT_EQ(SendMessageA(g_hwndList, LB_GETCOUNT, 0, 0), 0);
    ExpectViewRepaintedWithoutErase();
}

INSTANTIATE_TEST_SUITE_P(
    EachPath, LoaderFailure,
    ::testing::Values(
        FailureCase{"init fails", 1, 1, 0, 4096, "ismInit ismExit"},
        FailureCase{"init fails with -1", -1, 1, 0, 4096, "ismInit ismExit"},
        FailureCase{"version fails", 0, -1, 0, 4096, "ismInit ismGetVersion ismExit"},
        FailureCase{"read fails", 0, 1, 1, 0, "ismInit ismGetVersion ismReadMem ismExit"},
        FailureCase{"read fails after a partial write", 0, 1, -1, 1000,
                    "ismInit ismGetVersion ismReadMem ismExit"},
        FailureCase{"read fails after writing it all", 0, 1, 2, 4096,
                    "ismInit ismGetVersion ismReadMem ismExit"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) {
        // GoogleTest takes only letters, digits and underscores in these names, and they must
        // differ. "init fails with -1" becomes "init_fails_with__1".
        std::string name = info.param.what;
        for (char& ch : name)
            if (!isalnum((unsigned char)ch)) ch = '_';
        return name;
    });

TEST_F(Loader, FailedInitLeavesTheDeviceInformationAsItWas) {
    // These differ from both zero and the fake's values, so clearing and fetching would each be
    // noticed.
    g_deviceInfo.fsStart = 0x1000;
    g_deviceInfo.fsEnd = 0x9000;
    g_fake.initResult = 3;
    ReloadMasterBlock();
    EXPECT_EQ(g_deviceInfo.fsStart, 0x1000u);
    EXPECT_EQ(g_deviceInfo.fsEnd, 0x9000u);
    EXPECT_EQ(Boxes().size(), 1u);
}

// Only the block, list and selection are cleared on a failure; fsStart and fsEnd stay as
// ismGetVersion delivered them.
TEST_F(Loader, FailedReadKeepsTheDeviceInformationJustFetched) {
    g_fake.readResult = 1;
    ReloadMasterBlock();
    EXPECT_EQ(g_deviceInfo.fsStart, FS_START);
    EXPECT_EQ(g_deviceInfo.fsEnd, FS_START + SECTOR_COUNT * SECTOR_SIZE);
    EXPECT_EQ(Boxes().size(), 1u);
}

struct ListCase {
    const char* what;
    const char* description;
    ListItems items;
};

TEST_F(Loader, ListsLiveEntriesInDirectoryOrderWithTheirIndex) {
    // The expected order is by entry number, whatever the order in the description: SEVEN is
    // written first but listed second. In the name without a zero byte the 26 letters remain and
    // the six digits after them are dropped.
    const ListCase cases[] = {
        {"no live entry", "fat 0 system", {}},
        {"entries 3 and 7 only", R"(file 7 "SEVEN" 2
                                    file 3 "THREE" 1)", {{"THREE", 3}, {"SEVEN", 7}}},
        {"same name twice", R"(file 1 "SAME" 1
                               file 2 "SAME" 2)", {{"SAME", 1}, {"SAME", 2}}},
        {"empty file is listed", R"(file 4 "EMPTY" empty)", {{"EMPTY", 4}}},
        {"dead entries with names", R"(file 0 "DEAD0" 1
                                       live 0 0x00
                                       file 1 "DEADFF" 2
                                       live 1 0xFF
                                       file 2 "LIVE" 3)", {{"LIVE", 2}}},
        {"name without a zero byte is cut before firstSector",
         R"(name 5 "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"
            name 6 "NEXT\x00")", {{"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 5}, {"NEXT", 6}}},
        {"Shift-JIS bytes pass unchanged", R"(file 9 "\x83\x65\x83\x58\x83\x67" 1)",
         {{"\x83\x65\x83\x58\x83\x67", 9}}},
    };
    // The same list box serves all cases, so each reload must also remove the items of the case
    // before.
    for (const ListCase& c : cases) {
        Serve(c.description);
        ResetStandInViewPaints();
        EXPECT_EQ(ReloadMasterBlock(), 0) << c.what;
        EXPECT_EQ(ReadListItems(g_hwndList), c.items) << c.what;
        UpdateWindow(g_hwndFatView);
        EXPECT_EQ(StandInViewPaints().paints, 1) << c.what;
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(Loader, NinetySixLiveEntriesGiveDataZeroToNinetyFive) {
    std::string description;
    for (int j = 0; j < 96; ++j)
        description += "file " + std::to_string(j) + " \"F" + std::to_string(j) + "\" empty\n";
    Serve(description.c_str());
    EXPECT_EQ(ReloadMasterBlock(), 0);
    ListItems items = ReadListItems(g_hwndList);
    ASSERT_EQ(items.size(), 96u);
    // Checks order as well as data: a list box that sorted its items would put F10 straight after
    // F1.
    for (int k = 0; k < 96; ++k)
        EXPECT_EQ(items[k], std::make_pair("F" + std::to_string(k), (LRESULT)k));
}

TEST_F(Loader, ReloadClearsTheSelection) {
    Serve(R"(file 0 "A" 1
             file 1 "B" 2)");
    for (int32_t readResult : {0, 1}) {
        // The first reload must succeed in both rounds, since only a filled list has an item 1 to
        // select.
        g_fake.readResult = 0;
        ASSERT_EQ(ReloadMasterBlock(), 0);
        SendMessageA(g_hwndList, LB_SETCURSEL, 1, 0);
        // Set by hand because LB_SETCURSEL sends the parent no selection notice.
        g_selectedEntry = 1;
        g_fake.readResult = readResult;
        ReloadMasterBlock();
        EXPECT_EQ(SendMessageA(g_hwndList, LB_GETCURSEL, 0, 0), LB_ERR) << readResult;
        EXPECT_EQ(g_selectedEntry, -1) << readResult;
    }
    EXPECT_EQ(Boxes().size(), 1u);
}

// A list box that refuses the item "REFUSED". LB_ERR is -1, the index with
// which LB_SETITEMDATA would set the data of every item.
// Windows takes that index as "all items"; Wine does not, so the messages
// themselves are watched.
WNDPROC g_listProc;
std::vector<int> g_setDataIndices;
LRESULT CALLBACK RefusingList(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The message is tested first, since lParam is a string pointer only for some messages.
    if (msg == LB_ADDSTRING && strcmp((const char*)lParam, "REFUSED") == 0)
        return LB_ERR;
    // Recorded and then passed on, so the data is still set and can be read back.
    if (msg == LB_SETITEMDATA)
        g_setDataIndices.push_back((int)wParam);
    return CallWindowProcA(g_listProc, hwnd, msg, wParam, lParam);
}

TEST_F(Loader, RefusedItemIsLeftOutAndTheOthersKeepTheirData) {
    g_listProc = (WNDPROC)SetWindowLongPtrA(g_hwndList, GWLP_WNDPROC, (LONG_PTR)RefusingList);
    Serve(R"(file 1 "ONE" 1
             file 2 "REFUSED" 2
             file 3 "THREE" 3)");
    g_setDataIndices.clear();
    EXPECT_EQ(ReloadMasterBlock(), 0);
    ListItems expected = {{"ONE", 1}, {"THREE", 3}};
    EXPECT_EQ(ReadListItems(g_hwndList), expected);
    // ONE goes in at 0, REFUSED gets no index, and THREE goes in at 1. Setting data for the
    // refused item would add a -1 between them.
    EXPECT_EQ(g_setDataIndices, (std::vector<int>{0, 1}));
    EXPECT_TRUE(Boxes().empty());
}

TEST(LoaderReset, BeforeAnyWindowOnlyClearsTheData) {
    // Set here so that the result does not depend on a test run earlier in the same process.
    g_hwndList = NULL;
    memset(g_masterBlock.bytes, 0x12, sizeof g_masterBlock.bytes);
    g_selectedEntry = 42;
    g_deviceInfo.fsEnd = 77;
    ResetState();
    for (unsigned char b : g_masterBlock.bytes)
        ASSERT_EQ(b, 0xFF);
    EXPECT_EQ(g_selectedEntry, -1);
    EXPECT_EQ(g_deviceInfo.fsEnd, 77u);
}

}  // namespace
