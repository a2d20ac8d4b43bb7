// flashfs diff --json from a blank master block to any other, so that every
// live entry is a change: one strict JSON value in pure ASCII (see
// flashfs_fuzz.h). The other way round is left to the text's fuzzer: both
// ways would halve the runs for little the JSON does not already show.
#include "diff.h"
#include "diff_words.h"
#include "flashfs_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in = ReadFuzzInput(data, size);
    AreaImage blank = BlankOf(in.image);
    RequireJson(FormatDiffJson(blank, in.image, CompareImages(blank, in.image)),
                "diff --json is not one JSON value");
    return 0;
}
