// Damaged master blocks, each served by the simulated device to the real
// tobrin.exe in a process of its own: it must not crash or hang, its list
// must show each live entry once under a name cut inside its own entry, and
// the map it draws on the screen must be the classification of the block,
// before and after a file is chosen, and again after F5.
#include <gtest/gtest.h>

#include <cstdio>

#include "corpus_images.h"
#include "documented_colours.h"
#include "image_builder.h"
#include "map_geometry.h"
#include "viewer_driver.h"
#include "viewer_digits.h"

// Cases print as their names.
void PrintTo(const DamagedImage& image, std::ostream* os) {
    *os << image.name;
}

namespace {

std::string g_exe;  // tobrin.exe, from the command line

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t k = 0; k < lines.size() && k < 12; ++k)
        out += "\n  " + lines[k];
    if (lines.size() > 12)
        out += "\n  ... " + std::to_string(lines.size() - 12) + " more";
    return out;
}

int ItemHolding(const std::vector<ListItem>& items, int entry) {
    for (size_t k = 0; k < items.size(); ++k)
        if (items[k].data == entry)
            return (int)k;
    return -1;
}

// Waits for the list's selection, which the posted click makes in its own time.
bool WaitForSelection(HWND list, int k) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < 5000; Sleep(5))
        if (Query(list, LB_GETCURSEL, 0, 0) == k)
            return true;
    return false;
}

class Corpus : public ::testing::TestWithParam<DamagedImage> {
protected:
    void SetUp() override {
        image = TempPath("tobrin-corpus", "image.bin");
        trace = TempPath("tobrin-corpus", "trace.txt");
        DeleteFileA(trace.c_str());
        ClearSimSettings();
        SetEnvironmentVariableA("TOBRIN_SIM_TRACE", trace.c_str());
        SetEnvironmentVariableA("TOBRIN_SIM_IMAGE", image.c_str());
    }
    // A viewer left behind by a failed assertion is closed, or ended.
    void TearDown() override {
        if (StillRunning(v))
            CloseViewer(v);
        DeleteFileA(image.c_str());
        DeleteFileA(trace.c_str());
    }
    std::string image, trace;
    Viewer v{};
};

// The viewer's answer to a case is checked twice: as first loaded, and after
// F5 has read the same device again over a chosen file.
void CheckList(const Viewer& v, const DamagedImage& c, const MasterBlock& mb) {
    std::vector<ListItem> shown = ListItems(v.list);
    std::vector<ListItem> wanted = c.readFails ? std::vector<ListItem>() : ExpectedItems(mb);
    EXPECT_EQ(shown, wanted) << "shown:  " << Describe(shown) << "\nwanted: " << Describe(wanted);
    if (!c.names.empty()) {
        std::vector<ListItem> byHand;
        for (size_t k = 0; k < c.names.size(); ++k)
            byHand.push_back({Widen(c.names[k]), (LRESULT)k});
        EXPECT_EQ(shown, byHand) << "shown:   " << Describe(shown)
                                 << "\nby hand: " << Describe(byHand);
    }
}

void CheckMap(const Viewer& v, const MasterBlock& mb, const DamagedImage& c, int selected,
              const char* when) {
    SectorMap map = BuildSectorMap(mb, c.fsStart, c.fsEnd, selected);
    std::vector<std::string> wrong;
    EXPECT_TRUE(WaitForMap(v.view, map, wrong)) << when << ":" << Joined(wrong);
}

// The cells worked out by hand (with the case's selection made), as the
// screen shows them, with no oracle between: each in the colour docs/format.md
// gives its state, a selected one showing its chain position.
void CheckKnownCellsOnScreen(const Viewer& v, const DamagedImage& c) {
    Capture shot = CaptureClient(v.view, MAP_WIDTH, MAP_HEIGHT);
    auto pixel = [&](int x, int y) { return shot.At(x, y); };
    for (const KnownCell& k : c.known) {
        // The cell's top-left pixel, (24 column + 1, 14 row + 1), which no digit reaches.
        int x = 24 * (k.sector % 16) + 1, y = 14 * (k.sector / 16) + 1;
        EXPECT_EQ(pixel(x, y), DOCUMENTED_CELL_COLOURS[k.state]) << "sector " << k.sector << " by hand";
        if (k.number >= 0) {
            EXPECT_EQ(NumberMismatch(pixel, k.sector, k.number), "") << "by hand";
            continue;
        }
        // Unnumbered: the whole 23 x 13 fill in that one colour.
        int other = 0;
        for (int dy = 0; dy < 13; ++dy)
            for (int dx = 0; dx < 23; ++dx)
                other += pixel(x + dx, y + dy) != DOCUMENTED_CELL_COLOURS[k.state];
        EXPECT_EQ(other, 0) << "sector " << k.sector << " by hand";
    }
}

