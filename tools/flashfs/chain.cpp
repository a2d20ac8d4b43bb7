/*
 * Follows an entry's FAT links into a ChainWalk, then repeats that for all entries to find which
 * one decides each sector.
 */
#include "chain.h"

#include <cstring>

ChainWalk WalkChain(const MasterBlock& mb, int entry) {
    ChainWalk walk;
    walk.length = 0;
    walk.stopValue = FAT_END;
    if (!DirEntryIsLive(mb, entry))
        return walk;
    bool visited[SECTOR_COUNT];
    std::memset(visited, 0, sizeof visited);
    uint16_t s = DirEntryFirstSector(mb, entry);
    // Each pass marks a new sector, so length cannot pass SECTOR_COUNT. Links 5 -> 9 -> 5 give
    // length 2 and stopValue 5.
    while (IsSectorIndex(s) && !visited[s]) {
        visited[s] = true;
        walk.sectors[walk.length++] = s;
        s = FatEntry(mb, s);
    }
    walk.stopValue = s;
    return walk;
}

SectorOwners FindSectorOwners(const MasterBlock& mb) {
    SectorOwners owners;
    for (int s = 0; s < SECTOR_COUNT; ++s)
        owners.entry[s] = -1;
    // Increasing order, each walk overwriting: the highest index wins, as in the map.
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
        ChainWalk walk = WalkChain(mb, j);
        for (int k = 0; k < walk.length; ++k)
            owners.entry[walk.sectors[k]] = j;
    }
    return owners;
}
