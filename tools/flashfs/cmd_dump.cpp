// flashfs dump OUT: the device's master block saved to a file (Windows build).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "console.h"
#ifdef _WIN32
#include "device.h"
#endif

int RunDump(const CommandLine& cl) {
#ifdef _WIN32
    AreaImage image;
    std::string error;
    if (!ReadDeviceImage(image, error))
        return Fail(cl, error);
    const std::string& path = cl.operands[0].text;
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return Fail(cl, path + ": cannot create: " + strerror(errno));
    bool written = fwrite(image.block.bytes, 1, SECTOR_SIZE, f) == (size_t)SECTOR_SIZE;
    if (fclose(f) != 0 || !written) {
        // Half a master block would pass for a damaged one.
        remove(path.c_str());
        return Fail(cl, path + ": cannot write the master block");
    }
    char text[200];
    snprintf(text, sizeof text,
             "%s: the master block, 4096 bytes; the device's area is --fs-start 0x%08lX "
             "--fs-end 0x%08lX\n",
             path.c_str(), (unsigned long)image.fsStart, (unsigned long)image.fsEnd);
    PrintOut(text);
    return EXIT_OK;
#else
    return Fail(cl, "dump needs the Windows build, which reads the device through olvaneif.dll");
#endif
}
