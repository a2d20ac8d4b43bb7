// The device simulator through its real exports: this program imports
// olvaneif.dll as the viewer does and drives it through the TOBRIN_SIM_*
// variables of its own environment.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "files.h"
#include "image_builder.h"
#include "patterned_image.h"
#include "master_block.h"
#include "olvaneif.h"
#include "sim.h"

namespace {

// Where the area starts while TOBRIN_SIM_FS_START is unset.
constexpr uint32_t DEFAULT_START = 0x00100000;
// Fills a buffer before a read, so that bytes the simulator must leave alone can be recognised. It
// differs from the 0xFF that the area reads as past the end of the image.
constexpr unsigned char CANARY = 0xA5;

typedef std::vector<unsigned char> Bytes;

std::string TempFile(const std::string& name) {
    return TempPath("devsim_test", name);
}

// A NULL value removes the variable, which is how the tables below ask for a default.
void SetVar(const char* name, const char* value) {
    SetEnvironmentVariableA(name, value);
}

// Every byte is set, padding included, so a second record made here can be compared with memcmp to
// tell whether a call wrote anything.
DeviceInfo FilledInfo() {
    DeviceInfo info;
    memset(&info, 0x5A, sizeof info);
    return info;
}

bool AllBytesAre(const unsigned char* p, size_t n, unsigned char value) {
    for (size_t k = 0; k < n; ++k)
        if (p[k] != value)
            return false;
    return true;
}

// The settings and the connection belong to the process and not to the fixture object, so both are
// reset before and after each test. A test may therefore stop at a failed ASSERT without closing
// anything itself.
class DevSim : public ::testing::Test {
protected:
    void SetUp() override {
        ClearSimSettings();
        ismExit();
    }
    void TearDown() override {
        ClearSimSettings();
        ismExit();
        for (const std::string& path : files)
            DeleteFileA(path.c_str());
    }
    // Notes the path for deletion in TearDown, whether or not the test ever writes the file.
    std::string File(const std::string& name) {
        std::string path = TempFile(name);
        files.push_back(path);
        return path;
    }
    // Writes the image to a file and points the simulator at it.
    Bytes Serve(const Bytes& image, const std::string& name = "image.bin") {
        std::string path = File(name);
        EXPECT_TRUE(WriteFileBytes(path, image)) << path;
        SetVar("TOBRIN_SIM_IMAGE", path.c_str());
        // Handed back so that a test can build an image, serve it and keep its bytes for
        // comparison in one statement.
        return image;
    }
    // ismInit and ismGetVersion, both expected to succeed.
    DeviceInfo Connect() {
        DeviceInfo info = FilledInfo();
        // EXPECT and not ASSERT, because gtest's fatal assertions can only be used in functions
        // returning void. After a failure here the test goes on with the record as it stands.
        EXPECT_EQ(ismInit(), 0);
        EXPECT_EQ(ismGetVersion(&info, 0), 1);
        return info;
    }
    // A read into a buffer with a canary after the bytes asked for.
    int32_t Read(uint32_t address, uint32_t count, Bytes& out, size_t extra = 16) {
        // assign sets every byte again, so a vector used for several reads carries nothing over.
        // Tests that compare the whole vector pass 0 as extra; the others find the canary from
        // index count on.
        out.assign(count + extra, CANARY);
        return ismReadMem(out.data(), address, count);
    }
    // The image must hold at least SECTOR_SIZE bytes.
    Bytes MasterBlockOf(const Bytes& image) { return Bytes(image.begin(), image.begin() + SECTOR_SIZE); }
    std::vector<std::string> files;
};

struct ReadCase {
    const char* what;
    uint32_t offset;  // from fsStart
    uint32_t count;
};

TEST_F(DevSim, ServesTheImageFileAtItsAreaAddresses) {
    Bytes image = Serve(PatternedImage(R"(sectors 20
                                          fat 0 system
                                          file 0 "A.TXT" 3 4
                                          file 1 "B.TXT" empty)"));
    DeviceInfo info = Connect();
    EXPECT_EQ(info.fsStart, DEFAULT_START);
    EXPECT_EQ(info.fsEnd, DEFAULT_START + 20 * SECTOR_SIZE);
    // Compared by length, so the six characters need no terminating zero in the record.
    EXPECT_EQ(std::string((const char*)info.reserved, 6), "OLVSIM");

    // The boundary case covers offsets 8189 to 8195: the last three bytes of sector 1 and the
    // first four of sector 2.
    const ReadCase cases[] = {
        {"the master block", 0, SECTOR_SIZE},
        {"a sector of a file", 3 * SECTOR_SIZE, SECTOR_SIZE},
        {"across a sector boundary", 2 * SECTOR_SIZE - 3, 7},
        {"one byte inside the block", 100, 1},
        {"the last byte of the area", 20 * SECTOR_SIZE - 1, 1},
        {"the whole area", 0, 20 * SECTOR_SIZE},
    };
    for (const ReadCase& c : cases) {
        Bytes out;
        ASSERT_EQ(Read(DEFAULT_START + c.offset, c.count, out), 0) << c.what;
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + c.count, image.begin() + c.offset)) << c.what;
        // The 16 is Read's default for extra: a read must not write past the count it was given.
        EXPECT_TRUE(AllBytesAre(out.data() + c.count, 16, CANARY)) << c.what;
    }
}

