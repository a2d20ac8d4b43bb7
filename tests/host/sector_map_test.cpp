// Sector map classification: the area pass, the chain pass, and how chains
// from a damaged device are shown.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "image_builder.h"
#include "sector_chains.h"
#include "sector_map.h"

namespace {

// An area that holds exactly the 496 sectors, at an address that does not wrap.
constexpr uint32_t AREA_START = 0x00100000;
constexpr uint32_t AREA_END = AREA_START + SECTOR_SIZE * SECTOR_COUNT;

constexpr uint32_t AreaOf(int sectors) {
    return AREA_START + static_cast<uint32_t>(SECTOR_SIZE) * static_cast<uint32_t>(sectors);
}

bool IsFileState(int state) {
    return state == CELL_FILE || state == CELL_FILE_SELECTED;
}

// What every finished map must satisfy, whatever the block held.
void ExpectSoundMap(const SectorMap& map) {
    for (int s = 0; s < SECTOR_COUNT; ++s) {
        SCOPED_TRACE("sector " + std::to_string(s));
        int state = map.state[s];
        EXPECT_LT(state, CELL_STATE_COUNT);
        EXPECT_NE(state, CELL_ERROR);
        EXPECT_EQ(map.position[s] >= 0, IsFileState(state)) << "position " << map.position[s];
        EXPECT_LT(map.position[s], SECTOR_COUNT);
    }
}

struct Cell {
    int sector;
    CellState state;
    int32_t position;  // -1 for a cell no chain reached
};

// The listed cells as given; every other cell in state `others` with no position.
void ExpectCells(const SectorMap& map, const std::vector<Cell>& cells, CellState others) {
    bool listed[SECTOR_COUNT] = {};
    for (const Cell& c : cells) {
        SCOPED_TRACE("sector " + std::to_string(c.sector));
        listed[c.sector] = true;
        EXPECT_EQ(int(map.state[c.sector]), int(c.state));
        EXPECT_EQ(map.position[c.sector], c.position);
    }
    for (int s = 0; s < SECTOR_COUNT; ++s) {
        if (listed[s])
            continue;
        SCOPED_TRACE("unlisted sector " + std::to_string(s));
        EXPECT_EQ(int(map.state[s]), int(others));
        EXPECT_EQ(map.position[s], -1);
    }
}

SectorMap MapOf(const std::string& description, int32_t selected, uint32_t fsStart = AREA_START,
                uint32_t fsEnd = AREA_END) {
    return BuildSectorMap(BuildMasterBlock(description), fsStart, fsEnd, selected);
}

// ---------------------------------------------------------------------------
// Which sectors lie in the area. An all-0xFF block reads FAT_FREE everywhere,
// so a sector shows free exactly when it is inside.

struct RangeCase {
    const char* name;
    uint32_t fsStart;
    uint32_t fsEnd;
    std::vector<std::pair<int, int>> inside;  // half-open runs of sectors in the area
};

void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << c.name;
}

class SectorMapRange : public testing::TestWithParam<RangeCase> {};

