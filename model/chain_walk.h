// The one walk along a file's chain: from a firstSector along the FAT's links,
// each sector visited once with its position. The walk stops at FAT_END, at a
// value that names no sector, or at a sector it has already been through, so
// it ends within 496 steps whatever the block holds. The map, flashfs and the
// tests all walk through here.
#pragma once

#include <cstdint>
#include <cstring>

#include "master_block.h"

enum ChainStop : uint8_t {
    CHAIN_END,       // FAT_END; also an empty file's firstSector
    CHAIN_REVISIT,   // a link back to a sector this walk has been through
    CHAIN_BAD_LINK,  // a firstSector or link that names no sector (496 and up, a marker)
};

struct ChainEnd {
    ChainStop stop;
    uint16_t value;   // what ended it: FAT_END, the revisited sector, or the bad value
    int32_t length;   // sectors visited
    int32_t last;     // the last sector visited, whose FAT entry is value; -1 if none
};

// The walk itself, for callers that walk many chains: visited holds
// SECTOR_COUNT bytes, and a sector counts as visited by this walk when its byte
// equals stamp, so one clear serves up to 255 walks with different stamps.
// visit(sector, position) is called for each sector in chain order.
template <typename Visit>
inline ChainEnd WalkChainStamped(const MasterBlock& mb, uint16_t firstSector, uint8_t* visited,
                                 uint8_t stamp, Visit&& visit) {
    uint16_t s = firstSector;
    int32_t n = 0;
    int32_t last = -1;
    while (IsSectorIndex(s) && visited[s] != stamp) {
        visited[s] = stamp;
        visit(s, n);
        ++n;
        last = s;
        s = FatEntry(mb, s);
    }
    ChainStop stop = s == FAT_END ? CHAIN_END : IsSectorIndex(s) ? CHAIN_REVISIT : CHAIN_BAD_LINK;
    return {stop, s, n, last};
}

// One chain walked on its own.
template <typename Visit>
inline ChainEnd WalkChain(const MasterBlock& mb, uint16_t firstSector, Visit&& visit) {
    uint8_t visited[SECTOR_COUNT];
    std::memset(visited, 0, sizeof visited);
    return WalkChainStamped(mb, firstSector, visited, 1, visit);
}

// A chain's sectors in order, for callers that want the list.
struct ChainList {
    ChainEnd end;
    uint16_t sectors[SECTOR_COUNT];  // position k is sectors[k], k < end.length
};
ChainList ListChain(const MasterBlock& mb, uint16_t firstSector);

// Directory entry j's chain; an entry not in use gives an empty list ending
// at FAT_END, as the map takes no notice of it.
ChainList ListEntryChain(const MasterBlock& mb, int entry);

// Position of sector s in the list, or -1 when the chain does not reach it.
int32_t ChainPosition(const ChainList& chain, uint16_t s);

// For every sector, the highest live entry whose chain reaches it (-1 if
// none): the entry that decides the sector's cell in the map.
struct SectorOwners {
    int32_t entry[SECTOR_COUNT];
    int32_t position[SECTOR_COUNT];  // that entry's position there; -1 if none
};
SectorOwners FindSectorOwners(const MasterBlock& mb);
