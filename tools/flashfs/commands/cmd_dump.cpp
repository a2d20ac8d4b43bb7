// flashfs dump OUT: the device's master block saved to a file (Windows build).
#include "cell_facts.h"
#include "cell_words.h"
#include "commands.h"
#include "console.h"
#include "safe_output.h"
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
    // Half a master block would pass for a damaged one: the file appears
    // whole or not at all.
    OutputFile out;
    if (!OpenCommandOutput(cl, 0, out, error))
        return Fail(cl, error);
    WriteOutput(out, image.block.bytes, SECTOR_SIZE);
    if (!CommitOutput(out, error))
        return Fail(cl, error);
    if (out.toStdout)
        return EXIT_OK;
    PrintOut(EscapeForTerminal(path) + ": the master block, 4096 bytes; the device's area is " +
             "--fs-start " + AddressText(image.fsStart) + " --fs-end " + AddressText(image.fsEnd) +
             "\n");
    return EXIT_OK;
#else
    return Fail(cl, "dump needs the Windows build, which reads the device through olvaneif.dll");
#endif
}
