// The device simulator from the test's side: its settings in this process's
// environment, and its trace file as it grows.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim_trace.h"

// Every TOBRIN_SIM_* variable unset, so that none is left from before.
void ClearSimSettings();
// An address as the simulator's settings take it: 0x and eight hex digits.
std::string SimAddress(uint32_t address);
// TOBRIN_SIM_FS_START and TOBRIN_SIM_FS_END: the file system's area.
void SetSimArea(uint32_t fsStart, uint32_t fsEnd);

// Every call in the trace file so far, in order.
std::vector<TraceCall> ReadTrace(const std::string& path);
// The names alone, of every process.
std::vector<std::string> TraceCalls(const std::string& path);
// Each call as traced, without the process id.
std::vector<std::string> TracedCalls(const std::string& path);
// Waits until the trace holds at least n calls of that name (by pid, or by
// anyone when pid is 0); false on time-out.
bool WaitForCalls(const std::string& path, const char* name, int n, unsigned long pid = 0,
                  DWORD timeoutMs = 10000);

// Follows a trace that grows for hours without reading it again from the top.
struct TraceTail {
    std::string path;
    unsigned long long offset = 0;
    std::string partial;  // a line not yet finished by its writer
};
// Appends the calls written since the last look.
void ReadNewCalls(TraceTail& tail, std::vector<TraceCall>& calls);
