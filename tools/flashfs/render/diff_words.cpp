/*
 * Turns already computed DiffFacts into a report, as text or as a JSON document. Nothing here
 * looks for differences: the images are consulted for labels, address ranges and the names behind
 * entry indexes. The text path writes a line per changed entry and sector, then the grid, legend
 * and counts, and ends with ContentText, whose last line comes from ComparedLine. The JSON path
 * assembles one value from small helpers, one per part, and leaves the layout to
 * FormatJsonDocument. Both keep entries and sectors in the order the facts hold them.
 */
#include "diff_words.h"

#include "cell_words.h"
#include "json_out.h"
#include "listing.h"
#include "map_text.h"
#include "read_words.h"

namespace {

std::string Quoted(const std::string& name, NameMode mode) {
    return DisplayName(name, mode, true);
}

// The unit follows the number walked, not the text, so a chain that broke off after one sector
// still reads "1! sector" and one that broke off after three "3! sectors".
std::string SectorsText(const ChainList& walk) {
    return ChainLengthText(walk) + (walk.end.length == 1 ? " sector" : " sectors");
}

std::string EntrySummary(const DiffEntrySide& e, NameMode mode) {
    return Quoted(e.name, mode) + ", first " + FirstSectorText(e.first) + ", " +
           SectorsText(e.walk);
}

// The separator goes in front of each item but the first, so the caller can add items
// conditionally without tracking which came first.
void AddItem(std::string& list, const std::string& item) {
    list += (list.empty() ? "" : ", ") + item;
}

// The kind decides which side may be read: an added entry is described from d.now alone, a removed
// one from d.was alone. For an entry live in both images the head shows the new name, and the old
// one appears just in the "name" item when it changed.
std::string EntryLine(const EntryDiff& d, NameMode mode) {
    std::string head = "entry " + std::to_string(d.index);
    if (d.kind == ENTRY_BECAME_LIVE)
        return head + " added: " + EntrySummary(d.now, mode) + "\n";
    if (d.kind == ENTRY_STOPPED_LIVE)
        return head + " removed: " + EntrySummary(d.was, mode) + "\n";
    // Counts on at least one of the four flags being set for this kind; with none the line would
    // end right after "changed: ".
    std::string changes;
    if (d.nameChanged)
        AddItem(changes, "name " + Quoted(d.was.name, mode) + " -> " + Quoted(d.now.name, mode));
    if (d.firstChanged)
        AddItem(changes,
                "first " + FirstSectorText(d.was.first) + " -> " + FirstSectorText(d.now.first));
    // ChainLengthText adds "!" to a walk that did not stop at CHAIN_END, so a sound chain of 4
    // sectors that now breaks off after 2 reads "sectors 4 -> 2!".
    if (d.lengthChanged)
        AddItem(changes,
                "sectors " + ChainLengthText(d.was.walk) + " -> " + ChainLengthText(d.now.walk));
    // The sectors' lines tell where the chain now runs.
    if (d.chainChanged)
        AddItem(changes, "chain changed");
    return head + " " + Quoted(d.now.name, mode) + " changed: " + changes + "\n";
}

// c.decider is an index into the directory of mb, so mb must be the block of the image this side
// was taken from. With a negative decider the FAT value alone gave the state, and the state word
// stands by itself.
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
    // The cells start out as unchanged, all four fields set, because the loop after this one
    // touches just the sectors that the facts list. A sector missing there keeps its '.'.
    GridCell cells[SECTOR_COUNT];
    for (int s = 0; s < SECTOR_COUNT; ++s) {
        cells[s].letter = '.';
        cells[s].filled = false;
        cells[s].state = 0;
        cells[s].text[0] = '\0';
    }
    // d.sector indexes the array directly and must lie in 0 to SECTOR_COUNT - 1. A sector listed
    // because its decider or position changed gets a letter too, even when its state is the same
    // in both images.
    for (const SectorDiff& d : facts.sectors) {
        GridCell& cell = cells[d.sector];
        cell.letter = CellLetter(d.now.state);
        cell.filled = true;
        cell.state = d.now.state;
    }
    return FormatGrid(cells, colour);
}

