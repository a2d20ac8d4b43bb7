// The device session against the scripted library: its call order, the
// facts it gives back on each way of failing, and ismExit on every path,
// also when the caller's work throws.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "device_session.h"
#include "fake_olvaneif.h"

namespace {

// Not zero, the value the record is cleared to, so seeing it inside the work proves that the
// version call had already filled the record.
constexpr uint32_t FS_START = 0x00340000;

// result is the library's own code for the two early failures and 0 once the work has run, so the
// failed read's 7 is never expected there.
struct SessionCase {
    const char* what;
    int32_t initResult, versionResult, readResult;
    const char* calls;
    DeviceSessionStep step;
    int32_t result;
    bool workRan;
};

TEST(DeviceSession, EachWayOfEndingClosesOnceAndSaysWhere) {
    const SessionCase cases[] = {
        {"all succeed", 0, 1, 0, "ismInit ismGetVersion ismReadMem ismExit", DEVICE_SESSION_DONE, 0, true},
        {"version result other than -1", 0, -2, 0, "ismInit ismGetVersion ismReadMem ismExit",
         DEVICE_SESSION_DONE, 0, true},
        {"init fails", 5, 1, 0, "ismInit ismExit", DEVICE_SESSION_NO_INIT, 5, false},
        {"init fails with -1", -1, 1, 0, "ismInit ismExit", DEVICE_SESSION_NO_INIT, -1, false},
        {"version fails", 0, -1, 0, "ismInit ismGetVersion ismExit", DEVICE_SESSION_NO_VERSION, -1, false},
        {"the work's read fails", 0, 1, 7, "ismInit ismGetVersion ismReadMem ismExit",
         DEVICE_SESSION_WORK_FAILED, 0, true},
    };
    for (const SessionCase& c : cases) {
        ResetFake();
        g_fake.initResult = c.initResult;
        g_fake.versionResult = c.versionResult;
        g_fake.readResult = c.readResult;
        g_fake.info.fsStart = FS_START;
        DeviceInfo info;
        memset(&info, 0, sizeof info);
        unsigned char block[SECTOR_SIZE];
        bool workRan = false;
        uint32_t seenStart = 0;
        // A value that no case scripts, so a read that left it unset could not pass for one that
        // stored the library's result.
        int32_t readResult = 12345;
        // The work's bool becomes the step: a scripted 7 makes ReadDevice's answer end the session
        // as DEVICE_SESSION_WORK_FAILED, and the 7 itself comes back only through readResult.
        DeviceSessionEnd end = RunDeviceSession(info, [&] {
            workRan = true;
            seenStart = info.fsStart;
            return ReadDevice(block, info.fsStart, SECTOR_SIZE, &readResult);
        });
        EXPECT_EQ(FakeCallNames(), c.calls) << c.what;
        EXPECT_EQ(end.step, c.step) << c.what;
        EXPECT_EQ(end.result, c.result) << c.what;
        EXPECT_EQ(workRan, c.workRan) << c.what;
        if (c.workRan) {
            // The work comes with the record already filled, and the read
            // reaches the library as given and brings back its result.
            EXPECT_EQ(seenStart, FS_START) << c.what;
            EXPECT_EQ(readResult, c.readResult) << c.what;
            // Index 2 is the read because the work runs only after ismInit and ismGetVersion have
            // been recorded.
            const FakeCall& read = g_fake.calls[2];
            EXPECT_EQ(read.buffer, (const void*)block) << c.what;
            EXPECT_EQ(read.address, FS_START) << c.what;
            EXPECT_EQ(read.count, SECTOR_SIZE) << c.what;
        }
        // After a failed init the second call is ismExit, which has no record to compare.
        if (g_fake.calls.size() > 1 && g_fake.calls[1].name == "ismGetVersion") {
            EXPECT_EQ(g_fake.calls[1].buffer, (const void*)&info) << c.what;
            EXPECT_EQ(g_fake.calls[1].address, 0u) << c.what;
        }
    }
}

TEST(DeviceSession, WorkThatThrowsStillClosesTheDevice) {
    ResetFake();
    DeviceInfo info;
    memset(&info, 0, sizeof info);
    // The lambda states its bool return type because a body that only throws would be deduced as
    // void.
    EXPECT_THROW(RunDeviceSession(info, []() -> bool { throw std::runtime_error("out of memory"); }),
                 std::runtime_error);
    EXPECT_EQ(FakeCallNames(), "ismInit ismGetVersion ismExit");
}

}  // namespace
