// What the catalogue keeps of one dump: the facts the analysis gives of it
// (check, cell facts, recovery), gathered once and put in the words the
// other outputs use, ready to be stored as rows. Nothing here walks a chain
// or classifies a sector itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "area_image.h"
#include "check.h"
#include "vocabulary.h"

struct EntryRow {
    int index;
    EntryUse use;
    std::string nameBytes;  // ShownNameBytes: as stored (byte 0 lost when not in use); blank: empty
    std::string nameText;   // decoded from code page 932 into UTF-8
    bool walked;            // false for a blank entry: nothing to read, the rest is empty
    uint16_t first;
    int chainLength;
    std::string endKind;    // ChainEndKindWord, such as "revisit"
    std::string endText;    // ChainEndText, as info gives it
    std::string contentSha256;  // of the bytes cat would give
    bool whole;                 // RecoveredWhole
};

struct ProblemRow {
    ProblemKind kind;
    int entry;   // -1 when none
    int sector;  // -1 when none
    std::string text;  // check's words, names in UTF-8
};

struct SectorRow {
    int state;     // CellState on the map with nothing selected
    int entry;     // the entry whose chain decides the cell, or -1
    int position;  // its position there, or -1
    uint16_t fat;
    int read;      // -1: no map was read; else a SectorRead
};

struct DumpRows {
    std::string sha256;  // of the whole file
    uint64_t size;
    uint32_t fsStart;
    uint32_t fsEnd;
    CheckVerdict verdict;
    std::string verdictWhy;  // why it looks like no master block, when it does
    int problemCounts[PROBLEM_KIND_COUNT];
    std::vector<EntryRow> entries;    // all 96, by index
    std::vector<ProblemRow> problems; // in check's order
    std::vector<SectorRow> sectors;   // all 496, by sector
    std::string mapLabel;             // the rescue map read with the image, or empty
};

// The rows of an image of the whole area; bytes is the whole file and
// sha256 its digest.
DumpRows GatherDumpRows(const AreaImage& image, const std::vector<unsigned char>& bytes,
                        const std::string& sha256);
