// flashfs check --json for any master block, area and image length: one
// strict JSON value in pure ASCII (see flashfs_fuzz.h).
#include <vector>

#include "check.h"
#include "check_words.h"
#include "flashfs_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in = ReadFuzzInput(data, size);
    const AreaImage& image = in.image;
    // As flashfs check gives them: the image's length first.
    std::vector<Problem> problems = CheckImage(image);
    RequireJson(FormatCheckJson(image, problems), "check --json is not one JSON value");
    return 0;
}
