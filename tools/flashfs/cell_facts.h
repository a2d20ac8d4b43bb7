// What decides one cell of the map, and how a chain ended: the facts that
// info, cat, extract and the report give, gathered once from the model's
// own walk (model/chain_walk.h) and classification (BuildSectorMap).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chain_walk.h"
#include "image_input.h"
#include "names.h"
#include "sector_map.h"

struct ChainReach {
    int entry;
    int position;  // first visit of the sector in that entry's chain
};

struct CellFacts {
    int sector;
    uint32_t address;  // fsStart + 4096 * sector, 32-bit
    bool inArea;
    uint16_t fat;
    int selected;  // the entry selected for the map, or -1
    int state;     // CellState on the map with that selection
    int position;  // the map's position; the number shown when state is CELL_FILE_SELECTED
    std::vector<ChainReach> reachedBy;  // every live entry whose chain reaches it, by index
    int decider;          // the highest of them, whose chain decides the cell; -1 if none
    int deciderPosition;  // its position there; -1 if none
};

// The facts of all 496 cells at once, for a caller that explains many.
// selected is a live entry's index, or -1.
std::vector<CellFacts> FindAllCellFacts(const MasterBlock& mb, uint32_t fsStart, uint32_t fsEnd,
                                        int selected);

// One cell's facts; sector in 0..495.
CellFacts FindCellFacts(const MasterBlock& mb, uint32_t fsStart, uint32_t fsEnd, int selected,
                        int sector);

// A FAT value in words: "11", "FAT_END", "FAT_FREE", "0x0300".
std::string FatValueText(uint16_t v);

// The cell's state in words: "file", "selected", "invalid", "outside the area", ...
std::string CellStateText(const CellFacts& f);

// "entry 3 "NAME"", with the live entry's name as mode shows it.
std::string EntryLabel(const MasterBlock& mb, int j, NameMode mode);

// Why the cell looks as it does, in one sentence (names as mode shows them).
std::string CellReason(const MasterBlock& mb, const CellFacts& f, NameMode mode);

// How a walk from firstSector ended, for people and programs.
struct ChainEndFacts {
    const char* kind;    // "end", "empty", "revisit", "bad-first-sector", "bad-link",
                         // "into-system", "into-invalid", "into-free"
    bool sound;          // ended at FAT_END (or an empty file)
    int sector;          // the last sector walked, or -1
    int position;        // its position, or -1
    int target;          // revisit: the sector linked back to; else -1
    int targetPosition;  // revisit: where it was first reached; else -1
    std::string text;    // one phrase, such as "FAT_END at sector 12 (position 6)"
};
ChainEndFacts DescribeChainEnd(uint16_t firstSector, const ChainList& chain);

// The first sector of the chain outside the area, or -1; its position in pos.
int FirstSectorOutside(const ChainList& chain, uint32_t fsStart, uint32_t fsEnd, int& pos);

// An address as every output gives it: "0x0010A000".
std::string AddressText(uint32_t address);

// The opening of every JSON report: "{", then "format", "image", "fs_start"
// and "fs_end", each line ending in a comma.
std::string JsonHeader(const AreaImage& image, const char* format);

// The cell's facts as one JSON object, pure ASCII; "reason" with names in UTF-8.
std::string CellFactsJson(const MasterBlock& mb, const CellFacts& f);
