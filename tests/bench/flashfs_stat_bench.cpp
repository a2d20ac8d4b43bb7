// What flashfs stat costs on a whole 2 MiB area (496 sectors), next to the
// least it must do: read every byte once for the digest. The file and the
// area are one digest when the file is exactly the area; a file longer
// than the area needs both. The check, the map and the words come on top.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "image_builder.h"
#include "sha256.h"
#include "stat_words.h"
#include "summary.h"

namespace {

// A device in ordinary use, as the sector map benchmark's, over the whole
// map, with each file sector's bytes patterned so the digest sees real data.
const char* const DEVICE = R"(
    sectors 496
    fat 0-3 system
    fat 150-151 invalid
    file 0 "SYSTEM.CFG" 4
    file 1 "BOOT.LOG" 5 6 7 8
    file 3 "PHOTO001.JPG" 11 12 13 14 15 16 17 18 19 20 21 22 23 24
    file 4 "PHOTO002.JPG" 25 26 27 90 91 92 93 94 95 96 97 98
    file 7 "VOICE01.WAV" 29 30 31 32 33 34 35 36 37 38 39 40 41 42 43 44 45 46 47 48
    file 8 "VOICE02.WAV" 49 50 51 52 120 121 122 123 124 125 126 127 200 201 202
    file 12 "MAP.BIN" 60 61 62 63 64 65 66 67 68 69 70 71 72 73 74 75 76 77 78 79
    file 16 "PHOTO003.JPG" 81 82 83 84 85 86 300 301 302 303 304 305
    file 6 "OLD.LOG" 57 58 59
    live 6 0x00
    pattern 4-495
)";

struct Fixture {
    std::vector<unsigned char> bytes;
    AreaImage image;
};

Fixture Make(size_t extra) {
    Fixture f;
    f.bytes = BuildImageOrThrow(DEVICE);
    f.bytes.resize(f.bytes.size() + extra, 0xFF);
    memcpy(f.image.block.bytes, f.bytes.data(), SECTOR_SIZE);
    f.image.fsStart = 0;
    f.image.fsEnd = SECTOR_COUNT * SECTOR_SIZE;
    f.image.label = "device.img";
    f.image.imageBytes = f.bytes.size();
    return f;
}

void BM_Floor(benchmark::State& state) {
    Fixture f = Make(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(Sha256Hex(f.bytes.data(), f.bytes.size()));
    state.SetBytesProcessed(state.iterations() * (int64_t)f.bytes.size());
}
BENCHMARK(BM_Floor);

void BM_Summary(benchmark::State& state) {
    Fixture f = Make(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(SummarizeImage(f.image, &f.bytes, SOURCE_FILE, 0));
    state.SetBytesProcessed(state.iterations() * (int64_t)f.bytes.size());
}
BENCHMARK(BM_Summary);

// One sector past the area: the file's digest and the area's apart.
void BM_SummaryTwoDigests(benchmark::State& state) {
    Fixture f = Make(SECTOR_SIZE);
    for (auto _ : state)
        benchmark::DoNotOptimize(SummarizeImage(f.image, &f.bytes, SOURCE_FILE, 0));
}
BENCHMARK(BM_SummaryTwoDigests);

// The device's case: no bytes, so no digest but the master block's.
void BM_SummaryNoDigest(benchmark::State& state) {
    Fixture f = Make(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(SummarizeImage(f.image, nullptr, SOURCE_DEVICE, 0));
}
BENCHMARK(BM_SummaryNoDigest);

void BM_Words(benchmark::State& state) {
    Fixture f = Make(0);
    ImageSummary s = SummarizeImage(f.image, &f.bytes, SOURCE_FILE, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(FormatStatText(f.image, s));
        benchmark::DoNotOptimize(FormatStatJson(f.image, s));
    }
}
BENCHMARK(BM_Words);

}  // namespace

BENCHMARK_MAIN();
