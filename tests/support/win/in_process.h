// The viewer's own windows, or stand-ins for them, inside a test process.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

// A list box's items: each item's text and data.
typedef std::vector<std::pair<std::string, LRESULT>> ListItems;

// The items of a list box of this process, read back through the ANSI calls.
ListItems ReadListItems(HWND list);

// What start-up does before it creates the main window: the module handle,
// the cell brushes and both window classes. Once per process.
void PrepareViewerClasses();

// For the loader alone: a plain main window, a stand-in for the map view of
// the map's size that only counts its paints and erases, and a real list box,
// placed as the viewer places them, in g_hwndMain, g_hwndFatView and
// g_hwndList. False when a window could not be made.
bool CreateStandInWindows();
void DestroyStandInWindows();
// What reached the stand-in view since the last reset.
struct ViewPaints {
    int paints;
    int erases;
};
ViewPaints StandInViewPaints();
void ResetStandInViewPaints();
// Waits until the stand-in view has been painted; false on time-out. Safe
// on any thread.
bool WaitForStandInViewPaint(DWORD timeoutMs = 10000);
