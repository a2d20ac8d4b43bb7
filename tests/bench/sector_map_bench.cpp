// How long a sector map takes to build, next to the least any classification
// must do: read the 496 FAT entries and write 496 states. The map is built on
// every paint of the FAT view, so the typical device should stay close to that.
//
// There are two floors. The plain pass as this compiler builds it, which on
// a host with SIMD handles many sectors per instruction; and the same pass
// one sector at a time, which is what the 32-bit target without SSE runs and
// what a chain walk, being one dependent load after another, can never beat.
//
// Each case reports "x_floor" and "x_scalar", its time per call over each
// floor's; the chain cases also report "per_step", the time per sector
// walked, which should stay flat as the chains grow.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "image_builder.h"
#include "sector_chains.h"
#include "sector_map.h"

namespace {

constexpr uint32_t AREA_START = 0x00100000;

constexpr uint32_t AreaOf(int sectors) {
    return AREA_START + static_cast<uint32_t>(SECTOR_SIZE) * static_cast<uint32_t>(sectors);
}

// A device in ordinary use: the system's sectors, a few retired ones, a dozen
// files of which several are fragmented, two deleted files whose chains were
// left behind, free space, and an area that ends before the map does.
const char* const TYPICAL_DEVICE = R"(
    fat 0-3 system
    fat 150 invalid
    fat 151 invalid
    fat 377 invalid
    file 0 "SYSTEM.CFG" 4
    file 1 "BOOT.LOG" 5 6 7 8
    file 2 "SETTINGS.DAT" 9 10
    file 3 "PHOTO001.JPG" 11 12 13 14 15 16 17 18 19 20 21 22 23 24
    file 4 "PHOTO002.JPG" 25 26 27 90 91 92 93 94 95 96 97 98
    file 5 "NOTES.TXT" 28
    file 7 "VOICE01.WAV" 29 30 31 32 33 34 35 36 37 38 39 40 41 42 43 44 45 46 47 48
    file 8 "VOICE02.WAV" 49 50 51 52 120 121 122 123 124 125 126 127 200 201 202
    file 10 "CONTACTS.DB" 53 54 55 56
    file 11 "EMPTY.TXT" empty
    file 12 "MAP.BIN" 60 61 62 63 64 65 66 67 68 69 70 71 72 73 74 75 76 77 78 79
    file 15 "README.TXT" 80
    file 16 "PHOTO003.JPG" 81 82 83 84 85 86 300 301 302 303 304 305
    file 20 "TRACK.GPX" 87 88 89 160 161 162 163
    file 6 "OLD.LOG" 57 58 59
    live 6 0x00
    file 9 "TEMP.$$$" 99 100
    live 9 0xFF
)";

// Every live entry starts at sector 0 and walks the same chain of `length`
// sectors; with `loop` the last links back to the first instead of ending.
std::string AllEntriesOnOneChain(int length, bool loop) {
    std::vector<int> chain = EverySector();
    chain.resize(length);
    std::string d = EveryEntryOnOneChain(chain);
    if (loop)
        d += "fat " + std::to_string(length - 1) + " 0\n";
    return d;
}

// Set by the floors, which are registered and so run first.
double g_floorNs = 0;
double g_scalarFloorNs = 0;

// The floor: a read and a write per sector and nothing in between. Any test
// of the value here would let the compiler branch on it, and the floor would
// pay for the mispredictions that the classification itself avoids.
inline uint8_t FloorState(uint16_t v) {
    return static_cast<uint8_t>(v);
}

__attribute__((noinline)) void FloorPass(const MasterBlock& mb, uint8_t* state) {
    for (int i = 0; i < SECTOR_COUNT; ++i)
        state[i] = FloorState(FatEntry(mb, i));
}

