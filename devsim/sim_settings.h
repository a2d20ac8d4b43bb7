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

// Sectors are counted from fsStart: sector i holds the area's bytes
// 4096 * i .. 4096 * i + 4095.
struct SimSectorRange {
    uint32_t first;
    uint32_t last;  // inclusive
};

struct SimFlakySector {
    uint32_t sector;
    uint32_t failures;  // reads touching it that fail before it reads well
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
    std::vector<SimSectorRange> badSectors;     // every read touching them fails
    std::vector<SimFlakySector> flakySectors;   // each listed once
    uint32_t readDelayUs = 0;                   // added to every ismReadMem of a connection
};

// Reads the control file named by TOBRIN_SIM_CONTROL (a missing file gives no
// overrides) and the environment. Every setting that could be read is filled
// in, the trace path first of all; error describes the first bad one and is
// left empty when all were good.
SimSettings LoadSimSettings(std::string& error);

// "3,17-20": sectors and inclusive ranges, empty for none.
bool ParseSimSectorList(const std::string& text, std::vector<SimSectorRange>& ranges);

// "5:2,9:1": sector:failures pairs, failures at least 1, no sector twice.
bool ParseSimFlakyList(const std::string& text, std::vector<SimFlakySector>& sectors);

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
