// Reads and dismisses the real message boxes that code under test shows, as
// a user would: found among the windows of the thread that shows them, read
// (text, caption, owner, buttons, icon) and closed with their first button.
// Works on a thread of this process and on one of another process.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct SeenBox {
    HWND hwnd;            // the box itself, still up while a BoxHook runs
    std::string text;     // the bytes of the box's text, as the ANSI calls give them
    std::string caption;
    HWND owner;
    std::vector<int> buttonIds;  // the push buttons it shows, by control id
    HICON icon;                  // the icon it shows, NULL if none
    HWND iconControl;            // the static that shows it, NULL if none
    std::string iconSeen;        // for another process's box: IconOnScreen when read
    bool inThisProcess;          // shown by this process, so icon compares with ours
    bool ownerWasEnabled;        // was the owner still enabled while the box was up
};

// The message box of the given thread that is up now, read without closing
// it; false when none is up.
bool ReadBox(DWORD thread, SeenBox& box);
// Waits until the thread shows a box and reads it; false on time-out.
bool WaitForBox(DWORD thread, SeenBox& box, DWORD timeoutMs = 10000);
// Presses the box's first button, again and again, until the box is gone;
// false when it is still up after the time.
bool DismissBox(const SeenBox& box, DWORD timeoutMs = 10000);

// ---- a watcher on a thread of its own ----
// For code that shows boxes on the calling thread: the watcher reads each
// box while the code under test waits in it, and presses it until it goes.

struct BoxWatcher;

// Called on the watching thread while a box is still up, before it is
// pressed: the moment to look at what the code under test did before it.
typedef void (*BoxHook)(SeenBox& box);

// Starts watching the thread with id uiThread (usually the caller).
BoxWatcher* StartBoxWatcher(DWORD uiThread = GetCurrentThreadId(), BoxHook onBox = NULL);
// Waits up to timeoutMs until n boxes have been seen; false on time-out.
bool WaitForBoxes(BoxWatcher* watcher, size_t n, DWORD timeoutMs = 10000);
// Stops watching once every box seen is gone, and gives them all, in order.
// Safe on the watched thread: it answers the watcher's reads while it waits.
std::vector<SeenBox> StopBoxWatcher(BoxWatcher* watcher);

// The system's icons, to compare with SeenBox::icon.
HICON WarningIcon();
HICON ErrorIcon();
HICON InformationIcon();

// Which of the three system icons the box shows, told by its pixels on the
// screen against each of ours drawn on the same background: "warning",
// "error", "information", "none" (no icon) or "unknown". For a box of another
// process, where each process loads the icons under handles of its own.
std::string IconOnScreen(const SeenBox& box, DWORD timeoutMs = 3000);

// The warning of a failed read, owned by the viewer's main window: its text
// and caption, an OK button alone, and the warning icon (by handle in this
// process, by its pixels on the screen for another).
::testing::AssertionResult IsReadFailureWarning(const SeenBox& box, HWND owner);