TEST_F(DevSim, ReloadSeesTheChangedImage) {
    Bytes first = Serve(PatternedImage(R"(sectors 10
                                          file 0 "FIRST" 1)"));
    DeviceInfo info = Connect();
    Bytes out;
    ASSERT_EQ(Read(info.fsStart, SECTOR_SIZE, out, 0), 0);
    EXPECT_EQ(out, MasterBlockOf(first));
    ismExit();

    // Serve writes to the same file name as before, so the second image can only appear if ismInit
    // loads the file anew.
    Bytes second = Serve(PatternedImage(R"(sectors 30
                                           file 5 "SECOND" 2 3)"));
    info = Connect();
    EXPECT_EQ(info.fsEnd, DEFAULT_START + 30 * SECTOR_SIZE);
    ASSERT_EQ(Read(info.fsStart, SECTOR_SIZE, out, 0), 0);
    EXPECT_EQ(out, MasterBlockOf(second));
    // Guards the test itself: with two equal master blocks the comparisons above would prove
    // nothing.
    ASSERT_NE(MasterBlockOf(first), MasterBlockOf(second));
}

struct AreaCase {
    const char* start;  // TOBRIN_SIM_FS_START, NULL for unset
    const char* end;    // TOBRIN_SIM_FS_END
    uint32_t fsStart, fsEnd;
};

TEST_F(DevSim, AreaDefaultsToTheImageAndTakesOverrides) {
    Serve(BuildImageOrThrow("sectors 12"));  // 0xC000 bytes
    // With no end given, fsEnd is the start plus 0xC000. Numbers may be decimal or hexadecimal,
    // with 0x or 0X: 3276800 is 0x00320000. In the last row 0xFFFFF000 + 0xC000 would be
    // 0x10000B000, which does not fit 32 bits, so fsEnd stops at 0xFFFFFFFF instead of wrapping
    // round to a small address.
    const AreaCase cases[] = {
        {NULL, NULL, 0x00100000, 0x0010C000},
        {"0x00200000", NULL, 0x00200000, 0x0020C000},
        {"8192", NULL, 8192, 8192 + 0xC000},
        {NULL, "0x00108000", 0x00100000, 0x00108000},
        {"0X00300000", "3276800", 0x00300000, 0x00320000},
        {"0", "0x0", 0, 0},
        {"0xFFFFF000", NULL, 0xFFFFF000, 0xFFFFFFFF},
    };
    for (const AreaCase& c : cases) {
        // Both are set in every round, so a NULL also clears what the row before had set. The
        // ismExit at the end of the round lets the next Connect take up the new values.
        SetVar("TOBRIN_SIM_FS_START", c.start);
        SetVar("TOBRIN_SIM_FS_END", c.end);
        DeviceInfo info = Connect();
        EXPECT_EQ(info.fsStart, c.fsStart) << (c.start ? c.start : "-") << " " << (c.end ? c.end : "-");
        EXPECT_EQ(info.fsEnd, c.fsEnd) << (c.start ? c.start : "-") << " " << (c.end ? c.end : "-");
        ismExit();
    }
}

TEST_F(DevSim, ReadsOutsideTheAreaFailAndWriteNothing) {
    Serve(PatternedImage("sectors 8"));  // area 0x00100000 .. 0x00108000
    Connect();
    struct OutsideCase {
        const char* what;
        uint32_t address, count;
    };
    // fsEnd is the first address outside the area. A sector read from 0x00107001 would end at
    // 0x00108001, one byte too far, and must fail as a whole instead of being cut short.
    const OutsideCase cases[] = {
        {"one byte below the area", 0x000FFFFF, 1},
        {"starting below, ending inside", 0x000FF000, 2 * SECTOR_SIZE},
        {"one byte past the end", 0x00107001, SECTOR_SIZE},
        {"starting at fsEnd", 0x00108000, 1},
        // In 32 bits the end would be 0x1000, below fsEnd.
        {"ending past 4 GB", 0xFFFFF000, 2 * SECTOR_SIZE},
        {"a count of 2 GB", 0x00100000, 0x7FFFFFFF},
    };
    for (const OutsideCase& c : cases) {
        // Three sectors are far less than the 0x7FFFFFFF bytes of the last case, so the range has
        // to be refused before anything is copied.
        Bytes buffer(3 * SECTOR_SIZE, CANARY);
        EXPECT_NE(ismReadMem(buffer.data(), c.address, c.count), 0) << c.what;
        EXPECT_TRUE(AllBytesAre(buffer.data(), buffer.size(), CANARY)) << c.what;
    }
    // The area's edges themselves can be read.
    Bytes out;
    EXPECT_EQ(Read(0x00107000, SECTOR_SIZE, out), 0);
    EXPECT_EQ(Read(0x00100000, 0x8000, out), 0);
}

TEST_F(DevSim, AreaPastTheImageReadsAsErasedFlash) {
    Bytes image = Serve(PatternedImage("sectors 2"));
    SetVar("TOBRIN_SIM_FS_END", "0x00104000");  // four sectors
    DeviceInfo info = Connect();
    ASSERT_EQ(info.fsEnd, 0x00104000u);
    Bytes out;
    // The read starts at the image's second and last sector and takes three: the first comes from
    // the file, the other two lie between the image's end and fsEnd and read as 0xFF.
    ASSERT_EQ(Read(0x00101000, 3 * SECTOR_SIZE, out, 0), 0);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + SECTOR_SIZE, image.begin() + SECTOR_SIZE));
    EXPECT_TRUE(AllBytesAre(out.data() + SECTOR_SIZE, 2 * SECTOR_SIZE, 0xFF));
}

