// What is known of one sector: where it lies, what its FAT entry holds, how
// the map shows it and every chain that reaches it. A plain value, for any
// command that describes sectors one by one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "master_block.h"

struct CellOwner {
    int entry;
    int position;  // the sector's place in that entry's chain
};

struct CellFacts {
    int sector;
    uint32_t address;    // fsStart + 4096 * sector, 32-bit as on the device
    bool inArea;
    uint16_t fat;        // the FAT entry as stored
    uint8_t state;       // a CellState, with no file selected
    std::vector<CellOwner> owners;  // every live entry whose chain reaches it, by index
    int decidingEntry;   // the one whose chain decides the cell (the highest), or -1
    int decidingPosition;
};

// The facts of all 496 sectors, each chain walked once.
std::vector<CellFacts> AllCellFacts(const MasterBlock& mb, uint32_t fsStart, uint32_t fsEnd);

// A FAT value in words: "0x0091, link to sector 145", "0xEEEE, FAT_END" ...
std::string FatValueText(uint16_t value);
