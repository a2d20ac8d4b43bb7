// Start-up, the message loop and fatal errors.
#pragma once

#include <windows.h>

// Window class names.
extern const char MAINFRAME_CLASS[];
extern const char FATVIEW_CLASS[];

// Shows an error box with the formatted text (cut to 255 bytes) and ends the
// process with exit code -1.
[[noreturn]] void FatalError(const char* format, ...);

// The start-up steps in their order; each returns 0, or -1 when it failed.
int MakeCellBrushes();
int RegisterMainFrameClass();
int RegisterFatViewClass();
int CreateMainWindow();

// The whole run of the program: start-up, the first read, the message loop.
// Returns the exit code; a failure before the loop never returns.
int StartUp(HINSTANCE hInstance, int nCmdShow);

// Pumps the thread's messages until WM_QUIT and returns its code. An F5
// key-down reloads the device and goes no further.
int RunMessageLoop();