// Just n == 1 takes the singular, so zero reads "0 sectors". The two words may be whole phrases,
// which ContentText uses to put the possessive right: "1 file's content and ".
std::string Plural(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "400 sectors", or "400 sectors and 100 bytes" when the last is not whole.
std::string HeldText(size_t size, int sectors) {
    // sectors has to be the count of whole sectors. The remainder of size is added in words below,
    // so a count that included the partial sector would tell it twice.
    std::string out = Plural(sectors, "sector", "sectors");
    size_t rest = size % SECTOR_SIZE;
    if (rest != 0)
        out += " and " + Plural(rest, "byte", "bytes");
    return out;
}

// Why an image gave nothing past the master block.
std::string NotHeldText(const AreaImage& image, ContentSource source) {
    // Whatever is not CONTENT_DEVICE gets the wording with the label, CONTENT_WHOLE included, so
    // callers ask only about a source that is not whole.
    return source == CONTENT_DEVICE ? "--device gives only the master block"
                                    : EscapeForTerminal(image.label) + " holds only the master block";
}

// One line that says what was compared, and why the rest was not.
std::string ComparedLine(const AreaImage& oldImage, const AreaImage& newImage,
                         const ContentFacts& c) {
    std::string out = "compared: the master blocks";
    if (!c.compared) {
        out += " only; the sectors' bytes were not compared: ";
        // Reasons gather here first, so that the second can tell whether it needs ", and " before
        // it. Two block-only images give two reasons; with --device on both sides the second is
        // dropped, as it would repeat the first word for word.
        std::string why;
        if (c.oldSource != CONTENT_WHOLE)
            why = NotHeldText(oldImage, c.oldSource);
        // The device twice is one reason.
        bool sameDevice = c.newSource == CONTENT_DEVICE && c.oldSource == CONTENT_DEVICE;
        if (c.newSource != CONTENT_WHOLE && !sameDevice)
            why += (why.empty() ? "" : ", and ") + NotHeldText(newImage, c.newSource);
        return out + why + "\n";
    }
    // comparedSectors counts sector 0 as well, which the words "the master blocks" already cover.
    // A count of 401 gives "sectors 1-400", and a count of 2 gives "sector 1".
    int last = c.comparedSectors - 1;
    out += ", the files' contents and the bytes of " +
           (last == 1 ? std::string("sector 1") : "sectors 1-" + std::to_string(last));
    // The test is on bytes, not on whole sectors: images of 400 sectors and of 400 sectors and 100
    // bytes take the longer wording, which explains why the extra bytes had no counterpart.
    if (c.oldSize == c.newSize)
        return out + " (both images hold " + HeldText(c.oldSize, c.oldSectors) + ")\n";
    return out + " (the old image holds " + HeldText(c.oldSize, c.oldSectors) + ", the new " +
           HeldText(c.newSize, c.newSectors) + "; only the sectors both hold whole)\n";
}

// The content's lines; the counts only when something was compared.
std::string ContentText(const AreaImage& oldImage, const AreaImage& newImage,
                        const ContentFacts& c, NameMode mode, bool counts) {
    // The lines run from files to sectors to totals, and ComparedLine closes them whatever came
    // before, so a reader can tell "nothing changed" from "not looked at".
    std::string out;
    // firstDifference is printed as it stands in the facts. Equal lengths are told once, "512
    // bytes in both"; otherwise both are given, "100 bytes -> 300 bytes".
    for (const FileContentDiff& f : c.files)
        out += "entry " + std::to_string(f.index) + " " + Quoted(f.name, mode) +
               " content changed from byte " + std::to_string(f.firstDifference) + " on: " +
               (f.oldBytes == f.newBytes ? Plural(f.oldBytes, "byte", "bytes") + " in both"
                                         : Plural(f.oldBytes, "byte", "bytes") + " -> " +
                                               Plural(f.newBytes, "byte", "bytes")) +
               "\n";
    // f.sector is the sector that prevented the comparison and f.inOld says on which side. The
    // unread flag picks the reason: the image's map reports it unread, or the image is too short
    // to hold it.
    for (const FileNotCompared& f : c.notCompared)
        out += "entry " + std::to_string(f.index) + " " + Quoted(f.name, mode) +
               " content not compared: sector " + std::to_string(f.sector) +
               (f.unread ? " is unread by the " + std::string(f.inOld ? "old" : "new") +
                               " image's map\n"
                         : " lies past the " + std::string(f.inOld ? "old" : "new") +
                               " image's end\n");
    if (!c.unreadSectors.empty())
        out += (c.unreadSectors.size() == 1 ? "sector " : "sectors ") +
               SectorListText(c.unreadSectors) + ": not compared, unread by a map\n";
    for (int s : c.sectors)
        out += "sector " + std::to_string(s) + ": bytes changed\n";
    // Without a comparison the zeros would look like a result, so c.compared is needed besides the
    // caller's wish. One file and three sectors give "1 file's content and 3 sectors' bytes
    // changed".
    if (counts && c.compared)
        out += Plural(c.files.size(), "file's content and ", "files' contents and ") +
               Plural(c.sectors.size(), "sector's bytes changed\n", "sectors' bytes changed\n");
    return out + ComparedLine(oldImage, newImage, c);
}

}  // namespace

