// A stand-in for the device library: the four calls of olvaneif.dll, serving
// the flash file-system area from an image file (byte 0 is the master block)
// or from the built-in demo image. Test and demo tool only.
//
// Each ismInit takes the settings afresh and reads the image again, so a
// reload sees whatever was changed since; the connection keeps them until
// ismExit. One connection per process, used from one thread.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "demo_image.h"
#include "image_builder.h"
#include "master_block.h"
#include "numbers.h"
#include "olvaneif.h"
#include "sim_settings.h"

namespace {

constexpr uint32_t DEFAULT_FS_START = 0x00100000;
// The bytes of the device record that the viewer never reads.
const char DEVICE_NAME[] = "OLVSIM 1.0";

// Results of our own failures, when nothing was injected.
constexpr int32_t INIT_CANNOT_SERVE = 2;  // bad setting or unreadable image
constexpr int32_t READ_REFUSED = 1;       // not connected, or outside the area
constexpr int32_t VERSION_REFUSED = -1;

struct Connection {
    bool open = false;
    SimSettings settings;
    std::vector<unsigned char> image;
    uint32_t fsStart = 0;
    uint32_t fsEnd = 0;
    // Failures still to come of each flaky sector, in the settings' order.
    // Counted per connection, so every session sees the same device.
    std::vector<uint32_t> flakyLeft;
};

Connection g_connection;

std::string Format(const char* format, ...) {
    char buf[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

void AppendTraceLine(const std::string& path, const std::string& line);

// One line per call, appended with the file opened and closed each time, so
// that several processes can share one trace and a reader sees every line.
void Trace(const SimSettings& settings, const std::string& what) {
    if (settings.tracePath.empty())
        return;
    std::string line = Format("pid=%lu ", (unsigned long)GetCurrentProcessId()) + what + "\n";
    // Under Wine an append is a seek and then a write, so two processes
    // sharing a trace could overwrite each other's lines: they take turns.
    HANDLE turn = CreateMutexA(NULL, FALSE, "Local\\tobrin-sim-trace");
    if (turn != NULL)
        WaitForSingleObject(turn, 2000);
    AppendTraceLine(settings.tracePath, line);
    if (turn != NULL) {
        ReleaseMutex(turn);
        CloseHandle(turn);
    }
}

void AppendTraceLine(const std::string& path, const std::string& line) {
    HANDLE file = INVALID_HANDLE_VALUE;
    // Another process may be appending at this very moment.
    for (int attempt = 0; attempt < 50 && file == INVALID_HANDLE_VALUE; ++attempt) {
        file = CreateFileA(path.c_str(), FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_SHARING_VIOLATION)
            return;
        if (file == INVALID_HANDLE_VALUE)
            Sleep(2);
    }
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, line.data(), (DWORD)line.size(), &written, NULL);
    CloseHandle(file);
}

// The settings a call outside a connection traces with.
SimSettings CurrentSettings() {
    if (g_connection.open)
        return g_connection.settings;
    std::string ignored;
    return LoadSimSettings(ignored);
}

// Why the device would not open, for the person at a console: a program
// that uses the library shows only the call's result. Nothing when the
// process has no standard error (the viewer).
void TellStandardError(const std::string& why) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == NULL || err == INVALID_HANDLE_VALUE)
        return;
    std::string line = "olvaneif.dll (simulator): " + why + "\r\n";
    DWORD wrote = 0;
    WriteFile(err, line.data(), (DWORD)line.size(), &wrote, NULL);
}

int32_t FailResult(const SimSettings& settings, int32_t otherwise) {
    return settings.failResultSet ? settings.failResult : otherwise;
}

