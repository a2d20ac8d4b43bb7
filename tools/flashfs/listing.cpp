/*
 * Prints an image's live directory entries as a text table, walking each entry's sector chain for
 * its length. Names are appended outside the fixed line buffer, so a long one is not cut.
 */
#include "listing.h"

#include <cstdio>


// A value that is neither the end mark nor a sector index shows in hex, which sets it apart from a
// usable number.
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

// The "!" marks a walk that stopped other than at CHAIN_END.
std::string ChainLengthText(const ChainList& walk) {
    return std::to_string(walk.end.length) + (walk.end.stop == CHAIN_END ? "" : "!");
}

std::string FormatListing(const AreaImage& image, NameMode mode) {
    std::string out = "index  first sectors  name\n";
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
        if (!DirEntryIsLive(image.block, j))
            continue;
        ChainList walk = ListEntryChain(image.block, j);
        char line[64];
        snprintf(line, sizeof line, "%5d %6s %7s  ", j,
                 FirstSectorText(DirEntryFirstSector(image.block, j)).c_str(),
                 ChainLengthText(walk).c_str());
        out += line + DisplayName(EntryNameBytes(image.block, j), mode, false) + "\n";
    }
    return out;
}
