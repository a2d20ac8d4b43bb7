/*
 * Gathers what ls and info show of directory entries. Both go through ListEntry, so they agree on
 * an entry's name, walk and ending; GatherEntryFacts then adds the raw bytes and the map cells.
 */
#include "entry_facts.h"

#include <cstring>

namespace {

ListedEntry ListEntry(const MasterBlock& mb, int j) {
    ListedEntry e;
    e.index = j;
    e.use = EntryUseOf(mb, j);
    e.name = ShownNameBytes(mb, j);
    e.first = DirEntryFirstSector(mb, j);
    e.walk = ListChain(mb, e.first);
    e.end = DescribeChainEnd(e.first, e.walk);
    return e;
}

}  // namespace

std::vector<ListedEntry> ListEntries(const MasterBlock& mb, bool unusedToo) {
    std::vector<ListedEntry> out;
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j)
        if (EntryTaken(mb, j, unusedToo))
            out.push_back(ListEntry(mb, j));
    return out;
}

EntryFacts GatherEntryFacts(const AreaImage& image, int j) {
    const MasterBlock& mb = image.block;
    EntryFacts f;
    f.entry = ListEntry(mb, j);
    std::memcpy(f.bytes, DirEntryBytes(mb, j), DIR_ENTRY_SIZE);
    f.selected = f.entry.use == ENTRY_LIVE ? j : -1;
    std::vector<CellFacts> cells = FindAllCellFacts(mb, image.fsStart, image.fsEnd, f.selected);
    // The cells are indexed by sector number, so picking them in walk order makes chain[k] the
    // cell at position k.
    for (int k = 0; k < f.entry.walk.end.length; ++k)
        f.chain.push_back(cells[f.entry.walk.sectors[k]]);
    f.outsideSector = FirstSectorOutside(f.entry.walk, image.fsStart, image.fsEnd, f.outsidePosition);
    return f;
}
