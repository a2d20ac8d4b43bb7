// What changed between two images of the area, entry by entry and sector by
// sector, as facts; render/diff_words.h puts them in words and JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "area_image.h"
#include "chain_walk.h"

// A live entry as the other image is compared with.
struct DiffEntrySide {
    std::string name;  // EntryNameBytes: the bytes as stored
    uint16_t first;
    ChainList walk;
};

enum EntryChangeKind {
    ENTRY_BECAME_LIVE,     // not live in the old image, live in the new
    ENTRY_STOPPED_LIVE,    // live in the old image, not in the new
    ENTRY_LIVE_CHANGED,    // live in both, with name, firstSector or chain changed
};

struct EntryDiff {
    int index;
    EntryChangeKind kind;
    DiffEntrySide was;  // when the old image has it live
    DiffEntrySide now;  // when the new image has it live
    bool nameChanged;
    bool firstChanged;
    bool lengthChanged;  // the count of sectors, or whether the walk ends at FAT_END
    bool chainChanged;   // the sectors walked, or the value that ended the walk
};

// A cell on the map with nothing selected.
struct DiffCellSide {
    int state;     // CellState
    int decider;   // the entry whose chain decides it, or -1
    int position;  // its position on the map, or -1
};

struct SectorDiff {
    int sector;
    DiffCellSide was;
    DiffCellSide now;
};

struct DiffFacts {
    std::vector<EntryDiff> entries;   // by index
    std::vector<SectorDiff> sectors;  // by sector
};

// Entries count as changed when they became live or stopped being live, or
// when a live entry's name, firstSector or chain changed. Sectors count as
// changed when their state in the map (with no selection), the entry that
// decides the cell or the position in that entry's chain changed.
DiffFacts CompareImages(const AreaImage& oldImage, const AreaImage& newImage);
