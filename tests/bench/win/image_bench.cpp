// flashfs image against the least its reads could cost: the same reads made
// directly through olvaneif.dll in one session. Run by scripts/bench with
// the simulator's read delay set (TOBRIN_SIM_READ_DELAY_US) to stand for a
// real device.
//
//   image_bench FLASHFS_EXE WORK_DIR RUNS
//   image_bench --replay TRACE       (the floor: one session of those reads)
//
// For a sound device and for one with bad and flaky sectors: the reads the
// tool makes are learnt once from the simulator's trace; then, RUNS times
// each, the tool runs (no trace), this program runs as the floor with
// --replay (a process that only starts, makes the same reads in one
// session and ends), and the reads are replayed in this process. Prints
// "KEY VALUE" lines, medians in milliseconds.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "master_block.h"
#include "olvaneif.h"
#include "program_run.h"
#include "sim_trace.h"

namespace {

struct Read {
    uint32_t address, count;
};

double Now() {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart * 1000.0 / (double)f.QuadPart;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Runs the program to its end with its output discarded; milliseconds, or
// -1 when it did not start.
double TimeRun(const std::string& exe, const std::string& args, DWORD& rc) {
    SECURITY_ATTRIBUTES sa = {sizeof sa, NULL, TRUE};
    HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, NULL);
    PROCESS_INFORMATION pi = {};
    double start = Now();
    bool ok = StartProgramWith(exe, args, nul, nul, pi);
    CloseHandle(nul);
    if (!ok)
        return -1;
    WaitForSingleObject(pi.hProcess, INFINITE);
    double ms = Now() - start;
    GetExitCodeProcess(pi.hProcess, &rc);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return ms;
}

std::vector<Read> ReadsInTrace(const std::string& path) {
    std::vector<Read> reads;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        TraceCall call;
        unsigned long address, count;
        if (ParseTraceLine(line, call) && call.name == "ismReadMem" &&
            sscanf(call.call.c_str(), "ismReadMem(0x%lx, %lu)", &address, &count) == 2)
            reads.push_back({(uint32_t)address, (uint32_t)count});
    }
    return reads;
}

// One session with the reads the tool made, in its order.
double Replay(const std::vector<Read>& reads, std::vector<unsigned char>& buffer) {
    double start = Now();
    DeviceInfo info;
    ismInit();
    ismGetVersion(&info, 0);
    for (const Read& r : reads)
        ismReadMem(buffer.data(), r.address, r.count);
    ismExit();
    return Now() - start;
}

struct Config {
    const char* name;
    const char* bad;
    const char* flaky;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<unsigned char> buffer(64 * SECTOR_SIZE);
    if (argc == 3 && std::string(argv[1]) == "--replay") {
        Replay(ReadsInTrace(argv[2]), buffer);
        return 0;
    }
    if (argc != 4) {
        fprintf(stderr, "usage: image_bench FLASHFS_EXE WORK_DIR RUNS\n");
        return 2;
    }
    std::string exe = argv[1], work = argv[2];
    int runs = atoi(argv[3]);
    std::string out = work + "\\bench.img";
    char self[MAX_PATH];
    GetModuleFileNameA(NULL, self, sizeof self);
    const Config configs[] = {
        {"sound", "", ""},
        {"damaged", "3,17-20,150", "5:2,9:1,300:3"},
    };
    DWORD rc = 0;
    std::vector<double> start;
    for (int k = 0; k < runs; ++k)
        start.push_back(TimeRun(exe, "--help", rc));
    printf("start_ms %.2f\n", Median(start));
    for (const Config& c : configs) {
        SetEnvironmentVariableA("TOBRIN_SIM_BAD_SECTORS", *c.bad ? c.bad : NULL);
        SetEnvironmentVariableA("TOBRIN_SIM_FLAKY_SECTORS", *c.flaky ? c.flaky : NULL);
        std::string trace = work + "\\bench-trace-" + c.name + ".txt";
        DeleteFileA(trace.c_str());
        SetEnvironmentVariableA("TOBRIN_SIM_TRACE", trace.c_str());
        if (TimeRun(exe, "image \"" + out + "\" --force", rc) < 0) {
            fprintf(stderr, "image_bench: cannot start %s\n", exe.c_str());
            return 1;
        }
        SetEnvironmentVariableA("TOBRIN_SIM_TRACE", NULL);
        std::vector<Read> reads = ReadsInTrace(trace);
        uint64_t bytes = 0;
        for (const Read& r : reads)
            bytes += r.count;
        std::vector<double> tool, floor, direct;
        DWORD floorRc = 0;
        for (int k = 0; k < runs; ++k) {
            tool.push_back(TimeRun(exe, "image \"" + out + "\" --force", rc));
            floor.push_back(TimeRun(self, "--replay \"" + trace + "\"", floorRc));
            direct.push_back(Replay(reads, buffer));
        }
        DeleteFileA(trace.c_str());
        printf("%s.exit %lu\n", c.name, (unsigned long)rc);
        printf("%s.reads %u\n", c.name, (unsigned)reads.size());
        printf("%s.read_bytes %llu\n", c.name, (unsigned long long)bytes);
        printf("%s.tool_ms %.2f\n", c.name, Median(tool));
        printf("%s.floor_ms %.2f\n", c.name, Median(floor));
        printf("%s.direct_ms %.2f\n", c.name, Median(direct));
    }
    DeleteFileA(out.c_str());
    DeleteFileA((out + ".map").c_str());
    return 0;
}
