// flashfs image's reading strategy against a fake device, and its map file
// against its own parser and GNU ddrescuelog.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "image_read.h"
#include "posix_process.h"
#include "master_block.h"
#include "rescue_map.h"

namespace {

// Tests how sectors are read from a device that fails in places, how sector states become a
// ddrescue map and are read back, and how the image command answers on a host build. The reading
// tests build an Imaging, whose Run gives ReadSectors callbacks over a FakeDevice and an image in
// memory. The states go into that call and come back changed, so a test may preset them to imitate
// a resumed run. Faults and stop points must be set before Run. Afterwards the logged reads,
// states and stored bytes are checked against each other. The map tests need no device.
constexpr uint32_t START = 0x00100000;
constexpr uint32_t S = SECTOR_SIZE;

// A device whose area holds a pattern that differs in every byte of every
// sector; reads that touch a bad sector, or a flaky one with failures left,
// fail (using up one failure of each flaky sector touched).
struct FakeDevice {
    // The end is exclusive. Both start out equal, which is an empty area, until Imaging or a test
    // moves them.
    uint32_t fsStart = START, fsEnd = START;
    std::set<int> bad;
    // Sector index, counted from fsStart, to the failures it still has; at 0 the sector reads well
    // from then on.
    std::map<int, int> flakyLeft;
    struct Read {
        uint32_t address, count;
        bool ok;
    };
    // Logged in call order, failed reads included, so tests can check both the sizes tried and the
    // number of attempts.
    std::vector<Read> reads;

    // The first term alone would repeat from sector to sector, since 4096 * 7 is a multiple of
    // 256. The sector term shifts the pattern by 13, so a sector stored in its neighbour's place
    // is noticed: the byte at START is 1 and the one at START + S is 14.
    static unsigned char ByteAt(uint32_t address) {
        return (unsigned char)(address * 7 + (address >> 12) * 13 + 1);
    }
    bool ReadMem(unsigned char* dest, uint32_t address, uint32_t count) {
        // The sum is taken in 64 bits so that a read running past 0xFFFFFFFF is refused instead of
        // wrapping to a small address that would pass.
        bool ok = address >= fsStart && (uint64_t)address + count <= fsEnd;
        if (ok && count > 0) {
            // Both indexes are inclusive, hence the - 1: a read of exactly one sector gives last
            // == first. The count > 0 guard keeps that subtraction from running below the start.
            int first = (int)((address - fsStart) / S), last = (int)((address - fsStart + count - 1) / S);
            for (int i = first; i <= last; ++i) {
                if (bad.count(i))
                    ok = false;
                // The loop goes on after a failure, so one large read uses up a failure of each
                // flaky sector it covers, even when a bad sector has already doomed it.
                auto f = flakyLeft.find(i);
                if (f != flakyLeft.end() && f->second > 0) {
                    --f->second;
                    ok = false;
                }
            }
        }
        reads.push_back({address, count, ok});
        for (uint32_t k = 0; k < count; ++k)
            dest[k] = ok ? ByteAt(address + k) : 0x5A;  // a failed read leaves junk
        return ok;
    }
    // Address and length must both match, so a sector read as part of a larger chunk does not
    // count as read alone.
    int ReadsOf(uint32_t address, uint32_t count) const {
        int n = 0;
        for (const Read& r : reads)
            n += r.address == address && r.count == count;
        return n;
    }
};

struct Imaging {
    FakeDevice device;
    std::vector<char> states;
    // Starting from 0xFF makes junk from a failed read show up if it is ever stored, because a
    // sector not marked read must still be all 0xFF.
    std::vector<unsigned char> image;  // what store kept; 0xFF elsewhere
    std::vector<int> storedTimes;      // per sector
    ImagingCounts counts;
    int stopAfterReads = -1;  // interrupt once this many reads were made
    // Counted from 0, so 1 lets the first store succeed and fails the second; -1 matches no call.
    int failStoreAt = -1;     // store fails at this call
    int stores = 0;

