// What is known of one sector: where it lies, what its FAT entry holds, how
// the map shows it and every chain that reaches it, from the model's own
// walk (model/chain_walk.h) and classification (BuildSectorMap). A plain
// value, for any command that describes sectors one by one.
#pragma once

#include <cstdint>
#include <vector>

#include "master_block.h"

struct ChainReach {
    int entry;
    int position;  // first visit of the sector in that entry's chain
};

struct CellFacts {
    int sector;
    uint32_t address;  // fsStart + 4096 * sector, 32-bit as on the device
    bool inArea;
    uint16_t fat;      // the FAT entry as stored
    int selected;      // the entry selected for the map, or -1
    int state;         // CellState on the map with that selection
    int position;      // the map's position; the number shown when state is CELL_FILE_SELECTED
    std::vector<ChainReach> reachedBy;  // every live entry whose chain reaches it, by index
    int decider;          // the highest of them, whose chain decides the cell; -1 if none
    int deciderPosition;  // its position there; -1 if none
};

// The facts of all 496 cells at once, each chain walked once. selected is a
// live entry's index, or -1.
std::vector<CellFacts> FindAllCellFacts(const MasterBlock& mb, uint32_t fsStart, uint32_t fsEnd,
                                        int selected);

// One cell's facts; sector in 0..495.
CellFacts FindCellFacts(const MasterBlock& mb, uint32_t fsStart, uint32_t fsEnd, int selected,
                        int sector);
