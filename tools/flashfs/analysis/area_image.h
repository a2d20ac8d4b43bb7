// What every analysis starts from: the master block and the area's range,
// wherever they were read from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "master_block.h"

// What a rescue map (the ddrescue mapfile `flashfs image` writes beside an
// image) says of one sector's bytes in the area.
enum SectorRead {
    SECTOR_BYTES_READ,       // read from the device: the image's bytes are the device's
    SECTOR_BYTES_NOT_TRIED,  // never read: the image's bytes there are filler
    SECTOR_BYTES_BAD,        // every read failed: the image's bytes there are filler
};

struct AreaImage {
    MasterBlock block;
    uint32_t fsStart;
    uint32_t fsEnd;
    std::string label;  // the path as given, or "device"
    uint64_t imageBytes = 0;  // the image's length from the offset on; 0 for the device
    bool endFromLength = false;  // no --fs-end: the area was taken to end where the file does
    // From a rescue map, when one was read with the image: one state per
    // sector 0..495. Empty when there was none: then every byte the image
    // holds counts as read.
    std::vector<SectorRead> reads = {};
    std::string mapLabel = {};  // the map's path as given, or empty
    // Read with --offset from a larger dump (a whole chip's): the area begins
    // offset bytes into it, and the dump may go on past the area by nature.
    bool atOffset = false;
    uint64_t offset = 0;
};

// True when a map says sector s's bytes were never read or could not be
// read, so that what the image holds there is not the device's.
bool SectorUnread(const AreaImage& image, int s);

// Sector s's 4096 bytes in an image of the whole area, or nullptr when the
// image ends before the sector does.
const unsigned char* SectorInImage(const std::vector<unsigned char>& bytes, int s);

// The sectors of the area (in sector order) whose bytes a map says were
// not read; empty without a map. Sectors outside the area hold nothing of
// the device's, read or not, and are left out.
std::vector<int> UnreadSectors(const AreaImage& image);
