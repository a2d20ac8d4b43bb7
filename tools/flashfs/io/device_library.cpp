#include "device_library.h"

#include <windows.h>

#include "olvaneif.h"

namespace {

typedef int32_t(OLVANEIF_CALL* InitCall)(void);
typedef int32_t(OLVANEIF_CALL* VersionCall)(void*, int32_t);
typedef int32_t(OLVANEIF_CALL* ReadCall)(void*, uint32_t, uint32_t);

struct Library {
    std::string path;  // --library, or empty for the one beside flashfs.exe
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

// The library beside flashfs.exe, by its full path: a bare name would also
// search the working folder, where anyone may have left an olvaneif.dll.
std::string LibraryBesideProgram() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(NULL, path, sizeof path);
    if (n == 0 || n >= sizeof path)
        return "";
    std::string p(path, n);
    // Split at a single-byte separator only: a Shift-JIS trail byte can be 0x5C.
    size_t cut = std::string::npos;
    for (size_t k = 0; k < p.size(); ++k) {
        unsigned char b = p[k];
        if (IsDBCSLeadByte(b) && k + 1 < p.size())
            ++k;
        else if (b == '\\' || b == '/')
            cut = k;
    }
    return cut == std::string::npos ? "" : p.substr(0, cut + 1) + "olvaneif.dll";
}

HMODULE LoadByFullPath(const std::string& path) {
    // Its own imports from its folder and the system's; older systems know
    // only the altered search path, which does the same for a full path.
    HMODULE m = LoadLibraryExA(path.c_str(), NULL,
                               LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (m == NULL && GetLastError() == ERROR_INVALID_PARAMETER)
        m = LoadLibraryExA(path.c_str(), NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    return m;
}

}  // namespace

void SetDeviceLibraryPath(const std::string& path) {
    g_library.path = path;
}

bool BindDeviceLibrary(std::string& error) {
    Library& l = g_library;
    if (!l.tried) {
        l.tried = true;
        std::string path = l.path;
        if (path.empty()) {
            path = LibraryBesideProgram();
        } else {
            char full[MAX_PATH];
            DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
            if (n > 0 && n < sizeof full)
                path.assign(full, n);
        }
        // Kept loaded to the end of the process, as an import would be.
        HMODULE module = path.empty() ? NULL : LoadByFullPath(path);
        if (module == NULL && l.path.empty())
            l.error = "device: olvaneif.dll not found beside flashfs.exe (copy the vendor's "
                      "library there, or give its path with --library)";
        else if (module == NULL)
            l.error = "device: --library " + path + ": cannot load it";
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
