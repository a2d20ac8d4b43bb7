/*
 * Stores what the header's walk reports: one chain as a list, or every sector's owner across the
 * live entries. A single list gets its own visited bytes through WalkChain. The owner search
 * shares one visited array among its walks.
 */
#include "chain_walk.h"

ChainList ListChain(const MasterBlock& mb, uint16_t firstSector) {
    ChainList list;
    list.end = WalkChain(mb, firstSector, [&](uint16_t s, int32_t k) { list.sectors[k] = s; });
    return list;
}

ChainList ListEntryChain(const MasterBlock& mb, int entry) {
    if (DirEntryIsLive(mb, entry))
        return ListChain(mb, DirEntryFirstSector(mb, entry));
    ChainList list;
    // Length 0 keeps ChainPosition from reading sectors, which stays unset here.
    list.end = {CHAIN_END, FAT_END, 0, -1};
    return list;
}

int32_t ChainPosition(const ChainList& chain, uint16_t s) {
    for (int32_t k = 0; k < chain.end.length; ++k)
        if (chain.sectors[k] == s)
            return k;
    return -1;
}

SectorOwners FindSectorOwners(const MasterBlock& mb) {
    SectorOwners owners;
    for (int s = 0; s < SECTOR_COUNT; ++s) {
        owners.entry[s] = -1;
        owners.position[s] = -1;
    }
    uint8_t visited[SECTOR_COUNT];
    std::memset(visited, 0, sizeof visited);
    // Increasing order, each walk overwriting: the highest index wins, as in the map.
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
        if (!DirEntryIsLive(mb, j))
            continue;
        // Stamps run from 1 to 96, so none equals the cleared 0; a sector entry 0 stamped 1 is
        // still open to entry 1, whose stamp is 2.
        WalkChainStamped(mb, DirEntryFirstSector(mb, j), visited, static_cast<uint8_t>(j + 1),
                         [&](uint16_t s, int32_t k) {
                             owners.entry[s] = j;
                             owners.position[s] = k;
                         });
    }
    return owners;
}