#if defined(__clang__)
__attribute__((noinline)) void ScalarFloorPass(const MasterBlock& mb, uint8_t* state) {
#pragma clang loop vectorize(disable) interleave(disable)
    for (int i = 0; i < SECTOR_COUNT; ++i)
        state[i] = FloorState(FatEntry(mb, i));
}
#else
__attribute__((noinline, optimize("no-tree-vectorize"))) void ScalarFloorPass(
    const MasterBlock& mb, uint8_t* state) {
    for (int i = 0; i < SECTOR_COUNT; ++i)
        state[i] = FloorState(FatEntry(mb, i));
}
#endif

double NsPerCall(std::chrono::steady_clock::time_point start, benchmark::State& state) {
    std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / static_cast<double>(state.iterations());
}

// Times `pass` over the typical block and returns its time per call.
double RunFloor(benchmark::State& state, void (*pass)(const MasterBlock&, uint8_t*)) {
    MasterBlock mb = BuildMasterBlock(TYPICAL_DEVICE);
    uint8_t cells[SECTOR_COUNT];
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(&mb);
        pass(mb, cells);
        benchmark::DoNotOptimize(cells);
        benchmark::ClobberMemory();
    }
    return NsPerCall(start, state);
}

void BM_Floor(benchmark::State& state) {
    g_floorNs = RunFloor(state, FloorPass);
}

void BM_FloorScalar(benchmark::State& state) {
    g_scalarFloorNs = RunFloor(state, ScalarFloorPass);
}

// Builds the map for `mb` in a loop; `steps` is the number of sectors the
// chain pass walks, or 0 where that is not the point of the case.
void RunBuild(benchmark::State& state, const MasterBlock& mb, uint32_t fsEnd, int32_t selected,
              double steps) {
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(&mb);
        SectorMap map = BuildSectorMap(mb, AREA_START, fsEnd, selected);
        benchmark::DoNotOptimize(map);
        benchmark::ClobberMemory();
    }
    double ns = NsPerCall(start, state);
    if (g_floorNs > 0)
        state.counters["x_floor"] = ns / g_floorNs;
    if (g_scalarFloorNs > 0)
        state.counters["x_scalar"] = ns / g_scalarFloorNs;
    if (steps > 0)
        state.counters["per_step"] =
            benchmark::Counter(steps, benchmark::Counter::kIsIterationInvariantRate |
                                          benchmark::Counter::kInvert);
}

void BM_Typical(benchmark::State& state) {
    MasterBlock mb = BuildMasterBlock(TYPICAL_DEVICE);
    RunBuild(state, mb, AreaOf(480), 4, 0);
}

// The typical FAT with every entry deleted: the cost of a call before any walk.
void BM_TypicalNoFiles(benchmark::State& state) {
    std::string d = TYPICAL_DEVICE;
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j)
        d += "live " + std::to_string(j) + " 0x00\n";
    MasterBlock mb = BuildMasterBlock(d);
    RunBuild(state, mb, AreaOf(480), 4, 0);
}

// 96 entries, each walking a chain of state.range(0) sectors.
void BM_AllEntriesChain(benchmark::State& state) {
    int length = static_cast<int>(state.range(0));
    MasterBlock mb = BuildMasterBlock(AllEntriesOnOneChain(length, false));
    RunBuild(state, mb, AreaOf(SECTOR_COUNT), 0, double(DIR_ENTRY_COUNT) * length);
}

// The same, with every chain looping back to its start after the last sector.
void BM_AllEntriesLoop(benchmark::State& state) {
    int length = static_cast<int>(state.range(0));
    MasterBlock mb = BuildMasterBlock(AllEntriesOnOneChain(length, true));
    RunBuild(state, mb, AreaOf(SECTOR_COUNT), 0, double(DIR_ENTRY_COUNT) * length);
}

BENCHMARK(BM_Floor);
BENCHMARK(BM_FloorScalar);
BENCHMARK(BM_Typical);
BENCHMARK(BM_TypicalNoFiles);
BENCHMARK(BM_AllEntriesChain)->Arg(62)->Arg(124)->Arg(248)->Arg(496);
BENCHMARK(BM_AllEntriesLoop)->Arg(62)->Arg(124)->Arg(248)->Arg(496);

}  // namespace

BENCHMARK_MAIN();
