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
    bool hasOffset = false;  // --offset given: the file is a larger dump holding the area
};

// read() on a file descriptor that retries an interrupted call: the bytes
// read, 0 at the end, -1 on an error (errno says which).
long long ReadSome(int fd, unsigned char* buffer, size_t n);

// Decimal or 0x hex, 0 to 0xFFFFFFFF; no sign, no spaces.
bool ParseAddress(const std::string& text, uint32_t& value);

// The area for an image file of fileSize bytes from the offset on. By
// default it starts at 0 and is as long as the file, or 496 sectors when the
// file holds only the master block; with --offset, at most 496 sectors, as
// a larger dump goes on past the area. --fs-start alone moves it, keeping
// that length. The end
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

// The same, keeping the image's bytes: bytes[0] is byte 0 of the master
// block. For the commands that read what the files hold. Without --offset
// every byte to the end of the file (at most IMAGE_MAX_BYTES, else
// refused). With --offset only the area's, as far as the file holds them
// (an area over IMAGE_MAX_BYTES is refused, the file may be any size): a
// regular file is read there in place, a stream is read through to its end
// in constant memory, discarding what lies outside the area.
bool LoadImageWhole(const std::string& path, const RangeOptions& range, AreaImage& image,
                    std::vector<unsigned char>& bytes, std::string& error);

// LoadImageWhole, with fileSha256 set to the digest of the whole file (every
// byte, not only the area's). A regular file is read once more for it; a
// stream is digested as it goes by.
bool LoadImageWholeDigested(const std::string& path, const RangeOptions& range, AreaImage& image,
                            std::vector<unsigned char>& bytes, std::string& fileSha256,
                            std::string& error);

// Reads a dump through (a file or a stream, "-" standard input) in large
// chunks and scores the block at every 4 KiB step, keeping only the best
// (analysis/dump_scan.h): constant memory whatever the dump's length. A
// dump shorter than a block is no error; it has no blocks. Returns false
// with a one-line message when it cannot be read.
struct ScanSummary;
bool ScanDump(const std::string& path, ScanSummary& summary, std::string& error);
