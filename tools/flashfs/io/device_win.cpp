#include "device.h"

#include <cstring>

#include "device_library.h"
#include "olvaneif.h"

static bool Fail(std::string& error, const std::string& what) {
    ismExit();
    error = "device: " + what;
    return false;
}

bool ReadDeviceImage(AreaImage& image, std::string& error) {
    DeviceInfo info;
    std::memset(&info, 0, sizeof info);
    if (!BindDeviceLibrary(error))
        return false;
    int32_t r = ismInit();
    if (r != 0)
        return Fail(error, "ismInit failed (" + std::to_string(r) + "): no connection to the device");
    // Only -1 is a failure; every other value is the library's success.
    if (ismGetVersion(&info, 0) == -1)
        return Fail(error, "ismGetVersion failed (-1): no device information");
    r = ismReadMem(image.block.bytes, info.fsStart, SECTOR_SIZE);
    if (r != 0)
        return Fail(error, "ismReadMem of the master block failed (" + std::to_string(r) + ")");
    ismExit();
    image.fsStart = info.fsStart;
    image.fsEnd = info.fsEnd;
    image.label = "device";
    return true;
}
