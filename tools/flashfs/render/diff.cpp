/*
 * Compares two area images and tells in text what changed, first by directory entry and then by
 * sector. EntryChange writes a line for an entry that was added, removed or altered; DiffImages
 * then sets each sector's state, owner and position in one image against those in the other. The
 * same pass fills a grid that shows only the changed sectors. Both counts grow along with the
 * text, so when both are zero the result is just "no differences".
 */
#include "diff.h"

#include <cstring>

#include "chain_walk.h"
#include "listing.h"
#include "map_text.h"
#include "sector_map.h"

namespace {

std::string Quoted(const MasterBlock& mb, int j, NameMode mode) {
    return DisplayName(EntryNameBytes(mb, j), mode, true);
}

// walk must be the chain of entry j in this same mb, since the name and first sector are read from
// there. The number's text comes from ChainLengthText, but the plural from end.length.
std::string EntrySummary(const MasterBlock& mb, int j, const ChainList& walk, NameMode mode) {
    return Quoted(mb, j, mode) + ", first " + FirstSectorText(DirEntryFirstSector(mb, j)) + ", " +
           ChainLengthText(walk) + (walk.end.length == 1 ? " sector" : " sectors");
}

void AddItem(std::string& list, const std::string& item) {
    list += (list.empty() ? "" : ", ") + item;
}

bool SameChain(const ChainList& a, const ChainList& b) {
    return a.end.length == b.end.length && a.end.value == b.end.value &&
           std::memcmp(a.sectors, b.sectors, sizeof a.sectors[0] * a.end.length) == 0;
}

// The entry's line, or "" when nothing changed.
std::string EntryChange(const AreaImage& a, const AreaImage& b, int j, NameMode mode) {
    bool wasLive = DirEntryIsLive(a.block, j), isLive = DirEntryIsLive(b.block, j);
    std::string head = "entry " + std::to_string(j);
    ChainList oldWalk = ListEntryChain(a.block, j), newWalk = ListEntryChain(b.block, j);
    if (!wasLive && !isLive)
        return "";
    if (!wasLive)
        return head + " added: " + EntrySummary(b.block, j, newWalk, mode) + "\n";
    if (!isLive)
        return head + " removed: " + EntrySummary(a.block, j, oldWalk, mode) + "\n";
    // Gathers each difference, so one line can hold several. A chain that goes from 10, 11 to 10,
    // 12 keeps its first sector and length and gives "chain changed" alone.
    std::string changes;
    if (EntryNameBytes(a.block, j) != EntryNameBytes(b.block, j))
        AddItem(changes, "name " + Quoted(a.block, j, mode) + " -> " + Quoted(b.block, j, mode));
    uint16_t oldFirst = DirEntryFirstSector(a.block, j), newFirst = DirEntryFirstSector(b.block, j);
    if (oldFirst != newFirst)
        AddItem(changes, "first " + FirstSectorText(oldFirst) + " -> " + FirstSectorText(newFirst));
    std::string oldLength = ChainLengthText(oldWalk), newLength = ChainLengthText(newWalk);
    if (oldLength != newLength)
        AddItem(changes, "sectors " + oldLength + " -> " + newLength);
    // The sectors' lines tell where the chain now runs.
    if (!SameChain(oldWalk, newWalk))
        AddItem(changes, "chain changed");
    if (changes.empty())
        return "";
    // The line is headed by the new name; after a rename the old one stands only in the "name"
    // item.
    return head + " " + Quoted(b.block, j, mode) + " changed: " + changes + "\n";
}

struct CellView {
    int state;
    int owner;
    int position;
};

// The owner's name is read from mb, so c must come from the same image: the old view with the old
// block, the new with the new.
std::string CellText(const MasterBlock& mb, const CellView& c, NameMode mode) {
    std::string out = CellWord(c.state);
    if (c.owner >= 0)
        out += " (entry " + std::to_string(c.owner) + " " + Quoted(mb, c.owner, mode) +
               ", position " + std::to_string(c.position) + ")";
    return out;
}

}  // namespace

DiffResult DiffImages(const AreaImage& oldImage, const AreaImage& newImage, NameMode mode,
                      bool colour) {
    DiffResult result{"", 0, 0};
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
        std::string line = EntryChange(oldImage, newImage, j, mode);
        // Adds 1 for a line and 0 for an empty string, which is how EntryChange says that nothing
        // changed.
        result.entriesChanged += !line.empty();
        result.text += line;
    }

    SectorMap oldMap = BuildSectorMap(oldImage.block, oldImage.fsStart, oldImage.fsEnd, -1);
    SectorMap newMap = BuildSectorMap(newImage.block, newImage.fsStart, newImage.fsEnd, -1);
    SectorOwners oldOwners = FindSectorOwners(oldImage.block);
    SectorOwners newOwners = FindSectorOwners(newImage.block);
    GridCell cells[SECTOR_COUNT];
    for (int s = 0; s < SECTOR_COUNT; ++s) {
        CellView was{oldMap.state[s], oldOwners.entry[s], (int)oldMap.position[s]};
        CellView now{newMap.state[s], newOwners.entry[s], (int)newMap.position[s]};
        // The owner is compared by index, so a rename alone changes no sector. If the chain 10, 11
        // becomes 10, 12, 11, then 12 is changed and so is 11, whose position moves by one, but 10
        // is not, though its link is new.
        bool changed = was.state != now.state || was.owner != now.owner ||
                       was.position != now.position;
        // Filled in before the continue, because cells has no initialiser and FormatGrid is given
        // the whole array.
        GridCell& cell = cells[s];
        cell.letter = changed ? CellLetter(now.state) : '.';
        cell.filled = changed;
        cell.state = now.state;
        cell.text[0] = '\0';
        if (!changed)
            continue;
        ++result.sectorsChanged;
        result.text += "sector " + std::to_string(s) + ": " +
                       CellText(oldImage.block, was, mode) + " -> " +
                       CellText(newImage.block, now, mode) + "\n";
    }

    // A rename changes an entry but no sector, so both counts are tested; the grid then follows
    // with dots only.
    if (result.entriesChanged == 0 && result.sectorsChanged == 0) {
        result.text = "no differences\n";
        return result;
    }
    result.text += "\nchanged sectors ('.' unchanged, otherwise the new state):\n";
    result.text += FormatGrid(cells, colour);
    result.text += "\n" + FormatLegend(colour);
    result.text += "\n" + std::to_string(result.entriesChanged) +
                   (result.entriesChanged == 1 ? " entry and " : " entries and ") +
                   std::to_string(result.sectorsChanged) +
                   (result.sectorsChanged == 1 ? " sector changed\n" : " sectors changed\n");
    return result;
}
