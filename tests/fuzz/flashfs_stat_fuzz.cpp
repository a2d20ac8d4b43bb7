// flashfs stat for any master block and area, as text and as JSON: the
// text stays free of controls in both name modes, the JSON is one strict
// value, and the counts add up (see flashfs_fuzz.h). The image is kept to
// a few sectors so that the digests stay cheap; the input's selection byte
// also decides where the bytes come from and whether a rescue map says
// some sectors were never read.
#include <vector>

#include "flashfs_fuzz.h"
#include "stat_words.h"
#include "summary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in = ReadFuzzInput(data, size);
    AreaImage image = in.image;
    unsigned choice = size > 0 ? data[size - 1] : 0;
    std::vector<unsigned char> bytes(image.block.bytes, image.block.bytes + SECTOR_SIZE);
    bytes.resize(SECTOR_SIZE * (1 + choice % 4), 0xFF);
    image.imageBytes = bytes.size();
    if (choice & 0x10) {
        // A map's states from the block's own bytes, so that they vary with the input.
        image.reads.resize(SECTOR_COUNT);
        for (int s = 0; s < SECTOR_COUNT; ++s)
            image.reads[s] = (SectorRead)(image.block.bytes[SECTOR_SIZE - 1 - s] % 3);
        image.mapLabel = "x.img.map";
    }
    bool device = (choice & 0x60) == 0x60;
    ImageSource source = choice & 0x20 ? SOURCE_STREAM : SOURCE_FILE;
    ImageSummary s = SummarizeImage(image, device ? nullptr : &bytes, source, choice & 0x40 ? 512 : 0);

    int cells = 0, entries = 0, problems = 0;
    for (int n : s.cells)
        cells += n;
    for (int n : s.entries)
        entries += n;
    for (int n : s.problems)
        problems += n;
    Require(cells == SECTOR_COUNT, "stat's sectors do not add up to 496", "");
    Require(entries == DIR_ENTRY_COUNT, "stat's entries do not add up to 96", "");
    Require(problems == s.errorCount + s.warningCount, "stat's problems by kind do not add up", "");
    for (NameMode mode : {NAME_RAW, NAME_UTF8}) {
        UseNameMode(mode);
        RequireTerminalSafe(FormatStatText(image, s), mode, "stat");
    }
    RequireJson(FormatStatJson(image, s), "stat --json is not one JSON value");
    return 0;
}
