// Where the master block and the area's range come from: an image file of
// the area (byte 0 is the master block), or the device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "area_image.h"
#include "master_block.h"

// --fs-start, --fs-end and --offset as given on the command line.
struct RangeOptions {
    bool hasStart;
    bool hasEnd;
    uint32_t start;
    uint32_t end;
    uint64_t offset = 0;  // where byte 0 of the area lies in the file (--offset)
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

// Reads the master block at range.offset and sizes the area from what
// follows it. "-" is standard input. A regular file is read in place; a
// pipe, a FIFO, a character device or standard input is read through to its
// end and refused past IMAGE_MAX_BYTES, keeping only the master block. A
// FIFO is opened without waiting for a writer: with none it reads as empty.
// A terminal is refused: it would only wait for an image to be typed.
// Returns false with a one-line message (the path escaped for a terminal)
// when the file cannot be read or holds no master block at the offset.
bool LoadImageFile(const std::string& path, const RangeOptions& range, AreaImage& image,
                   std::string& error);

// The same, keeping every byte of the area from range.offset to the end
// (at most IMAGE_MAX_BYTES, else refused): bytes[0] is byte 0 of the master
// block. For the commands that read what the files hold.
bool LoadImageWhole(const std::string& path, const RangeOptions& range, AreaImage& image,
                    std::vector<unsigned char>& bytes, std::string& error);