// Tells the test below which call is to fail, and so where its sequence stops.
enum Call { CALL_INIT, CALL_VERSION, CALL_READ };

// For init and version the last two numbers are 0 and unused, as the test returns before its read.
struct FailCase {
    const char* fail;        // TOBRIN_SIM_FAIL
    const char* failResult;  // TOBRIN_SIM_FAIL_RESULT, NULL for the default
    Call failing;
    int32_t result;
    uint32_t count;          // bytes asked of ismReadMem
    uint32_t written;        // of which the failing read writes
};

// The default result is a NULL pointer, which must not be streamed as a string, so a word stands
// in for it.
void PrintTo(const FailCase& f, std::ostream* os) {
    *os << f.fail << " " << (f.failResult ? f.failResult : "default");
}

class DevSimFailure : public DevSim, public ::testing::WithParamInterface<FailCase> {};

// The calls in the viewer's order; the injected one fails with its result
// and the others before it succeed.
TEST_P(DevSimFailure, OnlyTheChosenCallFailsWithItsResult) {
    const FailCase& f = GetParam();
    Bytes image = Serve(PatternedImage("sectors 4\nfile 0 \"F\" 1"));
    SetVar("TOBRIN_SIM_FAIL", f.fail);
    SetVar("TOBRIN_SIM_FAIL_RESULT", f.failResult);

    int32_t init = ismInit();
    if (f.failing == CALL_INIT) {
        EXPECT_EQ(init, f.result);
        Bytes out;
        EXPECT_NE(Read(DEFAULT_START, SECTOR_SIZE, out), 0);  // no connection was opened
        EXPECT_TRUE(AllBytesAre(out.data(), out.size(), CANARY));
        return;
    }
    ASSERT_EQ(init, 0);

    DeviceInfo info = FilledInfo();
    int32_t version = ismGetVersion(&info, 0);
    if (f.failing == CALL_VERSION) {
        EXPECT_EQ(version, f.result);
        // This holds for a chosen result of 3 as well: a failure injected by TOBRIN_SIM_FAIL
        // leaves the record alone, whereas TOBRIN_SIM_VERSION_RESULT changes only the number
        // returned and the record is still filled.
        DeviceInfo untouched = FilledInfo();
        EXPECT_EQ(memcmp(&info, &untouched, sizeof info), 0);
        return;
    }
    ASSERT_EQ(version, 1);

    Bytes out;
    EXPECT_EQ(Read(info.fsStart, f.count, out), f.result);
    // The two checks share the buffer at f.written. For read it is 0, so the first compares
    // nothing and the second covers the whole buffer; for partial the first half must be the
    // image's and the rest, with the extra bytes, untouched.
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + f.written, image.begin()));
    EXPECT_TRUE(AllBytesAre(out.data() + f.written, out.size() - f.written, CANARY));
}

// Without a chosen result, init and the reads fail with 1 and version with -1. 0xFFFFFFFF is taken
// as the 32 bits of -1. A partial read writes half the count rounded down, so 4095 bytes asked for
// give 2047.
INSTANTIATE_TEST_SUITE_P(
    EachCall, DevSimFailure,
    ::testing::Values(FailCase{"init", NULL, CALL_INIT, 1, 0, 0},
                      FailCase{"init", "-7", CALL_INIT, -7, 0, 0},
                      FailCase{"version", NULL, CALL_VERSION, -1, 0, 0},
                      FailCase{"version", "3", CALL_VERSION, 3, 0, 0},
                      FailCase{"read", NULL, CALL_READ, 1, SECTOR_SIZE, 0},
                      FailCase{"read", "0xFFFFFFFF", CALL_READ, -1, SECTOR_SIZE, 0},
                      FailCase{"partial", NULL, CALL_READ, 1, SECTOR_SIZE, SECTOR_SIZE / 2},
                      FailCase{"partial", "-2", CALL_READ, -2, SECTOR_SIZE, SECTOR_SIZE / 2},
                      FailCase{"partial", NULL, CALL_READ, 1, 4095, 2047}));

TEST_F(DevSim, VersionResultIsTheValueGivenAndTheRecordIsFilled) {
    Serve(BuildImageOrThrow("sectors 3"));
    struct VersionCase {
        const char* value;
        int32_t result;
    };
    // Neither a negative value nor 0 turns the call into a failure here; each still comes with a
    // filled record.
    const VersionCase cases[] = {{NULL, 1}, {"-2", -2}, {"0", 0}, {"0x7FFFFFFF", 0x7FFFFFFF}};
    for (const VersionCase& c : cases) {
        SetVar("TOBRIN_SIM_VERSION_RESULT", c.value);
        // Connect cannot be used, since it expects ismGetVersion to give 1.
        ASSERT_EQ(ismInit(), 0);
        DeviceInfo info = FilledInfo();
        EXPECT_EQ(ismGetVersion(&info, 0), c.result) << (c.value ? c.value : "default");
        EXPECT_EQ(info.fsStart, DEFAULT_START);
        EXPECT_EQ(info.fsEnd, DEFAULT_START + 3 * SECTOR_SIZE);
        ismExit();
    }
}

