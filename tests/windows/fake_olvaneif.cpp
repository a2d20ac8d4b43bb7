/*
 * Each library entry point records its call through Record before touching the caller's buffer,
 * then answers from g_fake; only ismExit has a fixed result, 0.
 */
#include "fake_olvaneif.h"

#include <cstring>

#include "app_state.h"
#include "olvaneif.h"

FakeDevice g_fake;

void ResetFake() {
    g_fake = FakeDevice();
    // Has to follow the assignment, which replaces the block along with the results and the call
    // list.
    memset(g_fake.block.bytes, 0xFF, sizeof g_fake.block.bytes);
}

std::string FakeCallNames() {
    std::string names;
    for (const FakeCall& c : g_fake.calls)
        names += (names.empty() ? "" : " ") + c.name;
    return names;
}

static void Record(const char* name, const void* buffer, uint32_t address, uint32_t count) {
    bool allFF = true;
    for (unsigned char b : g_masterBlock.bytes)
        allFF = allFF && b == 0xFF;
    // -1 stands for no list window, distinct from 0 for an empty list.
    LRESULT items = g_hwndList ? SendMessageA(g_hwndList, LB_GETCOUNT, 0, 0) : -1;
    g_fake.calls.push_back({name, buffer, address, count, items, allFF});
}

extern "C" int32_t OLVANEIF_CALL ismInit(void) {
    Record("ismInit", NULL, 0, 0);
    return g_fake.initResult;
}

extern "C" int32_t OLVANEIF_CALL ismGetVersion(void* deviceInfo, int32_t reserved) {
    Record("ismGetVersion", deviceInfo, (uint32_t)reserved, 0);
    // Filled in whatever versionResult is, so a scripted failure still changes the record.
    memcpy(deviceInfo, &g_fake.info, sizeof g_fake.info);
    return g_fake.versionResult;
}

extern "C" int32_t OLVANEIF_CALL ismReadMem(void* dest, uint32_t address, uint32_t count) {
    Record("ismReadMem", dest, address, count);
    // The smallest size wins: with readBytesWritten 100 and count 4096, dest keeps its old bytes
    // from offset 100 on.
    uint32_t n = g_fake.readBytesWritten < count ? g_fake.readBytesWritten : count;
    if (n > sizeof g_fake.block.bytes)
        n = sizeof g_fake.block.bytes;
    memcpy(dest, g_fake.block.bytes, n);
    return g_fake.readResult;
}

extern "C" int32_t OLVANEIF_CALL ismExit(void) {
    Record("ismExit", NULL, 0, 0);
    return 0;
}
