// The viewer left running for thousands of reloads. Its own start-up and
// message loop run on this process's main thread against the simulated
// device (the real olvaneif.dll import); a second thread plays the engineer:
// F5 again and again over sound and damaged images and every failure the
// device can give, each warning read and dismissed, a file chosen between
// reloads. Every reload is checked (device calls, warning, list, choice, an
// answer: see Responds), and the GDI and USER objects and the memory of the
// process are counted after a warm-up and at the end: they must not grow.
//
// In-process so the counts are exact: under Wine GetGuiResources gives 0 and
// another process's memory figures are rough, but this process can look at
// its own handle tables and address space.
//
//   soak_test [RELOADS]       500 unless given; TOBRIN_SOAK_RELOADS wins
#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app_state.h"
#include "corpus_images.h"
#include "gdi_count.h"
#include "ids.h"
#include "image_builder.h"
#include "main.h"
#include "sim_failures.h"
#include "viewer_driver.h"

namespace {

int g_reloads = 500;

// ---- what the process holds ----

// The USER objects a program like the viewer can make: windows (its message
// boxes and their controls among them), menus, icons and cursors.
struct WindowCount {
    DWORD pid;
    int n;
};

BOOL CALLBACK CountChild(HWND, LPARAM lParam) {
    ((WindowCount*)lParam)->n++;
    return TRUE;
}

BOOL CALLBACK CountTopLevel(HWND hwnd, LPARAM lParam) {
    WindowCount* c = (WindowCount*)lParam;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == c->pid) {
        ++c->n;
        EnumChildWindows(hwnd, CountChild, lParam);
    }
    return TRUE;
}

// Every window of the process: the top-level ones, the message-only ones and
// all their descendants.
int Windows() {
    WindowCount c = {GetCurrentProcessId(), 0};
    EnumWindows(CountTopLevel, (LPARAM)&c);
    for (HWND h = NULL; (h = FindWindowExA(HWND_MESSAGE, h, NULL, NULL)) != NULL;)
        CountTopLevel(h, (LPARAM)&c);
    return c.n;
}

// Wine keeps menus and icons in its table of USER handles, handle 0x20 +
// 2 * slot, and finds one of this process's by a handle without its
// generation bits as well.
constexpr unsigned USER_SLOTS = 32720;

// The USER objects by kind, as Wine's table holds them.
struct UserKinds {
    int windows = 0;
    int menus = 0;
    int icons = 0;
};

UserKinds CountUserKinds() {
    UserKinds k;
    k.windows = Windows();
    for (unsigned slot = 0; slot < USER_SLOTS; ++slot) {
        UINT_PTR h = 0x20 + 2 * slot;
        ICONINFO ii;
        if (IsMenu((HMENU)h)) {
            ++k.menus;
        } else if (GetIconInfo((HICON)h, &ii)) {
            // The answer comes as fresh bitmaps, which must not count as leaks.
            DeleteObject(ii.hbmMask);
            if (ii.hbmColor != NULL)
                DeleteObject(ii.hbmColor);
            ++k.icons;
        }
    }
    return k;
}

std::string KindsText(const UserKinds& k) {
    return std::to_string(k.windows) + " windows, " + std::to_string(k.menus) + " menus, " +
           std::to_string(k.icons) + " icons and cursors";
}

int UserObjects() {
    DWORD n = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    if (n > 0)
        return (int)n;
    UserKinds k = CountUserKinds();
    return k.windows + k.menus + k.icons;
}

// Committed private memory: heaps, stacks and every other allocation of the
// Windows side of the process.
unsigned long long PrivateBytes() {
    unsigned long long total = 0;
    MEMORY_BASIC_INFORMATION mi;
    for (const char* p = NULL; VirtualQuery(p, &mi, sizeof mi) == sizeof mi;) {
        if (mi.State == MEM_COMMIT && mi.Type == MEM_PRIVATE)
            total += mi.RegionSize;
        const char* next = (const char*)mi.BaseAddress + mi.RegionSize;
        if (next <= p)
            break;
        p = next;
    }
    return total;
}

