// Reads and dismisses the real message boxes that code under test shows.
// A second thread watches the windows of the thread under test; each box it
// finds is read (text, caption, owner, buttons, icon) and closed with its
// first button, as a user would.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct SeenBox {
    HWND hwnd;            // the box itself, still up while a BoxHook runs
    std::string text;     // the bytes of the box's text, as the ANSI calls give them
    std::string caption;
    HWND owner;
    std::vector<int> buttonIds;  // the push buttons it shows, by control id
    HICON icon;                  // the icon it shows, NULL if none
    bool ownerWasEnabled;        // was the owner still enabled while the box was up
};

// The message box of the given thread that is up now, read without closing
// it; false when none is up.
bool ReadBox(DWORD thread, SeenBox& box);

struct BoxWatcher;

// Called on the watching thread while a box is still up, before it is
// closed: the moment to look at what the code under test did before it.
typedef void (*BoxHook)(SeenBox& box);

// Starts watching the thread with id uiThread (usually the caller).
BoxWatcher* StartBoxWatcher(DWORD uiThread = GetCurrentThreadId(), BoxHook onBox = NULL);

// Waits up to timeoutMs until n boxes have been seen; false on time-out.
bool WaitForBoxes(BoxWatcher* watcher, size_t n, DWORD timeoutMs = 5000);

// Stops watching and gives every box seen since the start, in order.
std::vector<SeenBox> StopBoxWatcher(BoxWatcher* watcher);

// The system's icons, to compare with SeenBox::icon.
HICON WarningIcon();
HICON ErrorIcon();
HICON InformationIcon();
