// flashfs map for any master block and selection, in both name modes, with
// colour and without: nothing a terminal takes for a control but the map's
// own colour sequences (see flashfs_fuzz.h).
#include "flashfs_fuzz.h"
#include "map_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in = ReadFuzzInput(data, size);
    for (NameMode mode : {NAME_RAW, NAME_UTF8}) {
        UseNameMode(mode);
        RequireTerminalSafe(FormatMap(in.image, in.selected, mode, false), mode, "map");
        RequireTerminalSafe(FormatMap(in.image, in.selected, mode, true), mode, "map in colour", true);
    }
    return 0;
}