int32_t Init() {
    g_connection = Connection();
    std::string error;
    SimSettings settings = LoadSimSettings(error);
    if (!error.empty()) {
        Trace(settings, Format("ismInit -> %d (%s)", INIT_CANNOT_SERVE, error.c_str()));
        TellStandardError(error);
        return INIT_CANNOT_SERVE;
    }
    if (settings.failure == SIM_FAIL_INIT) {
        int32_t result = FailResult(settings, 1);
        Trace(settings, Format("ismInit -> %d (injected failure)", result));
        return result;
    }

    std::vector<unsigned char> image;
    std::string source = settings.imagePath.empty() ? "demo" : settings.imagePath;
    std::string why;
    bool loaded;
    if (settings.imagePath.empty()) {
        loaded = BuildImage(DEMO_IMAGE_DESCRIPTION, image, why);
    } else {
        bool missing;
        loaded = ReadWholeFile(settings.imagePath, static_cast<size_t>(IMAGE_MAX_BYTES), image, missing, why);
    }
    if (!loaded) {
        // Like a device that does not answer.
        Trace(settings, Format("ismInit -> %d (image %s: %s)", INIT_CANNOT_SERVE, source.c_str(),
                               why.c_str()));
        TellStandardError("image " + source + ": " + why);
        return INIT_CANNOT_SERVE;
    }

    Connection c;
    c.open = true;
    c.settings = settings;
    c.image.swap(image);
    for (const SimFlakySector& f : settings.flakySectors)
        c.flakyLeft.push_back(f.failures);
    c.fsStart = settings.fsStartSet ? settings.fsStart : DEFAULT_FS_START;
    // The area is the image, kept inside the 32-bit address space.
    uint64_t end = (uint64_t)c.fsStart + c.image.size();
    c.fsEnd = settings.fsEndSet ? settings.fsEnd : (uint32_t)(end > 0xFFFFFFFFu ? 0xFFFFFFFFu : end);
    // Moved, not copied: the image may be megabytes.
    g_connection = std::move(c);
    Trace(settings, Format("ismInit -> 0 image=%s bytes=%lu", source.c_str(),
                           (unsigned long)g_connection.image.size()));
    return 0;
}

int32_t GetVersion(void* deviceInfo, int32_t reserved) {
    const char* record = deviceInfo != NULL ? "info" : "null";
    if (!g_connection.open) {
        Trace(CurrentSettings(), Format("ismGetVersion(%s, %d) -> %d (not connected)", record,
                                        reserved, VERSION_REFUSED));
        return VERSION_REFUSED;
    }
    const SimSettings& s = g_connection.settings;
    if (s.failure == SIM_FAIL_VERSION) {
        int32_t result = FailResult(s, -1);
        Trace(s, Format("ismGetVersion(%s, %d) -> %d (injected failure)", record, reserved, result));
        return result;
    }
    if (deviceInfo == NULL) {
        Trace(s, Format("ismGetVersion(null, %d) -> %d (no record)", reserved, VERSION_REFUSED));
        return VERSION_REFUSED;
    }
    DeviceInfo info;
    memset(&info, 0, sizeof info);
    memcpy(info.reserved, DEVICE_NAME, sizeof DEVICE_NAME);
    info.fsStart = g_connection.fsStart;
    info.fsEnd = g_connection.fsEnd;
    memcpy(deviceInfo, &info, sizeof info);
    Trace(s, Format("ismGetVersion(info, %d) -> %d fsStart=0x%08lX fsEnd=0x%08lX", reserved,
                    s.versionResult, (unsigned long)info.fsStart, (unsigned long)info.fsEnd));
    return s.versionResult;
}

// Area bytes from the image; past its end the flash reads as erased.
void CopyArea(unsigned char* dest, uint32_t offset, uint32_t count) {
    const std::vector<unsigned char>& image = g_connection.image;
    uint32_t fromImage = 0;
    if (offset < image.size())
        fromImage = (uint32_t)(image.size() - offset) < count ? (uint32_t)(image.size() - offset)
                                                               : count;
    if (fromImage > 0)
        memcpy(dest, image.data() + offset, fromImage);
    memset(dest + fromImage, 0xFF, count - fromImage);
}

// A device's time to answer. Sleep alone overshoots by up to a millisecond or
// two, so the last stretch is spun on the performance counter.
void WaitMicroseconds(uint32_t us) {
    if (us == 0)
        return;
    LARGE_INTEGER frequency, now, until;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    until.QuadPart = now.QuadPart + (LONGLONG)((uint64_t)us * (uint64_t)frequency.QuadPart / 1000000u);
    const LONGLONG spin = frequency.QuadPart / 500;  // 2 ms
    for (;;) {
        QueryPerformanceCounter(&now);
        LONGLONG left = until.QuadPart - now.QuadPart;
        if (left <= 0)
            return;
        if (left > spin)
            Sleep(1);
    }
}

