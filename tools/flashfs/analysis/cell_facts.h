// What decides one cell of the map, and how a chain ended: the facts that
// info, cat, extract and the report give, gathered once from the model's
// own walk (model/chain_walk.h) and classification (BuildSectorMap).
// Facts only; render/cell_words.h puts them in words.
#pragma once

#include <cstdint>
#include <vector>

#include "chain_walk.h"
#include "area_image.h"
#include "sector_map.h"

struct ChainReach {
    int entry;
    int position;  // first visit of the sector in that entry's chain
};

struct CellFacts {
    int sector;
    uint32_t address;  // fsStart + 4096 * sector, 32-bit
    bool inArea;
    uint16_t fat;
    int selected;  // the entry selected for the map, or -1
    int state;     // CellState on the map with that selection
    int position;  // the map's position; the number shown when state is CELL_FILE_SELECTED
    std::vector<ChainReach> reachedBy;  // every live entry whose chain reaches it, by index
    int decider;          // the highest of them, whose chain decides the cell; -1 if none
    int deciderPosition;  // its position there; -1 if none
};

// The facts of all 496 cells at once, for a caller that explains many.
// selected is a live entry's index, or -1.
std::vector<CellFacts> FindAllCellFacts(const MasterBlock& mb, uint32_t fsStart, uint32_t fsEnd,
                                        int selected);

// One cell's facts; sector in 0..495.
CellFacts FindCellFacts(const MasterBlock& mb, uint32_t fsStart, uint32_t fsEnd, int selected,
                        int sector);

// How a walk from firstSector ended.
enum ChainEndKind {
    CHAIN_ENDS_AT_FAT_END,       // FAT_END after one sector or more
    CHAIN_ENDS_EMPTY,            // firstSector is FAT_END: no sectors
    CHAIN_ENDS_REVISIT,          // a link back to a sector already walked
    CHAIN_ENDS_BAD_FIRST_SECTOR, // firstSector names no sector and is not FAT_END
    CHAIN_ENDS_BAD_LINK,         // a link that names no sector and is no marker
    CHAIN_ENDS_INTO_SYSTEM,      // a link (or firstSector) into a sector marked system
    CHAIN_ENDS_INTO_INVALID,     // ... marked invalid
    CHAIN_ENDS_INTO_FREE,        // ... marked free
};

// How a walk from firstSector ended, for people and programs.
struct ChainEndFacts {
    ChainEndKind kind;
    bool sound;          // ended at FAT_END (or an empty file)
    int sector;          // the last sector walked, or -1
    int position;        // its position, or -1
    int target;          // revisit: the sector linked back to; else -1
    int targetPosition;  // revisit: where it was first reached; else -1
    uint16_t firstSector;  // where the walk began
    uint16_t value;        // the value that ended it
    int from;              // the sector before the last one, or -1
};
ChainEndFacts DescribeChainEnd(uint16_t firstSector, const ChainList& chain);

// The first sector of the chain outside the area, or -1; its position in pos.
int FirstSectorOutside(const ChainList& chain, uint32_t fsStart, uint32_t fsEnd, int& pos);