    // The area is given in half sectors so that it can end inside one: 21 means 10.5 sectors. It
    // is independent of the number of sectors in the image, which may reach past the area.
    explicit Imaging(int sectors, uint32_t areaSectorsTimes2) {
        device.fsEnd = START + areaSectorsTimes2 * (S / 2);
        states.assign(sectors, SECTOR_NOT_TRIED);
        image.assign((size_t)sectors * S, 0xFF);
        storedTimes.assign(sectors, 0);
    }
    ImagingEnd Run(int retries = 3) {
        ImagingCalls calls;
        calls.read = [this](unsigned char* d, uint32_t a, uint32_t n) { return device.ReadMem(d, a, n); };
        // n can be less than count * S when the last sector is cut by the area's end; the rest of
        // that sector then keeps its 0xFF. A refused store returns before touching image or
        // storedTimes, as if nothing had been written.
        calls.store = [this](int first, int count, const unsigned char* bytes, size_t n) {
            if (stores++ == failStoreAt)
                return false;
            std::copy(bytes, bytes + n, image.begin() + (size_t)first * S);
            for (int i = first; i < first + count; ++i)
                ++storedTimes[i];
            return true;
        };
        // With stopAfterReads at 0 this is true before the first read. Failed reads count towards
        // the limit as well.
        calls.interrupted = [this] { return stopAfterReads >= 0 && (int)device.reads.size() >= stopAfterReads; };
        return ReadSectors(device.fsStart, device.fsEnd, retries, states, calls, counts);
    }
    // Each sector read holds the device's bytes up to the area's end, every
    // other byte is 0xFF.
    void ExpectImageMatchesStates() {
        // Holds only for a run that began with no sector marked read: one preset to SECTOR_READ
        // was never stored here, and would fail both the byte comparison and the storedTimes
        // check.
        for (size_t i = 0; i < states.size(); ++i) {
            uint32_t inside = SectorBytesInArea(device.fsStart, device.fsEnd, (int)i);
            for (uint32_t k = 0; k < S; ++k) {
                unsigned char want = states[i] == SECTOR_READ && k < inside
                                         ? FakeDevice::ByteAt(SectorAddress(device.fsStart, (int)i) + k)
                                         : 0xFF;
                if (image[i * S + k] != want) {
                    ADD_FAILURE() << "sector " << i << " byte " << k;
                    // Leaves at the first wrong byte, since one misplaced sector would otherwise
                    // report thousands of failures.
                    return;
                }
            }
            EXPECT_LE(storedTimes[i], 1) << "sector " << i << " stored twice";
            EXPECT_EQ(storedTimes[i] == 1, states[i] == SECTOR_READ) << "sector " << i;
        }
    }
    std::string States() const { return std::string(states.begin(), states.end()); }
};

TEST(ImageRead, SoundAreaIsReadInLargeReadsOnce) {
    Imaging m(496, 2 * 400);
    ASSERT_EQ(m.Run(), IMAGING_DONE);
    EXPECT_EQ(m.States(), std::string(400, '+') + std::string(96, '?'));
    m.ExpectImageMatchesStates();
    // 400 sectors in reads of 64: six whole and one of 16.
    ASSERT_EQ(m.device.reads.size(), 7u);
    EXPECT_EQ(m.device.reads[0].address, START);
    EXPECT_EQ(m.device.reads[0].count, 64 * S);
    EXPECT_EQ(m.device.reads[6].count, 16 * S);
    // The total counts the sectors inside the area, not the 496 of the image; the 96 beyond it
    // stay not tried.
    EXPECT_EQ(m.counts.total, 400);
    EXPECT_EQ(m.counts.done, 400);
    EXPECT_EQ(m.counts.unreadable, 0);
    EXPECT_EQ(m.counts.bytesRead, 400u * S);
}

struct FailureCase {
    const char* what;
    std::set<int> bad;
    // Sector to number of failures. Reads of the larger chunks around a sector use these up too,
    // so a sector may heal before it is ever read alone.
    std::map<int, int> flaky;
    int retries;
    std::set<int> unreadable;
};

class ImageReadFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ImageReadFailures, OnlyTheSectorsThatNeverReadAreLeftOut) {
    const FailureCase& c = GetParam();
    Imaging m(200, 2 * 200);
    m.device.bad = c.bad;
    m.device.flakyLeft = c.flaky;
    ASSERT_EQ(m.Run(c.retries), IMAGING_DONE);
    std::string want(200, '+');
    for (int i : c.unreadable)
        want[i] = '-';
    EXPECT_EQ(m.States(), want);
    EXPECT_EQ(m.counts.unreadable, (int)c.unreadable.size());
    EXPECT_EQ(m.counts.done, 200);
    m.ExpectImageMatchesStates();
    // A sector given up on was read alone 1 + retries times.
    for (int i : c.unreadable)
        EXPECT_EQ(m.device.ReadsOf(START + i * S, S), 1 + c.retries) << "sector " << i;
    // No good read is ever repeated: the good reads add up to the sectors read.
    uint64_t goodBytes = 0;
    // Reading a sector well twice would push the sum above the sectors marked read, and missing
    // one would leave it below. This catches a retry that repeats the good half of a failed chunk.
    for (const FakeDevice::Read& r : m.device.reads)
        goodBytes += r.ok ? r.count : 0;
    EXPECT_EQ(goodBytes, (uint64_t)(200 - c.unreadable.size()) * S);
    EXPECT_EQ(m.counts.reads, (int)m.device.reads.size());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ImageReadFailures,
    ::testing::Values(
        FailureCase{"one bad sector", {3}, {}, 3, {3}},
        FailureCase{"a run of bad sectors across two reads", {60, 61, 62, 63, 64, 65}, {}, 3,
                    {60, 61, 62, 63, 64, 65}},
        FailureCase{"the first and the last sector", {0, 199}, {}, 1, {0, 199}},
        FailureCase{"no retries", {7}, {}, 0, {7}},
        FailureCase{"flaky sectors heal within the retries", {3, 17, 18, 19, 20}, {{5, 2}, {9, 1}}, 3,
                    {3, 17, 18, 19, 20}},
        // Read alone 1 + 0 times, after the chunk and five halvings that
        // also touched it: seven failures outlast them all.
        FailureCase{"a flaky sector that outlasts the retries", {}, {{40, 7}}, 0, {40}},
        FailureCase{"every sector of a chunk", [] {
                        // Sectors 64 to 127 are exactly the second read of 64, so no half of it
                        // succeeds at any size, while the chunks on either side must be
                        // unaffected.
                        std::set<int> s;
                        for (int i = 64; i < 128; ++i)
                            s.insert(i);
                        return s;
                    }(), {}, 0, [] {
                        std::set<int> s;
                        for (int i = 64; i < 128; ++i)
                            s.insert(i);
                        return s;
                    }()}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return "Case" + std::to_string(info.index); });