TEST_F(DevSim, CallsWithoutAConnectionFail) {
    Serve(BuildImageOrThrow("sectors 3"));
    Bytes out;
    DeviceInfo info = FilledInfo();
    EXPECT_NE(Read(DEFAULT_START, SECTOR_SIZE, out), 0);
    EXPECT_EQ(ismGetVersion(&info, 0), -1);
    // Opens and closes once, to show that after ismExit a read is refused just as it was before
    // the first ismInit.
    Connect();
    EXPECT_EQ(ismExit(), 0);
    EXPECT_NE(Read(DEFAULT_START, SECTOR_SIZE, out), 0);
    // Looks at the last read only, because each Read fills the buffer afresh.
    EXPECT_TRUE(AllBytesAre(out.data(), out.size(), CANARY));
}

TEST_F(DevSim, ConnectionKeepsTheSettingsItWasOpenedWith) {
    Serve(BuildImageOrThrow("sectors 3"));
    DeviceInfo info = Connect();
    // Set while the connection is open, so the next read must not notice it. The settings are
    // taken up by ismInit, and the read after the second Connect fails with 1.
    SetVar("TOBRIN_SIM_FAIL", "read");
    Bytes out;
    EXPECT_EQ(Read(info.fsStart, SECTOR_SIZE, out), 0);
    ismExit();
    Connect();
    EXPECT_EQ(Read(info.fsStart, SECTOR_SIZE, out), 1);
}

TEST_F(DevSim, UnreadableImageMakesInitFailLikeASilentDevice) {
    // One path lacks only the file, the other its directory as well. They come from TempFile and
    // not File, as there is nothing to delete afterwards.
    const std::string cases[] = {TempFile("no_such_image.bin"), TempFile("no_such_dir\\image.bin")};
    for (const std::string& path : cases) {
        SetVar("TOBRIN_SIM_IMAGE", path.c_str());
        EXPECT_NE(ismInit(), 0) << path;
        Bytes out;
        EXPECT_NE(Read(DEFAULT_START, SECTOR_SIZE, out), 0) << path;
        ismExit();
    }
    // A directory is no image either.
    char dir[MAX_PATH];
    // This directory exists, so the failure is not that of a path that cannot be found.
    GetTempPathA(sizeof dir, dir);
    SetVar("TOBRIN_SIM_IMAGE", dir);
    EXPECT_NE(ismInit(), 0);
}

TEST_F(DevSim, ImageShorterThanABlockIsAnAreaOfItsSize) {
    Bytes image = MasterBlockOf(PatternedImage(R"(file 0 "X" 1)"));
    // The area's end is not rounded up to a sector: fsEnd becomes 0x00100064. A read of a full
    // block passes it and fails, while one of exactly 100 bytes succeeds.
    image.resize(100);
    Serve(image);
    DeviceInfo info = Connect();
    EXPECT_EQ(info.fsEnd, DEFAULT_START + 100);
    Bytes out;
    EXPECT_NE(Read(DEFAULT_START, SECTOR_SIZE, out), 0);
    ASSERT_EQ(Read(DEFAULT_START, 100, out, 0), 0);
    EXPECT_EQ(out, image);
}

TEST_F(DevSim, BadSettingsMakeInitFail) {
    Serve(BuildImageOrThrow("sectors 3"));
    struct BadCase {
        const char* name;
        const char* value;
    };
    // Some rows fail by value and not by spelling: 0x100000000 needs 33 bits, -0x80000001 is one
    // below the smallest int32_t, 5-3 runs backwards, sector 0x100000 would start 4 GB into the
    // area, 5:0 asks for no failures and 5:1,5:2 names a sector twice.
    const BadCase cases[] = {
        {"TOBRIN_SIM_FS_START", "12x"},        {"TOBRIN_SIM_FS_START", "0x"},
        {"TOBRIN_SIM_FS_START", "0x100000000"}, {"TOBRIN_SIM_FS_END", "-1"},
        {"TOBRIN_SIM_FAIL", "sometimes"},       {"TOBRIN_SIM_VERSION_RESULT", "one"},
        {"TOBRIN_SIM_FAIL_RESULT", "1.5"},      {"TOBRIN_SIM_FAIL_RESULT", "-0x80000001"},
        {"TOBRIN_SIM_BAD_SECTORS", "3-"},      {"TOBRIN_SIM_BAD_SECTORS", "5-3"},
        {"TOBRIN_SIM_BAD_SECTORS", "3,,4"},    {"TOBRIN_SIM_BAD_SECTORS", "0x100000"},
        {"TOBRIN_SIM_BAD_SECTORS", "-2"},      {"TOBRIN_SIM_FLAKY_SECTORS", "5"},
        {"TOBRIN_SIM_FLAKY_SECTORS", "5:0"},   {"TOBRIN_SIM_FLAKY_SECTORS", "5:1,5:2"},
        {"TOBRIN_SIM_FLAKY_SECTORS", "a:1"},   {"TOBRIN_SIM_FLAKY_SECTORS", "5:2:1"},
        {"TOBRIN_SIM_READ_DELAY_US", "-1"},    {"TOBRIN_SIM_READ_DELAY_US", "1ms"},
        {"TOBRIN_SIM_READ_DELAY_US", "10000001"},
    };
    for (const BadCase& c : cases) {
        SetVar(c.name, c.value);
        // A bad setting gives 2, which tells it apart from the 1 of an injected failure.
        EXPECT_EQ(ismInit(), 2) << c.name << "=" << c.value;
        Bytes out;
        EXPECT_NE(Read(DEFAULT_START, 16, out), 0) << c.name << "=" << c.value;
        ismExit();
        // Left in place, this setting would make every later row fail by itself and hide whether
        // that row's own value is refused.
        SetVar(c.name, NULL);
    }
    EXPECT_EQ(ismInit(), 0);  // and with them gone, all is well
}