std::string FormatDiffText(const AreaImage& oldImage, const AreaImage& newImage,
                           const DiffFacts& facts, NameMode mode, bool colour) {
    // Even with no differences the content part is written, since it may name files or sectors
    // that could not be compared. Its counts are switched off there, as they would just add zeros.
    if (!AnyDifference(facts))
        return "no differences\n" + ContentText(oldImage, newImage, facts.content, mode, false);
    std::string out;
    // The master block's part as it always read; then what the bytes add.
    if (facts.entries.empty() && facts.sectors.empty())
        return "the master blocks: no differences\n" +
               ContentText(oldImage, newImage, facts.content, mode, true);
    for (const EntryDiff& d : facts.entries)
        out += EntryLine(d, mode);
    // Each side is paired with its own image's block: the same entry index can carry a different
    // name in the old and the new directory.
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
    return out + "\n" + ContentText(oldImage, newImage, facts.content, mode, true);
}

namespace {

// These words are the values of "change" in the JSON, so renaming one changes the output format.
// The "?" after the switch answers a value that has no case.
const char* EntryChangeWord(EntryChangeKind kind) {
    switch (kind) {
    case ENTRY_BECAME_LIVE: return "added";
    case ENTRY_STOPPED_LIVE: return "removed";
    case ENTRY_LIVE_CHANGED: return "changed";
    }
    return "?";
}

// Where the text marks a broken chain with "!", the JSON keeps the count a plain number and puts
// the mark in "sound": "2!" becomes "sectors": 2 and "sound": false.
JsonValue EntrySideValue(const DiffEntrySide& e) {
    JsonValue v = JsonValue::object();
    AddJsonName(v, e.name);
    v["first_sector"] = e.first;
    v["first_sector_text"] = FirstSectorText(e.first);
    v["sectors"] = e.walk.end.length;
    v["sound"] = e.walk.end.stop == CHAIN_END;
    return v;
}

// An added entry has just "new", a removed one just "old", and a live one that changed has both
// plus "changed", the list of what differs. Readers must therefore expect either side to be
// absent.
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

// A negative decider or position means there is none, and its key is left out rather than written
// as -1.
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

const char* SourceWord(ContentSource source) {
    switch (source) {
    case CONTENT_WHOLE: return "image";
    case CONTENT_BLOCK_ONLY: return "master_block";
    case CONTENT_DEVICE: return "device";
    }
    return "?";
}

JsonValue HeldValue(ContentSource source, size_t size, int sectors) {
    JsonValue v = JsonValue::object();
    v["source"] = SourceWord(source);
    v["bytes"] = size;
    v["sectors"] = sectors;
    return v;
}

JsonValue ContentValue(const ContentFacts& c) {
    JsonValue v = JsonValue::object();
    v["compared"] = c.compared;
    v["old"] = HeldValue(c.oldSource, c.oldSize, c.oldSectors);
    v["new"] = HeldValue(c.newSource, c.newSize, c.newSectors);
    // Sector 0 is taken off as in ComparedLine, so 401 is reported as 400. When nothing was
    // compared the value is 0, whatever comparedSectors holds.
    v["sectors_compared"] = c.compared ? c.comparedSectors - 1 : 0;
    JsonValue sectors = JsonValue::array(), files = JsonValue::array(),
              notCompared = JsonValue::array();
    for (int s : c.sectors)
        sectors.push_back(s);
    for (const FileContentDiff& f : c.files) {
        JsonValue e = JsonValue::object();
        e["index"] = f.index;
        AddJsonName(e, f.name);
        e["old_bytes"] = f.oldBytes;
        e["new_bytes"] = f.newBytes;
        e["first_difference"] = f.firstDifference;
        files.push_back(e);
    }
    for (const FileNotCompared& f : c.notCompared) {
        JsonValue e = JsonValue::object();
        e["index"] = f.index;
        AddJsonName(e, f.name);
        // The key itself carries the reason, "unread_image" or "short_image", and its value names
        // the side, so each object has exactly one of the two.
        e[f.unread ? "unread_image" : "short_image"] = f.inOld ? "old" : "new";
        e["sector"] = f.sector;
        notCompared.push_back(e);
    }
    v["sectors"] = sectors;
    v["files"] = files;
    v["files_not_compared"] = notCompared;
    // Unlike the three lists above, which are written even when empty, this key appears just when
    // there is something in it.
    if (!c.unreadSectors.empty())
        v["sectors_unread"] = c.unreadSectors;
    v["sectors_changed"] = c.sectors.size();
    v["files_changed"] = c.files.size();
    return v;
}

}  // namespace

// There is no short form for equal images: the same top-level keys appear with empty lists and
// zero counts. JsonValue keeps its keys in insertion order, so the order of the assignments below
// is the order of the output. No NameMode is taken because AddJsonName has one fixed form.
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
    doc["content"] = ContentValue(facts.content);
    return FormatJsonDocument(doc);
}