TEST(ImageRead, BadSectorIsSplitOutInHalves) {
    Imaging m(64, 2 * 64);
    m.device.bad = {17};
    ASSERT_EQ(m.Run(3), IMAGING_DONE);
    // 64 -> 32 -> 16 -> 8 -> 4 -> 2 -> 1: six failed reads down to sector 17,
    // its three retries, and one good read for each half beside the path.
    int failed = 0, good = 0;
    for (const FakeDevice::Read& r : m.device.reads)
        (r.ok ? good : failed) += 1;
    // Reads of 64, 32, 16, 8, 4 and 2 sectors fail, then sector 17 alone fails once and on each of
    // its three retries.
    EXPECT_EQ(failed, 6 + 4);
    // The good halves hold 32 + 16 + 8 + 4 + 2 + 1 = 63 sectors, which is everything but sector
    // 17.
    EXPECT_EQ(good, 6);
}

TEST(ImageRead, SectorEndingPastTheAreaIsReadUpToItsEnd) {
    Imaging m(16, 21);  // 10.5 sectors
    ASSERT_EQ(m.Run(), IMAGING_DONE);
    // Sector 10 counts as read although half of it lies outside the area: what matters is that its
    // bytes inside were read.
    EXPECT_EQ(m.States(), std::string(11, '+') + std::string(5, '?'));
    ASSERT_EQ(m.device.reads.size(), 1u);
    EXPECT_EQ(m.device.reads[0].count, 10 * S + S / 2);
    m.ExpectImageMatchesStates();
    EXPECT_EQ(SectorBytesInArea(START, START + 21 * (S / 2), 10), S / 2);
    EXPECT_EQ(SectorBytesInArea(START, START + 21 * (S / 2), 11), 0u);
}

