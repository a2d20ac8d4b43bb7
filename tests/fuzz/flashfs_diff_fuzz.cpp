// flashfs diff between any master block and a blank one, both ways so that
// every live entry is a change: the text in both name modes, with colour and
// without, is terminal-safe (see flashfs_fuzz.h).
#include "diff.h"
#include "diff_words.h"
#include "flashfs_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in = ReadFuzzInput(data, size);
    const AreaImage& image = in.image;
    AreaImage blank = BlankOf(image);
    DiffFacts appeared = CompareImages(blank, image);
    DiffFacts vanished = CompareImages(image, blank);
    for (NameMode mode : {NAME_RAW, NAME_UTF8}) {
        UseNameMode(mode);
        RequireTerminalSafe(FormatDiffText(blank, image, appeared, mode, false), mode, "diff");
        RequireTerminalSafe(FormatDiffText(image, blank, vanished, mode, true), mode,
                            "diff in colour", true);
    }
    return 0;
}
