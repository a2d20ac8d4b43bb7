#include "area_image.h"

const unsigned char* SectorInImage(const std::vector<unsigned char>& bytes, int s) {
    size_t offset = (size_t)s * SECTOR_SIZE;
    if (s < 0 || offset + SECTOR_SIZE > bytes.size())
        return nullptr;
    return bytes.data() + offset;
}
