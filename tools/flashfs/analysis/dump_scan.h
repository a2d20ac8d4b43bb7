// Finding the area inside a larger dump: how much one 4096-byte block at a
// 4 KiB step looks like a master block, and the best of a whole dump's.
// A block that scores well is plausible, not proven: chance or an old copy
// can look the same.
#pragma once

#include <cstdint>
#include <vector>

#include "master_block.h"

// What one block holds that a master block would, counted.
struct BlockFacts {
    uint64_t offset;       // where the block begins in the dump
    bool fat0System;       // FAT entry 0 is FAT_SYSTEM, as the master block's own is
    int fatSound;          // FAT entries 1..495 that are a marker or a sector number
    int fatLinks;          // ... that are a link to a sector 1..495
    int liveEntries;       // directory entries in use
    int printableNames;    // ... whose name ends within its bytes and is printable in code page 932
    int fileFirstSectors;  // ... whose first sector is a file sector (a link or FAT_END there), or FAT_END
    int soundChains;       // ... whose chain walks to FAT_END without a marker, a loop or sector 0
    int sharedSectors;     // sectors on the sound chains of more than one entry
    int cleanUnused;       // entries not in use that are all 0xFF or all 0x00
    int highestSector;     // the highest sector on a sound chain, or -1
    int score;             // 0..1000 from the counts above; higher is more plausible
    bool plausible;        // the counts pass the bar (see ScoreBlock)
};

// The facts of the 4096 bytes at block, found at offset. Pure: the same
// bytes give the same facts.
BlockFacts ScoreBlock(const unsigned char* block, uint64_t offset);

// The quick test a scan makes first at every step: only a block whose FAT
// entry 0 is FAT_SYSTEM is scored.
bool MayBeMasterBlock(const unsigned char* block);

// The best plausible blocks of a dump, at most SCAN_KEEP, best first (higher
// score, then lower offset), and how many fell short.
constexpr int SCAN_KEEP = 50;
struct ScanSummary {
    uint64_t dumpBytes = 0;       // bytes read
    uint64_t blocks = 0;          // whole 4096-byte blocks at 4 KiB steps
    uint64_t plausibleCount = 0;  // plausible blocks, kept or not
    uint64_t shortCount = 0;      // blocks with FAT entry 0 = FAT_SYSTEM that fall short
    uint64_t firstShort = 0;      // the first of them, when shortCount > 0
    std::vector<BlockFacts> best;
};

// Adds one scored block; memory stays bounded by SCAN_KEEP.
void AddScannedBlock(ScanSummary& summary, const BlockFacts& facts);

// Whether the dump goes on far enough past a block to hold every sector its
// sound chains reach (true when they reach none): a block near the dump's
// end whose files lie past it is the less likely one.
bool DumpHoldsChains(const ScanSummary& summary, const BlockFacts& facts);
