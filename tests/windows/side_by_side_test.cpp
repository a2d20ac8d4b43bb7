// Two copies of tobrin.exe at once against the simulated device, each told by
// a control file of its own which image to serve. Each reads the device by
// itself: its own connection for every reload (balanced ismInit and ismExit
// under its pid), its own list, its own warning that leaves the other copy
// working; and each closes with exit code 0.
//
// Each copy writes a trace of its own: under Wine two processes appending to
// one file at the same moment can lose a line.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "image_builder.h"
#include "viewer_driver.h"

namespace {

std::string g_exe;  // tobrin.exe, from the command line

const char* const IMAGE_A1 = R"(fat 0 system
    file 0 "A-ONE.TXT" 1 2)";
const char* const IMAGE_A2 = R"(fat 0 system
    file 4 "A-TWO.TXT" 3
    file 5 "A-TWO-MORE.TXT" 4 5)";
const char* const IMAGE_B1 = R"(fat 0-1 system
    file 2 "B-ONE.BIN" 8 9 10)";
const char* const IMAGE_B2 = R"(file 9 "B-TWO.BIN" empty
    file 10 "B-TWO-MORE.BIN" 20)";

struct Copy {
    std::string control;
    std::string trace;
    Viewer viewer;
    int reloads = 0;  // reloads asked of it so far, the first read included
};

// Per process: how often each call came, and whether each connection was
// closed before the next was opened.
struct Connections {
    std::map<std::string, int> calls;
    int open = 0;
    bool nested = false;
    bool unclosedAtEnd() const { return open != 0; }
};

std::map<unsigned long, Connections> ByProcess(const std::vector<TraceCall>& trace) {
    std::map<unsigned long, Connections> by;
    for (const TraceCall& c : trace) {
        Connections& p = by[c.pid];
        p.calls[c.name]++;
        if (c.name == "ismInit") {
            p.nested = p.nested || p.open != 0;
            p.open = 1;
        } else if (c.name == "ismExit") {
            p.open = 0;
        }
    }
    return by;
}

class SideBySide : public ::testing::Test {
protected:
    void SetUp() override {
        const char* images[] = {IMAGE_A1, IMAGE_A2, IMAGE_B1, IMAGE_B2};
        for (int k = 0; k < 4; ++k) {
            paths[k] = TempPath("tobrin-side", ("image" + std::to_string(k) + ".bin").c_str());
            bytes[k] = BuildImageOrThrow(images[k]);
            ASSERT_TRUE(WriteFileBytes(paths[k], bytes[k])) << paths[k];
        }
        a.control = TempPath("tobrin-side", "control-a.txt");
        b.control = TempPath("tobrin-side", "control-b.txt");
        a.trace = TempPath("tobrin-side", "trace-a.txt");
        b.trace = TempPath("tobrin-side", "trace-b.txt");
        DeleteFileA(a.trace.c_str());
        DeleteFileA(b.trace.c_str());
        ClearSimSettings();
    }
    void TearDown() override {
        for (Copy* c : {&a, &b}) {
            if (StillRunning(c->viewer))
                CloseViewer(c->viewer);
            DeleteFileA(c->control.c_str());
            DeleteFileA(c->trace.c_str());
        }
        for (const std::string& p : paths)
            DeleteFileA(p.c_str());
    }

    void Serve(Copy& c, int image, const char* failure = NULL) {
        std::string text = "TOBRIN_SIM_IMAGE=" + paths[image] + "\n";
        if (failure != NULL)
            text += std::string("TOBRIN_SIM_FAIL=") + failure + "\n";
        ASSERT_TRUE(WriteTextAtomically(c.control, text));
    }
    // Each copy finds its files through the environment it starts with.
    void Start(Copy& c) {
        SetEnvironmentVariableA("TOBRIN_SIM_CONTROL", c.control.c_str());
        SetEnvironmentVariableA("TOBRIN_SIM_TRACE", c.trace.c_str());
        c.viewer = StartViewer(g_exe);
        c.reloads = 1;
    }
    void PressF5(Copy& c) {
        PostMessageA(c.viewer.list, WM_KEYDOWN, VK_F5, 1);
        c.reloads++;
    }
    bool Reloaded(const Copy& c) {
        return WaitForCalls(c.trace, "ismExit", c.reloads, c.viewer.pi.dwProcessId);
    }
    std::vector<ListItem> Expected(int image) { return ExpectedItems(FirstBlock(bytes[image])); }

    std::string paths[4];
    std::vector<unsigned char> bytes[4];
    Copy a, b;
};

