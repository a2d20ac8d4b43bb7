#include "cell_facts.h"

#include <cstdio>

#include "chain_walk.h"
#include "sector_map.h"

std::vector<CellFacts> AllCellFacts(const MasterBlock& mb, uint32_t fsStart, uint32_t fsEnd) {
    SectorMap map = BuildSectorMap(mb, fsStart, fsEnd, -1);
    SectorOwners decided = FindSectorOwners(mb);
    std::vector<CellFacts> facts(SECTOR_COUNT);
    for (int s = 0; s < SECTOR_COUNT; ++s) {
        CellFacts& f = facts[s];
        f.sector = s;
        f.address = SectorAddress(fsStart, s);
        f.inArea = SectorInArea(fsStart, fsEnd, s);
        f.fat = FatEntry(mb, s);
        f.state = map.state[s];
        f.decidingEntry = decided.entry[s];
        f.decidingPosition = decided.position[s];
    }
    // Entries in index order, so each sector's owners come sorted.
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
        if (!DirEntryIsLive(mb, j))
            continue;
        WalkChain(mb, DirEntryFirstSector(mb, j),
                  [&](uint16_t s, int32_t n) { facts[s].owners.push_back({j, n}); });
    }
    return facts;
}

std::string FatValueText(uint16_t value) {
    char text[64];
    const char* marker = value == FAT_SYSTEM    ? "FAT_SYSTEM"
                         : value == FAT_INVALID ? "FAT_INVALID"
                         : value == FAT_END     ? "FAT_END, the chain's last sector"
                         : value == FAT_FREE    ? "FAT_FREE"
                                                : nullptr;
    if (marker != nullptr)
        snprintf(text, sizeof text, "0x%04X, %s", (unsigned)value, marker);
    else if (IsSectorIndex(value))
        snprintf(text, sizeof text, "0x%04X, link to sector %u", (unsigned)value, (unsigned)value);
    else
        snprintf(text, sizeof text, "0x%04X, names no sector", (unsigned)value);
    return text;
}