TEST(ImageRead, AddressesThatWrapAreNeverReadTogether) {
    // Sector 0 at 0xFFFFE000, sector 1 ends at fsEnd 0xFFFFFFFF, and sector
    // 2 wraps to address 0, which the viewer counts inside the area.
    Imaging m(4, 0);
    // Replaces the empty area the constructor set up. Sector 1 begins at 0xFFFFF000 and the end is
    // exclusive, so it has S - 1 bytes inside.
    m.device.fsStart = 0xFFFFE000;
    m.device.fsEnd = 0xFFFFFFFF;
    ASSERT_EQ(m.Run(0), IMAGING_DONE);
    // Sectors 2 and 3 have addresses below fsStart, which the fake device refuses. With no retries
    // each is then read alone just once, giving 1 + 1 + 2 reads.
    ASSERT_EQ(m.device.reads.size(), 4u);  // 0-1 together, then 2-3, refused, split
    EXPECT_EQ(m.device.reads[0].address, 0xFFFFE000u);
    EXPECT_EQ(m.device.reads[0].count, S + S - 1);
    EXPECT_EQ(m.device.reads[1].address, 0u);
    EXPECT_EQ(m.device.reads[1].count, 2 * S);
    EXPECT_EQ(m.States(), "++--");
    m.ExpectImageMatchesStates();
}

TEST(ImageRead, ResumeReadsOnlyWhatIsNotYetRead) {
    Imaging m(100, 2 * 100);
    // Sectors 30 to 40 are open, with a bad one at 35 between untried ones. A bad sector from an
    // earlier run is tried again, and together with its neighbours, so one read covers all eleven.
    for (int i = 0; i < 100; ++i)
        m.states[i] = i < 30 || i > 40 ? SECTOR_READ : i == 35 ? SECTOR_BAD : SECTOR_NOT_TRIED;
    ASSERT_EQ(m.Run(), IMAGING_DONE);
    ASSERT_EQ(m.device.reads.size(), 1u);
    EXPECT_EQ(m.device.reads[0].address, START + 30 * S);
    EXPECT_EQ(m.device.reads[0].count, 11 * S);
    EXPECT_EQ(m.counts.total, 11);
    EXPECT_EQ(m.States(), std::string(100, '+'));
}

TEST(ImageRead, StopsBetweenReadsWithEveryStateTrue) {
    // The stops fall before any read, after the good first chunk, and twice while the second chunk
    // is being split around sector 70.
    for (int stopAt : {0, 1, 5, 9}) {
        SCOPED_TRACE(stopAt);
        Imaging m(200, 2 * 200);
        m.device.bad = {70};
        m.stopAfterReads = stopAt;
        ASSERT_EQ(m.Run(), IMAGING_INTERRUPTED);
        EXPECT_EQ((int)m.device.reads.size(), stopAt);
        m.ExpectImageMatchesStates();
        // Splitting out one bad sector with three retries takes 10 failed and 6 good reads, so
        // nine reads in all end inside the second chunk and nothing from 128 on may have been
        // touched.
        for (int i = 128; i < 200; ++i)
            EXPECT_EQ(m.states[i], SECTOR_NOT_TRIED);
    }
}

TEST(ImageRead, StopsWhenTheBytesCannotBeKept) {
    Imaging m(200, 2 * 200);
    // Failed reads store nothing, so the second store is the one for 64-67, the first good piece
    // of the second chunk.
    m.failStoreAt = 1;
    m.device.bad = {70};
    // Preset so that the old state can be told from a new one: after the failed store, sector 64
    // must still be bad, neither read nor reset to not tried.
    m.states[64] = SECTOR_BAD;
    ASSERT_EQ(m.Run(), IMAGING_STORE_FAILED);
    // 0-63 kept; 64-127, 64-95, 64-79 and 64-71 failed; 64-67 read but not kept.
    EXPECT_EQ(m.device.reads.size(), 6u);
    EXPECT_EQ(m.States(), std::string(64, '+') + "-" + std::string(135, '?'));
    m.ExpectImageMatchesStates();
}

// --- the map file ---

