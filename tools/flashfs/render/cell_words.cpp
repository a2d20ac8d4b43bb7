#include "cell_words.h"

#include <cstdio>

#include "vocabulary.h"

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

std::string CellStateText(const CellFacts& f) {
    if (f.state == CELL_INVALID && !f.inArea)
        return "outside the area";
    return CellWord(f.state);
}

std::string EntryLabel(const MasterBlock& mb, int j, NameMode mode) {
    return "entry " + std::to_string(j) + " " + DisplayName(EntryNameBytes(mb, j), mode, true);
}

std::string CellReason(const MasterBlock& mb, const CellFacts& f, NameMode mode) {
    char text[160];
    std::string out;
    if (f.decider >= 0) {
        out = "on the chain of " + EntryLabel(mb, f.decider, mode) + " at position " +
              std::to_string(f.deciderPosition);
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

std::string ChainEndText(const ChainEndFacts& e) {
    char text[200];
    std::string kind = e.kind;
    if (kind == "empty")
        return "no sectors: firstSector is FAT_END";
    if (kind == "bad-first-sector") {
        snprintf(text, sizeof text, "firstSector %s names no sector",
                 FatValueText(e.firstSector).c_str());
        return text;
    }
    uint16_t v = e.value;
    if (kind == "end") {
        snprintf(text, sizeof text, "FAT_END at sector %d (position %d)", e.sector, e.position);
    } else if (kind == "revisit") {
        snprintf(text, sizeof text,
                 "sector %d (position %d) links back to sector %d, first reached at position %d",
                 e.sector, e.position, e.target, e.targetPosition);
    } else if (kind == "bad-link") {
        snprintf(text, sizeof text, "sector %d (position %d) holds 0x%04X, which names no sector",
                 e.sector, e.position, (unsigned)v);
    } else {
        const char* what = FatValueInfo(v).word;
        if (e.position == 0)
            snprintf(text, sizeof text, "firstSector %d is a %s sector (%s), not a file's",
                     e.sector, what, FatValueText(v).c_str());
        else
            snprintf(text, sizeof text,
                     "the link from sector %d leads into sector %d (position %d), a %s sector (%s)",
                     e.from, e.sector, e.position, what, FatValueText(v).c_str());
    }
    return text;
}

std::string AddressText(uint32_t address) {
    char text[16];
    snprintf(text, sizeof text, "0x%08lX", (unsigned long)address);
    return text;
}

std::string JsonHeader(const AreaImage& image, const char* format) {
    return std::string("{\n  \"format\": \"") + format +
           "\",\n  \"image\": " + JsonUtf8(image.label) + ",\n  \"fs_start\": \"" +
           AddressText(image.fsStart) + "\",\n  \"fs_end\": \"" + AddressText(image.fsEnd) +
           "\",\n";
}

std::string CellFactsJson(const MasterBlock& mb, const CellFacts& f) {
    std::string out = "{\"sector\": " + std::to_string(f.sector) + ", \"address\": \"" +
                      AddressText(f.address) + "\", \"in_area\": " + (f.inArea ? "true" : "false") +
                      ", \"fat\": " + std::to_string(f.fat) + ", \"fat_text\": \"" +
                      FatValueText(f.fat) + "\", \"state\": \"" + CellStateText(f) + "\"";
    if (f.position >= 0)
        out += ", \"map_position\": " + std::to_string(f.position);
    out += ", \"reached_by\": [";
    for (size_t k = 0; k < f.reachedBy.size(); ++k)
        out += std::string(k ? ", " : "") + "{\"entry\": " + std::to_string(f.reachedBy[k].entry) +
               ", \"position\": " + std::to_string(f.reachedBy[k].position) + "}";
    out += "]";
    if (f.decider >= 0)
        out += ", \"decider\": " + std::to_string(f.decider) +
               ", \"decider_position\": " + std::to_string(f.deciderPosition);
    return out + ", \"reason\": " + JsonUtf8(CellReason(mb, f, NAME_UTF8)) + "}";
}
