// The Windows console: whether standard output is one, where colour is shown.
#include <windows.h>

#include "console.h"
#include "platform.h"

bool StdoutIsColourTerminal() {
    // The console writer turns colour escapes into attributes, so every
    // console shows colour, whether or not it interprets escapes itself.
    return StreamIsConsole(false);
}

bool StdoutIsTerminal() {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode) != 0;
}
