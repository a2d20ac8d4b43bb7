/*
 * Fills an AreaImage from an image file and the optional address range. LoadImageFile reads the
 * master block, measures the file and passes its size to ResolveArea, which works on numbers
 * alone. Each step that fails leaves one message in error and ends the load.
 */
#include "image_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "numbers.h"

bool ParseAddress(const std::string& text, uint32_t& value) {
    uint64_t v = 0;
    if (!ParseUnsigned(text, 0xFFFFFFFFu, v))
        return false;
    value = static_cast<uint32_t>(v);
    return true;
}

bool ResolveArea(uint64_t fileSize, const RangeOptions& range, uint32_t& fsStart,
                 uint32_t& fsEnd, std::string& error) {
    // A file of only the master block stands for a full area of 496 sectors.
    uint64_t length = fileSize == (uint64_t)SECTOR_SIZE ? (uint64_t)SECTOR_SIZE * SECTOR_COUNT
                                                        : fileSize;
    uint64_t start = range.hasStart ? range.start : 0;
    // Summed in 64 bits, so a high start cannot wrap round before the cap below. A file of
    // 0x1F0000 bytes with only --fs-start 0x100000 ends at 0x2F0000.
    uint64_t end = range.hasEnd ? range.end : start + length;
    // Past 4 GiB the end is the top of the address space, as on the device.
    if (end > 0xFFFFFFFFu)
        end = 0xFFFFFFFFu;
    if (end <= start) {
        char text[160];
        snprintf(text, sizeof text,
                 "the area ends at 0x%08llX, not above its start 0x%08llX: --fs-end must lie "
                 "above --fs-start",
                 (unsigned long long)end, (unsigned long long)start);
        error = text;
        return false;
    }
    fsStart = static_cast<uint32_t>(start);
    fsEnd = static_cast<uint32_t>(end);
    return true;
}

// Leaves the position at the end of the file, so the block must be read first. The 64-bit calls
// also measure files past 2 GiB on Windows.
static bool FileSize(FILE* f, uint64_t& size) {
#ifdef _WIN32
    if (_fseeki64(f, 0, SEEK_END) != 0)
        return false;
    long long n = _ftelli64(f);
#else
    if (fseeko(f, 0, SEEK_END) != 0)
        return false;
    long long n = ftello(f);
#endif
    if (n < 0)
        return false;
    size = static_cast<uint64_t>(n);
    return true;
}

bool LoadImageFile(const std::string& path, const RangeOptions& range, AreaImage& image,
                   std::string& error) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        error = path + ": cannot open: " + strerror(errno);
        return false;
    }
    size_t got = fread(image.block.bytes, 1, sizeof image.block.bytes, f);
    bool readError = ferror(f) != 0;
    // Kept now, since the size check and fclose may change errno.
    int readErrno = errno;
    uint64_t size = 0;
    bool sized = !readError && got == sizeof image.block.bytes && FileSize(f, size);
    fclose(f);
    // Tested before the length, because a failed read also comes up short and would be reported as
    // a small file.
    if (readError) {
        error = path + ": cannot read: " + strerror(readErrno);
        return false;
    }
    if (got < sizeof image.block.bytes) {
        error = path + ": " + std::to_string(got) + " bytes, shorter than a master block (" +
                std::to_string(SECTOR_SIZE) + " bytes)";
        return false;
    }
    if (!sized) {
        error = path + ": cannot tell the file's size";
        return false;
    }
    image.label = path;
    return ResolveArea(size, range, image.fsStart, image.fsEnd, error);
}
