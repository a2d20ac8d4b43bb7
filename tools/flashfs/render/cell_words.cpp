/*
 * Turns facts already gathered about cells, FAT values and chain ends into short English phrases.
 * Nothing here walks a chain or keeps state: the functions read their arguments and return text.
 * CellReason names entries through EntryLabel, and ChainEndText names values through FatValueText,
 * so a longer phrase uses the same words as the short forms. The fixed buffers take only numbers
 * and short words, while the entries' names are joined as std::string, which does not cut them.
 */
#include "cell_words.h"

#include <cstdio>
#include <cstring>

#include "vocabulary.h"

// A value's own name wins over its kind, so a marker reads "FAT_END" and not a number. A link is
// given in decimal, like the sector it names, and what is left in hex, so 768 comes out as
// "0x0300".
std::string FatValueText(uint16_t v) {
    char text[16];
    const FatValueRow& row = FatValueInfo(v);
    if (row.name != nullptr)
        return row.name;
    if (row.kind == FAT_VALUE_LINK)
        snprintf(text, sizeof text, "%u", (unsigned)v);
    else
        snprintf(text, sizeof text, "0x%04X", (unsigned)v);
    return text;
}

// Only CELL_INVALID is reworded: a cell past the area that a chain marks keeps its state's word
// here, and CellReason adds that it lies outside.
std::string CellStateText(const CellFacts& f) {
    if (f.state == CELL_INVALID && !f.inArea)
        return "outside the area";
    return CellWord(f.state);
}

std::string EntryLabel(const MasterBlock& mb, int j, NameMode mode) {
    return "entry " + std::to_string(j) + " " + DisplayName(EntryNameBytes(mb, j), mode, true);
}

// Takes the first cause that applies: a chain that decides the cell, then a place outside the
// area, then the cell's own FAT value. The last part can say that no chain reaches the cell
// because decider is negative by then.
std::string CellReason(const MasterBlock& mb, const CellFacts& f, NameMode mode) {
    char text[160];
    std::string out;
    if (f.decider >= 0) {
        out = "on the chain of " + EntryLabel(mb, f.decider, mode) + " at position " +
              std::to_string(f.deciderPosition);
        // The decider is named already, so the loop skips it. With decider 5 and entry 3 at
        // position 4 this adds "; also reached by entry 3 at position 4, but the highest index
        // decides the cell".
        if (f.reachedBy.size() > 1) {
            out += "; also reached by";
            bool first = true;
            for (const ChainReach& r : f.reachedBy) {
                if (r.entry == f.decider)
                    continue;
                out += std::string(first ? " " : ", ") + "entry " + std::to_string(r.entry) +
                       " at position " + std::to_string(r.position);
                first = false;
            }
            out += ", but the highest index decides the cell";
        }
        if (f.state == CELL_FILE_SELECTED)
            out += "; selected, so numbered " + std::to_string(f.position);
        else if (f.selected >= 0) {
            // The selected entry does not decide this cell, yet its chain may still run through
            // it. When reachedBy does not hold it, nothing is added.
            for (const ChainReach& r : f.reachedBy)
                if (r.entry == f.selected)
                    out += "; the selected entry " + std::to_string(f.selected) +
                           " reaches it at position " + std::to_string(r.position) +
                           " but does not decide it, so it is not numbered";
        }
        if (!f.inArea)
            out += "; it lies outside the area, but a chain marks it all the same";
        return out;
    }
    if (!f.inArea) {
        snprintf(text, sizeof text,
                 "starts at 0x%08lX, at or past the area's end: outside the area",
                 (unsigned long)f.address);
        return text;
    }
    const FatValueRow& row = FatValueInfo(f.fat);
    // Must come before the test of row.name: FAT_END has a name too, and would get the plain
    // marker sentence, which does not say that no chain reaches the cell.
    if (row.kind == FAT_VALUE_END)
        return "its FAT entry is FAT_END, but no live entry's chain reaches it";
    if (row.name != nullptr)
        return std::string("its FAT entry is ") + row.name;
    if (row.kind == FAT_VALUE_LINK)
        return "links to sector " + std::to_string(f.fat) +
               ", but no live entry's chain reaches it";
    snprintf(text, sizeof text,
             "its FAT entry 0x%04X names no sector and is no marker; no chain reaches it",
             (unsigned)f.fat);
    return text;
}

const char* ChainEndKindWord(ChainEndKind kind) {
    switch (kind) {
    case CHAIN_ENDS_AT_FAT_END: return "end";
    case CHAIN_ENDS_EMPTY: return "empty";
    case CHAIN_ENDS_REVISIT: return "revisit";
    case CHAIN_ENDS_BAD_FIRST_SECTOR: return "bad-first-sector";
    case CHAIN_ENDS_BAD_LINK: return "bad-link";
    case CHAIN_ENDS_INTO_SYSTEM: return "into-system";
    case CHAIN_ENDS_INTO_INVALID: return "into-invalid";
    case CHAIN_ENDS_INTO_FREE: return "into-free";
    }
    return "?";
}

std::string ChainEndText(const ChainEndFacts& e) {
    char text[200];
    uint16_t v = e.value;
    switch (e.kind) {
    case CHAIN_ENDS_EMPTY:
        return "no sectors: firstSector is FAT_END";
    case CHAIN_ENDS_BAD_FIRST_SECTOR:
        // The temporary string from FatValueText lives until the whole call is done, so its
        // c_str() stays valid while snprintf copies it.
        snprintf(text, sizeof text, "firstSector %s names no sector",
                 FatValueText(e.firstSector).c_str());
        return text;
    case CHAIN_ENDS_AT_FAT_END:
        snprintf(text, sizeof text, "FAT_END at sector %d (position %d)", e.sector, e.position);
        return text;
    case CHAIN_ENDS_REVISIT:
        snprintf(text, sizeof text,
                 "sector %d (position %d) links back to sector %d, first reached at position %d",
                 e.sector, e.position, e.target, e.targetPosition);
        return text;
    case CHAIN_ENDS_BAD_LINK:
        snprintf(text, sizeof text, "sector %d (position %d) holds 0x%04X, which names no sector",
                 e.sector, e.position, (unsigned)v);
        return text;
    // These three differ only in the word for the value found, so they leave the switch and share
    // the phrases below.
    case CHAIN_ENDS_INTO_SYSTEM:
    case CHAIN_ENDS_INTO_INVALID:
    case CHAIN_ENDS_INTO_FREE:
        break;
    }
    // strchr also finds the closing zero byte, so an empty word is ruled out first, or it would
    // get "an".
    const char* what = FatValueInfo(v).word;
    // "an invalid sector", "a free sector": the article follows the word.
    const char* article = what[0] != '\0' && strchr("aeiou", what[0]) != nullptr ? "an" : "a";
    // At position 0 no link leads to the sector, only the entry's firstSector, so e.from is not
    // used.
    if (e.position == 0)
        snprintf(text, sizeof text, "firstSector %d is %s %s sector (%s), not a file's", e.sector,
                 article, what, FatValueText(v).c_str());
    else
        snprintf(text, sizeof text,
                 "the link from sector %d leads into sector %d (position %d), %s %s sector (%s)",
                 e.from, e.sector, e.position, article, what, FatValueText(v).c_str());
    return text;
}

std::string AddressText(uint32_t address) {
    char text[16];
    snprintf(text, sizeof text, "0x%08lX", (unsigned long)address);
    return text;
}
