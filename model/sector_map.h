// Classification of the 496 sectors of the area into a map of cell states,
// with each file sector's position in its chain. Pure: no allocation, no I/O.
#pragma once

#include <cstdint>

#include "master_block.h"

enum CellState : uint8_t {
    CELL_UNKNOWN = 0,        // in the area, FAT_END or a link, on no chain
    CELL_ERROR = 1,          // has a colour and a legend line; never assigned
    CELL_FILE = 2,           // last reached by a chain other than the selected one
    CELL_FILE_SELECTED = 3,  // last reached by the selected entry's chain
    CELL_SYSTEM = 4,
    CELL_INVALID = 5,        // outside the area, or FAT_INVALID
    CELL_FREE = 6,
};
constexpr int CELL_STATE_COUNT = 7;

// One colour per CellState, in member order, laid out as a COLORREF
// (0x00BBGGRR): the colour column of the states' table (vocabulary.h).
extern const uint32_t (&g_cellColors)[CELL_STATE_COUNT];

struct SectorMap {
    uint8_t state[SECTOR_COUNT];     // a CellState
    int32_t position[SECTOR_COUNT];  // place in the chain that last reached it; -1 if none
};

// selectedEntry is a directory index 0..95, or -1 for none.
SectorMap BuildSectorMap(const MasterBlock& masterBlock, uint32_t fsStart, uint32_t fsEnd,
                         int32_t selectedEntry);
