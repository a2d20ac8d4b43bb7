#include "listing.h"

#include <cstdio>

#include "cell_facts.h"
#include "cell_words.h"
#include "recovery.h"


std::string FirstSectorText(uint16_t first) {
    char text[16];
    if (first == FAT_END)
        snprintf(text, sizeof text, "-");
    else if (IsSectorIndex(first))
        snprintf(text, sizeof text, "%u", (unsigned)first);
    else
        snprintf(text, sizeof text, "0x%04X", (unsigned)first);
    return text;
}

std::string ChainLengthText(const ChainList& walk) {
    return std::to_string(walk.end.length) + (walk.end.stop == CHAIN_END ? "" : "!");
}

std::string FormatListing(const AreaImage& image, NameMode mode, bool all) {
    std::string out = "index  first sectors  name\n";
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
        if (!EntryTaken(image.block, j, all))
            continue;
        uint16_t first = DirEntryFirstSector(image.block, j);
        // A deleted entry's chain as cat --deleted would read it.
        ChainList walk = ListChain(image.block, first);
        char line[64];
        snprintf(line, sizeof line, "%5d %6s %7s  ", j, FirstSectorText(first).c_str(),
                 ChainLengthText(walk).c_str());
        EntryUse use = EntryUseOf(image.block, j);
        std::string mark = use == ENTRY_LIVE ? "" : std::string("(") + EntryUseWord(use) + ") ";
        out += line + mark + DisplayName(ShownNameBytes(image.block, j), mode, false) + "\n";
    }
    return out;
}

std::string FormatListingJson(const AreaImage& image, bool all) {
    std::string out = JsonHeader(image, "flashfs-ls/1") + "  \"entries\": [";
    int count = 0;
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
        if (!EntryTaken(image.block, j, all))
            continue;
        uint16_t first = DirEntryFirstSector(image.block, j);
        ChainList walk = ListChain(image.block, first);
        ChainEndFacts end = DescribeChainEnd(first, walk);
        std::string name = ShownNameBytes(image.block, j);
        out += std::string(count++ ? ",\n" : "\n") + "    {\"index\": " + std::to_string(j) +
               ", \"use\": \"" + EntryUseWord(EntryUseOf(image.block, j)) + "\", \"name\": " +
               JsonName(name) + ", \"name_hex\": \"" + HexBytes(name) + "\", \"first_sector\": " +
               std::to_string(first) + ", \"first_sector_text\": \"" + FirstSectorText(first) +
               "\", \"sectors\": " + std::to_string(walk.end.length) + ", \"chain_end\": \"" +
               end.kind + "\", \"sound\": " + (end.sound ? "true" : "false") + "}";
    }
    out += count ? "\n  ],\n" : "],\n";
    return out + "  \"entry_count\": " + std::to_string(count) + "\n}\n";
}
