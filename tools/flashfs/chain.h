// A file's chain walked the way the viewer's map walks it: from firstSector
// along the links, stopping at the first value that names no sector or at a
// sector this walk has already been through. Every walk ends within 496 steps.
#pragma once

#include <cstdint>

#include "master_block.h"

struct ChainWalk {
    int length;                      // sectors visited, each once
    uint16_t sectors[SECTOR_COUNT];  // in chain order; position k is sectors[k]
    uint16_t stopValue;              // the firstSector or link that ended the walk
};

// Entry j's chain; a non-live entry gives an empty walk ending at FAT_END.
ChainWalk WalkChain(const MasterBlock& mb, int entry);

// FAT_END ended it: no loop, no marker, no value outside 0..495 on the way.
inline bool ChainEndsCleanly(const ChainWalk& walk) {
    return walk.stopValue == FAT_END;
}

// For every sector, the highest live entry whose chain reaches it (-1 if
// none): the entry whose step decides the sector's cell in the map.
struct SectorOwners {
    int entry[SECTOR_COUNT];
};
SectorOwners FindSectorOwners(const MasterBlock& mb);
