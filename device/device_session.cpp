#include "device_session.h"

#include "olvaneif.h"

DeviceSessionEnd RunDeviceSession(DeviceInfo& info, const std::function<bool()>& work) {
    DeviceSessionEnd end = {DEVICE_SESSION_DONE, 0};
    int32_t r = ismInit();
    if (r != 0) {
        end = {DEVICE_SESSION_NO_INIT, r};
    } else if (ismGetVersion(&info, 0) == -1) {
        // Only -1 is a failure; every other value is the library's success.
        end = {DEVICE_SESSION_NO_VERSION, -1};
    } else {
        try {
            if (!work())
                end = {DEVICE_SESSION_WORK_FAILED, 0};
        } catch (...) {
            // The device is let go before the failure goes on up.
            ismExit();
            throw;
        }
    }
    // The library is closed after a failed ismInit too.
    ismExit();
    return end;
}

bool ReadDevice(void* dest, uint32_t address, uint32_t count, int32_t* result) {
    int32_t r = ismReadMem(dest, address, count);
    if (result != nullptr)
        *result = r;
    return r == 0;
}
