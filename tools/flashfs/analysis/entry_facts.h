// One directory entry as info and ls give it: its bytes, its name, its
// chain with each cell's facts, how the walk ended. Gathered once, so the
// text and the JSON cannot tell different stories; render/ puts them in words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "area_image.h"
#include "cell_facts.h"
#include "recovery.h"

// What ls shows of one entry. An entry not in use is walked from its
// firstSector as the FAT stands now, as cat --deleted would read it.
struct ListedEntry {
    int index;
    EntryUse use;
    std::string name;  // ShownNameBytes: the bytes as stored
    uint16_t first;
    ChainList walk;
    ChainEndFacts end;
};

// The live entries in index order, with unusedToo also those not in use
// that still hold something.
std::vector<ListedEntry> ListEntries(const MasterBlock& mb, bool unusedToo);

// Everything info says about one entry.
struct EntryFacts {
    ListedEntry entry;
    unsigned char bytes[DIR_ENTRY_SIZE];  // the entry as stored
    int selected;                // the entry itself on the map when live, else -1
    std::vector<CellFacts> chain;  // the cell at each position of the walk, with that selection
    int outsideSector;           // the first sector of the chain past the area's end, or -1
    int outsidePosition;         // its position, or -1
};
EntryFacts GatherEntryFacts(const AreaImage& image, int j);
