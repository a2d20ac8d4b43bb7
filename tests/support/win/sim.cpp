/*
 * Passes settings to the simulator through environment variables and reads back the calls it
 * traces. A child process gets its copy of the environment when it starts, so settings have to be
 * made before that. All reading of the trace goes through ReadNewCalls: ReadTrace calls it once
 * with a fresh TraceTail, while WaitForCalls keeps one tail across its looks and so reads only
 * what was added.
 */
#include "sim.h"

#include <cstdio>

void ClearSimSettings() {
    const char* const names[] = {
        "TOBRIN_SIM_IMAGE",          "TOBRIN_SIM_FS_START", "TOBRIN_SIM_FS_END",
        "TOBRIN_SIM_VERSION_RESULT", "TOBRIN_SIM_FAIL",     "TOBRIN_SIM_FAIL_RESULT",
        "TOBRIN_SIM_TRACE",          "TOBRIN_SIM_CONTROL",  "TOBRIN_SIM_BAD_SECTORS",
        "TOBRIN_SIM_FLAKY_SECTORS",  "TOBRIN_SIM_READ_DELAY_US",
    };
    // A NULL value removes the variable rather than leaving it empty.
    for (const char* name : names)
        SetEnvironmentVariableA(name, NULL);
}

std::string SimAddress(uint32_t address) {
    char text[16];
    // 0x00100000 comes out as "0x00100000": ten characters and the closing zero fit the 16.
    snprintf(text, sizeof text, "0x%08lX", (unsigned long)address);
    return text;
}

void SetSimArea(uint32_t fsStart, uint32_t fsEnd) {
    SetEnvironmentVariableA("TOBRIN_SIM_FS_START", SimAddress(fsStart).c_str());
    SetEnvironmentVariableA("TOBRIN_SIM_FS_END", SimAddress(fsEnd).c_str());
}

std::vector<TraceCall> ReadTrace(const std::string& path) {
    TraceTail tail;
    tail.path = path;
    std::vector<TraceCall> calls;
    ReadNewCalls(tail, calls);
    return calls;
}

std::vector<std::string> TraceCalls(const std::string& path) {
    std::vector<std::string> names;
    for (const TraceCall& c : ReadTrace(path))
        names.push_back(c.name);
    return names;
}

std::vector<std::string> TracedCalls(const std::string& path) {
    std::vector<std::string> calls;
    for (const TraceCall& c : ReadTrace(path))
        calls.push_back(c.call);
    return calls;
}

bool WaitForCalls(const std::string& path, const char* name, int n, unsigned long pid,
                  DWORD timeoutMs) {
    TraceTail tail;
    tail.path = path;
    std::vector<TraceCall> calls;
    int seen = 0;
    // Unsigned subtraction of tick counts stays right when GetTickCount wraps to 0.
    for (DWORD start = GetTickCount();;) {
        size_t before = calls.size();
        ReadNewCalls(tail, calls);
        // Only calls added by this look are counted, so none counts twice.
        for (size_t k = before; k < calls.size(); ++k)
            seen += calls[k].name == name && (pid == 0 || calls[k].pid == pid);
        // Tested before the time limit, so calls found by the last look still count.
        if (seen >= n)
            return true;
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(5);
    }
}

void ReadNewCalls(TraceTail& tail, std::vector<TraceCall>& calls) {
    // Shared every way: the simulator opens the file to append at any moment.
    HANDLE file = CreateFileA(tail.path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    // The trace may not exist yet; the tail stays as it was and a later call tries again.
    if (file == INVALID_HANDLE_VALUE)
        return;
    LARGE_INTEGER at;
    at.QuadPart = (LONGLONG)tail.offset;
    SetFilePointerEx(file, at, NULL, FILE_BEGIN);
    char buf[16384];
    DWORD got = 0;
    while (ReadFile(file, buf, sizeof buf, &got, NULL) && got > 0) {
        // The offset moves past unfinished lines too, since their bytes are kept in partial.
        tail.offset += got;
        tail.partial.append(buf, got);
    }
    CloseHandle(file);
    size_t start = 0;
    // With "ab\ncd" in partial, "ab" is parsed, start becomes 3 and "cd" waits for its newline.
    for (size_t nl; (nl = tail.partial.find('\n', start)) != std::string::npos; start = nl + 1) {
        std::string line = tail.partial.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        TraceCall call;
        // A line that does not parse is dropped for good.
        if (ParseTraceLine(line, call))
            calls.push_back(call);
    }
    tail.partial.erase(0, start);
}
