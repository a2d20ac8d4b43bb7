// flashfs ls --all --json (also as a line of JSON Lines) and info --json,
// on entries and on cells, for any master block: each one strict JSON value
// in pure ASCII (see flashfs_fuzz.h). check and diff have fuzzers of their own.
#include <vector>

#include "cell_facts.h"
#include "cell_words.h"
#include "flashfs_fuzz.h"
#include "info_words.h"
#include "json_out.h"
#include "listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in = ReadFuzzInput(data, size);
    const AreaImage& image = in.image;
    RequireJson(FormatListingJson(image, ListEntries(image.block, true)),
                "ls --all --json is not one JSON value");
    // A line of JSON Lines, as of several images: one value, one line.
    const std::string line = FormatJsonLine(ListingJsonValue(image, ListEntries(image.block, true)));
    RequireJson(line, "a line of ls --all --json is not one JSON value");
    Require(line.find('\n') == line.size() - 1, "a line of ls --all --json is not one line", line);
    for (int j : {0, in.selected < 0 ? 1 : in.selected})
        RequireJson(FormatEntryJson(image, GatherEntryFacts(image, j)), "info --json is not one JSON value");
    // The cells that chains reach (where names come in) and the first few
    // others, as in the text fuzzer.
    int explained = 0;
    for (const CellFacts& f : FindAllCellFacts(image.block, image.fsStart, image.fsEnd, in.selected)) {
        if (f.reachedBy.empty() && f.sector >= 4)
            continue;
        if (++explained > 12)
            break;
        RequireJson(FormatCellJson(image, f), "info --sector --json is not one JSON value");
    }
    return 0;
}
