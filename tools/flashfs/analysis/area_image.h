// What every analysis starts from: the master block and the area's range,
// wherever they were read from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "master_block.h"

struct AreaImage {
    MasterBlock block;
    uint32_t fsStart;
    uint32_t fsEnd;
    std::string label;  // the path as given, or "device"
    uint64_t imageBytes = 0;  // the image's length from the offset on; 0 for the device
};

// Sector s's 4096 bytes in an image of the whole area, or nullptr when the
// image ends before the sector does.
const unsigned char* SectorInImage(const std::vector<unsigned char>& bytes, int s);
