// What the simulator is told to do: the TOBRIN_SIM_* variables, with the
// lines of the control file taking precedence over the environment.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

enum SimFailure {
    SIM_FAIL_NONE,
    SIM_FAIL_INIT,
    SIM_FAIL_VERSION,
    SIM_FAIL_READ,
    SIM_FAIL_PARTIAL,
};

struct SimSettings {
    std::string imagePath;  // empty: the built-in demo image
    bool fsStartSet = false;
    uint32_t fsStart = 0;
    bool fsEndSet = false;
    uint32_t fsEnd = 0;
    int32_t versionResult = 1;
    SimFailure failure = SIM_FAIL_NONE;
    bool failResultSet = false;
    int32_t failResult = 0;
    std::string tracePath;  // empty: no trace
};

// Reads the control file named by TOBRIN_SIM_CONTROL (a missing file gives no
// overrides) and the environment. Every setting that could be read is filled
// in, the trace path first of all; error describes the first bad one and is
// left empty when all were good.
SimSettings LoadSimSettings(std::string& error);

// "123" or "0x7B"; false for anything else or a value past 32 bits.
bool ParseSimAddress(const std::string& text, uint32_t& value);

// As above with an optional minus sign; values above 0x7FFFFFFF wrap, so
// 0xFFFFFFFF is -1.
bool ParseSimResult(const std::string& text, int32_t& value);

// The whole of a file of at most maxBytes. false when it can't be opened or
// read, or is larger; why says which, and missing tells a file that is not
// there from one that can't be read.
bool ReadWholeFile(const std::string& path, size_t maxBytes, std::vector<unsigned char>& bytes,
                   bool& missing, std::string& why);