TEST_P(Corpus, NeitherCrashesNorHangsAndShowsWhatTheBlockHolds) {
    const DamagedImage& c = GetParam();
    SCOPED_TRACE(std::string(c.name) + ", fsStart " + SimAddress(c.fsStart) + ", fsEnd " + SimAddress(c.fsEnd));
    std::vector<unsigned char> bytes = BuildImageOrThrow(c.description);
    ASSERT_TRUE(WriteFileBytes(image, bytes)) << image;
    SetSimArea(c.fsStart, c.fsEnd);
    // What the viewer holds after a refused read: the erased block.
    MasterBlock mb = FirstBlock(bytes);
    if (c.readFails)
        mb = BuildMasterBlock("");
    // The oracle agrees with the cells worked out by hand.
    SectorMap oracle = BuildSectorMap(mb, c.fsStart, c.fsEnd, c.select);
    for (const KnownCell& k : c.known)
        EXPECT_EQ(oracle.state[k.sector], k.state) << "worked out by hand: sector " << k.sector;

    v = StartViewer(g_exe);
    ASSERT_NE(v.main, (HWND)NULL) << "no window";
    ASSERT_TRUE(WaitForCalls(trace, "ismExit", 1, v.pi.dwProcessId));
    if (c.readFails) {
        SeenBox box;
        ASSERT_TRUE(WaitForBox(v.thread, box));
        EXPECT_TRUE(IsReadFailureWarning(box, v.main));
        ASSERT_TRUE(DismissBox(box));
    }
    ASSERT_TRUE(Responds(v.main)) << "hangs after the first read";
    PlaceOnTop(v.main, 0, 0);
    CheckList(v, c, mb);
    CheckMap(v, mb, c, -1, "as loaded");
    if (c.select < 0)
        CheckKnownCellsOnScreen(v, c);

    std::vector<ListItem> items = ListItems(v.list);
    int k = ItemHolding(items, c.select);
    if (c.select >= 0) {
        ASSERT_GE(k, 0) << "entry " << c.select << " is not listed";
        ASSERT_TRUE(ClickListItem(v.list, k));
        ASSERT_TRUE(WaitForSelection(v.list, k));
        ASSERT_TRUE(Responds(v.main)) << "hangs after the choice";
        CheckMap(v, mb, c, c.select, "with the file chosen");
        CheckKnownCellsOnScreen(v, c);
    }

    // The same device again, over the choice: the choice is gone.
    PostMessageA(v.list, WM_KEYDOWN, VK_F5, 1);
    ASSERT_TRUE(WaitForCalls(trace, "ismExit", 2, v.pi.dwProcessId));
    if (c.readFails) {
        SeenBox box;
        ASSERT_TRUE(WaitForBox(v.thread, box));
        ASSERT_TRUE(DismissBox(box));
    }
    ASSERT_TRUE(Responds(v.main)) << "hangs after F5";
    CheckList(v, c, mb);
    CheckMap(v, mb, c, -1, "after F5");
    EXPECT_EQ(Query(v.list, LB_GETCURSEL, 0, 0), LB_ERR);

    EXPECT_TRUE(StillRunning(v));
    EXPECT_EQ(CloseViewer(v), 0u);
}

INSTANTIATE_TEST_SUITE_P(DamagedDevices, Corpus, ::testing::ValuesIn(DamagedCorpus()),
                         [](const ::testing::TestParamInfo<DamagedImage>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        fprintf(stderr, "usage: corpus_test TOBRIN_EXE\n");
        return 2;
    }
    g_exe = argv[1];
    return RUN_ALL_TESTS();
}
