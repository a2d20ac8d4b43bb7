// The consistency check: every problem of a master block with the sector or
// entry it concerns. Read only; each problem is reported once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image_input.h"
#include "names.h"

enum ProblemKind {
    PROBLEM_UNTERMINATED_NAME,  // a live entry's name has no 0x00 in bytes 0..25
    PROBLEM_BAD_FIRST_SECTOR,   // firstSector is neither FAT_END nor 0..495
    PROBLEM_BEYOND_AREA,        // the chain reaches a sector past the area's end (first one)
    PROBLEM_INTO_SYSTEM,        // the chain reaches an in-area sector marked system
    PROBLEM_INTO_INVALID,       // ... marked invalid
    PROBLEM_INTO_FREE,          // ... marked free
    PROBLEM_LOOP_SELF,          // a sector of the chain links to itself
    PROBLEM_LOOP_START,         // a sector links back to the chain's first sector
    PROBLEM_LOOP_MIDDLE,        // a sector links back to a later sector of the chain
    PROBLEM_DUPLICATE_NAME,     // two or more live entries with the same name
    PROBLEM_BAD_LINK,           // a FAT value that is no link and no marker
    PROBLEM_SHARED_SECTOR,      // a sector on the chains of several entries
    PROBLEM_ORPHAN,             // an in-area sector with a link or FAT_END on no chain
};

struct ChainStep {
    int entry;
    int position;
};

struct Problem {
    ProblemKind kind;
    int entry;                      // -1 for a sector's problem
    int sector;                     // -1 for an entry's problem without a sector
    int position;                   // of sector in entry's chain, or -1
    int target;                     // loops: the sector linked back to
    int targetPosition;             // loops: its position in the chain
    uint16_t value;                 // bad first sector, bad link, orphan: the value
    std::vector<ChainStep> owners;  // bad link, shared sector: the chains through it
    std::vector<int> entries;       // duplicate name: all its entries
};

// Problems in a fixed order: entries 0..95 (each in chain order), duplicate
// names by their first entry, then sectors 0..495.
std::vector<Problem> CheckMasterBlock(const MasterBlock& mb, uint32_t fsStart, uint32_t fsEnd);

// The kind's name in both outputs, such as "loop-self".
const char* ProblemKindName(ProblemKind kind);

// One line per problem, then "LABEL: N problems" (or "no problems").
std::string FormatCheckText(const AreaImage& image, const std::vector<Problem>& problems,
                            NameMode mode);
std::string FormatCheckJson(const AreaImage& image, const std::vector<Problem>& problems);
