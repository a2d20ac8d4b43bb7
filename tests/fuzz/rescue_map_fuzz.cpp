// ParseRescueMap on any text: it never crashes, refuses with one line, and
// what it takes survives the round trips flashfs image makes of it: the
// blocks formatted by FormatRescueMap read back the same, clipped by
// ClipBlocks they still cover exactly the shorter image, and the sectors'
// states taken from them give the same states again through MapBlocks.
//
// Input: the image's size in bytes as a little-endian 64-bit value, then the
// map's text.
#include <cstring>
#include <vector>

#include "flashfs_fuzz.h"
#include "image_read.h"
#include "rescue_map.h"

namespace {

bool SameBlocks(const std::vector<MapBlock>& a, const std::vector<MapBlock>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (a[k].pos != b[k].pos || a[k].size != b[k].size || a[k].status != b[k].status)
            return false;
    return true;
}

// Starts at 0, no gap or overlap, no empty block, ends at length.
bool Covers(const std::vector<MapBlock>& blocks, uint64_t length) {
    uint64_t next = 0;
    for (const MapBlock& b : blocks) {
        if (b.pos != next || b.size == 0 || b.size > length - next)
            return false;
        next += b.size;
    }
    return next == length;
}

std::string Formatted(const std::vector<MapBlock>& blocks) {
    MapHeader header{"0", "flashfs image fuzz", "2026-12-24 14:06:02", "2026-12-24 14:06:03",
                     "Finished", 0, true};
    return FormatRescueMap(header, blocks);
}

void RequireReadBack(const std::vector<MapBlock>& blocks, uint64_t length, const char* what) {
    std::string text = Formatted(blocks);
    std::vector<MapBlock> again;
    std::string error;
    Require(ParseRescueMap(text, length, again, error), what, text + error);
    Require(SameBlocks(blocks, again), what, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8)
        return 0;
    uint64_t imageSize = 0;
    for (int k = 0; k < 8; ++k)
        imageSize |= static_cast<uint64_t>(data[k]) << (8 * k);
    std::string text(reinterpret_cast<const char*>(data) + 8, size - 8);
    std::vector<MapBlock> blocks;
    std::string error;
    if (!ParseRescueMap(text, imageSize, blocks, error)) {
        Require(!error.empty() && error.find('\n') == std::string::npos,
                "a refusal is not one line", error);
        return 0;
    }
    Require(Covers(blocks, imageSize), "the blocks do not cover the image", text);
    RequireReadBack(blocks, imageSize, "the formatted map does not read back the same");

    // Shorter by what the size's low bits say: a cut within a block, at its
    // edge or nowhere.
    uint64_t length = imageSize - imageSize % (1 + (data[0] & 0x3F) * 997);
    std::vector<MapBlock> clipped = ClipBlocks(blocks, length);
    if (length > 0) {
        Require(Covers(clipped, length), "the clipped blocks do not cover the shorter image", text);
        RequireReadBack(clipped, length, "the clipped map does not read back the same");
    }
    for (size_t k = 0; k + 1 < clipped.size(); ++k)
        Require(SameBlocks({clipped[k]}, {blocks[k]}), "clipping changed an earlier block", text);

    // As flashfs image resumes: sector states from the map, and back.
    if (imageSize > uint64_t(SECTOR_SIZE) * SECTOR_COUNT)
        return 0;
    int sectors = static_cast<int>((imageSize + SECTOR_SIZE - 1) / SECTOR_SIZE);
    std::vector<uint32_t> areaBytes;
    std::vector<char> states;
    for (int i = 0; i < sectors; ++i) {
        areaBytes.push_back(SectorBytesInArea(0, static_cast<uint32_t>(imageSize), i));
        states.push_back(SectorStateFromMap(blocks, i, areaBytes[i]));
    }
    Require(AreaImageLength(areaBytes) == imageSize, "the image's length is not the area's", text);
    std::vector<MapBlock> rebuilt = ClipBlocks(MapBlocks(states, areaBytes), imageSize);
    Require(Covers(rebuilt, imageSize), "the rebuilt blocks do not cover the image", text);
    RequireReadBack(rebuilt, imageSize, "the rebuilt map does not read back the same");
    for (int i = 0; i < sectors; ++i)
        Require(SectorStateFromMap(rebuilt, i, areaBytes[i]) == states[i],
                "a sector's state changed through the map", text);
    return 0;
}
