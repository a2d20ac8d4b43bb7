/*
 * Joins three views of one FAT into a record for each sector: the map's state under the given
 * selection, the entry that decides the cell, and every live chain that passes through it. The
 * vector is as long as the map, so facts[s] is sector s.
 */
#include "cell_facts.h"

#include "chain_walk.h"
#include "sector_map.h"

std::vector<CellFacts> FindAllCellFacts(const MasterBlock& mb, uint32_t fsStart, uint32_t fsEnd,
                                        int selected) {
    SectorMap map = BuildSectorMap(mb, fsStart, fsEnd, selected);
    SectorOwners owners = FindSectorOwners(mb);
    std::vector<CellFacts> facts(SECTOR_COUNT);
    for (int s = 0; s < SECTOR_COUNT; ++s) {
        CellFacts& f = facts[s];
        f.sector = s;
        f.address = SectorAddress(fsStart, s);
        f.inArea = SectorInArea(fsStart, fsEnd, s);
        f.fat = FatEntry(mb, s);
        f.selected = selected;
        f.state = map.state[s];
        f.position = map.position[s];
        f.decider = owners.entry[s];
        f.deciderPosition = owners.position[s];
    }
    // Entries in index order, so each sector's list comes sorted.
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
        if (!DirEntryIsLive(mb, j))
            continue;
        WalkChain(mb, DirEntryFirstSector(mb, j),
                  [&](uint16_t s, int32_t n) { facts[s].reachedBy.push_back({j, n}); });
    }
    return facts;
}

CellFacts FindCellFacts(const MasterBlock& mb, uint32_t fsStart, uint32_t fsEnd, int selected,
                        int sector) {
    // Computes the whole table to return one cell, and sector is not range-checked here; call
    // FindAllCellFacts once when several cells are wanted.
    return FindAllCellFacts(mb, fsStart, fsEnd, selected)[sector];
}