// Bytes in use in every heap of the process: what the program and the
// system's Windows side have allocated and not yet freed, to the byte.
unsigned long long HeapBytes() {
    HANDLE heaps[64];
    DWORD n = GetProcessHeaps(64, heaps);
    unsigned long long total = 0;
    for (DWORD k = 0; k < n && k < 64; ++k) {
        if (!HeapLock(heaps[k]))
            continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[k], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                total += entry.cbData;
        HeapUnlock(heaps[k]);
    }
    return total;
}

// Under Wine the Unix side of the process (the X libraries among it) has
// memory that no walk of the address space sees. Wine fills PagefileUsage
// with the kernel's count of the process's anonymous resident and swapped
// pages, which covers both sides; Windows with its private commit.
unsigned long long AnonymousBytes() {
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    return pmc.PagefileUsage;
}

unsigned long long WorkingSet() {
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    return pmc.WorkingSetSize;
}

struct Snapshot {
    int reloads;
    int gdi;
    int user;
    unsigned long long heapBytes;
    unsigned long long privateBytes;
    unsigned long long anonymous;
    unsigned long long workingSet;
};

Snapshot Take(int reloads) {
    // USER first: reading an icon makes and frees bitmaps.
    Snapshot s;
    s.reloads = reloads;
    s.user = UserObjects();
    s.gdi = GdiObjects();
    s.heapBytes = HeapBytes();
    s.privateBytes = PrivateBytes();
    s.anonymous = AnonymousBytes();
    s.workingSet = WorkingSet();
    return s;
}

std::string KiB(long long bytes) {
    return std::to_string(bytes / 1024) + " KiB";
}

std::string Line(const Snapshot& s) {
    char text[256];
    snprintf(text, sizeof text,
             "after %6d reloads: GDI %4d, USER %4d, heaps %llu B, private %s, anonymous %s, "
             "working set %s",
             s.reloads, s.gdi, s.user, s.heapBytes, KiB((long long)s.privateBytes).c_str(),
             KiB((long long)s.anonymous).c_str(), KiB((long long)s.workingSet).c_str());
    return text;
}