TEST_P(SectorMapRange, FreeInsideInvalidOutside) {
    const RangeCase& c = GetParam();
    SectorMap map = MapOf("fill 0xFF", -1, c.fsStart, c.fsEnd);
    ExpectSoundMap(map);
    bool inside[SECTOR_COUNT] = {};
    for (auto run : c.inside)
        for (int s = run.first; s < run.second; ++s)
            inside[s] = true;
    for (int s = 0; s < SECTOR_COUNT; ++s) {
        SCOPED_TRACE("sector " + std::to_string(s));
        EXPECT_EQ(int(map.state[s]), inside[s] ? CELL_FREE : CELL_INVALID);
        EXPECT_EQ(map.position[s], -1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, SectorMapRange,
    testing::Values(
        // The device record before the library first fills it.
        RangeCase{"BothZero", 0, 0, {}},
        RangeCase{"WholeMap", AREA_START, AREA_END, {{0, 496}}},
        RangeCase{"AreaLargerThanMap", AREA_START, AreaOf(1000), {{0, 496}}},
        // Sector 100 starts one byte below the end, so it counts as inside.
        RangeCase{"EndInsideSector100", AREA_START, AreaOf(100) + 1, {{0, 101}}},
        RangeCase{"EndAtSector100", AREA_START, AreaOf(100), {{0, 100}}},
        RangeCase{"EndBeforeStart", AREA_START, AREA_START - 1, {}},
        // Sector 0 sits at the top of the address space and sector 1 wraps to
        // address 0; from there on every start is below fsEnd.
        RangeCase{"WrapsBelowHighEnd", 0xFFFFF000u, 0xFFFFFFFFu, {{0, 496}}},
        // Here sector 0 is past the low fsEnd, but sectors 1 and 2 wrap to
        // addresses 0 and 0x1000, which are below it.
        RangeCase{"WrapsBelowLowEnd", 0xFFFFF000u, 0x2000, {{1, 3}}},
        // Ten sectors before the wrap, and the last sector wraps to address 0.
        RangeCase{"WrapsAtLastSector", 0u - 495u * 4096u, 0u - 485u * 4096u, {{0, 10}, {495, 496}}},
        // Nothing before the wrap at sector 16 is inside; five sectors after it are.
        RangeCase{"InsideOnlyAfterWrap", 0xFFFF0000u, 0x5000, {{16, 21}}},
        // A start off the sector grid: sector 1 begins at 0x800, sector 2 at 0x1800.
        RangeCase{"UnalignedStart", 0xFFFFF800u, 0x1800, {{1, 2}}},
        RangeCase{"OneByteArea", AREA_START, AREA_START + 1, {{0, 1}}}),
    [](const testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The area pass over each kind of FAT value, inside and outside the area.

TEST(SectorMapArea, FatValueDecidesInsideOnly) {
    SectorMap map = MapOf(R"(
        fat 0 system
        fat 1 invalid
        fat 2 free
        fat 3 end
        fat 4 7        # a link, on no chain
        fat 5 0        # a link to the master block itself
        fat 6 496      # names no sector
        fat 7 0x1234
        fat 10 system
        fat 11 free
        fat 12 end
        fat 13 4
    )",
                          -1, AREA_START, AreaOf(10));
    ExpectSoundMap(map);
    ExpectCells(map,
                {{0, CELL_SYSTEM, -1},
                 {1, CELL_INVALID, -1},
                 {2, CELL_FREE, -1},
                 {3, CELL_UNKNOWN, -1},
                 {4, CELL_UNKNOWN, -1},
                 {5, CELL_UNKNOWN, -1},
                 {6, CELL_UNKNOWN, -1},
                 {7, CELL_UNKNOWN, -1},
                 {8, CELL_FREE, -1},
                 {9, CELL_FREE, -1}},
                CELL_INVALID);
}

// ---------------------------------------------------------------------------
// Whole maps from small blocks: the chain pass on sound and damaged chains.
// Each case lists the cells that matter; every other cell must be `others`.

struct MapCase {
    const char* name;
    std::string description;
    int32_t selected;
    std::vector<Cell> cells;
    CellState others;
    uint32_t fsStart = AREA_START;
    uint32_t fsEnd = AREA_END;
};

void PrintTo(const MapCase& c, std::ostream* os) {
    *os << c.name;
}

class SectorMapCase : public testing::TestWithParam<MapCase> {};

TEST_P(SectorMapCase, Classifies) {
    const MapCase& c = GetParam();
    SectorMap map = MapOf(c.description, c.selected, c.fsStart, c.fsEnd);
    ExpectSoundMap(map);
    ExpectCells(map, c.cells, c.others);
}

std::string CaseName(const testing::TestParamInfo<MapCase>& info) {
    return info.param.name;
}

const char* const REPORT_AND_OTHER = R"(
    file 3 "REPORT.TXT" 5 9 7
    file 4 "OTHER.BIN" 20 21
)";

INSTANTIATE_TEST_SUITE_P(
    Selection, SectorMapCase,
    testing::Values(
        MapCase{"ReportSelected", REPORT_AND_OTHER, 3,
                {{5, CELL_FILE_SELECTED, 0}, {9, CELL_FILE_SELECTED, 1}, {7, CELL_FILE_SELECTED, 2},
                 {20, CELL_FILE, 0}, {21, CELL_FILE, 1}},
                CELL_FREE},
        MapCase{"OtherSelected", REPORT_AND_OTHER, 4,
                {{5, CELL_FILE, 0}, {9, CELL_FILE, 1}, {7, CELL_FILE, 2},
                 {20, CELL_FILE_SELECTED, 0}, {21, CELL_FILE_SELECTED, 1}},
                CELL_FREE},
        MapCase{"NoSelection", REPORT_AND_OTHER, -1,
                {{5, CELL_FILE, 0}, {9, CELL_FILE, 1}, {7, CELL_FILE, 2},
                 {20, CELL_FILE, 0}, {21, CELL_FILE, 1}},
                CELL_FREE},
        // A selection that names an entry not in use highlights nothing.
        MapCase{"DeadEntrySelected", REPORT_AND_OTHER, 0,
                {{5, CELL_FILE, 0}, {9, CELL_FILE, 1}, {7, CELL_FILE, 2},
                 {20, CELL_FILE, 0}, {21, CELL_FILE, 1}},
                CELL_FREE},
        // The empty file's FAT_END must not be taken as a sector, and the
        // FAT_END left over in sector 30 stays unknown.
        MapCase{"EmptyFileSelected",
                R"(
                    file 3 "EMPTY" empty
                    file 4 "OTHER.BIN" 20 21
                    fat 30 end
                )",
                3, {{20, CELL_FILE, 0}, {21, CELL_FILE, 1}, {30, CELL_UNKNOWN, -1}}, CELL_FREE}),
    CaseName);

// Entry 6's chain joins entry 2's at sector 3, so 3 and 4 are on both.
const char* const JOINED_CHAINS = R"(
    file 2 "A" 1 2 3 4
    file 6 "B" 10 3 4
)";

