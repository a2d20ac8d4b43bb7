// Every text the program shows, held in Shift-JIS (code page 932) and handed
// unchanged to the platform's ANSI functions. Plain bytes, so that tests on
// any host can check them.
#pragma once

extern const char TEXT_CAPTION[];          // window title and every box's caption
extern const char TEXT_READ_FAILED[];      // warning after a failed reload
extern const char TEXT_STARTUP_ERROR[];    // the one text given to FatalError
extern const char TEXT_ABOUT_MENU_ITEM[];  // system-menu item of the about box
extern const char TEXT_ABOUT[];            // about box: keys and colour legend
