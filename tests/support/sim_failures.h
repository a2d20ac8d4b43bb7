// The failures the device simulator injects (TOBRIN_SIM_FAIL), one table for
// every test that injects them: the calls a session of the viewer or of
// flashfs.exe makes when each happens (the connection is always closed), and
// what flashfs.exe says of it.
#pragma once

#include <vector>

struct InjectedFailure {
    const char* name;   // the value of TOBRIN_SIM_FAIL
    const char* calls;  // the session's ism* calls, in order, joined by spaces
    const char* flashfsSays;
    bool beforeTheRange;  // fails before ismGetVersion has given the area
};

// init, version, read, partial.
const std::vector<InjectedFailure>& InjectedFailures();
