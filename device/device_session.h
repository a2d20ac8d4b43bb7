// One connection to the device through olvaneif.dll, in the library's own
// call order: ismInit, ismGetVersion(&info, 0), the caller's reads, and
// ismExit on every path, also after a failed ismInit. The viewer's reload
// and flashfs's dump, --device and image all go through here (Windows
// build; no windows, no texts: the words are the caller's).
#pragma once

#include <cstdint>
#include <functional>

#include "master_block.h"

// Where a session stopped.
enum DeviceSessionStep {
    DEVICE_SESSION_DONE,         // opened, the work done, closed
    DEVICE_SESSION_NO_INIT,      // ismInit returned result, not 0
    DEVICE_SESSION_NO_VERSION,   // ismGetVersion returned -1
    DEVICE_SESSION_WORK_FAILED,  // the work returned false
};

struct DeviceSessionEnd {
    DeviceSessionStep step;
    int32_t result;  // the failed call's result; 0 when the open succeeded
};

// ismInit, then ismGetVersion(&info, 0) into the caller's own record, then
// work with the connection open, then ismExit, once, whatever happened,
// even if work throws. work runs only when both calls succeeded. A failed
// ismInit leaves info as it was.
DeviceSessionEnd RunDeviceSession(DeviceInfo& info, const std::function<bool()>& work);

// One read inside a session's work: ismReadMem(dest, address, count), true
// when it returned 0. result, when given, gets what it returned.
bool ReadDevice(void* dest, uint32_t address, uint32_t count, int32_t* result = nullptr);