// The counts must see what they are meant to: each object made shows, and
// all are gone again once freed. Done twice, and checked the second time,
// so that whatever the system makes for a thread's first window is there.
// Run on the viewer's thread between two of its messages (see OnViewerThread).
void CheckTheCountsSeeObjects() {
    // Each kind is held to its own count, so that a count that does not
    // move as it should says which kind it was.
    for (int round = 0; round < 2; ++round) {
        UserKinds user = CountUserKinds();
        int gdi = GdiObjects();
        HWND window = CreateWindowExA(0, "STATIC", "probe", WS_POPUP, 0, 0, 1, 1, NULL, NULL,
                                      NULL, NULL);
        UserKinds withWindow = CountUserKinds();
        HMENU menu = CreateMenu();
        UserKinds withMenu = CountUserKinds();
        HICON icon = CopyIcon(LoadIconA(NULL, IDI_APPLICATION));
        UserKinds withIcon = CountUserKinds();
        int gdiBefore = GdiObjects();
        HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
        int withBrush = GdiObjects();
        DestroyWindow(window);
        DestroyMenu(menu);
        DestroyIcon(icon);
        DeleteObject(brush);
        UserKinds after = CountUserKinds();
        if (round == 1) {
            std::string seen = "before: " + KindsText(user) + "; with the window: " +
                               KindsText(withWindow) + "; with the menu: " + KindsText(withMenu) +
                               "; with the icon: " + KindsText(withIcon) +
                               "; freed: " + KindsText(after);
            EXPECT_GT(withWindow.windows, user.windows) << "a window; " << seen;
            EXPECT_EQ(withMenu.menus, withWindow.menus + 1) << "a menu; " << seen;
            EXPECT_EQ(withIcon.icons, withMenu.icons + 1) << "an icon; " << seen;
            EXPECT_EQ(withBrush, gdiBefore + 1) << "a brush";
            EXPECT_EQ(after.windows, user.windows) << "all freed; " << seen;
            EXPECT_EQ(after.menus, user.menus) << "all freed; " << seen;
            EXPECT_EQ(after.icons, user.icons) << "all freed; " << seen;
            EXPECT_EQ(GdiObjects(), gdi) << "all freed";
        }
    }
    unsigned long long heapBefore = HeapBytes();
    void* small = HeapAlloc(GetProcessHeap(), 0, 100);
    EXPECT_GE(HeapBytes(), heapBefore + 100);
    HeapFree(GetProcessHeap(), 0, small);
    EXPECT_EQ(HeapBytes(), heapBefore);
    unsigned long long before = PrivateBytes(), anonymousBefore = AnonymousBytes();
    const SIZE_T size = 1 << 20;
    char* block = (char*)VirtualAlloc(NULL, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    memset(block, 1, size);
    EXPECT_GE(PrivateBytes(), before + size);
    EXPECT_GE(AnonymousBytes(), anonymousBefore + size / 2);
    VirtualFree(block, 0, MEM_RELEASE);
}

// ---- counting while no thread is busy ----

// The counts take in every object of the process. Taken on the driver's
// thread they raced the viewer's thread and Wine's own work: under load the
// process's windows came and went by one while the driver counted, so an
// icon made in between seemed not to count. So they are taken on the
// viewer's own thread, which already has its windows, in a message to a
// window of this test's own that the thread handles between two of the
// viewer's messages while the driver waits for it.
constexpr UINT WM_TAKE_SNAPSHOT = WM_APP + 1;  // wParam reloads, lParam Snapshot*
constexpr UINT WM_CHECK_COUNTS = WM_APP + 2;
// The viewer's choice, g_selectedEntry, is its thread's to write; the
// driver reads it there too. lParam int32_t*.
constexpr UINT WM_READ_CHOICE = WM_APP + 3;

LRESULT CALLBACK ProbeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TAKE_SNAPSHOT) {
        *(Snapshot*)lParam = Take((int)wParam);
        return 1;
    }
    if (msg == WM_CHECK_COUNTS) {
        CheckTheCountsSeeObjects();
        return 1;
    }
    if (msg == WM_READ_CHOICE) {
        *(int32_t*)lParam = g_selectedEntry;
        return 1;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A message-only window on the calling thread, which must be the viewer's.
HWND MakeProbe() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ProbeProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "TOBRIN.SOAK.PROBE";
    RegisterClassA(&wc);
    return CreateWindowExA(0, wc.lpszClassName, NULL, 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
                           wc.hInstance, NULL);
}

// Counting every slot takes a while under load; a viewer that never takes
// the message fails the run instead of hanging it.
bool OnViewerThread(HWND probe, UINT msg, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR done = 0;
    return SendMessageTimeoutA(probe, msg, wParam, lParam, SMTO_NORMAL, 120000, &done) != 0 &&
           done == 1;
}

// ---- what the driver serves and expects ----

struct SoakImage {
    std::string label;
    std::string path;
    uint32_t fsStart, fsEnd;
    bool readFails;
    std::vector<ListItem> expected;
};

struct Step {
    int image;
    const char* failure;  // what TOBRIN_SIM_FAIL injects, or NULL
};



std::string FullDirectory() {
    std::string d = "fat 0-3 system\n";
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
        char line[96];
        int first = 4 + 5 * j;
        snprintf(line, sizeof line, "file %d \"FILE%02d.BIN\"", j, j);
        d += line;
        for (int s = first; s <= first + j % 5; ++s)
            d += " " + std::to_string(s);
        d += "\n";
    }
    return d;
}

SoakImage Image(const std::string& label, const std::string& description, uint32_t fsStart,
                uint32_t fsEnd, bool readFails) {
    SoakImage im;
    im.label = label;
    im.path = TempPath("tobrin-soak", (label + ".bin").c_str());
    im.fsStart = fsStart;
    im.fsEnd = fsEnd;
    im.readFails = readFails;
    // One sector on disk is enough: past the file the device reads as erased.
    std::vector<unsigned char> bytes = BuildImageOrThrow("sectors 1\n" + description);
    EXPECT_TRUE(WriteFileBytes(im.path, bytes)) << im.path;
    if (!readFails)
        im.expected = ExpectedItems(FirstBlock(bytes));
    return im;
}

