// The device simulator's trace: one line per call,
// "pid=1234 ismReadMem(0x00100000, 4096) -> 0".
#pragma once

#include <string>

struct TraceCall {
    unsigned long pid;
    std::string name;  // "ismInit", "ismGetVersion", "ismReadMem", "ismExit"
    std::string call;  // the line after the process id: the call and what it gave
    std::string line;  // the whole line, for messages
};

// False for a line that is not a call (or not whole).
bool ParseTraceLine(const std::string& line, TraceCall& call);
