// The device interface library, olvaneif.dll. Exported under the plain names
// (ismInit, not _ismInit@0); every argument and result is 32 bits wide.
#pragma once

#include <stdint.h>

// The library's calling convention, in one place. The declarations carry no
// dllimport, so tests can link a fake of the four functions in its place.
#define OLVANEIF_CALL __stdcall

#ifdef __cplusplus
extern "C" {
#endif

// 0: the connection is open; anything else is a failure.
int32_t OLVANEIF_CALL ismInit(void);

// Fills the 32-byte device information record. -1 is failure; every other
// value is success. The second argument is always 0.
int32_t OLVANEIF_CALL ismGetVersion(void* deviceInfo, int32_t reserved);

// Reads count bytes of device memory at address into dest. 0 is success.
int32_t OLVANEIF_CALL ismReadMem(void* dest, uint32_t address, uint32_t count);

// Closes the connection. Its result is not read.
int32_t OLVANEIF_CALL ismExit(void);

#ifdef __cplusplus
}
#endif