TEST(RescueMap, BlocksJoinNeighboursAndLeaveThePastTheAreaNotTried) {
    std::vector<char> states = {'+', '+', '-', '+', '+', '?', '?'};
    std::vector<uint32_t> area = {S, S, S, S, S / 2, 0, 0};
    // Sector 4 is divided at the area's end. Its first half joins sector 3, and its second half
    // joins the two sectors outside, so the last block runs from 4.5 S to 7 S.
    std::vector<MapBlock> blocks = MapBlocks(states, area);
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].size, 2 * S);
    EXPECT_EQ(blocks[1].status, '-');
    EXPECT_EQ(blocks[2].pos, 3 * S);
    EXPECT_EQ(blocks[2].size, S + S / 2);
    EXPECT_EQ(blocks[3].pos, 4 * S + S / 2);
    EXPECT_EQ(blocks[3].size, S / 2 + 2 * S);
    EXPECT_EQ(blocks[3].status, '?');
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(SectorStateFromMap(blocks, i, area[i]), states[i]) << i;
    // The half past the area does not make sector 4 unread.
    EXPECT_EQ(SectorStateFromMap(blocks, 4, S), SECTOR_NOT_TRIED);
}

MapHeader Header() {
    MapHeader h;
    h.version = "0.2.0";
    h.commandLine = "flashfs image out.img";
    h.startTime = "2026-12-24 14:06:02";
    h.currentTime = "2026-12-24 14:06:05";
    h.statusMessage = "Finished";
    h.currentPos = 7 * S;
    h.finished = true;
    return h;
}

// An image ends where the area does, inside its last sector if need be,
// and its map with it; read back with ParseRescueMap against that length.
TEST(RescueMap, AnImageAndItsMapEndWithTheArea) {
    const struct {
        const char* what;
        std::vector<uint32_t> area;
        uint64_t length;
    } cases[] = {
        {"whole sectors", {S, S, S, 0, 0}, 3 * S},
        {"a last sector cut by the area's end", {S, S, S / 4, 0}, 2 * S + S / 4},
        {"the whole image", {S, S}, 2 * S},
        {"nothing inside", {0, 0}, 0},
        // Past a wrap the addresses begin again below the area; only the
        // area's last byte counts.
        {"inside after sectors outside", {0, S, 0}, 2 * S},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AreaImageLength(c.area), c.length);
        std::vector<char> states(c.area.size(), SECTOR_READ);
        // Clipping takes off the blocks past the length, which MapBlocks writes for the whole
        // image. The loop below then checks that what remains has no gap or overlap and ends
        // exactly at the length.
        std::vector<MapBlock> blocks = ClipBlocks(MapBlocks(states, c.area), c.length);
        uint64_t next = 0;
        for (const MapBlock& b : blocks) {
            EXPECT_EQ(b.pos, next);
            next = b.pos + b.size;
        }
        EXPECT_EQ(next, c.length);
        // An empty area leaves no block, and the parser refuses a map without blocks.
        if (c.length == 0)
            continue;
        std::vector<MapBlock> read;
        std::string error;
        EXPECT_TRUE(ParseRescueMap(FormatRescueMap(Header(), blocks), c.length, read, error)) << error;
        for (size_t i = 0; i * S < c.length; ++i) {
            // A sector can lie before the image's end and still hold no byte of the area, like the
            // first one of the last case; its state is not checked.
            if (c.area[i] > 0) {
                EXPECT_EQ(SectorStateFromMap(read, (int)i, c.area[i]), SECTOR_READ) << i;
            }
        }
    }
}

TEST(RescueMap, IsLaidOutAsDdrescueWritesIt) {
    // No two neighbours share a state, so each sector gets its own block, the one outside the area
    // at its full size. The current position in the text comes from Header, not from these blocks.
    std::vector<MapBlock> blocks = MapBlocks({'+', '-', '?'}, {S, S, 0});
    EXPECT_EQ(FormatRescueMap(Header(), blocks),
              "# Mapfile. Created by flashfs version 0.2.0\n"
              "# Command line: flashfs image out.img\n"
              "# Start time:   2026-12-24 14:06:02\n"
              "# Current time: 2026-12-24 14:06:05\n"
              "# Finished\n"
              "# current_pos  current_status  current_pass\n"
              "0x00007000     +               1\n"
              "#      pos        size  status\n"
              "0x00000000  0x00001000  +\n"
              "0x00001000  0x00001000  -\n"
              "0x00002000  0x00001000  ?\n");
}

