// Fuzzes the sector map and the name reads with any master block, area and
// selection, the way a damaged or hostile device could present them.
//
// Input: up to 4096 bytes of master block (the rest reads 0xFF, as an unread
// block does), then fsStart, fsEnd and the selected entry as little-endian
// 32-bit values. A missing value keeps its default: an area of exactly the
// 496 sectors from address 0, and no selection.
//
// Besides the map's own invariants, the map is checked against one worked out
// here a different way: each entry's walk is cut off after 496 steps instead
// of at a revisit (it reaches the same sectors), and the highest entry that
// reaches a sector is looked for directly instead of letting later writes win.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "master_block.h"
#include "sector_map.h"

namespace {

void Require(bool ok, const char* what, int index) {
    if (ok)
        return;
    std::fprintf(stderr, "sector map fuzz: %s (index %d)\n", what, index);
    std::abort();
}

uint32_t ReadU32LE(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool IsFileState(int state) {
    return state == CELL_FILE || state == CELL_FILE_SELECTED;
}

// What the FAT alone makes of a sector nobody's chain reaches.
int AreaState(const MasterBlock& mb, uint32_t fsStart, uint32_t fsEnd, int i) {
    if (!SectorInArea(fsStart, fsEnd, i))
        return CELL_INVALID;
    switch (FatEntry(mb, i)) {
    case FAT_SYSTEM:
        return CELL_SYSTEM;
    case FAT_INVALID:
        return CELL_INVALID;
    case FAT_FREE:
        return CELL_FREE;
    default:
        return CELL_UNKNOWN;
    }
}

void CheckNames(const MasterBlock& mb) {
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
        const unsigned char* entry = DirEntryBytes(mb, j);
        int length = DirEntryNameLength(mb, j);
        Require(length >= 0 && length <= DE_NAME_MAX, "name length out of range", j);
        Require(length == DE_NAME_MAX || entry[length] == 0x00, "name stops before its 0x00", j);
        Require(std::memchr(entry, 0x00, static_cast<size_t>(length)) == nullptr,
                "name runs past its 0x00", j);
        char name[DE_NAME_MAX + 1];
        std::memset(name, 'x', sizeof name);
        Require(CopyDirEntryName(mb, j, name) == length, "copy length differs", j);
        Require(name[length] == '\0', "copied name not terminated", j);
        Require(std::memcmp(name, entry, static_cast<size_t>(length)) == 0,
                "copied name differs from the entry", j);
    }
}

void CheckMap(const MasterBlock& mb, uint32_t fsStart, uint32_t fsEnd, int32_t selected,
              const SectorMap& map) {
    bool selectable = selected >= 0 && selected < DIR_ENTRY_COUNT &&
                      DirEntryIsLive(mb, selected) &&
                      IsSectorIndex(DirEntryFirstSector(mb, selected));
    for (int s = 0; s < SECTOR_COUNT; ++s) {
        int state = map.state[s];
        Require(state < CELL_STATE_COUNT, "state out of range", s);
        Require(state != CELL_ERROR, "CELL_ERROR assigned", s);
        Require((map.position[s] >= 0) == IsFileState(state), "position and state disagree", s);
        Require(map.position[s] < SECTOR_COUNT, "position past the longest chain", s);
        Require(state != CELL_FILE_SELECTED || selectable, "selected cell without a selection", s);
    }

    // The expected map: for each sector, the highest live entry whose walk
    // reaches it, and where that walk first reaches it.
    int decidedBy[SECTOR_COUNT];
    int32_t expectedPosition[SECTOR_COUNT];
    for (int s = 0; s < SECTOR_COUNT; ++s) {
        decidedBy[s] = -1;
        expectedPosition[s] = -1;
    }
    for (int j = DIR_ENTRY_COUNT - 1; j >= 0; --j) {
        if (!DirEntryIsLive(mb, j))
            continue;
        int32_t firstVisit[SECTOR_COUNT];
        for (int s = 0; s < SECTOR_COUNT; ++s)
            firstVisit[s] = -1;
        uint16_t s = DirEntryFirstSector(mb, j);
        for (int32_t n = 0; n < SECTOR_COUNT && IsSectorIndex(s); ++n) {
            if (firstVisit[s] < 0)
                firstVisit[s] = n;
            s = FatEntry(mb, s);
        }
        for (int t = 0; t < SECTOR_COUNT; ++t) {
            if (firstVisit[t] >= 0 && decidedBy[t] < 0) {
                decidedBy[t] = j;
                expectedPosition[t] = firstVisit[t];
            }
        }
    }
    for (int s = 0; s < SECTOR_COUNT; ++s) {
        int expectedState = decidedBy[s] < 0          ? AreaState(mb, fsStart, fsEnd, s)
                            : decidedBy[s] == selected ? CELL_FILE_SELECTED
                                                       : CELL_FILE;
        Require(map.state[s] == expectedState, "state differs from the expected map", s);
        Require(map.position[s] == expectedPosition[s], "position differs from the expected map",
                s);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MasterBlock mb;
    std::memset(mb.bytes, 0xFF, sizeof mb.bytes);
    size_t blockBytes = size < sizeof mb.bytes ? size : sizeof mb.bytes;
    std::memcpy(mb.bytes, data, blockBytes);

    unsigned char tail[12];
    uint32_t defaults[3] = {0, static_cast<uint32_t>(SECTOR_SIZE) * SECTOR_COUNT, 0xFFFFFFFFu};
    for (int k = 0; k < 12; ++k)
        tail[k] = static_cast<unsigned char>(defaults[k / 4] >> (8 * (k % 4)));
    if (size > blockBytes) {
        size_t extra = size - blockBytes;
        std::memcpy(tail, data + blockBytes, extra < sizeof tail ? extra : sizeof tail);
    }
    uint32_t fsStart = ReadU32LE(tail);
    uint32_t fsEnd = ReadU32LE(tail + 4);
    int32_t selected = static_cast<int32_t>(ReadU32LE(tail + 8));

    SectorMap map = BuildSectorMap(mb, fsStart, fsEnd, selected);
    CheckMap(mb, fsStart, fsEnd, selected, map);
    CheckNames(mb);
    return 0;
}