std::vector<SoakImage> SoakImages() {
    const uint32_t start = CORPUS_FS_START;
    const char* fewFiles = R"(fat 0-3 system
        file 0 "README.TXT" 4 5
        file 1 "\x83\x81\x83\x82.TXT" 6 9 7
        file 3 "EMPTY" empty
        fat 20-29 invalid)";
    std::vector<SoakImage> images = {
        Image("FewFiles", fewFiles, start, start + WHOLE_MAP, false),
        Image("FullDirectory", FullDirectory(), start, start + WHOLE_MAP, false),
        Image("NoFiles", "fat 0 system", start, start + WHOLE_MAP, false),
        Image("SmallerArea", fewFiles, start, start + 400 * SECTOR_SIZE, false),
    };
    // A full list costs the viewer a third of a second under Wine, so of the
    // seeded noise (96 live entries each) one block is enough here; the
    // corpus test has them all.
    for (const DamagedImage& d : DamagedCorpus()) {
        std::string name = d.name;
        if (name.compare(0, 6, "Random") == 0 && name != "RandomBytes1")
            continue;
        images.push_back(Image(d.name, d.description, d.fsStart, d.fsEnd, d.readFails));
    }
    return images;
}

// Every image in turn, and after every second one an injected failure, the
// four kinds in rotation.
std::vector<Step> Cycle(size_t imageCount) {
    std::vector<Step> steps;
    int failure = 0;
    for (size_t k = 0; k < imageCount; ++k) {
        steps.push_back({(int)k, NULL});
        if (k % 2 == 1)
            steps.push_back({(int)((k + 3) % imageCount),
                             InjectedFailures()[failure++ % InjectedFailures().size()].name});
    }
    return steps;
}