TEST(RescueMap, ReadsItsOwnAndDdrescuesMapsAndRefusesDamage) {
    std::vector<MapBlock> blocks;
    std::string error;
    std::string own = FormatRescueMap(Header(), MapBlocks({'+', '-', '?'}, {S, S, 0}));
    ASSERT_TRUE(ParseRescueMap(own, 3 * S, blocks, error)) << error;
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[1].status, '-');

    // Older maps have no pass; ddrescue's own statuses and comments after data.
    const char* foreign = "# by hand\n0 ?\n0 8192 + # good\n0x2000 2048 *\n10240 0x800 /\n";
    ASSERT_TRUE(ParseRescueMap(foreign, 3 * S, blocks, error)) << error;
    EXPECT_EQ(SectorStateFromMap(blocks, 0, S), SECTOR_READ);
    // Sector 2 is made of two blocks, '*' for 8192-10239 and '/' for 10240-12287. Both are areas
    // ddrescue has not finished with, and they are read back as bad, so a later run tries them
    // again.
    EXPECT_EQ(SectorStateFromMap(blocks, 2, S), SECTOR_BAD);

    struct Bad {
        const char* text;
        // Looked for anywhere in the error, so the wording around it is not fixed by this test.
        const char* says;
    };
    const Bad cases[] = {
        {"", "no blocks"},
        {"0 + 1\n", "no blocks"},
        {"0 x 1\n0 12288 +\n", "line 1: no status line"},
        {"0 + 1\n0 4096 +\n8192 8192 +\n", "line 3: the block does not begin"},
        {"0 + 1\n0 4096 +\n0 8192 +\n", "line 3: the block does not begin"},
        {"0 + 1\n0 4096 +\n", "the blocks end at 4096"},
        {"0 + 1\n0 16384 +\n", "line 2: the block reaches past"},
        {"0 + 1\n0 12288 F\n", "line 2: not a block"},
        {"0 + 1\n0 12288\n", "line 2: not a block"},
        {"0 + 1\n0 010000 +\n", "would be octal"},
        {"0 + 1\n0 12k +\n", "is no number"},
        {"0 + 1\n0 0 +\n0 12288 +\n", "a block of no bytes"},
    };
    for (const Bad& c : cases) {
        EXPECT_FALSE(ParseRescueMap(c.text, 3 * S, blocks, error)) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " -> " << error;
    }
}

// ddrescuelog's path on PATH, "" when it is not installed.
std::string Ddrescuelog() {
    const char* path = getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    // Empty entries of PATH, which a shell takes as the current directory, are skipped.
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/ddrescuelog").c_str(), X_OK) == 0)
            return dir + "/ddrescuelog";
    return "";
}

// A line of ddrescuelog -t such as "  rescued:    50176 B,  in    1 area(s)
// ( 61%)", read as numbers: its spacing, and whether it says B or kB,
// differ between versions. bytes is the size given times its unit.
struct SummaryLine {
    bool found = false;
    double bytes = 0, unit = 1;
    // Stays -1 when the line has a size but no area count that can be read, which no expected
    // count equals.
    long areas = -1;
};

// Takes the first line that holds the name, a colon and a size in a known unit; other lines are
// passed over. From "rescued:    50176 B,  in    1 area(s)" it gets 50176 bytes, unit 1 and 1
// area. If no line fits, found stays false.
SummaryLine ReadSummary(const std::string& summary, const std::string& name) {
    SummaryLine line;
    std::istringstream lines(summary);
    std::string text;
    while (std::getline(lines, text)) {
        size_t at = text.find(name + ":");
        if (at == std::string::npos)
            continue;
        std::istringstream words(text.substr(at + name.size() + 1));
        std::string unit, comma, in, areas;
        double number = 0;
        if (!(words >> number >> unit))
            continue;
        if (!unit.empty() && unit.back() == ',')
            unit.pop_back();
        const struct {
            const char* name;
            double size;
        } units[] = {{"B", 1}, {"kB", 1e3}, {"MB", 1e6}, {"GB", 1e9}};
        // 0 marks a unit that is not in the table; such a line is skipped rather than taken as
        // bytes.
        line.unit = 0;
        for (auto& u : units)
            if (unit == u.name)
                line.unit = u.size;
        if (line.unit == 0)
            continue;
        line.bytes = number * line.unit;
        if (words >> in >> areas && (in == "in" || in == ",in"))
            line.areas = std::strtol(areas.c_str(), nullptr, 10);
        line.found = true;
        return line;
    }
    return line;
}

