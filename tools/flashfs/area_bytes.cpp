/*
 * Reads an image file into memory, takes its first sector as the master block and has the area's
 * bounds resolved from the file's length. LoadAreaFile accepts a file of one sector;
 * LoadWholeImage builds on it for work on file content and refuses that case. SectorInImage then
 * looks up sectors in the loaded bytes.
 */
#include "area_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "numbers.h"

bool LoadAreaFile(const std::string& path, const RangeOptions& range, AreaImage& image,
                  std::vector<unsigned char>& bytes, std::string& error) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        error = path + ": cannot open: " + strerror(errno);
        return false;
    }
    bytes.clear();
    // One byte past the limit tells a file that is too long.
    std::vector<unsigned char> chunk(1 << 20);
    bool readError = false, tooLong = false;
    int readErrno = 0;
    for (;;) {
        size_t n = fread(chunk.data(), 1, chunk.size(), f);
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
        // Tested after the append, so a file of exactly the limit passes and the buffer can
        // overshoot by at most one chunk.
        if (bytes.size() > IMAGE_MAX_BYTES) {
            tooLong = true;
            break;
        }
        // A short read means end of file or an error, which ferror tells apart. errno is saved
        // here because fclose may change it.
        if (n < chunk.size()) {
            readError = ferror(f) != 0;
            readErrno = errno;
            break;
        }
    }
    fclose(f);
    if (readError) {
        error = path + ": cannot read: " + strerror(readErrno);
        return false;
    }
    if (tooLong) {
        error = path + ": more than " + std::to_string(IMAGE_MAX_BYTES >> 20) +
                " MiB, larger than any area image";
        return false;
    }
    if (bytes.size() < (size_t)SECTOR_SIZE) {
        error = path + ": " + std::to_string(bytes.size()) +
                " bytes, shorter than a master block (" + std::to_string(SECTOR_SIZE) + " bytes)";
        return false;
    }
    // The length test above guarantees a full sector to copy.
    memcpy(image.block.bytes, bytes.data(), SECTOR_SIZE);
    image.label = path;
    return ResolveArea(bytes.size(), range, image.fsStart, image.fsEnd, error);
}

bool LoadWholeImage(const CommandLine& cl, AreaImage& image, std::vector<unsigned char>& bytes,
                    std::string& error) {
    const Operand& operand = cl.operands[0];
    if (operand.device) {
        error = "--device gives only the master block; this needs an image of the whole area";
        return false;
    }
    if (!LoadAreaFile(operand.text, cl.range, image, bytes, error))
        return false;
    if (bytes.size() == (size_t)SECTOR_SIZE) {
        error = operand.text +
                ": holds only the master block (4096 bytes); the files' content "
                "needs an image of the whole area";
        return false;
    }
    return true;
}

// Null unless the whole sector is held: with 10000 bytes, sector 1 ends at 8192 and is returned,
// sector 2 would end at 12288 and is not. The pointer goes into the vector, so resizing that may
// invalidate it.
const unsigned char* SectorInImage(const std::vector<unsigned char>& bytes, int s) {
    size_t offset = (size_t)s * SECTOR_SIZE;
    if (s < 0 || offset + SECTOR_SIZE > bytes.size())
        return nullptr;
    return bytes.data() + offset;
}