// A reload's calls as the simulator's table of failures gives them.
std::vector<std::string> ExpectedCalls(const char* failure) {
    std::string calls = "ismInit ismGetVersion ismReadMem ismExit";
    for (const InjectedFailure& f : InjectedFailures())
        if (failure != NULL && strcmp(failure, f.name) == 0)
            calls = f.calls;
    std::vector<std::string> names;
    for (size_t start = 0; start < calls.size();) {
        size_t end = calls.find(' ', start);
        end = end == std::string::npos ? calls.size() : end;
        names.push_back(calls.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// ---- the driver ----

struct Soak {
    DWORD uiThread;
    HWND probe;  // on the viewer's thread, see OnViewerThread
    std::vector<SoakImage> images;
    std::vector<Step> cycle;
    Step settle;
    std::string trace;
    HWND main, list;
    TraceTail tail;
    int problems;
    int failed, selections;
    std::vector<Snapshot> snapshots;  // after the warm-up, along the way, at the end
    double seconds;
};

constexpr int MAX_PROBLEMS = 20;

void Problem(Soak& s, int reload, const std::string& what) {
    ++s.problems;
    ADD_FAILURE() << "reload " << reload << ": " << what;
}

// The calls of one reload, up to its ismExit.
bool CallsOfOneReload(Soak& s, std::vector<std::string>& names) {
    names.clear();
    std::vector<TraceCall> calls;
    for (DWORD start = GetTickCount(); GetTickCount() - start < 10000; Sleep(1)) {
        calls.clear();
        ReadNewCalls(s.tail, calls);
        for (const TraceCall& c : calls) {
            names.push_back(c.name);
            if (c.name == "ismExit")
                return true;
        }
    }
    return false;
}

// The viewer's choice as its thread sees it; -2 when it did not say.
int32_t Choice(Soak& s) {
    int32_t entry = -2;
    OnViewerThread(s.probe, WM_READ_CHOICE, 0, (LPARAM)&entry);
    return entry;
}

// The choice is made by a posted click, handled in the viewer's own time.
bool WaitForChoice(Soak& s, int k, LRESULT entry) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < 5000; Sleep(1))
        if (Query(s.list, LB_GETCURSEL, 0, 0) == k && Choice(s) == (int32_t)entry)
            return true;
    return false;
}

void OneReload(Soak& s, int reload, const Step& step) {
    const SoakImage& im = s.images[step.image];
    bool fails = step.failure != NULL || im.readFails;
    // The simulator takes its settings afresh at every ismInit.
    SetEnvironmentVariableA("TOBRIN_SIM_IMAGE", im.path.c_str());
    SetSimArea(im.fsStart, im.fsEnd);
    SetEnvironmentVariableA("TOBRIN_SIM_FAIL", step.failure);
    PostMessageA(s.list, WM_KEYDOWN, VK_F5, 1);

    std::string what = im.label + (step.failure != NULL ? std::string(", ") + step.failure : "");
    std::vector<std::string> names;
    if (!CallsOfOneReload(s, names)) {
        Problem(s, reload, what + ": no ismExit in the trace");
        return;
    }
    if (names != ExpectedCalls(step.failure))
        Problem(s, reload, what + ": the device calls are not those of one reload");
    if (fails) {
        ++s.failed;
        SeenBox box;
        if (!WaitForBox(s.uiThread, box)) {
            Problem(s, reload, what + ": no warning");
            return;
        }
        ::testing::AssertionResult warning = IsReadFailureWarning(box, s.main);
        if (!warning)
            Problem(s, reload, what + ": " + warning.message());
        if (!Responds(s.main))
            Problem(s, reload, what + ": no answer while the warning is up");
        if (!DismissBox(box))
            Problem(s, reload, what + ": the warning does not go");
    }
    if (!Responds(s.main)) {
        Problem(s, reload, what + ": no answer");
        return;
    }
    SeenBox extra;
    if (ReadBox(s.uiThread, extra))
        Problem(s, reload, what + ": a second box: " + extra.text);
    std::vector<ListItem> shown = ListItems(s.list);
    const std::vector<ListItem> none;
    const std::vector<ListItem>& wanted = fails ? none : im.expected;
    if (shown != wanted)
        Problem(s, reload, what + ": the list shows " + Describe(shown) + "\ninstead of " +
                               Describe(wanted));
    if (Choice(s) != -1)
        Problem(s, reload, what + ": a choice survived the reload");
    if (shown.empty() || shown != wanted)
        return;
    // Choose a file, now and then another, before the next F5.
    for (int pick = 0; pick < 1 + reload % 2; ++pick) {
        int k = (reload * 7 + pick * 13) % (int)shown.size();
        ++s.selections;
        if (!ClickListItem(s.list, k) || !WaitForChoice(s, k, shown[k].data))
            Problem(s, reload, what + ": choosing item " + std::to_string(k) + " gave entry " +
                                   std::to_string(Choice(s)));
    }
}

// Counts are taken in one and the same state, so that the list's own
// storage does not count: just after a reload of the image without files.
Snapshot Settled(Soak& s, int reloads) {
    OneReload(s, reloads, s.settle);
    Snapshot snap{};
    if (!OnViewerThread(s.probe, WM_TAKE_SNAPSHOT, reloads, (LPARAM)&snap))
        Problem(s, reloads, "the viewer's thread did not take the counts");
    return snap;
}

void Drive(Soak* soak) {
    Soak& s = *soak;
    for (int k = 0; k < 1000 && s.main == NULL; ++k) {
        s.main = FindMainWindow(GetCurrentProcessId());
        if (s.main == NULL)
            Sleep(10);
    }
    if (s.main == NULL) {
        ADD_FAILURE() << "the viewer's window did not come up";
        PostThreadMessageA(s.uiThread, WM_QUIT, 1, 0);
        return;
    }
    s.list = GetDlgItem(s.main, IDC_FILELIST);
    std::vector<std::string> first;
    if (!CallsOfOneReload(s, first) || !Responds(s.main)) {
        ADD_FAILURE() << "the first read did not end";
        PostMessageA(s.main, WM_CLOSE, 0, 0);
        return;
    }
    if (!OnViewerThread(s.probe, WM_CHECK_COUNTS, 0, 0))
        ADD_FAILURE() << "the viewer's thread did not check the counts";

    // One whole round first, so that every path has run and whatever the
    // system sets up on first use is there before the counting starts.
    int reload = 0;
    for (size_t k = 0; k < s.cycle.size() && s.problems < MAX_PROBLEMS; ++k, ++reload)
        OneReload(s, reload, s.cycle[reload % s.cycle.size()]);
    s.snapshots.reserve(16);
    s.snapshots.push_back(Settled(s, 0));

    auto started = std::chrono::steady_clock::now();
    int every = g_reloads >= 5 ? g_reloads / 5 : 1;
    for (int k = 1; k <= g_reloads && s.problems < MAX_PROBLEMS; ++k, ++reload) {
        OneReload(s, reload, s.cycle[reload % s.cycle.size()]);
        if (k % every == 0 && k < g_reloads)
            s.snapshots.push_back(Settled(s, k));
    }
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!Responds(s.main))
        ADD_FAILURE() << "no answer at the end";
    s.snapshots.push_back(Settled(s, g_reloads));
    PostMessageA(s.main, WM_CLOSE, 0, 0);
}

