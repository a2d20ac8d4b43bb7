#include "sector_map.h"

#include <cstring>

const uint32_t g_cellColors[CELL_STATE_COUNT] = {0x0000FFFF, 0x000000FF, 0x00FFC0C0, 0x00FFFFC0,
                                                 0x00C0FFC0, 0x00808080, 0x00C0C0C0};

SectorMap BuildSectorMap(const MasterBlock& masterBlock, uint32_t fsStart, uint32_t fsEnd,
                         int32_t selectedEntry) {
    SectorMap map;

    // The area pass writes every state, so only the positions need a start
    // value. It runs on every paint, so it is written without branches for
    // the compiler to vectorise: the FAT entry of a sector past the area is
    // read but has no say in its state.
    for (int i = 0; i < SECTOR_COUNT; ++i) {
        map.position[i] = -1;
        uint16_t v = FatEntry(masterBlock, i);
        CellState state = CELL_UNKNOWN;  // FAT_END or a link, until a chain says more
        state = v == FAT_FREE ? CELL_FREE : state;
        state = v == FAT_INVALID ? CELL_INVALID : state;
        state = v == FAT_SYSTEM ? CELL_SYSTEM : state;
        map.state[i] = SectorInArea(fsStart, fsEnd, i) ? state : CELL_INVALID;
    }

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
        uint16_t s = DirEntryFirstSector(masterBlock, j);
        int32_t n = 0;
        while (IsSectorIndex(s) && visitedBy[s] != stamp) {
            visitedBy[s] = stamp;
            map.state[s] = mark;
            map.position[s] = n++;
            s = FatEntry(masterBlock, s);
        }
    }
    return map;
}
