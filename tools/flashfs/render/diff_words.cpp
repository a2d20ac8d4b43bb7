#include "diff_words.h"

#include "cell_words.h"
#include "json_out.h"
#include "listing.h"
#include "map_text.h"

namespace {

std::string Quoted(const std::string& name, NameMode mode) {
    return DisplayName(name, mode, true);
}

std::string SectorsText(const ChainList& walk) {
    return ChainLengthText(walk) + (walk.end.length == 1 ? " sector" : " sectors");
}

std::string EntrySummary(const DiffEntrySide& e, NameMode mode) {
    return Quoted(e.name, mode) + ", first " + FirstSectorText(e.first) + ", " +
           SectorsText(e.walk);
}

void AddItem(std::string& list, const std::string& item) {
    list += (list.empty() ? "" : ", ") + item;
}

std::string EntryLine(const EntryDiff& d, NameMode mode) {
    std::string head = "entry " + std::to_string(d.index);
    if (d.kind == ENTRY_BECAME_LIVE)
        return head + " added: " + EntrySummary(d.now, mode) + "\n";
    if (d.kind == ENTRY_STOPPED_LIVE)
        return head + " removed: " + EntrySummary(d.was, mode) + "\n";
    std::string changes;
    if (d.nameChanged)
        AddItem(changes, "name " + Quoted(d.was.name, mode) + " -> " + Quoted(d.now.name, mode));
    if (d.firstChanged)
        AddItem(changes,
                "first " + FirstSectorText(d.was.first) + " -> " + FirstSectorText(d.now.first));
    if (d.lengthChanged)
        AddItem(changes,
                "sectors " + ChainLengthText(d.was.walk) + " -> " + ChainLengthText(d.now.walk));
    // The sectors' lines tell where the chain now runs.
    if (d.chainChanged)
        AddItem(changes, "chain changed");
    return head + " " + Quoted(d.now.name, mode) + " changed: " + changes + "\n";
}

std::string CellText(const MasterBlock& mb, const DiffCellSide& c, NameMode mode) {
    std::string out = CellWord(c.state);
    if (c.decider >= 0)
        out += " (entry " + std::to_string(c.decider) + " " +
               Quoted(EntryNameBytes(mb, c.decider), mode) + ", position " +
               std::to_string(c.position) + ")";
    return out;
}

// The map of changed sectors: '.' where nothing changed, else the new state.
std::string ChangedGrid(const DiffFacts& facts, bool colour) {
    GridCell cells[SECTOR_COUNT];
    for (int s = 0; s < SECTOR_COUNT; ++s) {
        cells[s].letter = '.';
        cells[s].filled = false;
        cells[s].state = 0;
        cells[s].text[0] = '\0';
    }
    for (const SectorDiff& d : facts.sectors) {
        GridCell& cell = cells[d.sector];
        cell.letter = CellLetter(d.now.state);
        cell.filled = true;
        cell.state = d.now.state;
    }
    return FormatGrid(cells, colour);
}

}  // namespace

std::string FormatDiffText(const AreaImage& oldImage, const AreaImage& newImage,
                           const DiffFacts& facts, NameMode mode, bool colour) {
    if (facts.entries.empty() && facts.sectors.empty())
        return "no differences\n";
    std::string out;
    for (const EntryDiff& d : facts.entries)
        out += EntryLine(d, mode);
    for (const SectorDiff& d : facts.sectors)
        out += "sector " + std::to_string(d.sector) + ": " +
               CellText(oldImage.block, d.was, mode) + " -> " +
               CellText(newImage.block, d.now, mode) + "\n";
    size_t entries = facts.entries.size(), sectors = facts.sectors.size();
    out += "\nchanged sectors ('.' unchanged, otherwise the new state):\n";
    out += ChangedGrid(facts, colour);
    out += "\n" + FormatLegend(colour);
    out += "\n" + std::to_string(entries) + (entries == 1 ? " entry and " : " entries and ") +
           std::to_string(sectors) + (sectors == 1 ? " sector changed\n" : " sectors changed\n");
    return out;
}

namespace {

const char* EntryChangeWord(EntryChangeKind kind) {
    switch (kind) {
    case ENTRY_BECAME_LIVE: return "added";
    case ENTRY_STOPPED_LIVE: return "removed";
    case ENTRY_LIVE_CHANGED: return "changed";
    }
    return "?";
}

JsonValue EntrySideValue(const DiffEntrySide& e) {
    JsonValue v = JsonValue::object();
    AddJsonName(v, e.name);
    v["first_sector"] = e.first;
    v["first_sector_text"] = FirstSectorText(e.first);
    v["sectors"] = e.walk.end.length;
    v["sound"] = e.walk.end.stop == CHAIN_END;
    return v;
}

JsonValue EntryDiffValue(const EntryDiff& d) {
    JsonValue v = JsonValue::object();
    v["index"] = d.index;
    v["change"] = EntryChangeWord(d.kind);
    if (d.kind != ENTRY_BECAME_LIVE)
        v["old"] = EntrySideValue(d.was);
    if (d.kind != ENTRY_STOPPED_LIVE)
        v["new"] = EntrySideValue(d.now);
    if (d.kind == ENTRY_LIVE_CHANGED) {
        JsonValue what = JsonValue::array();
        if (d.nameChanged)
            what.push_back("name");
        if (d.firstChanged)
            what.push_back("first_sector");
        if (d.lengthChanged)
            what.push_back("sectors");
        if (d.chainChanged)
            what.push_back("chain");
        v["changed"] = what;
    }
    return v;
}

JsonValue CellSideValue(const DiffCellSide& c) {
    JsonValue v = JsonValue::object();
    v["state"] = CellWord(c.state);
    if (c.decider >= 0)
        v["decider"] = c.decider;
    if (c.position >= 0)
        v["position"] = c.position;
    return v;
}

JsonValue ImageValue(const AreaImage& image) {
    JsonValue v = JsonValue::object();
    v["image"] = image.label;
    v["fs_start"] = AddressText(image.fsStart);
    v["fs_end"] = AddressText(image.fsEnd);
    return v;
}

}  // namespace

std::string FormatDiffJson(const AreaImage& oldImage, const AreaImage& newImage,
                           const DiffFacts& facts) {
    JsonValue doc = JsonValue::object();
    doc["format"] = "flashfs-diff/1";
    doc["old"] = ImageValue(oldImage);
    doc["new"] = ImageValue(newImage);
    JsonValue entries = JsonValue::array(), sectors = JsonValue::array();
    for (const EntryDiff& d : facts.entries)
        entries.push_back(EntryDiffValue(d));
    for (const SectorDiff& d : facts.sectors) {
        JsonValue v = JsonValue::object();
        v["sector"] = d.sector;
        v["old"] = CellSideValue(d.was);
        v["new"] = CellSideValue(d.now);
        sectors.push_back(v);
    }
    doc["entries"] = entries;
    doc["sectors"] = sectors;
    doc["entries_changed"] = facts.entries.size();
    doc["sectors_changed"] = facts.sectors.size();
    return FormatJsonDocument(doc);
}
