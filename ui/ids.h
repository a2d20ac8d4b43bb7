// Window and command ids of the program's windows.
#pragma once

#define IDC_FILELIST 1001  // the file list, child of the main window
#define IDC_FATVIEW 1002   // the sector map view, child of the main window
#define IDM_ABOUT 101      // system-menu command of the about box