INSTANTIATE_TEST_SUITE_P(
    SharedSectors, SectorMapCase,
    testing::Values(
        // The higher entry wins the shared cells though the lower one is selected.
        MapCase{"LowerSelected", JOINED_CHAINS, 2,
                {{1, CELL_FILE_SELECTED, 0}, {2, CELL_FILE_SELECTED, 1}, {10, CELL_FILE, 0},
                 {3, CELL_FILE, 1}, {4, CELL_FILE, 2}},
                CELL_FREE},
        MapCase{"HigherSelected", JOINED_CHAINS, 6,
                {{1, CELL_FILE, 0}, {2, CELL_FILE, 1}, {10, CELL_FILE_SELECTED, 0},
                 {3, CELL_FILE_SELECTED, 1}, {4, CELL_FILE_SELECTED, 2}},
                CELL_FREE},
        MapCase{"NoneSelected", JOINED_CHAINS, -1,
                {{1, CELL_FILE, 0}, {2, CELL_FILE, 1}, {10, CELL_FILE, 0}, {3, CELL_FILE, 1},
                 {4, CELL_FILE, 2}},
                CELL_FREE}),
    CaseName);

// Byte 0 alone decides whether an entry counts; its chain is untouched.
std::string EntryWithByte0(const char* byte0) {
    return std::string(R"(
        file 2 "GONE.TXT" 12 13 14
        live 2 )") + byte0;
}

