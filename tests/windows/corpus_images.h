// Master blocks as a damaged device can return them, each with the address
// range the device reports, written as image builder descriptions. Shared by
// the corpus test, which serves each to tobrin.exe, and the soak, which
// rotates through them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sector_map.h"

constexpr uint32_t CORPUS_FS_START = 0x00100000;
constexpr uint32_t WHOLE_MAP = SECTOR_SIZE * SECTOR_COUNT;

struct KnownCell {
    int sector;
    CellState state;
    int number = -1;  // a selected cell's chain position, by hand
};

struct DamagedImage {
    const char* name;
    std::string description;
    uint32_t fsStart;
    uint32_t fsEnd;
    // The device refuses to read the block at fsStart: a warning, then the
    // cleared state under the range just reported.
    bool readFails;
    // The entry chosen in the list once it is loaded, or -1.
    int select;
    // A few cells worked out by hand, with the selection made.
    std::vector<KnownCell> known;
    // Where the case is about names: those of entries 0, 1, 2, .. by hand.
    std::vector<std::string> names;
};

std::vector<DamagedImage> DamagedCorpus();

// Descriptions made from a seed, so the same bytes come back every run.
std::string RandomBytesDescription(uint32_t seed);
std::string RandomChainsDescription(uint32_t seed);
