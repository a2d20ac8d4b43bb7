// flashfs image OUT: the whole area read from the device into a raw image,
// with a map in GNU ddrescue's format beside it telling which bytes were
// read (Windows build). The session is the viewer's (device_session.h): one
// ismInit, one ismGetVersion(&info, 0), the reads, and ismExit on every path.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cell_facts.h"
#include "cell_words.h"
#include "commands.h"
#include "console.h"
#include "image_read.h"
#include "master_block.h"
#include "names.h"
#include "numbers.h"
#include "rescue_map.h"
#include "safe_output.h"

#ifdef _WIN32
#include <windows.h>

#include "device.h"
#include "device_session.h"
#include "win_error.h"

#ifndef TOBRIN_VERSION
#define TOBRIN_VERSION "unknown"
#endif

namespace {

constexpr int DEFAULT_RETRIES = 3;
// A map that big is no map of ours.
constexpr uint64_t MAP_FILE_MAX = 16 * 1024 * 1024;

// Set by the console control handler, read by the read loop between reads.
volatile LONG g_interrupted = 0;
// Signalled once the outputs are written, so that a console being closed
// waits for them before the system ends the process.
HANDLE g_finished = NULL;

BOOL WINAPI OnConsoleControl(DWORD event) {
    InterlockedExchange(&g_interrupted, 1);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // The process ends as soon as this returns.
        if (g_finished != NULL)
            WaitForSingleObject(g_finished, 4000);
    }
    return TRUE;
}

std::string LocalTime() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char text[32];
    snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
             t.wMinute, t.wSecond);
    return text;
}

double Seconds() {
    LARGE_INTEGER f, now;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&now);
    return (double)now.QuadPart / (double)f.QuadPart;
}

struct ImageJob {
    std::string out, mapPath;
    int sectors = SECTOR_COUNT;
    int retries = DEFAULT_RETRIES;
    bool resume = false;
    MapHeader header;
    std::vector<char> states;
    std::vector<uint32_t> areaBytes;
    std::vector<MapBlock> oldBlocks;  // --resume: the map as found
    HANDLE inPlace = INVALID_HANDLE_VALUE;  // --resume: the image, written where it lies
    uint64_t fileBytes = 0;                 // --resume: its length as found
    OutputFile imageOut, mapOut;            // otherwise into these, opened before the device is
    bool outputsOpen = false;
    uint64_t length = 0;   // of the image: the area's, or with --resume the file's as found
    uint64_t written = 0;  // bytes of a new image written so far, in order
    uint32_t fsStart = 0, fsEnd = 0;  // the device's area
    std::string storeError;
};

// What the map's header says was run; escaped, so the map stays lines.
std::string CommandText(const CommandLine& cl) {
    std::string text = "flashfs image " + cl.operands[0].text;
    if (cl.given[OPT_RETRIES])
        text += " --retries " + cl.value[OPT_RETRIES];
    if (cl.given[OPT_SECTORS])
        text += " --sectors " + cl.value[OPT_SECTORS];
    if (cl.given[OPT_RESUME])
        text += " --resume";
    return EscapeForTerminalAs(text, false, false);
}

bool ReadSmallFile(const std::string& path, uint64_t max, std::string& text, std::string& error) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        error = path + ": cannot open: " + LastErrorText();
        return false;
    }
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0 && text.size() <= max)
        text.append(buf, n);
    bool ok = !ferror(f) && text.size() <= max;
    fclose(f);
    if (!ok)
        error = path + (text.size() > max ? ": too large for a map" : ": cannot read");
    return ok;
}