INSTANTIATE_TEST_SUITE_P(
    EntryInUse, SectorMapCase,
    testing::Values(
        MapCase{"Byte0Is00", EntryWithByte0("0x00"), 2,
                {{12, CELL_UNKNOWN, -1}, {13, CELL_UNKNOWN, -1}, {14, CELL_UNKNOWN, -1}},
                CELL_FREE},
        MapCase{"Byte0IsFF", EntryWithByte0("0xFF"), 2,
                {{12, CELL_UNKNOWN, -1}, {13, CELL_UNKNOWN, -1}, {14, CELL_UNKNOWN, -1}},
                CELL_FREE},
        MapCase{"Byte0Is01", EntryWithByte0("0x01"), 2,
                {{12, CELL_FILE_SELECTED, 0}, {13, CELL_FILE_SELECTED, 1},
                 {14, CELL_FILE_SELECTED, 2}},
                CELL_FREE},
        MapCase{"Byte0IsFE", EntryWithByte0("0xFE"), 2,
                {{12, CELL_FILE_SELECTED, 0}, {13, CELL_FILE_SELECTED, 1},
                 {14, CELL_FILE_SELECTED, 2}},
                CELL_FREE}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    OutsideArea, SectorMapCase,
    testing::Values(
        // Three sectors in the area; the chain leaves it and still shows as a file.
        MapCase{"ChainPastEnd",
                R"(
                    fat 0 system
                    fat 1 system
                    file 1 "BIG.DAT" 2 40 495
                )",
                -1,
                {{0, CELL_SYSTEM, -1}, {1, CELL_SYSTEM, -1}, {2, CELL_FILE, 0}, {40, CELL_FILE, 1},
                 {495, CELL_FILE, 2}},
                CELL_INVALID, AREA_START, AreaOf(3)},
        MapCase{"ChainWithNoArea", R"(file 1 "BIG.DAT" 7 8)", 1,
                {{7, CELL_FILE_SELECTED, 0}, {8, CELL_FILE_SELECTED, 1}}, CELL_INVALID, 0, 0}),
    CaseName);

// Chain A (entry 1) runs 3, 4, 5 and is bent by one `fat` line per case.
const std::string CHAIN_A = R"(file 1 "A" 3 4 5
)";

INSTANTIATE_TEST_SUITE_P(
    Damaged, SectorMapCase,
    testing::Values(
        MapCase{"SelfLoop", CHAIN_A + "fat 4 4", 1,
                {{3, CELL_FILE_SELECTED, 0}, {4, CELL_FILE_SELECTED, 1}, {5, CELL_UNKNOWN, -1}},
                CELL_FREE},
        // Sector 3 keeps position 0 from the first visit.
        MapCase{"LoopToStart", CHAIN_A + "fat 5 3", 1,
                {{3, CELL_FILE_SELECTED, 0}, {4, CELL_FILE_SELECTED, 1},
                 {5, CELL_FILE_SELECTED, 2}},
                CELL_FREE},
        MapCase{"LoopIntoMiddle", CHAIN_A + "fat 5 6\nfat 6 4", -1,
                {{3, CELL_FILE, 0}, {4, CELL_FILE, 1}, {5, CELL_FILE, 2}, {6, CELL_FILE, 3}},
                CELL_FREE},
        // A link that names no sector: the sector holding it is the last marked.
        MapCase{"Link496", CHAIN_A + "fat 4 496", 1,
                {{3, CELL_FILE_SELECTED, 0}, {4, CELL_FILE_SELECTED, 1}, {5, CELL_UNKNOWN, -1}},
                CELL_FREE},
        MapCase{"LinkSystem", CHAIN_A + "fat 4 system", 1,
                {{3, CELL_FILE_SELECTED, 0}, {4, CELL_FILE_SELECTED, 1}, {5, CELL_UNKNOWN, -1}},
                CELL_FREE},
        MapCase{"LinkFree", CHAIN_A + "fat 4 free", -1,
                {{3, CELL_FILE, 0}, {4, CELL_FILE, 1}, {5, CELL_UNKNOWN, -1}}, CELL_FREE},
        MapCase{"LinkFFFE", CHAIN_A + "fat 3 0xFFFE", -1,
                {{3, CELL_FILE, 0}, {4, CELL_UNKNOWN, -1}, {5, CELL_UNKNOWN, -1}}, CELL_FREE},
        // A firstSector that names no sector marks nothing; the chain it
        // should have led to stays unknown.
        MapCase{"FirstSectorSystem", CHAIN_A + "first 1 system", 1,
                {{3, CELL_UNKNOWN, -1}, {4, CELL_UNKNOWN, -1}, {5, CELL_UNKNOWN, -1}}, CELL_FREE},
        MapCase{"FirstSector496", CHAIN_A + "first 1 496", 1,
                {{3, CELL_UNKNOWN, -1}, {4, CELL_UNKNOWN, -1}, {5, CELL_UNKNOWN, -1}}, CELL_FREE},
        MapCase{"FirstSectorFree", CHAIN_A + "first 1 free", 1,
                {{3, CELL_UNKNOWN, -1}, {4, CELL_UNKNOWN, -1}, {5, CELL_UNKNOWN, -1}}, CELL_FREE},
        // Every FAT entry of a zeroed block links to sector 0, and no entry is live.
        MapCase{"AllZero", "fill 0x00", -1, {}, CELL_UNKNOWN},
        // The same block with one entry made live: firstSector 0, whose link is 0.
        MapCase{"AllZeroOneLive", "fill 0x00\nlive 0 0x41", 0, {{0, CELL_FILE_SELECTED, 0}},
                CELL_UNKNOWN},
        // A runs 3, 4, 5, 10, 11 and back into 4; B runs 10, 11, 4, 5 and
        // back into 10. Each walk needs its own record of where it has been.
        MapCase{"CrossLinkedLoops",
                R"(
                    file 1 "A" 3 4 5
                    file 2 "B" 10 11
                    fat 11 4
                    fat 5 10
                )",
                1,
                {{3, CELL_FILE_SELECTED, 0}, {10, CELL_FILE, 0}, {11, CELL_FILE, 1},
                 {4, CELL_FILE, 2}, {5, CELL_FILE, 3}},
                CELL_FREE},
        // B loops on itself; A, listed later, still gets its whole chain.
        MapCase{"LoopThenSoundChain",
                R"(
                    file 0 "B" 20 21
                    fat 21 20
                    file 1 "A" 3 4 5
                )",
                1,
                {{20, CELL_FILE, 0}, {21, CELL_FILE, 1}, {3, CELL_FILE_SELECTED, 0},
                 {4, CELL_FILE_SELECTED, 1}, {5, CELL_FILE_SELECTED, 2}},
                CELL_FREE}),
    CaseName);

