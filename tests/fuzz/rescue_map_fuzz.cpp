// ParseRescueMap on any text: it never crashes, refuses with one line, and
// what it takes survives the round trips flashfs image makes of it: the
// blocks formatted by FormatRescueMap read back the same, clipped by
// ClipBlocks they still cover exactly the shorter image, and the sectors'
// states taken from them give the same states again through MapBlocks.
//
// A map that reads is also laid over an image of that size, at an offset,
// as the reading commands lay it, and rendered (the map's text, ls's,
// check's and info's JSON, info's text, a file's recovery): whatever it
// says, the outputs stay whole and every unread sector is told, never its
// bytes.
//
// Input: the image's size in bytes as a little-endian 64-bit value, then the
// map's text.
#include <algorithm>
#include <cstring>
#include <vector>

#include "check.h"
#include "check_words.h"
#include "entry_facts.h"
#include "flashfs_fuzz.h"
#include "image_map.h"
#include "image_read.h"
#include "info_words.h"
#include "listing.h"
#include "map_text.h"
#include "recovery.h"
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

// Entry 0 runs 1 2 3, entry 1 starts at the master block, entry 2 at 300
// and 301: chains near the start, through the block and far out.
MasterBlock FixedBlock() {
    MasterBlock mb;
    memset(mb.bytes, 0, sizeof mb.bytes);
    for (int i = 0; i < SECTOR_COUNT; ++i)
        SetFatEntry(mb, i, FAT_FREE);
    SetFatEntry(mb, 0, FAT_SYSTEM);
    const struct {
        int entry;
        char name;
        std::vector<int> chain;
    } files[] = {{0, 'A', {1, 2, 3}}, {1, 'B', {0}}, {2, 'C', {300, 301}}};
    for (const auto& f : files) {
        DirEntryBytes(mb, f.entry)[0] = (unsigned char)f.name;
        SetDirEntryFirstSector(mb, f.entry, (uint16_t)f.chain[0]);
        for (size_t k = 0; k < f.chain.size(); ++k)
            if (f.chain[k] != 0)
                SetFatEntry(mb, f.chain[k], k + 1 < f.chain.size() ? (uint16_t)f.chain[k + 1] : FAT_END);
    }
    for (int j = 3; j < DIR_ENTRY_COUNT; ++j)
        DirEntryBytes(mb, j)[0] = 0xFF;
    return mb;
}

void RequireRendered(const std::string& text, uint64_t fileSize, uint8_t knob) {
    uint64_t offset = (knob & 0x40) != 0 && fileSize >= (uint64_t)SECTOR_SIZE ? SECTOR_SIZE : 0;
    AreaImage image{FixedBlock(), 0, 0, "fuzz.img"};
    image.imageBytes = fileSize - offset;
    const uint64_t most = (uint64_t)SECTOR_SIZE * SECTOR_COUNT;
    image.fsEnd = (uint32_t)(image.imageBytes == 0 ? 1 : image.imageBytes < most ? image.imageBytes : most);
    std::string error;
    Require(ApplyRescueMap(text, fileSize, offset, image, error), "a map that reads is not applied",
            text + error);
    image.mapLabel = "fuzz.map";
    Require(image.reads.size() == (size_t)SECTOR_COUNT, "not one state per sector", text);
    for (int s = 0; s < SECTOR_COUNT; ++s)
        if ((uint64_t)s * SECTOR_SIZE >= image.imageBytes)
            Require(image.reads[s] == SECTOR_BYTES_NOT_TRIED, "a sector past the image counts as tried", text);

    bool colour = (knob & 1) != 0;
    std::string map = FormatMap(image, 0, NAME_UTF8, colour);
    RequireTerminalSafe(map, NAME_UTF8, "map with a rescue map", colour);
    // Marks stand only in the grid's 31 rows, one per unread sector of the area.
    size_t gridEnd = 0;
    for (int line = 0; line < 32; ++line)
        gridEnd = map.find('\n', gridEnd) + 1;
    size_t marks = 0;
    for (size_t k = 0; k < gridEnd; ++k)
        marks += map[k] == '?' || map[k] == '!';
    Require(marks == UnreadSectors(image).size(), "the grid's marks are not the unread sectors", map);

    RequireJson(FormatListingJson(image, ListEntries(image.block, true)), "ls --json with a map");
    RequireJson(FormatCheckJson(image, CheckMasterBlock(image.block, image.fsStart, image.fsEnd)),
                "check --json with a map");
    RequireTerminalSafe(FormatCheckText(image, CheckImage(image), NAME_UTF8), NAME_UTF8,
                        "check with a map");
    for (int s : {0, 1, 5, 300, SECTOR_COUNT - 1}) {
        CellFacts f = FindCellFacts(image.block, image.fsStart, image.fsEnd, -1, s);
        RequireJson(FormatCellJson(image, f), "info --sector --json with a map");
        RequireTerminalSafe(FormatCellText(image, f, NAME_UTF8), NAME_UTF8, "info --sector with a map");
    }
    EntryFacts facts = GatherEntryFacts(image, 0);
    RequireJson(FormatEntryJson(image, facts), "info --json with a map");
    RequireTerminalSafe(FormatEntryReadText(image, facts), NAME_UTF8, "info with a map");

    // A file's unread sectors are holes, whatever the image holds there.
    if (image.imageBytes > most)
        return;
    std::vector<unsigned char> bytes((size_t)image.imageBytes, 0x5A);
    for (int j = 0; j < 3; ++j) {
        RecoveredFile f = RecoverFile(image, bytes, j);
        for (int k = 0; k < f.chain.end.length && (size_t)(k + 1) * SECTOR_SIZE <= f.content.size(); ++k) {
            int s = f.chain.sectors[k];
            bool hole = std::find(f.unread.begin(), f.unread.end(), s) != f.unread.end();
            bool whole = (uint64_t)s * SECTOR_SIZE +
                             SectorBytesInArea(image.fsStart, image.fsEnd, s) <= bytes.size();
            Require(hole == (SectorUnread(image, s) && whole),
                    "an unread sector is not a hole", text);
            if (hole)
                for (int b = 0; b < SECTOR_SIZE; ++b)
                    Require(f.content[(size_t)k * SECTOR_SIZE + b] == MISSING_BYTE,
                            "an unread sector's bytes came out", text);
        }
    }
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
    RequireRendered(text, imageSize, data[0]);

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