// The first bad sector, or flaky sector with failures left, that the bytes
// offset .. offset + count - 1 of the area touch. Every such flaky sector the
// read touches uses up one failure. Empty when the read goes through.
std::string SectorFailure(uint32_t offset, uint32_t count) {
    if (count == 0)
        return "";
    const SimSettings& s = g_connection.settings;
    const uint32_t size = SECTOR_SIZE;
    uint32_t first = offset / size;
    uint32_t last = (uint32_t)(((uint64_t)offset + count - 1) / size);
    std::string why;
    for (const SimSectorRange& r : s.badSectors)
        if (why.empty() && r.first <= last && first <= r.last)
            why = Format("bad sector %lu", (unsigned long)(r.first > first ? r.first : first));
    for (size_t k = 0; k < s.flakySectors.size(); ++k) {
        uint32_t sector = s.flakySectors[k].sector;
        uint32_t& left = g_connection.flakyLeft[k];
        if (sector < first || sector > last || left == 0)
            continue;
        --left;
        if (why.empty())
            why = Format("flaky sector %lu, failures left %lu", (unsigned long)sector,
                         (unsigned long)left);
    }
    return why;
}

int32_t ReadMem(void* dest, uint32_t address, uint32_t count) {
    std::string call = Format("ismReadMem(0x%08lX, %lu)", (unsigned long)address, (unsigned long)count);
    if (!g_connection.open) {
        Trace(CurrentSettings(), call + Format(" -> %d (not connected)", READ_REFUSED));
        return READ_REFUSED;
    }
    const SimSettings& s = g_connection.settings;
    if (dest == NULL) {
        Trace(s, call + Format(" -> %d (no buffer)", READ_REFUSED));
        return READ_REFUSED;
    }
    WaitMicroseconds(s.readDelayUs);
    if (address < g_connection.fsStart || (uint64_t)address + count > g_connection.fsEnd) {
        Trace(s, call + Format(" -> %d (outside the area)", READ_REFUSED));
        return READ_REFUSED;
    }
    uint32_t offset = address - g_connection.fsStart;
    if (s.failure == SIM_FAIL_READ) {
        int32_t result = FailResult(s, 1);
        Trace(s, call + Format(" -> %d (injected failure)", result));
        return result;
    }
    if (s.failure == SIM_FAIL_PARTIAL) {
        int32_t result = FailResult(s, 1);
        CopyArea((unsigned char*)dest, offset, count / 2);
        Trace(s, call + Format(" -> %d (injected partial read, %lu bytes written)", result,
                               (unsigned long)(count / 2)));
        return result;
    }
    std::string failure = SectorFailure(offset, count);
    if (!failure.empty()) {
        Trace(s, call + Format(" -> %d (%s)", READ_REFUSED, failure.c_str()));
        return READ_REFUSED;
    }
    CopyArea((unsigned char*)dest, offset, count);
    Trace(s, call + " -> 0");
    return 0;
}

int32_t Exit() {
    Trace(CurrentSettings(), "ismExit -> 0");
    g_connection = Connection();
    return 0;
}

}  // namespace

// Nothing may escape into the caller: it knows only results.
extern "C" {

int32_t OLVANEIF_CALL ismInit(void) {
    try {
        return Init();
    } catch (...) {
        g_connection = Connection();
        return INIT_CANNOT_SERVE;
    }
}

int32_t OLVANEIF_CALL ismGetVersion(void* deviceInfo, int32_t reserved) {
    try {
        return GetVersion(deviceInfo, reserved);
    } catch (...) {
        return VERSION_REFUSED;
    }
}

int32_t OLVANEIF_CALL ismReadMem(void* dest, uint32_t address, uint32_t count) {
    try {
        return ReadMem(dest, address, count);
    } catch (...) {
        return READ_REFUSED;
    }
}

int32_t OLVANEIF_CALL ismExit(void) {
    try {
        return Exit();
    } catch (...) {
        g_connection = Connection();
        return 0;
    }
}

}  // extern "C"
