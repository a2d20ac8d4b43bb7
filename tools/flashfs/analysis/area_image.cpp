/*
 * Checks a sector number against the image or map it indexes before any lookup, and gathers the
 * unread sectors inside the area.
 */
#include "area_image.h"

const unsigned char* SectorInImage(const std::vector<unsigned char>& bytes, int s) {
    // A negative s wraps here, but the next test rejects it before the offset is used.
    size_t offset = (size_t)s * SECTOR_SIZE;
    if (s < 0 || offset + SECTOR_SIZE > bytes.size())
        return nullptr;
    return bytes.data() + offset;
}

bool SectorUnread(const AreaImage& image, int s) {
    if (s < 0 || (size_t)s >= image.reads.size())
        return false;
    return image.reads[s] != SECTOR_BYTES_READ;
}

std::vector<int> UnreadSectors(const AreaImage& image) {
    std::vector<int> out;
    for (int s = 0; s < SECTOR_COUNT; ++s)
        if (SectorUnread(image, s) && SectorInArea(image.fsStart, image.fsEnd, s))
            out.push_back(s);
    return out;
}
