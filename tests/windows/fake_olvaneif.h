// A scripted stand-in for the device library, linked into a test in place of
// olvaneif.dll. Each call is recorded with what the program's state looked
// like at that moment.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "master_block.h"

struct FakeCall {
    std::string name;        // "ismInit", "ismGetVersion", "ismReadMem", "ismExit"
    const void* buffer;      // the record or destination passed
    uint32_t address;        // ismReadMem's device address; ismGetVersion's second argument
    uint32_t count;          // ismReadMem's byte count
    LRESULT listCount;       // items in g_hwndList when the call came
    bool blockAllFF;         // g_masterBlock all 0xFF when the call came
};

struct FakeDevice {
    int32_t initResult = 0;
    int32_t versionResult = 1;
    int32_t readResult = 0;
    DeviceInfo info{};               // what ismGetVersion writes
    MasterBlock block{};             // what ismReadMem copies out
    uint32_t readBytesWritten = 4096;  // how much of block a read writes, even when it fails
    std::vector<FakeCall> calls;
};

extern FakeDevice g_fake;

// Puts the fake back to a device that answers every call with success.
void ResetFake();

// The names of the recorded calls, joined by spaces.
std::string FakeCallNames();
