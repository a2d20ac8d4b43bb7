/*
 * Words the facts about one directory entry and its chain, or about one cell of the map, as text
 * or as JSON. The facts arrive computed; the image adds the labels, the area's range, the master
 * block that names are read from and, if a map was read with it, each sector's read state. An
 * entry's text is the head, the chain table and the end of the walk, while FormatEntryReadText
 * supplies the map's line in a call of its own. In JSON, entry and cell share CellFactsValue and
 * AddJsonRead, so a cell has the same keys alone or as a step of a chain.
 */
#include "info_words.h"

#include <cstdio>

#include "cell_words.h"
#include "json_out.h"
#include "map_text.h"
#include "read_words.h"

namespace {

// Bytes as text, byte for byte: printable ASCII as itself, everything else
// as \xNN, a backslash and a quote escaped.
std::string BytesAsText(const unsigned char* p, int n) {
    std::string out = "\"";
    char hex[8];
    for (int k = 0; k < n; ++k) {
        unsigned char b = p[k];
        // Backslash and quote lie inside the printable range, so this test has to come first or
        // they would go out unescaped. The byte 0x1F takes the last branch and becomes the four
        // characters \x1F.
        if (b == '\\' || b == '"') {
            out += '\\';
            out += (char)b;
        } else if (b >= 0x20 && b < 0x7F) {
            out += (char)b;
        } else {
            snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out + "\"";
}

// The space belongs to the second and later bytes, so the row has none at either end. The buffer
// fits its longest piece exactly: a space, two digits and the closing zero.
std::string HexRow(const unsigned char* p, int n) {
    std::string out;
    char hex[4];
    for (int k = 0; k < n; ++k) {
        snprintf(hex, sizeof hex, k ? " %02X" : "%02X", p[k]);
        out += hex;
    }
    return out;
}

// Each item is entry@position: "3@0,7@2" says that entry 3 reaches the sector at the start of its
// chain and entry 7 at position 2. A sector that no chain reaches gives "-", which keeps the
// column filled.
std::string ReachText(const std::vector<ChainReach>& reach) {
    if (reach.empty())
        return "-";
    std::string out;
    for (size_t k = 0; k < reach.size(); ++k)
        out += (k ? "," : "") + std::to_string(reach[k].entry) + "@" +
               std::to_string(reach[k].position);
    return out;
}

std::string SelectionText(int selected) {
    return selected >= 0 ? "on the map with entry " + std::to_string(selected) + " selected"
                         : "on the map with nothing selected";
}

// The entry's bytes, name, first sector and chain length.
std::string EntryHead(const EntryFacts& facts, NameMode mode) {
    const ListedEntry& e = facts.entry;
    bool live = e.use == ENTRY_LIVE;
    int length = e.walk.end.length;
    char text[64];
    std::string out = "entry " + std::to_string(e.index) + ": " + EntryUseWord(e.use);
    snprintf(text, sizeof text, " (byte 0 is 0x%02X)\n", facts.bytes[0]);
    out += text;
    // Two rows of 16 are printed, so facts.bytes must hold at least 32 bytes. The twelve spaces
    // put the second row under the first.
    out += "  bytes     " + HexRow(facts.bytes, 16) + "\n            " +
           HexRow(facts.bytes + 16, 16) + "\n";
    out += "  as text   " + BytesAsText(facts.bytes, DIR_ENTRY_SIZE) + "\n";
    // In an entry not in use byte 0 is the mark, so what is left is not the whole name; it is
    // labelled "rest" for that reason.
    out += std::string(live ? "  name      " : "  rest      ") + DisplayName(e.name, mode, true);
    out += " (" + std::to_string(e.name.size()) + (e.name.size() == 1 ? " byte" : " bytes");
    if (live && (int)e.name.size() == DE_NAME_MAX)
        out += ", no 0x00: cut before firstSector";
    if (!live)
        out += ", bytes 1.. up to 0x00; byte 0 now marks the entry unused";
    out += ")\n";
    out += "  first     " + FatValueText(e.first) + "\n";
    // The count carries no "!" here, because FormatEntryText later spells out why the walk
    // stopped.
    out += "  chain     " + std::to_string(length) + (length == 1 ? " sector" : " sectors");
    if (!live)
        out += ", as the FAT stands now (nothing on the map is this entry's: it is not in use)";
    out += "\n  states    " + SelectionText(facts.selected) +
           (live ? "" : "; an entry not in use cannot be selected") + "\n";
    return out;
}

// One line per step of the chain.
std::string ChainTable(const EntryFacts& facts) {
    // An empty chain gives no table at all, so its heading does not stand over nothing.
    if (facts.chain.empty())
        return "";
    std::string out =
        "\n  position  sector  address     FAT          state             reached by  decides\n";
    char text[200];
    // The index doubles as the printed position, so facts.chain must be in the order of the walk,
    // without gaps.
    for (size_t k = 0; k < facts.chain.size(); ++k) {
        const CellFacts& f = facts.chain[k];
        snprintf(text, sizeof text, "  %8d  %6d  %s  %-11s  %-16s  ", (int)k, f.sector,
                 AddressText(f.address).c_str(), FatValueText(f.fat).c_str(),
                 CellStateText(f).c_str());
        std::string line = text;
        std::string reach = ReachText(f.reachedBy);
        // The list of entries can grow long, so it is kept out of the fixed buffer and padded by
        // hand: "3@0" gets 7 spaces to fill 10 columns. A longer list gets no padding and pushes
        // the last column to the right instead of being cut.
        line += reach + std::string(reach.size() < 10 ? 10 - reach.size() : 0, ' ') + "  ";
        if (f.decider < 0)
            line += "-";
        else
            line += "entry " + std::to_string(f.decider) +
                    (f.decider == facts.entry.index ? " (this)" : "");
        out += line + "\n";
    }
    return out;
}

// Negative numbers mean "does not apply" and their keys are left out: "sector" and "position" go
// together, and so do "target" and "target_position". The raw "value" and the sentence in "text"
// are written for each kind of end.
JsonValue ChainEndValue(const ChainEndFacts& end) {
    JsonValue v = JsonValue::object();
    v["kind"] = ChainEndKindWord(end.kind);
    v["sound"] = end.sound;
    if (end.sector >= 0) {
        v["sector"] = end.sector;
        v["position"] = end.position;
    }
    if (end.target >= 0) {
        v["target"] = end.target;
        v["target_position"] = end.targetPosition;
    }
    v["value"] = end.value;
    v["text"] = ChainEndText(end);
    return v;
}

}  // namespace

std::string FormatEntryText(const EntryFacts& facts, NameMode mode) {
    std::string out = EntryHead(facts, mode) + ChainTable(facts);
    out += "\n  walk stopped: " + ChainEndText(facts.entry.end) + "\n";
    // A negative outsideSector means there is no such step, and the line is left out.
    if (facts.outsideSector >= 0)
        out += "  sector " + std::to_string(facts.outsideSector) + " (position " +
               std::to_string(facts.outsidePosition) + ") is the first past the area's end\n";
    return out;
}

std::string FormatEntryJson(const AreaImage& image, const EntryFacts& facts) {
    const ListedEntry& e = facts.entry;
    JsonValue doc = JsonHeaderValue(image, "flashfs-info/1");
    doc["entry"] = e.index;
    doc["use"] = EntryUseWord(e.use);
    // The length is passed explicitly, so zero bytes inside the entry do not end the string early.
    doc["bytes_hex"] = HexBytes(std::string((const char*)facts.bytes, DIR_ENTRY_SIZE));
    AddJsonName(doc, e.name);
    doc["first_sector"] = e.first;
    doc["first_sector_text"] = FatValueText(e.first);
    if (facts.selected >= 0)
        doc["map_selected"] = facts.selected;
    JsonValue chain = JsonValue::array();
    for (size_t k = 0; k < facts.chain.size(); ++k) {
        JsonValue step = JsonValue::object();
        step["position"] = k;
        step["cell"] = CellFactsValue(image.block, facts.chain[k]);
        // Adds "read" inside the cell stored one line before, so the two must stay in this order;
        // assigning the cell afterwards would drop the key.
        AddJsonRead(step["cell"], image, facts.chain[k].sector);
        chain.push_back(step);
    }
    doc["chain"] = chain;
    doc["end"] = ChainEndValue(e.end);
    if (facts.outsideSector >= 0)
        doc["first_outside"] = {{"sector", facts.outsideSector},
                                {"position", facts.outsidePosition}};
    return FormatJsonDocument(doc);
}

// Where a sector lies against the area: a last sector the area ends inside
// holds fewer bytes on the device than a whole one.
static std::string AreaPlaceText(const AreaImage& image, const CellFacts& f) {
    if (!f.inArea)
        return "outside the area";
    // Widened before the addition, so that a sector at the top of the address range does not wrap
    // round to a small number and pass as lying in the area. If the area ends 100 bytes past the
    // sector's address, the result is "it ends 100 bytes into the sector"; that subtraction counts
    // on inArea meaning that the sector begins before fsEnd.
    uint64_t end = (uint64_t)f.address + SECTOR_SIZE;
    if (end <= image.fsEnd)
        return "in the area";
    return "partly in the area: it ends " + std::to_string(image.fsEnd - f.address) +
           " bytes into the sector";
}

std::string FormatCellText(const AreaImage& image, const CellFacts& f, NameMode mode) {
    const MasterBlock& mb = image.block;
    std::string out = "sector " + std::to_string(f.sector) + "\n";
    out += "  address     " + AddressText(f.address) + " (" + AreaPlaceText(image, f) + ")\n";
    out += "  FAT         " + FatValueText(f.fat) + "\n";
    out += "  state       " + CellStateText(f) + ", " + SelectionText(f.selected);
    // The position is the number the map shows in the cell, which applies to the selected file's
    // own sectors, hence the test on the state.
    if (f.state == CELL_FILE_SELECTED)
        out += ", numbered " + std::to_string(f.position);
    out += "\n  reached by  ";
    if (f.reachedBy.empty())
        out += "no live entry's chain";
    for (size_t k = 0; k < f.reachedBy.size(); ++k)
        out += (k ? ", " : "") + EntryLabel(mb, f.reachedBy[k].entry, mode) + " at position " +
               std::to_string(f.reachedBy[k].position);
    out += "\n  decides     ";
    out += f.decider < 0
               ? std::string("no entry: the FAT value does")
               : "entry " + std::to_string(f.decider) + " (position " +
                     std::to_string(f.deciderPosition) + "), the highest index reaching it";
    out += "\n  why         " + CellReason(mb, f, mode) + "\n";
    if (!image.mapLabel.empty()) {
        // A sector that image.reads has no element for is treated as read. AddJsonRead handles the
        // same case differently and leaves the key out.
        SectorRead r = (size_t)f.sector < image.reads.size() ? image.reads[f.sector] : SECTOR_BYTES_READ;
        out += "  bytes       " + std::string(SectorReadWord(r)) + ": " + SectorReadMeaning(r) +
               ", says the map " + EscapeForTerminal(image.mapLabel) +
               (r == SECTOR_BYTES_READ ? "" : "; what the image holds there is filler") + "\n";
    }
    return out;
}

// Returns an empty string without a map, so the result can be appended unconditionally. With one,
// the unread sectors are listed in chain order with their state, as in "12 bad, 15 not-tried";
// image.reads is indexed only once SectorUnread has said yes.
std::string FormatEntryReadText(const AreaImage& image, const EntryFacts& facts) {
    if (image.mapLabel.empty())
        return "";
    std::string list;
    for (const CellFacts& f : facts.chain)
        if (SectorUnread(image, f.sector))
            list += (list.empty() ? "" : ", ") + std::to_string(f.sector) + " " +
                    SectorReadWord(image.reads[f.sector]);
    return "  bytes       " +
           (list.empty() ? std::string("every sector of the chain read")
                         : "unread on the chain: " + list) +
           ", says the map " + EscapeForTerminal(image.mapLabel) + "\n";
}

// "map_selected" is left out when nothing is selected, and "read" goes into the nested "cell", not
// the top level, to match the steps FormatEntryJson writes.
JsonValue CellJsonValue(const AreaImage& image, const CellFacts& f) {
    JsonValue doc = JsonHeaderValue(image, "flashfs-info/1");
    if (f.selected >= 0)
        doc["map_selected"] = f.selected;
    doc["cell"] = CellFactsValue(image.block, f);
    AddJsonRead(doc["cell"], image, f.sector);
    return doc;
}

std::string FormatCellJson(const AreaImage& image, const CellFacts& f) {
    return FormatJsonDocument(CellJsonValue(image, f));
}

JsonValue CellFactsValue(const MasterBlock& mb, const CellFacts& f) {
    JsonValue v = JsonValue::object();
    v["sector"] = f.sector;
    v["address"] = AddressText(f.address);
    v["in_area"] = f.inArea;
    v["fat"] = f.fat;
    v["fat_text"] = FatValueText(f.fat);
    v["state"] = CellStateText(f);
    if (f.position >= 0)
        v["map_position"] = f.position;
    JsonValue reach = JsonValue::array();
    // Two braced pairs that each begin with a string become one JSON object, not a list of lists.
    // "reached_by" is written even when it stays empty, while the decider's keys below are not.
    for (const ChainReach& r : f.reachedBy)
        reach.push_back({{"entry", r.entry}, {"position", r.position}});
    v["reached_by"] = reach;
    if (f.decider >= 0) {
        v["decider"] = f.decider;
        v["decider_position"] = f.deciderPosition;
    }
    v["reason"] = CellReason(mb, f, NAME_UTF8);
    return v;
}
