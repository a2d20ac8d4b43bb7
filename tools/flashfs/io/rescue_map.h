// The map file that `flashfs image` writes beside an image: which bytes of
// the image were read from the device, in GNU ddrescue's mapfile format so
// that ddrescuelog reads it. Positions and sizes are offsets in the image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What is known of one sector of the image; the characters are the map's.
constexpr char SECTOR_NOT_TRIED = '?';  // never read, or outside the area
constexpr char SECTOR_READ = '+';       // its bytes in the area are in the image
constexpr char SECTOR_BAD = '-';        // every read of it failed

struct MapBlock {
    uint64_t pos;
    uint64_t size;
    char status;  // one of ?*/-+ (ddrescue's own * and / are read, never written)
};

// The comment lines and the status line before the blocks.
struct MapHeader {
    std::string version;      // flashfs's
    std::string commandLine;  // printable already: no control bytes
    std::string startTime;    // "2026-12-24 14:06:02"
    std::string currentTime;
    std::string statusMessage;  // "Finished", "Interrupted by user", ...
    uint64_t currentPos;
    bool finished;              // the status line's '+'; '?' (copying) otherwise
};

// The blocks of an image of states.size() sectors. Sector i covers
// 4096 * i .. 4096 * (i + 1); of a sector that areaBytes[i] says lies only
// partly in the area, the bytes past the area are '?' (never tried) whatever
// the sector's state. A sector wholly outside (areaBytes 0) has its state
// throughout. Neighbours of one status are one block.
std::vector<MapBlock> MapBlocks(const std::vector<char>& states, const std::vector<uint32_t>& areaBytes);

// The blocks of the first length bytes: an image of the area ends where the
// area does, so its map does too.
std::vector<MapBlock> ClipBlocks(const std::vector<MapBlock>& blocks, uint64_t length);

// The whole file, as ddrescue lays it out.
std::string FormatRescueMap(const MapHeader& header, const std::vector<MapBlock>& blocks);

// Reads a map file's text: comments ('#' at the start of a line or after a
// space), the status line, then blocks that must start at 0, follow each
// other without gap or overlap and end at imageSize. Numbers are decimal or
// 0x hex; one with a leading 0 would be octal to ddrescue and is refused
// rather than misread. Returns false with a one-line message (with the line
// number) for anything else.
bool ParseRescueMap(const std::string& text, uint64_t imageSize, std::vector<MapBlock>& blocks,
                    std::string& error);

// The state of sector i by the blocks: read when every byte of it that lies
// in the area (the whole sector when none does) is '+', bad when one of them
// failed ('-', '*' or '/'), otherwise not tried.
char SectorStateFromMap(const std::vector<MapBlock>& blocks, int i, uint32_t areaBytes);
