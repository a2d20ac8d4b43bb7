/*
 * Asks the system first, and probes each handle slot from 1 to 0xFFFF when the answer is 0.
 */
#include "gdi_count.h"

#include <windows.h>

int GdiObjects() {
    DWORD n = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (n > 0)
        return (int)n;
    int count = 0;
    for (unsigned slot = 1; slot < 0x10000; ++slot)
        count += GetObjectType((HGDIOBJ)(UINT_PTR)slot) != 0;
    return count;
}