// skip comes last and has a default, so that most rows can leave it out.
struct SectorReadCase {
    uint32_t firstSector;
    uint32_t bytes;      // from the sector's start; more than a sector reaches the next ones
    int32_t result;
    uint32_t skip = 0;   // bytes into the first sector where the read starts
};

// Every read that touches a bad sector, or a flaky one with failures left,
// fails and writes nothing; each touch of a flaky sector uses one failure.
TEST_F(DevSim, BadAndFlakySectorsFailTheReadsThatTouchThem) {
    Bytes image = Serve(PatternedImage("sectors 24"));
    std::string trace = File("trace.txt");
    SetVar("TOBRIN_SIM_TRACE", trace.c_str());
    // Spaces around numbers, commas and the dash are allowed, and a range includes both ends: 17
    // and 20 fail, 16 and 21 can be read.
    SetVar("TOBRIN_SIM_BAD_SECTORS", " 3, 17 - 20 ");
    // Each pair is a sector and how many reads touching it fail before it works.
    SetVar("TOBRIN_SIM_FLAKY_SECTORS", "5:2,9:1");
    const uint32_t S = SECTOR_SIZE;
    // The order of the rows matters, because the failures are used up as they run. {5, S} and {4,
    // 2 * S} take the two of sector 5, so the next {5, S} succeeds; {8, 3 * S} takes the only one
    // of sector 9. A row moved or added in between changes what later rows must expect, and also
    // the trace lines checked at the end.
    const SectorReadCase cases[] = {
        {2, S, 0},           {2, 2 * S, 1},        {2, 2, 1, S - 1},  // one byte of 2, one of 3
        {4, S, 0},           {3, 1, 1, S - 1},     {16, S, 0},
        {17, S, 1},          {20, S, 1},           {21, S, 0},
        {16, 6 * S, 1},      {5, S, 1},            {4, 2 * S, 1},     // flaky 5 used up
        {5, S, 0},           {4, 3 * S, 0},        {8, 3 * S, 1},     // flaky 9 used up
        {9, S, 0},           {0, 3 * S, 0},        {22, 2 * S, 0},
    };
    // One connection serves all the rows; opening a new one between them would give the flaky
    // sectors their failures back.
    Connect();
    for (const SectorReadCase& c : cases) {
        uint32_t offset = c.firstSector * S + c.skip;
        Bytes out;
        EXPECT_EQ(Read(DEFAULT_START + offset, c.bytes, out), c.result)
            << "sector " << c.firstSector << " + " << c.skip << ", " << c.bytes << " bytes";
        if (c.result == 0)
            EXPECT_TRUE(std::equal(out.begin(), out.begin() + c.bytes, image.begin() + offset));
        else
            EXPECT_TRUE(AllBytesAre(out.data(), out.size(), CANARY));
    }
    ismExit();

    // A new connection is a new device: the flaky sectors fail again.
    Connect();
    Bytes out;
    EXPECT_EQ(Read(DEFAULT_START + 5 * S, S, out), 1);
    EXPECT_EQ(Read(DEFAULT_START + 5 * S, S, out), 1);
    EXPECT_EQ(Read(DEFAULT_START + 5 * S, S, out), 0);
    ismExit();

    std::string pid = "pid=" + std::to_string(GetCurrentProcessId()) + " ";
    std::vector<std::string> lines = ReadLines(trace);
    ASSERT_GE(lines.size(), 13u);
    // The trace begins with ismInit and ismGetVersion, so row k of the table, counted from 0, is
    // at index k + 2: index 3 is {2, 2 * S}, and indexes 12 and 13 are the two reads that use up
    // sector 5. The count of failures left is the one after the read, so it goes 1, then 0.
    EXPECT_EQ(lines[3], pid + "ismReadMem(0x00102000, 8192) -> 1 (bad sector 3)");
    EXPECT_EQ(lines[12], pid + "ismReadMem(0x00105000, 4096) -> 1 (flaky sector 5, failures left 1)");
    EXPECT_EQ(lines[13], pid + "ismReadMem(0x00104000, 8192) -> 1 (flaky sector 5, failures left 0)");
}

TEST_F(DevSim, ReadDelayHoldsEveryReadAtLeastThatLong) {
    Serve(PatternedImage("sectors 8"));
    SetVar("TOBRIN_SIM_READ_DELAY_US", "15000");
    SetVar("TOBRIN_SIM_BAD_SECTORS", "7");
    Connect();
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    Bytes out;
    QueryPerformanceCounter(&start);
    EXPECT_EQ(Read(DEFAULT_START, SECTOR_SIZE, out), 0);
    EXPECT_EQ(Read(DEFAULT_START + 7 * SECTOR_SIZE, SECTOR_SIZE, out), 1);  // failures take as long
    // The whole area includes bad sector 7, so this read fails too.
    EXPECT_EQ(Read(DEFAULT_START, 8 * SECTOR_SIZE, out), 1);
    QueryPerformanceCounter(&end);
    // Ticks divided by ticks per second give seconds, and 1e6 turns them into microseconds.
    double us = (double)(end.QuadPart - start.QuadPart) * 1e6 / (double)frequency.QuadPart;
    // Three reads of 15000 make at least 45000. There is no upper limit, since a busy machine may
    // take any time longer.
    EXPECT_GE(us, 3 * 15000.0);
}

