// viewer_driver: starts tobrin.exe, waits until its window is up and painted,
// optionally selects a file, and reports through a status file so a script
// outside Wine can take a screenshot; then closes the viewer on request and
// reports its exit code.
//
//   viewer_driver EXE STATUS_FILE [--select K]
//
// Status lines, appended as they happen:
//   window LEFT TOP WIDTH HEIGHT   the viewer's outer rectangle on the screen
//   ready                          painted (and the selection made)
//   exit CODE                      the viewer's exit code
// The viewer is closed when a file STATUS_FILE.close appears.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ids.h"

namespace {

struct Found {
    DWORD pid;
    HWND hwnd;
};

BOOL CALLBACK FindMainWindow(HWND hwnd, LPARAM lParam) {
    Found* f = reinterpret_cast<Found*>(lParam);
    char cls[64] = {};
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    GetClassNameA(hwnd, cls, sizeof cls);
    if (pid == f->pid && strcmp(cls, "TOBRIN.MAINFRAME") == 0 && IsWindowVisible(hwnd)) {
        f->hwnd = hwnd;
        return FALSE;
    }
    return TRUE;
}

void Status(const char* path, const std::string& line) {
    FILE* f = fopen(path, "a");
    if (f != NULL) {
        fprintf(f, "%s\n", line.c_str());
        fclose(f);
    }
}

BOOL CALLBACK NeedsPaint(HWND hwnd, LPARAM lParam) {
    if (GetUpdateRect(hwnd, NULL, FALSE)) {
        *reinterpret_cast<bool*>(lParam) = true;
        return FALSE;
    }
    return TRUE;
}

bool Answers(HWND hwnd) {
    DWORD_PTR result;
    return SendMessageTimeoutA(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result) != 0;
}

// Painted and on the screen: no window of the viewer is waiting for a
// paint, and its thread has since been idle. Wine copies a window's
// pixels to the X server when the thread goes idle, so the second answer,
// which comes only after the thread has waited once more, is after that copy.
void WaitPainted(HANDLE process, HWND hwnd) {
    WaitForInputIdle(process, 5000);
    for (DWORD start = GetTickCount(); GetTickCount() - start < 10000; Sleep(10)) {
        if (!Answers(hwnd))
            return;
        bool pending = GetUpdateRect(hwnd, NULL, FALSE) != 0;
        if (!pending)
            EnumChildWindows(hwnd, NeedsPaint, reinterpret_cast<LPARAM>(&pending));
        if (!pending)
            break;
    }
    Answers(hwnd);
    Answers(hwnd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 5 && strcmp(argv[3], "--select") == 0)) {
        fprintf(stderr, "usage: viewer_driver EXE STATUS_FILE [--select K]\n");
        return 2;
    }
    const char* status = argv[2];
    std::string closeFile = std::string(status) + ".close";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::string cmd = std::string("\"") + argv[1] + "\"";
    if (!CreateProcessA(argv[1], &cmd[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        fprintf(stderr, "viewer_driver: cannot start %s (error %lu)\n", argv[1], GetLastError());
        return 2;
    }
    Found f = {pi.dwProcessId, NULL};
    for (int k = 0; k < 300 && f.hwnd == NULL; ++k) {
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0)
            break;
        EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&f));
        if (f.hwnd == NULL)
            Sleep(50);
    }
    if (f.hwnd != NULL) {
        WaitPainted(pi.hProcess, f.hwnd);
        if (argc == 5) {
            HWND list = GetDlgItem(f.hwnd, IDC_FILELIST);
            SendMessageA(list, LB_SETCURSEL, (WPARAM)atoi(argv[4]), 0);
            SendMessageA(f.hwnd, WM_COMMAND, MAKEWPARAM(IDC_FILELIST, LBN_SELCHANGE), (LPARAM)list);
            WaitPainted(pi.hProcess, f.hwnd);
        }
        RECT r;
        GetWindowRect(f.hwnd, &r);
        char line[128];
        snprintf(line, sizeof line, "window %ld %ld %ld %ld", r.left, r.top, r.right - r.left,
                 r.bottom - r.top);
        Status(status, line);
        Status(status, "ready");
        while (GetFileAttributesA(closeFile.c_str()) == INVALID_FILE_ATTRIBUTES &&
               WaitForSingleObject(pi.hProcess, 100) == WAIT_TIMEOUT) {
        }
        PostMessageA(f.hwnd, WM_CLOSE, 0, 0);
    }
    WaitForSingleObject(pi.hProcess, 30000);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    Status(status, "exit " + std::to_string((long)(int)code));
    return 0;
}
