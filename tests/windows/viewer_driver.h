// Drives the viewer the way a user and an outside tool would: files for the
// simulated device, its trace, the viewer's window found by process, its list
// read back, items clicked, message boxes read and dismissed, and the sector
// map read from the screen. Works on a viewer in another process and on one
// running in this process on another thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "master_block.h"
#include "msgbox_watcher.h"
#include "sector_map.h"

// ---- files ----

// A path in the temporary directory, unique to this process: PREFIX-PID-TAG.
std::string TempPath(const char* prefix, const char* tag);
void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);
// Written whole under another name, then moved into place, so a reader never
// sees half of it (the simulator reads its control file at any ismInit).
void WriteTextAtomically(const std::string& path, const std::string& text);
MasterBlock FirstBlock(const std::vector<unsigned char>& image);

// ---- the simulator's trace ----

struct TraceCall {
    unsigned long pid;
    std::string name;  // "ismInit", "ismGetVersion", "ismReadMem", "ismExit"
    std::string line;  // the whole line, for messages
};

// Every call in the trace file so far, in order.
std::vector<TraceCall> ReadTrace(const std::string& path);
// The names alone, of every process.
std::vector<std::string> TraceCalls(const std::string& path);
// Waits until the trace holds at least n calls of that name (by pid, or by
// anyone when pid is 0); false on time-out.
bool WaitForCalls(const std::string& path, const char* name, int n, unsigned long pid = 0,
                  DWORD timeoutMs = 10000);

// Follows a trace that grows for hours without reading it again from the top.
struct TraceTail {
    std::string path;
    unsigned long long offset = 0;
    std::string partial;  // a line not yet finished by its writer
};
// Appends the calls written since the last look.
void ReadNewCalls(TraceTail& tail, std::vector<TraceCall>& calls);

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
// Answers a message within the time: its loop runs and is not stuck.
bool Responds(HWND hwnd, DWORD timeoutMs = 2000);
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

// ---- message boxes ----

// What a box shows, read as the watcher reads it.
typedef SeenBox Box;

// The message box of the thread that is up now, if any.
bool FindBox(DWORD thread, Box& box);
bool WaitForBox(DWORD thread, Box& box, DWORD timeoutMs = 5000);
// Presses its first button and waits until it is gone.
bool DismissBox(const Box& box, DWORD timeoutMs = 5000);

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