// --resume: the image must be there whole, the map must describe exactly it.
bool OpenForResume(ImageJob& job, const CommandLine& cl, std::string& error) {
    job.inPlace = CreateFileA(job.out.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (job.inPlace == INVALID_HANDLE_VALUE) {
        error = job.out + ": cannot open the image to go on with it: " + LastErrorText() +
                " (leave out --resume to start a new one)";
        return false;
    }
    LARGE_INTEGER size;
    if (GetFileType(job.inPlace) != FILE_TYPE_DISK || !GetFileSizeEx(job.inPlace, &size)) {
        error = job.out + ": is not a regular file";
        return false;
    }
    // An image ends where the area does, maybe inside its last sector.
    uint64_t bytes = (uint64_t)size.QuadPart;
    uint64_t sectors = (bytes + SECTOR_SIZE - 1) / SECTOR_SIZE;
    if (bytes == 0) {
        error = job.out + ": is empty, no image to go on with (leave out --resume to start a new one)";
        return false;
    }
    if (sectors > IMAGE_SECTORS_MAX) {
        error = job.out + ": " + std::to_string(bytes) + " bytes is more than an image of " +
                std::to_string(IMAGE_SECTORS_MAX) + " sectors";
        return false;
    }
    if (cl.given[OPT_SECTORS] && (uint64_t)job.sectors != sectors) {
        error = "--sectors " + cl.value[OPT_SECTORS] + " but " + job.out + " holds " +
                std::to_string(sectors) + " sectors";
        return false;
    }
    job.sectors = (int)sectors;
    job.fileBytes = bytes;
    std::string text, why;
    if (GetFileAttributesA(job.mapPath.c_str()) == INVALID_FILE_ATTRIBUTES &&
        GetLastError() == ERROR_FILE_NOT_FOUND) {
        error = job.mapPath + ": not found; --resume goes on from the map an earlier run left "
                "(--force without --resume starts a new image)";
        return false;
    }
    if (!ReadSmallFile(job.mapPath, MAP_FILE_MAX, text, error))
        return false;
    if (!ParseRescueMap(text, bytes, job.oldBlocks, why)) {
        error = job.mapPath + ": " + why;
        return false;
    }
    return true;
}

// The map's text as the states stand now.
std::string MapText(ImageJob& job) {
    job.header.currentTime = LocalTime();
    return FormatRescueMap(job.header, ClipBlocks(MapBlocks(job.states, job.areaBytes), job.length));
}

// The map as it stands, through a temporary file renamed into place: a map
// on disk is always whole, the one before or the one after.
bool WriteMap(ImageJob& job, std::string& error) {
    std::string text = MapText(job);
    OutputFile f;
    if (!OpenOutput(job.mapPath, {job.out}, f, error))
        return false;
    WriteOutput(f, text.data(), text.size());
    return CommitOutput(f, error);
}

// --resume: the bytes go where they belong and reach the disk before the
// map says they are there.
bool StoreInPlace(ImageJob& job, int first, const unsigned char* bytes, size_t n) {
    LARGE_INTEGER at;
    at.QuadPart = (LONGLONG)first * SECTOR_SIZE;
    DWORD written = 0;
    if (!SetFilePointerEx(job.inPlace, at, NULL, FILE_BEGIN) ||
        !WriteFile(job.inPlace, bytes, (DWORD)n, &written, NULL) || written != n ||
        !FlushFileBuffers(job.inPlace)) {
        job.storeError = job.out + ": cannot write: " + LastErrorText();
        return false;
    }
    job.header.currentPos = (uint64_t)first * SECTOR_SIZE + n;
    return WriteMap(job, job.storeError);
}

// A new image is written as the reads arrive, which come in the order of
// their sectors: what no read gave is 0xFF, as erased flash reads.
bool FillTo(ImageJob& job, uint64_t end) {
    static const std::vector<unsigned char> erased(64 * 1024, 0xFF);
    while (job.written < end && !job.imageOut.failed) {
        size_t n = (size_t)std::min<uint64_t>(end - job.written, erased.size());
        WriteOutput(job.imageOut, erased.data(), n);
        job.written += n;
    }
    return !job.imageOut.failed;
}

bool StoreNew(ImageJob& job, int first, const unsigned char* bytes, size_t n) {
    if (!FillTo(job, (uint64_t)first * SECTOR_SIZE) || !WriteOutput(job.imageOut, bytes, n)) {
        job.storeError = job.imageOut.error;
        return false;
    }
    job.written = (uint64_t)first * SECTOR_SIZE + n;
    return true;
}

// A new image and map, put in place together at the end. The old map goes
// first, so that a crash between the two renames never pairs a new image
// with an old map (an image without a map is refused by --resume).
bool WriteNewOutputs(ImageJob& job, std::string& error) {
    std::string text = MapText(job);
    OutputFile& image = job.imageOut;
    OutputFile& map = job.mapOut;
    job.outputsOpen = false;
    FillTo(job, job.length);
    WriteOutput(map, text.data(), text.size());
    if (image.failed || map.failed) {
        error = image.failed ? image.error : map.error;
        AbandonOutput(image);
        AbandonOutput(map);
        return false;
    }
    DeleteFileA(job.mapPath.c_str());
    if (!CommitOutput(image, error)) {
        AbandonOutput(map);
        return false;
    }
    return CommitOutput(map, error);
}

// Progress on a console, redrawn in place at most ten times a second.
struct Progress {
    bool console = false;
    double start = 0, lastDrawn = -1;
    size_t width = 0;
};

std::string Rate(double bytes, double seconds) {
    char text[32];
    double rate = seconds > 0 ? bytes / seconds : 0;
    if (rate >= 1e6)
        snprintf(text, sizeof text, "%.1f MB/s", rate / 1e6);
    else
        snprintf(text, sizeof text, "%.0f kB/s", rate / 1e3);
    return text;
}

void DrawProgress(Progress& p, const ImagingCounts& c, bool last) {
    if (!p.console)
        return;
    double now = Seconds();
    if (!last && p.lastDrawn >= 0 && now - p.lastDrawn < 0.1)
        return;
    p.lastDrawn = now;
    double elapsed = now - p.start;
    char left[32] = "--:--";
    if (c.done > 0 && c.done < c.total) {
        long s = (long)(elapsed / c.done * (c.total - c.done) + 0.5);
        snprintf(left, sizeof left, "%ld:%02ld", s / 60, s % 60);
    } else if (c.done == c.total) {
        snprintf(left, sizeof left, "0:00");
    }
    char line[160];
    snprintf(line, sizeof line, "flashfs: image: %d/%d sectors, %s, %s left, %d unreadable", c.done,
             c.total, Rate((double)c.bytesRead, elapsed).c_str(), left, c.unreadable);
    std::string text = line;
    size_t shown = text.size();
    if (shown < p.width)
        text.append(p.width - shown, ' ');
    p.width = shown;
    fputs(("\r" + text).c_str(), stderr);
    fflush(stderr);
}

void Summary(const ImageJob& job, const ImagingCounts& c, ImagingEnd end, double seconds) {
    int outside = 0;
    for (uint32_t b : job.areaBytes)
        outside += b == 0;
    char text[400];
    int n = snprintf(text, sizeof text, "%d of %d sectors %s, %d unreadable, %d outside the area; "
                     "%llu bytes in %.2f s (%s)",
                     c.done - c.unreadable, c.total, job.resume ? "left read" : "read", c.unreadable,
                     outside, (unsigned long long)c.bytesRead, seconds,
                     Rate((double)c.bytesRead, seconds).c_str());
    std::string line = job.out + ": " + (end == IMAGING_INTERRUPTED ? "interrupted: " : "") +
                       std::string(text, n > 0 ? (size_t)n : 0) + "; the device's area is --fs-start " +
                       AddressText(job.fsStart) + " --fs-end " + AddressText(job.fsEnd);
    if (end == IMAGING_INTERRUPTED)
        line += "; --resume goes on";
    PrintError("image", line);
}

// A new image's outputs, opened now, before the device is touched, and
// filled at the end.
bool OpenNewOutputs(ImageJob& job, bool force, std::string& error) {
    // An earlier image, even a partial one, is worth more than a new run's.
    for (const std::string& path : {job.out, job.mapPath}) {
        if (!force && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
            error = path + ": already exists; --resume goes on with the image, --force replaces it";
            return false;
        }
    }
    if (!OpenOutput(job.out, {}, job.imageOut, error))
        return false;
    if (!OpenOutput(job.mapPath, {job.out}, job.mapOut, error)) {
        AbandonOutput(job.imageOut);
        return false;
    }
    job.outputsOpen = true;
    return true;
}

// The job as the command line gives it, with its outputs open: the ones
// found for --resume, new ones otherwise.
bool StartJob(const CommandLine& cl, ImageJob& job, std::string& error) {
    job.out = cl.operands[0].text;
    job.mapPath = job.out + ".map";
    job.resume = cl.given[OPT_RESUME];
    if (job.out == "-" || job.out.empty()) {
        error = "give a file for the image: its map goes beside it";
        return false;
    }
    if (cl.given[OPT_RETRIES])
        job.retries = (int)cl.number[OPT_RETRIES];
    if (cl.given[OPT_SECTORS])
        job.sectors = (int)cl.number[OPT_SECTORS];
    if (job.resume && !OpenForResume(job, cl, error)) {
        if (job.inPlace != INVALID_HANDLE_VALUE)
            CloseHandle(job.inPlace);
        return false;
    }
    if (!job.resume && !OpenNewOutputs(job, cl.given[OPT_FORCE], error))
        return false;
    job.header.version = TOBRIN_VERSION;
    job.header.commandLine = CommandText(cl);
    job.header.startTime = LocalTime();
    job.header.statusMessage = "Copying non-tried blocks... Pass 1 (forwards)";
    return true;
}

// Ctrl+C and a closed console reach OnConsoleControl from now on.
void WatchConsole() {
    g_finished = CreateEventA(NULL, TRUE, FALSE, NULL);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

// What every way out of Image does last: what is still open is let go, and
// a console being closed may end the process.
int EndJob(ImageJob& job, int code) {
    if (job.inPlace != INVALID_HANDLE_VALUE)
        CloseHandle(job.inPlace);
    if (job.outputsOpen) {
        AbandonOutput(job.imageOut);
        AbandonOutput(job.mapOut);
    }
    SetEvent(g_finished);
    SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    return code;
}

// After the reads: the outputs written as the reads left them, the summary,
// and the exit code.
int WriteResults(const CommandLine& cl, ImageJob& job, Progress& progress,
                 const ImagingCounts& counts, ImagingEnd end, double seconds) {
    std::string error;
    DrawProgress(progress, counts, true);
    if (progress.console)
        fputs("\n", stderr);

    if (end == IMAGING_STORE_FAILED)
        return Fail(cl, job.storeError + " (the map still matches the image)");
    job.header.finished = end == IMAGING_DONE;
    job.header.statusMessage = end == IMAGING_DONE ? "Finished" : "Interrupted by user";
    job.header.currentPos = counts.position;
    bool written = job.resume ? WriteMap(job, error) : WriteNewOutputs(job, error);
    if (!written)
        return Fail(cl, error);
    Summary(job, counts, end, seconds);
    if (end == IMAGING_INTERRUPTED)
        return EXIT_TROUBLE;
    return counts.unreadable > 0 ? EXIT_FOUND : EXIT_OK;
}

int Image(const CommandLine& cl) {
    ImageJob job;
    std::string error;
    if (!StartJob(cl, job, error))
        return Fail(cl, error);
    WatchConsole();
    auto finish = [&](int code) { return EndJob(job, code); };

    DeviceInfo info;
    memset(&info, 0, sizeof info);
    Progress progress;
    ImagingCounts counts;
    ImagingEnd end = IMAGING_DONE;
    // The device is let go as soon as nothing more is read from it.
    bool read = WithDevice(info, [&](std::string& why) {
        bool anyInside = false;
        for (int i = 0; i < job.sectors; ++i) {
            job.areaBytes.push_back(SectorBytesInArea(info.fsStart, info.fsEnd, i));
            anyInside = anyInside || job.areaBytes.back() > 0;
            if (job.resume) {
                // Nothing is read past the image as found; its map covers it whole.
                uint64_t at = (uint64_t)i * SECTOR_SIZE;
                uint64_t left = job.fileBytes > at ? job.fileBytes - at : 0;
                if (left < job.areaBytes.back())
                    job.areaBytes.back() = (uint32_t)left;
            }
            job.states.push_back(job.resume ? SectorStateFromMap(job.oldBlocks, i, job.areaBytes.back())
                                            : SECTOR_NOT_TRIED);
        }
        job.fsStart = info.fsStart;
        job.fsEnd = info.fsEnd;
        job.length = job.resume ? job.fileBytes : AreaImageLength(job.areaBytes);
        if (!anyInside) {
            why = "device: its area (fsStart " + AddressText(info.fsStart) + ", fsEnd " +
                  AddressText(info.fsEnd) + ") holds none of the image's sectors";
            return false;
        }
        DWORD mode;
        progress.console = GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
        progress.start = Seconds();
        ImagingCalls calls;
        calls.read = [](unsigned char* dest, uint32_t address, uint32_t count) {
            return ReadDevice(dest, address, count);
        };
        calls.store = [&job](int first, int, const unsigned char* bytes, size_t n) {
            return job.resume ? StoreInPlace(job, first, bytes, n) : StoreNew(job, first, bytes, n);
        };
        calls.interrupted = [] { return InterlockedCompareExchange(&g_interrupted, 0, 0) != 0; };
        calls.progress = [&progress](const ImagingCounts& c) { DrawProgress(progress, c, false); };
        end = ReadSectors(info.fsStart, info.fsEnd, job.retries, job.states, calls, counts);
        return true;
    }, error);
    if (!read)
        return finish(Fail(cl, error));
    double seconds = Seconds() - progress.start;
    return finish(WriteResults(cl, job, progress, counts, end, seconds));
}

}  // namespace

int RunImage(const CommandLine& cl) {
    return Image(cl);
}

#else

int RunImage(const CommandLine& cl) {
    return Fail(cl, "image needs the Windows build, which reads the device through olvaneif.dll");
}

#endif
