#include "device_library.h"

#include <windows.h>

#include "olvaneif.h"

namespace {

typedef int32_t(OLVANEIF_CALL* InitCall)(void);
typedef int32_t(OLVANEIF_CALL* VersionCall)(void*, int32_t);
typedef int32_t(OLVANEIF_CALL* ReadCall)(void*, uint32_t, uint32_t);

struct Library {
    bool tried = false;
    bool bound = false;
    std::string error;
    InitCall init = nullptr;
    VersionCall version = nullptr;
    ReadCall read = nullptr;
    InitCall exit = nullptr;
};

Library g_library;

template <typename T>
bool Find(HMODULE module, const char* name, T& call) {
    call = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (call == nullptr)
        g_library.error = std::string("device: olvaneif.dll has no ") + name;
    return call != nullptr;
}

bool Bound() {
    std::string ignored;
    return BindDeviceLibrary(ignored);
}

}  // namespace

bool BindDeviceLibrary(std::string& error) {
    Library& l = g_library;
    if (!l.tried) {
        l.tried = true;
        // Kept loaded to the end of the process, as an import would be.
        HMODULE module = LoadLibraryA("olvaneif.dll");
        if (module == NULL)
            l.error = "device: olvaneif.dll not found (copy the vendor's library beside flashfs.exe)";
        else
            l.bound = Find(module, "ismInit", l.init) && Find(module, "ismGetVersion", l.version) &&
                      Find(module, "ismReadMem", l.read) && Find(module, "ismExit", l.exit);
    }
    if (!l.bound)
        error = l.error;
    return l.bound;
}

extern "C" {

int32_t OLVANEIF_CALL ismInit(void) {
    return Bound() ? g_library.init() : -1;
}

int32_t OLVANEIF_CALL ismGetVersion(void* deviceInfo, int32_t reserved) {
    return Bound() ? g_library.version(deviceInfo, reserved) : -1;
}

int32_t OLVANEIF_CALL ismReadMem(void* dest, uint32_t address, uint32_t count) {
    return Bound() ? g_library.read(dest, address, count) : 1;
}

int32_t OLVANEIF_CALL ismExit(void) {
    return Bound() ? g_library.exit() : 0;
}

}  // extern "C"
