#include "sector_map.h"

#include <cstring>

#include "chain_walk.h"
#include "vocabulary.h"

namespace {

// Sector addresses rise by 4096 a sector and wrap past 2^32 at most once
// within the map, which spans only 2 MiB. So the map is at most two runs of
// rising addresses, the second beginning at the wrap, and in each run the
// sectors inside the area come first. Halving finds each boundary in a few
// steps, and the area pass then needs no address test per sector.

// First sector whose address has wrapped below fsStart; SECTOR_COUNT if none.
int FirstWrappedSector(uint32_t fsStart) {
    int lo = 1, hi = SECTOR_COUNT;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (SectorAddress(fsStart, mid) < fsStart)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// First sector of [lo, hi), a run of rising addresses, that lies outside the
// area; hi if the whole run is inside.
int FirstSectorOutside(uint32_t fsStart, uint32_t fsEnd, int lo, int hi) {
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (SectorInArea(fsStart, fsEnd, mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The FAT's say over sectors [lo, hi), which lie inside the area. Written
// without branches so that the FAT's mix of values costs no mispredictions
// and the compiler can vectorise the loop.
void ClassifyByFat(const MasterBlock& masterBlock, int lo, int hi, uint8_t* state) {
    for (int i = lo; i < hi; ++i)
        state[i] = CellOfFatValue(FatEntry(masterBlock, i));
}

}  // namespace

SectorMap BuildSectorMap(const MasterBlock& masterBlock, uint32_t fsStart, uint32_t fsEnd,
                         int32_t selectedEntry) {
    SectorMap map;
    for (int i = 0; i < SECTOR_COUNT; ++i)
        map.position[i] = -1;

    // Past the area a sector is invalid whatever its FAT entry holds, so the
    // FAT is read only for the two runs inside.
    int wrap = FirstWrappedSector(fsStart);
    int insideEnd = FirstSectorOutside(fsStart, fsEnd, 0, wrap);
    int wrappedInsideEnd = FirstSectorOutside(fsStart, fsEnd, wrap, SECTOR_COUNT);
    std::memset(map.state, CELL_INVALID, sizeof map.state);
    ClassifyByFat(masterBlock, 0, insideEnd, map.state);
    ClassifyByFat(masterBlock, wrap, wrappedInsideEnd, map.state);

    // visitedBy[s] holds j + 1 once entry j's walk has been through sector s.
    // Each walk has its own stamp, so one clear per call serves all 96 walks
    // and the loop test costs the same at every step.
    uint8_t visitedBy[SECTOR_COUNT];
    std::memset(visitedBy, 0, sizeof visitedBy);

    // Entries in increasing order, each write replacing the last: where chains
    // meet, the highest directory index decides the cell.
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
        if (!DirEntryIsLive(masterBlock, j))
            continue;
        const uint8_t mark = j == selectedEntry ? CELL_FILE_SELECTED : CELL_FILE;
        const uint8_t stamp = static_cast<uint8_t>(j + 1);
        // FAT_END names no sector, so an empty file marks nothing and a
        // chain's last marked cell is the one whose entry is FAT_END.
        //
        // A damaged device can give a firstSector or link that names no
        // sector, or a chain that comes back to a sector it has been through.
        // The walk stops there: the sectors reached so far show as file cells
        // numbered from their first visit, and nothing marks the chain as
        // broken. A bad firstSector marks no cell at all.
        WalkChainStamped(masterBlock, DirEntryFirstSector(masterBlock, j), visitedBy, stamp,
                         [&](uint16_t s, int32_t n) {
                             map.state[s] = mark;
                             map.position[s] = n;
                         });
    }
    return map;
}
