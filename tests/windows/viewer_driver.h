// Drives the viewer the way a user and an outside tool would: the viewer's
// window found by process, its list read back, items clicked, and the sector
// map read from the screen (files, the simulator's trace and message boxes
// come from the support library). Works on a viewer in another process and on one
// running in this process on another thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "files.h"
#include "master_block.h"
#include "msgbox.h"
#include "sector_map.h"
#include "sim.h"

// ---- a viewer process ----

struct Viewer {
    PROCESS_INFORMATION pi;
    HWND main;
    HWND list;
    HWND view;
    DWORD thread;  // the thread that owns the windows
};

// Starts the exe with this process's environment and waits for its window.
// main stays NULL when no window came up.
Viewer StartViewer(const std::string& exe);
// The visible main window of the given process, or NULL.
HWND FindMainWindow(DWORD pid);
// Fills list, view and thread once main is known.
void AttachToWindow(Viewer& v, HWND main);
bool StillRunning(const Viewer& v);
// Answers a message: its loop runs and is not stuck. It must answer before
// the window's thread has spent cpuMs of processor time, and a thread that
// waits instead (stuck, or held up by a busy machine) within HANG_LIMIT_MS.
bool Responds(HWND hwnd, DWORD cpuMs = 2000);
// How long a viewer may take to answer at all, however busy the machine.
constexpr DWORD HANG_LIMIT_MS = 60000;
// Closes the window and gives the exit code (0xDEAD when it did not end).
DWORD CloseViewer(Viewer& v);

// ---- the file list ----

struct ListItem {
    std::wstring text;
    LRESULT data;
    bool operator==(const ListItem& o) const { return text == o.text && data == o.data; }
};

// The items as the list holds them. Another process gets the text as
// UTF-16 (see ListText); ExpectedItems converts the bytes the same way.
std::vector<ListItem> ListItems(HWND list);
// The same, turned back into bytes through the ANSI code page.
std::vector<std::pair<std::string, LRESULT>> ListItemBytes(HWND list);

// The name bytes of entry j as the list must show them: everything before the
// first 0x00, and never more than the bytes before firstSector.
std::string ExpectedName(const MasterBlock& mb, int j);
// One item per live entry, in directory order, holding its index.
std::vector<ListItem> ExpectedItems(const MasterBlock& mb);
std::vector<std::pair<std::string, LRESULT>> ExpectedItemBytes(const MasterBlock& mb);
std::wstring Widen(const std::string& bytes);
// For failure messages: printable ASCII as it is, every other unit as \uXXXX.
std::string Describe(const std::vector<ListItem>& items);

// A message sent with a time limit of 2 s; LB_ERR when there was no answer.
LRESULT Query(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Clicks item k as the mouse would, scrolling it into view first.
bool ClickListItem(HWND list, int k);

// ---- the sector map on the screen ----

// Moves the main window to (x, y) above every other window.
void PlaceOnTop(HWND main, int x, int y);

struct Capture {
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;
    COLORREF At(int x, int y) const { return pixels[y * width + x]; }
};
// What the screen shows of the window's client area.
Capture CaptureClient(HWND hwnd, int width, int height);

// The cells that the capture shows differently from the map: a cell must be
// its state's colour throughout; only a numbered (selected) cell may hold
// other pixels, darker than its fill, its text.
std::vector<std::string> MapMismatches(const Capture& capture, const SectorMap& map);
// Reads the view until it shows the map or the time is up; the mismatches of
// the last reading are left in mismatches.
bool WaitForMap(HWND view, const SectorMap& map, std::vector<std::string>& mismatches,
                DWORD timeoutMs = 5000);