// ---------------------------------------------------------------------------
// Chains over all 496 sectors: the longest a sound chain can be, and the
// longest loop. Positions follow the chain, not the sector numbers.

TEST(SectorMapLongChain, EverySectorOnceInChainOrder) {
    const std::vector<int> up = EverySector(), down = EverySector(-1, SECTOR_COUNT - 1);
    const struct {
        const char* name;
        std::string description;
        const std::vector<int>& order;
    } cases[] = {
        {"ascending", ChainFile(7, "ALL", up), up},
        {"descending", ChainFile(7, "ALL", down), down},
        {"ascending, last links back to first", ChainFile(7, "ALL", up) + "fat 495 0", up},
        {"descending, last links into the middle", ChainFile(7, "ALL", down) + "fat 0 200", down},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SectorMap map = MapOf(c.description, 7);
        ExpectSoundMap(map);
        std::vector<Cell> cells;
        for (int n = 0; n < SECTOR_COUNT; ++n)
            cells.push_back({c.order[n], CELL_FILE_SELECTED, n});
        ExpectCells(map, cells, CELL_FREE);
    }
}

// ---------------------------------------------------------------------------
// Nothing carries over from one call to the next.

TEST(SectorMapCalls, RepeatedCallGivesSameMap) {
    MasterBlock mb = BuildMasterBlock(R"(
        file 1 "A" 3 4 5
        fat 5 3
        file 2 "B" 10 11
    )");
    for (int call = 1; call <= 2; ++call) {
        SCOPED_TRACE("call " + std::to_string(call));
        ExpectCells(BuildSectorMap(mb, AREA_START, AREA_END, 1),
                    {{3, CELL_FILE_SELECTED, 0}, {4, CELL_FILE_SELECTED, 1},
                     {5, CELL_FILE_SELECTED, 2}, {10, CELL_FILE, 0}, {11, CELL_FILE, 1}},
                    CELL_FREE);
    }
}

}  // namespace
