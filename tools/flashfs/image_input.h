// Where the master block and the area's range come from: an image file of
// the area (byte 0 is the master block), or the device.
#pragma once

#include <cstdint>
#include <string>

#include "master_block.h"

struct AreaImage {
    MasterBlock block;
    uint32_t fsStart;
    uint32_t fsEnd;
    std::string label;  // the path as given, or "device"
};

// --fs-start and --fs-end as given on the command line.
struct RangeOptions {
    bool hasStart;
    bool hasEnd;
    uint32_t start;
    uint32_t end;
};

// Decimal or 0x hex, 0 to 0xFFFFFFFF; no sign, no spaces.
bool ParseAddress(const std::string& text, uint32_t& value);

// The area for an image file of fileSize bytes. By default it starts at 0
// and is as long as the file, or 496 sectors when the file holds only the
// master block; --fs-start alone moves it, keeping that length. The end
// must lie above the start, or the master block would lie outside its own
// area. Returns false with a one-line message.
bool ResolveArea(uint64_t fileSize, const RangeOptions& range, uint32_t& fsStart,
                 uint32_t& fsEnd, std::string& error);

// Reads the master block and sizes the area. Returns false with a one-line
// message when the file cannot be read or is shorter than a master block.
bool LoadImageFile(const std::string& path, const RangeOptions& range, AreaImage& image,
                   std::string& error);
