// startup_bench: how long programs take from CreateProcess to their first
// completed paint, and their peak working set, measured the same way for each.
//
//   startup_bench RUNS NAME EXE CLASS X Y RRGGBB [NAME EXE CLASS X Y RRGGBB ...]
//
// Each program is started RUNS times, the programs taking turns so that a
// drift of the machine affects them alike; one start of each beforehand warms
// the caches and is not counted. A start is painted when the pixel at (X, Y)
// of the client area of the program's visible top-level window of class CLASS
// shows the colour RRGGBB on the screen: the first moment a user could see it.
// The moment WaitForInputIdle returns, on a thread of its own, is taken too.
// The peak working set is read once both have happened, then the program is
// closed with WM_CLOSE and must exit with 0.
//
// Output, one line each:
//   run NAME K WINDOW_MS PAINT_MS IDLE_MS PEAK_KB
//   NAME.window_ms / NAME.paint_ms / NAME.idle_ms / NAME.peak_kb MEDIAN
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Target {
    std::string name;
    std::string exe;
    std::string windowClass;
    POINT point;
    COLORREF colour;
    std::vector<double> windowMs, paintMs, idleMs, peakKb;
};

struct Start {
    DWORD pid;
    const char* windowClass;
    HWND hwnd;
};

struct IdleWait {
    HANDLE process;
    LONGLONG at;  // QueryPerformanceCounter when WaitForInputIdle returned
    DWORD result;
};

LONGLONG Ticks() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

LONGLONG TicksPerSecond() {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
}

double Ms(LONGLONG from, LONGLONG to) {
    return 1000.0 * double(to - from) / double(TicksPerSecond());
}

BOOL CALLBACK FindWindowOf(HWND hwnd, LPARAM lParam) {
    Start* s = reinterpret_cast<Start*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != s->pid || !IsWindowVisible(hwnd))
        return TRUE;
    char cls[64] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    if (strcmp(cls, s->windowClass) != 0)
        return TRUE;
    s->hwnd = hwnd;
    return FALSE;
}

DWORD WINAPI WaitIdle(LPVOID arg) {
    IdleWait* w = static_cast<IdleWait*>(arg);
    w->result = WaitForInputIdle(w->process, 30000);
    w->at = Ticks();
    return 0;
}

double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One start of t. Returns false, having said why, when it could not be measured.
bool MeasureOnce(Target& t, bool keep) {
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::string cmd = "\"" + t.exe + "\"";
    LONGLONG t0 = Ticks();
    if (!CreateProcessA(t.exe.c_str(), &cmd[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        fprintf(stderr, "startup_bench: cannot start %s (error %lu)\n", t.exe.c_str(),
                GetLastError());
        return false;
    }
    IdleWait idle = {pi.hProcess, 0, WAIT_FAILED};
    HANDLE idleThread = CreateThread(NULL, 0, WaitIdle, &idle, 0, NULL);

    // Polled with a 1 ms pause: a busy loop would compete with the child for
    // the Wine server it is talking to.
    Start s = {pi.dwProcessId, t.windowClass.c_str(), NULL};
    HDC screen = GetDC(NULL);
    LONGLONG found = 0, painted = 0;
    LONGLONG deadline = t0 + 20 * TicksPerSecond();
    while (painted == 0 && Ticks() < deadline) {
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0)
            break;
        if (s.hwnd == NULL) {
            EnumWindows(FindWindowOf, reinterpret_cast<LPARAM>(&s));
            if (s.hwnd != NULL)
                found = Ticks();
        }
        if (s.hwnd != NULL) {
            POINT p = t.point;
            ClientToScreen(s.hwnd, &p);
            if (GetPixel(screen, p.x, p.y) == t.colour)
                painted = Ticks();
        }
        if (painted == 0)
            Sleep(1);
    }
    ReleaseDC(NULL, screen);
    WaitForSingleObject(idleThread, 31000);
    CloseHandle(idleThread);

    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof pmc;
    BOOL haveMemory = GetProcessMemoryInfo(pi.hProcess, &pmc, sizeof pmc);

    bool ok = true;
    if (painted == 0) {
        fprintf(stderr, "startup_bench: %s never showed colour %06lX at (%ld, %ld)\n",
                t.name.c_str(), (unsigned long)t.colour, t.point.x, t.point.y);
        ok = false;
    }
    if (idle.result != 0) {
        fprintf(stderr, "startup_bench: WaitForInputIdle on %s gave %lu\n", t.name.c_str(),
                idle.result);
        ok = false;
    }
    if (!haveMemory) {
        fprintf(stderr, "startup_bench: no memory figures for %s (error %lu)\n", t.name.c_str(),
                GetLastError());
        ok = false;
    }
    if (s.hwnd != NULL)
        PostMessageA(s.hwnd, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) {
        fprintf(stderr, "startup_bench: %s did not close; ended\n", t.name.c_str());
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, 5000);
        ok = false;
    }
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    if (ok && code != 0) {
        fprintf(stderr, "startup_bench: %s exited with %lu\n", t.name.c_str(), code);
        ok = false;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (!ok)
        return false;

    double windowMs = Ms(t0, found), paintMs = Ms(t0, painted), idleMs = Ms(t0, idle.at);
    double peakKb = double(pmc.PeakWorkingSetSize) / 1024.0;
    if (keep) {
        t.windowMs.push_back(windowMs);
        t.paintMs.push_back(paintMs);
        t.idleMs.push_back(idleMs);
        t.peakKb.push_back(peakKb);
        printf("run %s %d %.1f %.1f %.1f %.0f\n", t.name.c_str(), (int)t.paintMs.size(), windowMs,
               paintMs, idleMs, peakKb);
        fflush(stdout);
    }
    // Let the X server finish with the closed window before the next start.
    Sleep(200);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 8 || (argc - 2) % 6 != 0) {
        fprintf(stderr,
                "usage: startup_bench RUNS NAME EXE CLASS X Y RRGGBB [NAME EXE CLASS X Y RRGGBB ...]\n");
        return 2;
    }
    int runs = atoi(argv[1]);
    std::vector<Target> targets;
    for (int a = 2; a + 5 < argc; a += 6) {
        Target t;
        t.name = argv[a];
        t.exe = argv[a + 1];
        t.windowClass = argv[a + 2];
        t.point.x = atol(argv[a + 3]);
        t.point.y = atol(argv[a + 4]);
        unsigned long rgb = strtoul(argv[a + 5], NULL, 16);
        t.colour = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
        targets.push_back(t);
    }

    for (Target& t : targets)
        if (!MeasureOnce(t, false))
            return 1;
    for (int k = 0; k < runs; ++k)
        for (Target& t : targets)
            if (!MeasureOnce(t, true))
                return 1;

    for (const Target& t : targets) {
        printf("%s.window_ms %.1f\n", t.name.c_str(), Median(t.windowMs));
        printf("%s.paint_ms %.1f\n", t.name.c_str(), Median(t.paintMs));
        printf("%s.idle_ms %.1f\n", t.name.c_str(), Median(t.idleMs));
        printf("%s.peak_kb %.0f\n", t.name.c_str(), Median(t.peakKb));
    }
    return 0;
}