TEST_F(SideBySide, EachCopyReadsTheDeviceByItself) {
    Serve(a, 0);
    Serve(b, 2);
    Start(a);
    Start(b);
    ASSERT_NE(a.viewer.main, (HWND)NULL);
    ASSERT_NE(b.viewer.main, (HWND)NULL);
    ASSERT_NE(a.viewer.main, b.viewer.main);
    ASSERT_NE(a.viewer.pi.dwProcessId, b.viewer.pi.dwProcessId);
    ASSERT_TRUE(Reloaded(a));
    ASSERT_TRUE(Reloaded(b));
    ASSERT_TRUE(Responds(a.viewer.main));
    ASSERT_TRUE(Responds(b.viewer.main));
    EXPECT_EQ(ListItems(a.viewer.list), Expected(0));
    EXPECT_EQ(ListItems(b.viewer.list), Expected(2));

    // F5 in both at once, each copy given another image every round.
    for (int round = 0; round < 6; ++round) {
        int imageA = round % 2 == 0 ? 1 : 0;
        int imageB = round % 2 == 0 ? 3 : 2;
        Serve(a, imageA);
        Serve(b, imageB);
        PressF5(a);
        PressF5(b);
        ASSERT_TRUE(Reloaded(a)) << "round " << round;
        ASSERT_TRUE(Reloaded(b)) << "round " << round;
        ASSERT_TRUE(Responds(a.viewer.main)) << "round " << round;
        ASSERT_TRUE(Responds(b.viewer.main)) << "round " << round;
        EXPECT_EQ(ListItems(a.viewer.list), Expected(imageA)) << "round " << round;
        EXPECT_EQ(ListItems(b.viewer.list), Expected(imageB)) << "round " << round;
    }

    // A's read fails; while its warning is up, B reads on undisturbed.
    Serve(a, 0, "read");
    Serve(b, 3);
    PressF5(a);
    ASSERT_TRUE(Reloaded(a));
    SeenBox warning;
    ASSERT_TRUE(WaitForBox(a.viewer.thread, warning));
    EXPECT_TRUE(IsReadFailureWarning(warning, a.viewer.main));
    PressF5(b);
    ASSERT_TRUE(Reloaded(b));
    ASSERT_TRUE(Responds(b.viewer.main));
    EXPECT_EQ(ListItems(b.viewer.list), Expected(3));
    SeenBox none;
    EXPECT_FALSE(ReadBox(b.viewer.thread, none)) << "B warned: " << none.text;
    EXPECT_TRUE(IsWindow(warning.hwnd)) << "A's warning went by itself";
    EXPECT_TRUE(Responds(a.viewer.main));
    ASSERT_TRUE(DismissBox(warning));
    ASSERT_TRUE(Responds(a.viewer.main));
    EXPECT_TRUE(ListItems(a.viewer.list).empty());
    EXPECT_EQ(ListItems(b.viewer.list), Expected(3));

    // A's device answers again.
    Serve(a, 1);
    PressF5(a);
    ASSERT_TRUE(Reloaded(a));
    ASSERT_TRUE(Responds(a.viewer.main));
    EXPECT_EQ(ListItems(a.viewer.list), Expected(1));

    DWORD pidA = a.viewer.pi.dwProcessId, pidB = b.viewer.pi.dwProcessId;
    EXPECT_EQ(CloseViewer(a.viewer), 0u);
    EXPECT_EQ(CloseViewer(b.viewer), 0u);

    // Each trace holds its own copy's calls only: a connection of its own for
    // every reload, closed before the next was opened. A failed read still
    // reads, so every reload makes all four calls.
    const struct {
        const Copy* copy;
        DWORD pid;
        const char* name;
    } copies[] = {{&a, pidA, "A"}, {&b, pidB, "B"}};
    for (const auto& c : copies) {
        std::vector<TraceCall> calls = ReadTrace(c.copy->trace);
        std::string lines;
        for (const TraceCall& call : calls)
            lines += "\n  " + call.line;
        std::map<unsigned long, Connections> by = ByProcess(calls);
        ASSERT_EQ(by.size(), 1u) << c.name << lines;
        Connections& p = by[c.pid];
        int reloads = c.copy->reloads;
        EXPECT_EQ(p.calls["ismInit"], reloads) << c.name << lines;
        EXPECT_EQ(p.calls["ismGetVersion"], reloads) << c.name << lines;
        EXPECT_EQ(p.calls["ismReadMem"], reloads) << c.name << lines;
        EXPECT_EQ(p.calls["ismExit"], reloads) << c.name << lines;
        EXPECT_FALSE(p.nested) << c.name << " opened a connection inside another" << lines;
        EXPECT_FALSE(p.unclosedAtEnd()) << c.name << " left its connection open" << lines;
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        fprintf(stderr, "usage: side_by_side_test TOBRIN_EXE\n");
        return 2;
    }
    g_exe = argv[1];
    return RUN_ALL_TESTS();
}
