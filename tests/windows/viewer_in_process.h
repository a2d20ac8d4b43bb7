// Helpers for tests that run the viewer's own windows inside the test process.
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