TEST_F(DevSim, TraceAppendsOneLinePerCallAndLeavesTheFileClosed) {
    std::string trace = File("trace.txt");
    // Text from before the first call has to survive, which shows that the simulator adds to the
    // file and does not start it afresh.
    ASSERT_TRUE(WriteText(trace, "earlier line\n"));
    std::string image = File("image.bin");
    ASSERT_TRUE(WriteFileBytes(image, BuildImageOrThrow("sectors 8")));
    SetVar("TOBRIN_SIM_IMAGE", image.c_str());
    SetVar("TOBRIN_SIM_TRACE", trace.c_str());

    // Between calls another process may take the file for itself.
    auto otherProcessAppends = [&](const char* text) {
        // A share mode of 0 asks for sole use, so the open fails while any handle to the trace
        // exists, also one held by this same process.
        HANDLE h = CreateFileA(trace.c_str(), FILE_APPEND_DATA, 0, NULL, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, NULL);
        // A failed ASSERT leaves only the lambda; the test itself goes on.
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << "the trace is still held open";
        DWORD written;
        WriteFile(h, text, (DWORD)strlen(text), &written, NULL);
        CloseHandle(h);
    };
    Connect();
    otherProcessAppends("other process\n");
    Bytes out;
    Read(0x00100000, SECTOR_SIZE, out);
    // Starts at fsEnd of the eight-sector area, so it must fail, and its trace line must give the
    // reason.
    Read(0x00108000, 16, out);
    ismExit();
    SetVar("TOBRIN_SIM_FAIL", "init");
    // A failed init is traced as well, and so is the ismExit after it.
    ismInit();
    ismExit();
    SetVar("TOBRIN_SIM_FAIL", NULL);
    SetVar("TOBRIN_SIM_FS_START", "zero");
    ismInit();

    std::string pid = "pid=" + std::to_string(GetCurrentProcessId()) + " ";
    // The order of the lines is part of the check: the other process's text stays between the
    // calls it was written between. 32768 bytes are the image's 8 sectors of 4096.
    std::vector<std::string> expected = {
        "earlier line",
        pid + "ismInit -> 0 image=" + image + " bytes=32768",
        pid + "ismGetVersion(info, 0) -> 1 fsStart=0x00100000 fsEnd=0x00108000",
        "other process",
        pid + "ismReadMem(0x00100000, 4096) -> 0",
        pid + "ismReadMem(0x00108000, 16) -> 1 (outside the area)",
        pid + "ismExit -> 0",
        pid + "ismInit -> 1 (injected failure)",
        pid + "ismExit -> 0",
        pid + "ismInit -> 2 (bad TOBRIN_SIM_FS_START 'zero')",
    };
    EXPECT_EQ(ReadLines(trace), expected);
    // The text is empty because only the sole-use open matters here; the file's contents have been
    // compared already.
    otherProcessAppends("");  // not held after a failed init either
}

TEST_F(DevSim, TraceTellsWhyEachFailureHappened) {
    std::string trace = File("trace.txt");
    Serve(BuildImageOrThrow("sectors 8"));
    SetVar("TOBRIN_SIM_TRACE", trace.c_str());
    SetVar("TOBRIN_SIM_FAIL", "version");
    ASSERT_EQ(ismInit(), 0);
    DeviceInfo info = FilledInfo();
    EXPECT_EQ(ismGetVersion(&info, 0), -1);
    ismExit();
    SetVar("TOBRIN_SIM_FAIL", "partial");
    ASSERT_EQ(ismInit(), 0);
    Bytes out;
    Read(0x00100000, 4096, out);
    ismExit();
    // TOBRIN_SIM_FAIL still says partial, but without a connection the reason traced must be the
    // missing connection.
    Read(0x00100000, 4096, out);
    std::string pid = "pid=" + std::to_string(GetCurrentProcessId()) + " ";
    std::vector<std::string> lines = ReadLines(trace);
    // The seven lines are init, version, exit, init, read, exit, read, so the three failures are
    // at indexes 1, 4 and 6. The second connection goes without ismGetVersion, which a read does
    // not need.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1], pid + "ismGetVersion(info, 0) -> -1 (injected failure)");
    EXPECT_EQ(lines[4], pid + "ismReadMem(0x00100000, 4096) -> 1 (injected partial read, 2048 bytes written)");
    EXPECT_EQ(lines[6], pid + "ismReadMem(0x00100000, 4096) -> 1 (not connected)");
}

// read counts only when init is 0, and servesB only when read is 0 too; in the other rows they are
// placeholders.
struct ControlCase {
    const char* what;
    const char* envFail;  // TOBRIN_SIM_FAIL in the environment
    const char* control;  // the control file's text, NULL for no file
    int32_t init;         // ismInit's result
    int32_t read;         // the master block read's result, when init succeeded
    bool servesB;         // which image was served: A from the environment, B from the file
};

