// The product's loader against the device simulator: the real import of
// olvaneif.dll, a real list box and real warning boxes, read and dismissed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app_state.h"
#include "files.h"
#include "image_builder.h"
#include "in_process.h"
#include "loader.h"
#include "msgbox.h"
#include "sim.h"

namespace {

// An area at an address of its own, so the record is seen to come from the device.
constexpr uint32_t FS_START = 0x00300000;
// Must agree with the sectors line of IMAGE: 40 * 4096 is 163840 bytes, the size in the expected
// traces, and 0x00300000 + 0x28000 gives their fsEnd, 0x00328000.
constexpr int AREA_SECTORS = 40;

// Entries 0, 2 and 5 are to be listed and 3 is not, since its live byte is set to 0x00. Index 1 is
// left out, so from the second row on a row number differs from its entry index.
const char* const IMAGE = R"(sectors 40
                             fat 0 system
                             file 0 "BOOT.CFG" 1
                             file 2 "\x83\x81\x83\x82.TXT" 2 5 3
                             file 3 "GONE.TMP" 4
                             live 3 0x00
                             file 5 "EMPTY" empty
                             fat 6-9 invalid)";

bool BlockAllFF() {
    for (unsigned char b : g_masterBlock.bytes)
        if (b != 0xFF)
            return false;
    return true;
}

class LoaderWithSimulator : public ::testing::Test {
protected:
    void SetUp() override {
        ClearSimSettings();
        ASSERT_TRUE(CreateStandInWindows());
        // The record and the state are globals that outlast a test, so without this an earlier
        // test's values could satisfy the checks.
        memset(&g_deviceInfo, 0, sizeof g_deviceInfo);
        ResetState();

        image = BuildImageOrThrow(IMAGE);
        imagePath = TempPath("devsim_loader_test", "image.bin");
        tracePath = TempPath("devsim_loader_test", "trace.txt");
        ASSERT_TRUE(WriteFileBytes(imagePath, image));
        // The simulator appends to its trace, so one left by an earlier run would spoil the exact
        // comparison of calls.
        DeleteFileA(tracePath.c_str());
        SetEnvironmentVariableA("TOBRIN_SIM_IMAGE", imagePath.c_str());
        // The same address as FS_START, as text; the two must be changed together.
        SetEnvironmentVariableA("TOBRIN_SIM_FS_START", "0x00300000");
        SetEnvironmentVariableA("TOBRIN_SIM_TRACE", tracePath.c_str());
        watcher = StartBoxWatcher();
    }
    void TearDown() override {
        // Boxes() sets watcher to NULL, so a test that has collected its boxes does not stop it
        // twice. It is also NULL when SetUp ended early on a failed ASSERT, since gtest still runs
        // TearDown then.
        if (watcher)
            StopBoxWatcher(watcher);
        DestroyStandInWindows();
        ClearSimSettings();
        DeleteFileA(imagePath.c_str());
        DeleteFileA(tracePath.c_str());
    }
    // Ends the watching, so call it once per test and after the last call that may raise a box.
    std::vector<SeenBox> Boxes() {
        std::vector<SeenBox> seen = StopBoxWatcher(watcher);
        watcher = NULL;
        return seen;
    }
    std::vector<unsigned char> image;
    std::string imagePath, tracePath;
    BoxWatcher* watcher = NULL;
};

TEST_F(LoaderWithSimulator, ListsTheImageServedThroughTheDevice) {
    ASSERT_EQ(ReloadMasterBlock(), 0);
    // Each pair is the text shown and the entry index stored with it, so the second row carries 2
    // and not 1.
    ListItems expected = {{"BOOT.CFG", 0}, {"\x83\x81\x83\x82.TXT", 2}, {"EMPTY", 5}};
    EXPECT_EQ(ReadListItems(g_hwndList), expected);
    EXPECT_EQ(memcmp(g_masterBlock.bytes, image.data(), SECTOR_SIZE), 0);
    EXPECT_EQ(g_deviceInfo.fsStart, FS_START);
    EXPECT_EQ(g_deviceInfo.fsEnd, FS_START + AREA_SECTORS * SECTOR_SIZE);
    EXPECT_EQ(g_selectedEntry, -1);
    EXPECT_TRUE(Boxes().empty());
    std::vector<std::string> calls = {
        "ismInit -> 0 image=" + imagePath + " bytes=163840",
        "ismGetVersion(info, 0) -> 1 fsStart=0x00300000 fsEnd=0x00328000",
        "ismReadMem(0x00300000, 4096) -> 0",
        "ismExit -> 0",
    };
    EXPECT_EQ(TracedCalls(tracePath), calls);
}