// The map of an image with bad, outside and half-outside sectors, as
// ddrescuelog reads it (installed by scripts/lib/setup.sh).
TEST(RescueMap, DdrescuelogReadsIt) {
    const std::string ddrescuelog = Ddrescuelog();
    ASSERT_NE(ddrescuelog, "") << "ddrescuelog is not installed (scripts/lib/setup.sh installs it)";
    std::vector<char> states(20, '+');
    std::vector<uint32_t> area(20, S);
    states[3] = states[9] = states[10] = '-';
    // Sector 15 is read for 1024 bytes and not tried for the other 3072, which is why it shows up
    // in the '?' list below although its state is '+'.
    area[15] = S / 4;
    for (int i = 16; i < 20; ++i) {
        area[i] = 0;
        states[i] = '?';
    }
    const std::string dir = MakeTempDir("flashfs_image_test");
    ASSERT_NE(dir, "");
    MapHeader h = Header();
    h.finished = false;
    h.statusMessage = "Interrupted by user";
    ASSERT_TRUE(WriteText(dir + "/image.map", FormatRescueMap(h, MapBlocks(states, area))));
    // Runs inside dir, so the map is named without a path. The check is an EXPECT because gtest's
    // ASSERT macros return void and cannot be used in a lambda that returns text.
    auto run = [&](const std::vector<std::string>& args) {
        Invocation r;
        r.program = ddrescuelog;
        r.args = args;
        Outcome o = RunProgram(dir, r);
        EXPECT_EQ(o.rc, 0) << o.err;
        return o.out;
    };
    EXPECT_EQ(run({"-b4096", "-l-", "image.map"}), "3\n9\n10\n");
    EXPECT_EQ(run({"-b4096", "-l?", "image.map"}), "15\n16\n17\n18\n19\n");
    std::string summary = run({"-t", "image.map"});
    // Twelve whole sectors and 1024 bytes are rescued: 49152 + 1024 = 50176, in 0-2, 4-8 and
    // 11-15. Three bad sectors make 12288, and 3072 + 4 * 4096 = 19456 are not tried. Together
    // they give 81920 bytes in 6 areas.
    const struct {
        const char* name;
        double bytes;
        long areas;
    } lines[] = {
        {"mapfile extent", 81920, 6},
        {"rescued", 50176, 3},
        {"bad-sector", 12288, 2},
        {"non-tried", 19456, 1},
    };
    for (auto& want : lines) {
        SummaryLine got = ReadSummary(summary, want.name);
        ASSERT_TRUE(got.found) << want.name << " in\n" << summary;
        // A size in kB or MB is cut to whole units.
        EXPECT_LE(got.bytes, want.bytes) << want.name << " in\n" << summary;
        // With the check above this accepts one unit of rounding down: "50 kB" covers 50000 to
        // 50999, so 50176 passes, while 49 kB or 51 kB would not.
        EXPECT_GT(got.bytes + got.unit, want.bytes) << want.name << " in\n" << summary;
        EXPECT_EQ(got.areas, want.areas) << want.name << " in\n" << summary;
    }
    EXPECT_TRUE(RemoveTree(dir));
}

// The host build has no device library: image is a clear error that
// writes nothing.
TEST(ImageCommand, NeedsTheWindowsBuild) {
    const std::string dir = MakeTempDir("flashfs_image_host");
    ASSERT_NE(dir, "");
    Invocation r;
    r.program = FLASHFS_EXE;
    r.args = {"image", "out.img"};
    Outcome o = RunProgram(dir, r);
    EXPECT_EQ(o.rc, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err,
              "flashfs: image: image needs the Windows build, which reads the device through "
              "olvaneif.dll\n");
    // The directory was new and empty, so any name here, even a partial out.img or its map, would
    // come from the refused command.
    EXPECT_EQ(DirNames(dir), std::vector<std::string>{});
    EXPECT_TRUE(RemoveTree(dir));
}

}  // namespace
