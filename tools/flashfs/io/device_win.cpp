/*
 * Runs work inside one device session and turns the way the session ended into a message.
 * ReadDeviceImage is one such piece of work: it reads the master block, then takes the area's
 * range from the device information.
 */
#include "device.h"

#include <cstring>

#include "device_library.h"
#include "device_session.h"

bool WithDevice(DeviceInfo& info, const std::function<bool(std::string& error)>& work,
                std::string& error) {
    if (!BindDeviceLibrary(error))
        return false;
    // Held apart from error, so that work's message is used only when work itself failed.
    std::string workError;
    DeviceSessionEnd end = RunDeviceSession(info, [&] { return work(workError); });
    switch (end.step) {
    case DEVICE_SESSION_DONE:
        return true;
    case DEVICE_SESSION_NO_INIT:
        error = "device: ismInit failed (" + std::to_string(end.result) +
                "): no connection to the device";
        return false;
    case DEVICE_SESSION_NO_VERSION:
        error = "device: ismGetVersion failed (-1): no device information";
        return false;
    case DEVICE_SESSION_WORK_FAILED:
        break;
    }
    error = workError;
    return false;
}

bool ReadDeviceImage(AreaImage& image, std::string& error) {
    DeviceInfo info;
    std::memset(&info, 0, sizeof info);
    bool read = WithDevice(info, [&](std::string& why) {
        int32_t r;
        // info is captured by reference: the session has filled fsStart by the time this runs.
        if (ReadDevice(image.block.bytes, info.fsStart, SECTOR_SIZE, &r))
            return true;
        why = "device: ismReadMem of the master block failed (" + std::to_string(r) + ")";
        return false;
    }, error);
    if (!read)
        return false;
    // Set only on success; after a failure the range and label stay as the caller had them.
    image.fsStart = info.fsStart;
    image.fsEnd = info.fsEnd;
    image.label = "device";
    return true;
}