struct FailureCase {
    const char* fail;
    std::vector<std::string> calls;  // the reload's calls as traced; IMAGE stands for the image's path
};

void PrintTo(const FailureCase& f, std::ostream* os) { *os << f.fail; }

class LoaderWithFailingSimulator : public LoaderWithSimulator,
                                   public ::testing::WithParamInterface<FailureCase> {};

// After a good reload with a file selected, a failed one warns and leaves
// the state cleared, whatever the device wrote into the block.
TEST_P(LoaderWithFailingSimulator, WarnsAndLeavesTheStateCleared) {
    const FailureCase& f = GetParam();
    // The good reload gives the failing one a list, a block and a record to work against; without
    // it the cleared state would prove little.
    ASSERT_EQ(ReloadMasterBlock(), 0);
    SendMessageA(g_hwndList, LB_SETCURSEL, 1, 0);
    // Row 1 of the list is entry 2, so the selection and this global agree before the failure.
    g_selectedEntry = 2;
    // Drops the good reload's calls, so the comparison at the end sees the failing reload alone.
    DeleteFileA(tracePath.c_str());

    SetEnvironmentVariableA("TOBRIN_SIM_FAIL", f.fail);
    EXPECT_EQ(ReloadMasterBlock(), -1);
    std::vector<SeenBox> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(IsReadFailureWarning(boxes[0], g_hwndMain));
    EXPECT_EQ(SendMessageA(g_hwndList, LB_GETCOUNT, 0, 0), 0);
    EXPECT_TRUE(BlockAllFF());
    EXPECT_EQ(g_selectedEntry, -1);
    // The record keeps what the last good ismGetVersion gave.
    EXPECT_EQ(g_deviceInfo.fsStart, FS_START);
    EXPECT_EQ(g_deviceInfo.fsEnd, FS_START + AREA_SECTORS * SECTOR_SIZE);
    std::vector<std::string> expected = f.calls;
    for (std::string& call : expected) {
        // The path is known only at run time, so it replaces the 5 letters of IMAGE that follow
        // the 6 of "image=". The init case has no such text and stays as written.
        size_t at = call.find("image=IMAGE");
        if (at != std::string::npos)
            call.replace(at + 6, 5, imagePath);
    }
    EXPECT_EQ(TracedCalls(tracePath), expected);
}

// The partial case matters for the block: 2048 bytes of the device's data have arrived when the
// read fails, and BlockAllFF must still hold. The fail words also serve as test names, which gtest
// limits to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    EachCall, LoaderWithFailingSimulator,
    ::testing::Values(
        FailureCase{"init", {"ismInit -> 1 (injected failure)", "ismExit -> 0"}},
        FailureCase{"version",
                    {"ismInit -> 0 image=IMAGE bytes=163840", "ismGetVersion(info, 0) -> -1 (injected failure)",
                     "ismExit -> 0"}},
        FailureCase{"read",
                    {"ismInit -> 0 image=IMAGE bytes=163840",
                     "ismGetVersion(info, 0) -> 1 fsStart=0x00300000 fsEnd=0x00328000",
                     "ismReadMem(0x00300000, 4096) -> 1 (injected failure)", "ismExit -> 0"}},
        FailureCase{"partial",
                    {"ismInit -> 0 image=IMAGE bytes=163840",
                     "ismGetVersion(info, 0) -> 1 fsStart=0x00300000 fsEnd=0x00328000",
                     "ismReadMem(0x00300000, 4096) -> 1 (injected partial read, 2048 bytes written)",
                     "ismExit -> 0"}}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.fail); });

}  // namespace
