/*
 * Formats the system's message in a stack buffer, trimmed in place.
 */
#include "win_error.h"

#include <windows.h>

#include <cstdio>

std::string LastErrorText() {
    char text[256];
    // Taken first, since a failing FormatMessageA sets the last error itself and the fallback
    // prints this code.
    DWORD code = GetLastError();
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == '.'))
        text[--n] = '\0';
    if (n == 0)
        snprintf(text, sizeof text, "error %lu", (unsigned long)code);
    return text;
}
