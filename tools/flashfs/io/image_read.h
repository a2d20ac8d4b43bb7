// How `flashfs image` reads the area: large reads while they succeed, a
// failed read split in halves down to single sectors, a failing sector tried
// again a number of times before it counts as unreadable. Platform-free: the
// device, the storing of the bytes and the interruption come in as calls, so
// the strategy is tested on the host against a fake device.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// The largest read: 64 sectors, 256 KiB.
constexpr int IMAGING_CHUNK_SECTORS = 64;

// Bytes of sector i that lie in the area: 0 when its start address (which
// wraps at 2^32, as the viewer computes it) is at or past fsEnd, otherwise
// SECTOR_SIZE or, for a sector that ends past fsEnd, the bytes up to fsEnd.
uint32_t SectorBytesInArea(uint32_t fsStart, uint32_t fsEnd, int i);

// How long an image of the area is: up to the last byte of the area among
// sectors 0 .. areaBytes.size() - 1 (areaBytes[i] from SectorBytesInArea),
// so that the image, read back, has the device's area as its length.
uint64_t AreaImageLength(const std::vector<uint32_t>& areaBytes);

struct ImagingCounts {
    int total = 0;       // sectors to read in this run
    int done = 0;        // of which read or given up
    int unreadable = 0;  // given up
    int reads = 0;       // calls to the device
    uint64_t bytesRead = 0;
    uint64_t position = 0;  // image offset of the read under way, or where it stopped
};

struct ImagingCalls {
    // One device read of count bytes at address into dest; true on success.
    std::function<bool(unsigned char* dest, uint32_t address, uint32_t count)> read;
    // The bytes of sectors first .. first + count - 1 after a good read,
    // n bytes (the last sector may be short); their states already say read.
    // False stops the run: they could not be kept, and their states go back.
    std::function<bool(int first, int count, const unsigned char* bytes, size_t n)> store;
    // Asked before every read; true stops the run.
    std::function<bool()> interrupted;
    // After every read; may be empty.
    std::function<void(const ImagingCounts&)> progress;
};

enum ImagingEnd { IMAGING_DONE, IMAGING_INTERRUPTED, IMAGING_STORE_FAILED };

// Reads every sector whose state is not SECTOR_READ and that lies at least
// partly in the area, in order, updating states as it goes (SECTOR_READ, or
// SECTOR_BAD after 1 + retries failed reads of it alone; a sector whose read
// failed once is SECTOR_BAD until it reads well). Sectors are read together
// only where their addresses follow on without wrapping.
ImagingEnd ReadSectors(uint32_t fsStart, uint32_t fsEnd, int retries, std::vector<char>& states,
                       const ImagingCalls& calls, ImagingCounts& counts);
