// An olvaneif.dll that lacks ismReadMem, as a damaged or foreign library
// might: the other three calls exist and say, in a file named by
// TOBRIN_PARTIAL_TRACE, that they were called, which they must never be.
#include <windows.h>

#include <cstdio>

#include "olvaneif.h"

namespace {

int32_t Called(const char* name) {
    char path[MAX_PATH];
    if (GetEnvironmentVariableA("TOBRIN_PARTIAL_TRACE", path, sizeof path) > 0) {
        if (FILE* f = fopen(path, "a")) {
            fprintf(f, "%s\n", name);
            fclose(f);
        }
    }
    return 0;
}

}  // namespace

extern "C" {

__declspec(dllexport) int32_t OLVANEIF_CALL ismInit(void) {
    return Called("ismInit");
}

__declspec(dllexport) int32_t OLVANEIF_CALL ismGetVersion(void*, int32_t) {
    return Called("ismGetVersion");
}

__declspec(dllexport) int32_t OLVANEIF_CALL ismExit(void) {
    return Called("ismExit");
}

}
