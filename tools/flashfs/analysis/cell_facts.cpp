/*
 * Joins the sector map, the sector owners and each live entry's chain into one record per sector,
 * and describes how an already walked chain ended. FindCellFacts takes its record from
 * FindAllCellFacts, so one cell and the full map agree, at the cost of building every cell.
 */
#include "cell_facts.h"

#include "vocabulary.h"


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
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
        if (!DirEntryIsLive(mb, j))
            continue;
        // Entries come in rising index, which keeps each reachedBy in entry order. A chain of
        // sectors 5, 9 adds {j, 0} to sector 5 and {j, 1} to sector 9.
        ChainList chain = ListEntryChain(mb, j);
        for (int k = 0; k < chain.end.length; ++k)
            facts[chain.sectors[k]].reachedBy.push_back({j, k});
    }
    return facts;
}

CellFacts FindCellFacts(const MasterBlock& mb, uint32_t fsStart, uint32_t fsEnd, int selected,
                        int sector) {
    return FindAllCellFacts(mb, fsStart, fsEnd, selected)[sector];
}

ChainEndFacts DescribeChainEnd(uint16_t firstSector, const ChainList& chain) {
    // The kind set here stands for a chain that ends at FAT_END; the branches below replace it for
    // other ends, and sound stays false until a branch proves it.
    ChainEndFacts e{CHAIN_ENDS_AT_FAT_END, false, -1, -1, -1, -1, firstSector, chain.end.value, -1};
    int n = chain.end.length;
    if (n == 0) {
        if (chain.end.stop == CHAIN_END) {
            e.kind = CHAIN_ENDS_EMPTY;
            e.sound = true;
        } else {
            e.kind = CHAIN_ENDS_BAD_FIRST_SECTOR;
        }
        return e;
    }
    // The walk includes the sector whose value stopped it: for 5, 9 with 9 marked free, sector is
    // 9, position 1 and from 5.
    e.sector = chain.sectors[n - 1];
    e.position = n - 1;
    if (n > 1)
        e.from = chain.sectors[n - 2];
    uint16_t v = chain.end.value;
    if (chain.end.stop == CHAIN_END) {
        e.sound = true;
    } else if (chain.end.stop == CHAIN_REVISIT) {
        e.kind = CHAIN_ENDS_REVISIT;
        e.target = v;
        e.targetPosition = ChainPosition(chain, v);
    } else if (ClassifyFatValue(v) == FAT_VALUE_SYSTEM) {
        e.kind = CHAIN_ENDS_INTO_SYSTEM;
    } else if (ClassifyFatValue(v) == FAT_VALUE_INVALID) {
        e.kind = CHAIN_ENDS_INTO_INVALID;
    } else if (ClassifyFatValue(v) == FAT_VALUE_FREE) {
        e.kind = CHAIN_ENDS_INTO_FREE;
    } else {
        e.kind = CHAIN_ENDS_BAD_LINK;
    }
    return e;
}

int FirstSectorOutside(const ChainList& chain, uint32_t fsStart, uint32_t fsEnd, int& pos) {
    for (int k = 0; k < chain.end.length; ++k) {
        if (!SectorInArea(fsStart, fsEnd, chain.sectors[k])) {
            pos = k;
            return chain.sectors[k];
        }
    }
    pos = -1;
    return -1;
}
