// What changed between two images of the area, entry by entry and sector by
// sector in the master block, and in the bytes of whole images, as facts;
// render/diff_words.h puts them in words and JSON.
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

// What the images' bytes past the master block held, side by side. A sector
// is held when the image holds all of its 4096 bytes.
enum ContentSource {
    CONTENT_WHOLE,       // an image file with sectors past the master block
    CONTENT_BLOCK_ONLY,  // an image file of the master block alone
    CONTENT_DEVICE,      // the device, which gives only the master block
};

struct FileContentDiff {
    int index;
    std::string name;  // as the new image has it
    size_t oldBytes;   // the content's length as cat reads it
    size_t newBytes;
    size_t firstDifference;  // the first byte that differs, or the shorter one's end
};

// A file live in both whose chain runs past what one of the images holds:
// its content was not compared.
struct FileNotCompared {
    int index;
    std::string name;
    bool inOld;  // the image that ends first on its chain is the old one
    int sector;  // the first sector on its chain that image does not hold
    bool unread = false;  // it holds the sector, but its map says unread
};

struct ContentFacts {
    ContentSource oldSource, newSource;
    size_t oldSize, newSize;            // bytes each image holds from the master block on
    int oldSectors, newSectors;         // whole sectors each holds, the master block counted
    bool compared;                      // both images hold sectors past the master block
    int comparedSectors;                // sectors 1 .. comparedSectors - 1 were compared
    std::vector<int> sectors;           // those whose bytes differ, by sector
    std::vector<int> unreadSectors;     // left out: a map says one image's bytes are unread
    std::vector<FileContentDiff> files; // by index
    std::vector<FileNotCompared> notCompared;  // by index
};

struct DiffFacts {
    std::vector<EntryDiff> entries;   // by index
    std::vector<SectorDiff> sectors;  // by sector
    ContentFacts content;             // CompareImages: the master blocks alone
};

// Entries count as changed when they became live or stopped being live, or
// when a live entry's name, firstSector or chain changed. Sectors count as
// changed when their state in the map (with no selection), the entry that
// decides the cell or the position in that entry's chain changed.
DiffFacts CompareImages(const AreaImage& oldImage, const AreaImage& newImage);

// The bytes of the sectors both images hold past the master block, and the
// content of every entry live in both, read along its chain as cat reads it.
// bytes are the image's from byte 0 of the master block on; empty ones
// stand for the master block alone. Compares nothing past the master block
// when either image is the device or holds no whole sector past it.
ContentFacts CompareContents(const AreaImage& oldImage, const std::vector<unsigned char>& oldBytes,
                             bool oldIsDevice, const AreaImage& newImage,
                             const std::vector<unsigned char>& newBytes, bool newIsDevice);

// Anything differs: the master block's part or the compared bytes.
bool AnyDifference(const DiffFacts& facts);
