// flashfs check --json for any master block and area: one strict JSON
// value in pure ASCII (see flashfs_fuzz.h).
#include "check.h"
#include "check_words.h"
#include "flashfs_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in = ReadFuzzInput(data, size);
    const AreaImage& image = in.image;
    RequireJson(FormatCheckJson(image, CheckMasterBlock(image.block, image.fsStart, image.fsEnd)),
                "check --json is not one JSON value");
    return 0;
}