// How far memory may move between the first and last count, both taken in
// the same settled state. The heaps' bytes in use did not move at all over
// 500 or 10,000 reloads; the slack only covers the driver's own buffers (a
// trace line it has half read), and a leak of 3 bytes a reload passes it
// within the default 500. The coarser figures also take what no heap walk
// sees: over 10,000 reloads private memory did not move and anonymous
// memory grew by 8 KiB (the Unix side's allocators settle late).
constexpr long long HEAP_SLACK = 1024;
constexpr long long PRIVATE_SLACK = 64 * 1024;
constexpr long long ANONYMOUS_SLACK = 64 * 1024;

TEST(Soak, ThousandsOfReloadsStayCorrectAnsweringAndLeaveNothingBehind) {
    Soak s{};
    s.uiThread = GetCurrentThreadId();
    s.images = SoakImages();
    s.cycle = Cycle(s.images.size());
    s.settle = {2, NULL};
    ASSERT_EQ(s.images[s.settle.image].label, "NoFiles");
    s.trace = TempPath("tobrin-soak", "trace.txt");
    s.tail.path = s.trace;
    DeleteFileA(s.trace.c_str());
    ClearSimSettings();
    SetEnvironmentVariableA("TOBRIN_SIM_TRACE", s.trace.c_str());
    SetEnvironmentVariableA("TOBRIN_SIM_IMAGE", s.images[0].path.c_str());
    SetSimArea(s.images[0].fsStart, s.images[0].fsEnd);

    s.probe = MakeProbe();
    ASSERT_NE(s.probe, (HWND)NULL);
    std::thread driver(Drive, &s);
    // The program's own start-up, first read and message loop.
    int code = StartUp(GetModuleHandleA(NULL), SW_SHOWNORMAL);
    driver.join();
    EXPECT_EQ(code, 0);

    for (const SoakImage& im : s.images)
        DeleteFileA(im.path.c_str());
    DeleteFileA(s.trace.c_str());
    ASSERT_GE(s.snapshots.size(), 2u);
    printf("soak: %d reloads (%d of them failed) and %d choices in %.1f s, after a warm-up of %d\n",
           g_reloads, s.failed, s.selections, s.seconds, (int)s.cycle.size());
    for (const Snapshot& snap : s.snapshots)
        printf("  %s\n", Line(snap).c_str());
    const Snapshot& a = s.snapshots.front();
    const Snapshot& b = s.snapshots.back();
    EXPECT_EQ(b.gdi, a.gdi) << "GDI objects";
    EXPECT_EQ(b.user, a.user) << "USER objects";
    EXPECT_LE((long long)b.heapBytes - (long long)a.heapBytes, HEAP_SLACK) << "heaps grew";
    EXPECT_LE((long long)b.privateBytes - (long long)a.privateBytes, PRIVATE_SLACK)
        << "private memory grew";
    EXPECT_LE((long long)b.anonymous - (long long)a.anonymous, ANONYMOUS_SLACK)
        << "anonymous memory grew";
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1)
        g_reloads = atoi(argv[1]);
    if (const char* env = getenv("TOBRIN_SOAK_RELOADS"))
        g_reloads = atoi(env);
    if (g_reloads < 1) {
        fprintf(stderr, "usage: soak_test [RELOADS]\n");
        return 2;
    }
    return RUN_ALL_TESTS();
}
