/*
 * Builds an image and overwrites all but its first sector.
 */
#include "patterned_image.h"

#include "image_builder.h"
#include "master_block.h"

std::vector<unsigned char> PatternedImage(const std::string& description) {
    std::vector<unsigned char> image = BuildImageOrThrow(description);
    // k * 7 alone repeats every 256 bytes in the low byte kept here; the sector term shifts it.
    for (size_t k = SECTOR_SIZE; k < image.size(); ++k)
        image[k] = (unsigned char)(k * 7 + k / SECTOR_SIZE * 13);
    return image;
}

std::vector<unsigned char> PatternedSectors(int sectors) {
    return PatternedImage("sectors " + std::to_string(sectors) + "\nfat 0 system\n");
}