TEST_F(DevSim, ControlFileOverridesTheEnvironment) {
    Bytes a = Serve(BuildImageOrThrow(R"(sectors 4
                                         file 0 "A" empty)"), "a.bin");
    std::string bPath = File("b.bin");
    Bytes b = BuildImageOrThrow(R"(sectors 6
                                   file 0 "B" empty)");
    ASSERT_TRUE(WriteFileBytes(bPath, b));
    std::string control = File("control.txt");
    SetVar("TOBRIN_SIM_CONTROL", control.c_str());
    std::string useB = "TOBRIN_SIM_IMAGE=" + bPath + "\n";

    // The rows with "read" in the environment show what the file leaves alone or takes back: an
    // empty value removes the setting, so the read succeeds. Spaces around name and value and a CR
    // before the line end are dropped. A line that cannot be used gives 2, as a bad setting does,
    // so a typing error cannot pass unnoticed.
    const ControlCase cases[] = {
        {"no control file: the environment applies", "read", NULL, 0, 1, false},
        {"an empty file changes nothing", "read", "", 0, 1, false},
        {"an empty value unsets the variable", "read", "TOBRIN_SIM_FAIL=\n", 0, 0, false},
        {"the file names another image", NULL, useB.c_str(), 0, 0, true},
        {"comments, blanks and spaces", NULL,
         "# inject a failure\n\n   TOBRIN_SIM_FAIL = init  \r\n", 1, 0, false},
        {"the last line wins", NULL, "TOBRIN_SIM_FAIL=init\nTOBRIN_SIM_FAIL=read\n", 0, 1, false},
        {"a misspelt name is refused", NULL, "TOBRIN_SIM_FIAL=read\n", 2, 0, false},
        {"a line without '=' is refused", NULL, "TOBRIN_SIM_FAIL read\n", 2, 0, false},
    };
    for (const ControlCase& c : cases) {
        // Without this, a row with NULL would still find the file of the row before.
        DeleteFileA(control.c_str());
        if (c.control != NULL) {
            ASSERT_TRUE(WriteText(control, c.control));
        }
        SetVar("TOBRIN_SIM_FAIL", c.envFail);
        ASSERT_EQ(ismInit(), c.init) << c.what;
        if (c.init == 0) {
            DeviceInfo info = FilledInfo();
            ASSERT_EQ(ismGetVersion(&info, 0), 1) << c.what;
            Bytes out;
            EXPECT_EQ(Read(info.fsStart, SECTOR_SIZE, out, 0), c.read) << c.what;
            if (c.read == 0) {
                EXPECT_EQ(out, MasterBlockOf(c.servesB ? b : a)) << c.what;
            }
        }
        ismExit();
    }
}

// A soak driver changes the file between the viewer's reloads.
TEST_F(DevSim, ControlFileIsReadAgainAtEveryInit) {
    Bytes a = Serve(BuildImageOrThrow("sectors 4\nfile 0 \"A\" empty"), "a.bin");
    std::string bPath = File("b.bin");
    Bytes b = BuildImageOrThrow("sectors 4\nfile 0 \"B\" empty");
    ASSERT_TRUE(WriteFileBytes(bPath, b));
    std::string control = File("control.txt");
    SetVar("TOBRIN_SIM_CONTROL", control.c_str());
    Bytes out;

    ASSERT_TRUE(WriteText(control, "TOBRIN_SIM_FAIL=read\n"));
    Connect();
    EXPECT_EQ(Read(DEFAULT_START, SECTOR_SIZE, out, 0), 1);
    ismExit();

    // The file is written anew, so its failure line is gone and the read must succeed; nothing of
    // the earlier contents may be kept from one ismInit to the next.
    ASSERT_TRUE(WriteText(control, "TOBRIN_SIM_IMAGE=" + bPath + "\n"));
    Connect();
    ASSERT_EQ(Read(DEFAULT_START, SECTOR_SIZE, out, 0), 0);
    EXPECT_EQ(out, MasterBlockOf(b));
    ismExit();

    // With the file gone, the image named in the environment is served again, so its override must
    // not have outlived it.
    DeleteFileA(control.c_str());
    Connect();
    ASSERT_EQ(Read(DEFAULT_START, SECTOR_SIZE, out, 0), 0);
    EXPECT_EQ(out, MasterBlockOf(a));
}

// --- the built-in demo image ---

// Shift-JIS: a lead byte 0x81-0x9F or 0xE0-0xFC, then a trail byte
// 0x40-0x7E or 0x80-0xFC; single bytes are ASCII or half-width katakana.
bool IsShiftJis(const std::string& s, int& doubleByteChars) {
    // Set before any return, so a reused variable is correct; when the text is refused it holds
    // the characters counted up to that point.
    doubleByteChars = 0;
    for (size_t k = 0; k < s.size(); ++k) {
        unsigned char c = (unsigned char)s[k];
        bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        if (!lead) {
            // What is refused here is 0x80, 0xA0 and 0xFD to 0xFF, which are neither lead bytes
            // nor single characters.
            if (c >= 0x80 && !(c >= 0xA1 && c <= 0xDF))
                return false;
            continue;
        }
        // A lead byte at the very end has no trail byte, as when a name is cut in the middle of a
        // character.
        if (k + 1 == s.size())
            return false;
        // Steps over the trail byte, which may look like ASCII or like another lead byte: in 0x81
        // 0x5B the second byte is also '[' and must not be judged by itself.
        unsigned char t = (unsigned char)s[++k];
        if (!((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC)))
            return false;
        ++doubleByteChars;
    }
    return true;
}

class DemoImage : public DevSim {
protected:
    void SetUp() override {
        // Comes first because it clears the settings: with no image named, the Connect that
        // follows opens the built-in image.
        DevSim::SetUp();
        info = Connect();
        Bytes out;
        ASSERT_EQ(Read(info.fsStart, SECTOR_SIZE, out, 0), 0);
        // The tests work on this copy of the master block and go back to the device only to try
        // the area's last sector and its end.
        memcpy(block.bytes, out.data(), SECTOR_SIZE);
        sectorsInArea = (info.fsEnd - info.fsStart) / SECTOR_SIZE;
    }
    std::string Name(int j) {
        // One more than the longest name, for the terminating zero.
        char name[DE_NAME_MAX + 1];
        CopyDirEntryName(block, j, name);
        return name;
    }
    // The chain of entry j; empty when it breaks the limits.
    std::vector<int> Chain(int j) {
        std::vector<int> chain;
        for (uint16_t s = DirEntryFirstSector(block, j); s != FAT_END; s = FatEntry(block, s)) {
            // A chain without repeats has at most SECTOR_COUNT sectors, so the size check ends one
            // that runs in a circle. A next value that is no sector index, other than FAT_END,
            // breaks the chain as well.
            if (!IsSectorIndex(s) || chain.size() == (size_t)SECTOR_COUNT)
                return {};
            chain.push_back(s);
        }
        return chain;
    }
    DeviceInfo info;
    MasterBlock block;
    uint32_t sectorsInArea = 0;
};

TEST_F(DemoImage, IsServedWithoutAnImageFileOnAnAreaShorterThanTheMap) {
    EXPECT_EQ(info.fsStart, DEFAULT_START);
    EXPECT_EQ((info.fsEnd - info.fsStart) % SECTOR_SIZE, 0u);
    EXPECT_GT(sectorsInArea, 10u);
    // The map then has entries for sectors that the area does not hold, so a caller must compare
    // with fsEnd and not rely on SECTOR_COUNT.
    EXPECT_LT(sectorsInArea, (uint32_t)SECTOR_COUNT);
    Bytes out;
    EXPECT_EQ(Read(info.fsEnd - SECTOR_SIZE, SECTOR_SIZE, out), 0);
    EXPECT_NE(Read(info.fsEnd, SECTOR_SIZE, out), 0);
}

TEST_F(DemoImage, HoldsEveryKindOfSector) {
    // The live entry that owns each sector, or -1. It finds a sector claimed twice, and after the
    // loop whatever still has -1 but holds a link is an orphan.
    std::vector<int> owners(SECTOR_COUNT, -1);
    int liveFiles = 0, emptyFiles = 0, fragmentedFiles = 0;
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
        if (!DirEntryIsLive(block, j))
            continue;
        ++liveFiles;
        // Must come before Chain, which gives an empty vector for an empty file as well as for a
        // broken chain.
        if (DirEntryFirstSector(block, j) == FAT_END) {
            ++emptyFiles;
            continue;
        }
        std::vector<int> chain = Chain(j);
        ASSERT_FALSE(chain.empty()) << "entry " << j << " has a broken chain";
        for (size_t k = 0; k < chain.size(); ++k) {
            EXPECT_LT((uint32_t)chain[k], sectorsInArea) << "entry " << j;
            EXPECT_EQ(owners[chain[k]], -1) << "sector " << chain[k] << " is shared";
            owners[chain[k]] = j;
        }
        // A file counts once, however many gaps it has: the sectors 5, 6, 9, 12 add one, at the
        // step from 6 to 9.
        for (size_t k = 1; k < chain.size(); ++k)
            if (chain[k] != chain[k - 1] + 1) {
                ++fragmentedFiles;
                break;
            }
    }
    int system = 0, invalid = 0, free = 0, orphans = 0;
    // Stops at the area's end, so map entries beyond it are not counted. It needs owners complete,
    // or sectors of files not yet visited would pass for orphans.
    for (uint32_t i = 0; i < sectorsInArea; ++i) {
        uint16_t v = FatEntry(block, i);
        if (v == FAT_SYSTEM) ++system;
        else if (v == FAT_INVALID) ++invalid;
        else if (v == FAT_FREE) ++free;
        else if (owners[i] == -1) ++orphans;  // a link or an end on no live chain
    }
    EXPECT_EQ(FatEntry(block, 0), FAT_SYSTEM);
    // Lower limits and not exact counts, so the image may gain files and sectors as long as every
    // kind remains.
    EXPECT_GE(system, 2);
    EXPECT_GE(invalid, 1);
    EXPECT_GE(free, 1);
    EXPECT_GE(orphans, 1);
    EXPECT_GE(liveFiles, 10);
    EXPECT_GE(emptyFiles, 1);
    EXPECT_GE(fragmentedFiles, 1);
}

TEST_F(DemoImage, NamesAreShiftJis) {
    int japanese = 0;
    bool foundSettings = false;
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
        if (!DirEntryIsLive(block, j))
            continue;
        std::string name = Name(j);
        int doubleByte = 0;
        EXPECT_TRUE(IsShiftJis(name, doubleByte)) << "entry " << j;
        // Only names with a double-byte character count as Japanese here; one made of half-width
        // katakana alone would not.
        if (doubleByte > 0)
            ++japanese;
        // 設定データ.DAT
        foundSettings = foundSettings || name == "\x90\xdd\x92\xe8\x83\x66\x81\x5b\x83\x5e.DAT";
    }
    EXPECT_GE(japanese, 3);
    // The name was compared as raw Shift-JIS bytes, so the result does not depend on the encoding
    // this source is compiled in.
    EXPECT_TRUE(foundSettings);
}

}  // namespace
