// scan for any block: the scorer's counts stay within what a master block
// can hold, the same bytes score the same, and the text and JSON that list
// the block are terminal-safe and one strict JSON value (see flashfs_fuzz.h).
#include "dump_scan.h"
#include "flashfs_fuzz.h"
#include "scan_words.h"

namespace {

void RequireFacts(const BlockFacts& f, const unsigned char* block) {
    bool ok = f.score >= 0 && f.score <= 1000 && (!f.plausible || f.fat0System) &&
              (f.fat0System || f.score == 0) && f.fatSound >= 0 && f.fatSound <= SECTOR_COUNT - 1 &&
              f.fatLinks <= f.fatSound && f.liveEntries >= 0 && f.liveEntries <= DIR_ENTRY_COUNT &&
              f.printableNames <= f.liveEntries && f.fileFirstSectors <= f.liveEntries &&
              f.soundChains <= f.liveEntries && f.cleanUnused <= DIR_ENTRY_COUNT - f.liveEntries &&
              f.sharedSectors >= 0 && f.sharedSectors < SECTOR_COUNT &&
              f.fat0System == MayBeMasterBlock(block);
    // Field by field: the struct's padding is no fact.
    BlockFacts g = ScoreBlock(block, f.offset);
    ok = ok && g.offset == f.offset && g.fat0System == f.fat0System && g.fatSound == f.fatSound &&
         g.fatLinks == f.fatLinks && g.liveEntries == f.liveEntries &&
         g.printableNames == f.printableNames && g.fileFirstSectors == f.fileFirstSectors &&
         g.soundChains == f.soundChains && g.sharedSectors == f.sharedSectors &&
         g.cleanUnused == f.cleanUnused && g.highestSector == f.highestSector &&
         g.score == f.score && g.plausible == f.plausible;
    ok = ok && f.highestSector >= -1 && f.highestSector < SECTOR_COUNT &&
         (f.soundChains > 0 || f.highestSector == -1);
    Require(ok, "the block's facts are out of bounds or not the same twice", std::to_string(f.score));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in = ReadFuzzInput(data, size);
    // The block as given, and with FAT entry 0 made FAT_SYSTEM so that the
    // rest of it is always scored.
    MasterBlock forced = in.image.block;
    SetFatEntry(forced, 0, FAT_SYSTEM);
    ScanSummary summary;
    const uint64_t offsets[] = {0, 0x123000, 0xFFFFFFFFFFFFF000ull};
    for (const MasterBlock* mb : {&in.image.block, &forced}) {
        for (uint64_t at : offsets) {
            BlockFacts f = ScoreBlock(mb->bytes, at);
            RequireFacts(f, mb->bytes);
            AddScannedBlock(summary, f);
        }
    }
    Require(summary.best.size() <= (size_t)SCAN_KEEP && summary.plausibleCount <= 6 &&
                summary.plausibleCount + summary.shortCount <= 6,
            "the summary counts more blocks than it was given", "");
    summary.dumpBytes = (uint64_t)size;
    summary.blocks = 6;
    // A label from the input: a path is bytes from outside too.
    std::string label(reinterpret_cast<const char*>(data), size < 12 ? size : 12);
    for (NameMode mode : {NAME_RAW, NAME_UTF8}) {
        UseNameMode(mode);
        RequireTerminalSafe(FormatScanText(label, summary), mode, "scan's text is not terminal-safe");
    }
    RequireJson(FormatScanJson(label, summary), "scan --json is not one JSON value");
    // The same area read at an offset from dumps shorter and longer than it.
    AreaImage dump = in.image;
    dump.atOffset = true;
    dump.offset = size * SECTOR_SIZE;
    for (uint64_t bytes : {(uint64_t)SECTOR_SIZE, (uint64_t)size * 977, (uint64_t)1 << 40}) {
        dump.imageBytes = bytes;
        std::string text = DumpAreaText(dump);
        Require(!text.empty(), "an area read at an offset is not described", text);
        RequireTerminalSafe(text + "\n", NAME_RAW, "the area at an offset is not terminal-safe");
    }
    return 0;
}
