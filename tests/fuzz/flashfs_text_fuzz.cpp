// flashfs's plain text for any master block and image length, in both name
// modes: ls (with and without --all), check, info on an entry and info
// --sector stay free of anything a terminal takes for a control (see
// flashfs_fuzz.h); so does what extract --orphans says of each salvaged
// file, in UTF-8 as its manifest is.
#include <vector>

#include "cell_facts.h"
#include "check.h"
#include "check_words.h"
#include "flashfs_fuzz.h"
#include "info_words.h"
#include "listing.h"
#include "recovery.h"
#include "recovery_words.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in = ReadFuzzInput(data, size);
    const AreaImage& image = in.image;
    // check's problems as it gives them: the image's length first.
    std::vector<Problem> problems = CheckImage(image);
    std::vector<ListedEntry> live = ListEntries(image.block, false);
    std::vector<ListedEntry> all = ListEntries(image.block, true);
    // Entry 0 always (live or not); the selection when there is one.
    std::vector<EntryFacts> entries{GatherEntryFacts(image, 0)};
    if (in.selected > 0)
        entries.push_back(GatherEntryFacts(image, in.selected));
    // The cells that chains reach (where names come in) and the first few
    // others: enough of info --sector without all 496 each time.
    std::vector<CellFacts> cells;
    for (const CellFacts& f : FindAllCellFacts(image.block, image.fsStart, image.fsEnd, in.selected)) {
        if (f.reachedBy.empty() && f.sector >= 4)
            continue;
        cells.push_back(f);
        if (cells.size() == 12)
            break;
    }
    // The block alone as the image: every sector past it is missing, filled.
    std::vector<unsigned char> block(image.block.bytes, image.block.bytes + SECTOR_SIZE);
    std::vector<SalvagedFile> salvaged = SalvageOrphans(image, block, problems);
    for (NameMode mode : {NAME_RAW, NAME_UTF8}) {
        UseNameMode(mode);
        RequireTerminalSafe(FormatListing(live, mode), mode, "ls");
        RequireTerminalSafe(FormatListing(all, mode), mode, "ls --all");
        RequireTerminalSafe(FormatCheckText(image, problems, mode), mode, "check");
        for (const EntryFacts& facts : entries)
            RequireTerminalSafe(FormatEntryText(facts, mode), mode, "info");
        for (const CellFacts& f : cells)
            RequireTerminalSafe(FormatCellText(image, f, mode), mode, "info --sector");
    }
    UseNameMode(NAME_UTF8);
    for (const SalvagedFile& f : salvaged)
        RequireTerminalSafe(SalvageText(image.block, f), NAME_UTF8, "extract --orphans");
    return 0;
}
