// The rescue map read with an image: given with --map, or IMAGE.map found
// beside an image file. It fills AreaImage::reads, so that every command
// tells bytes the device never gave from the device's own.
#pragma once

#include <cstdint>
#include <string>

#include "area_image.h"

// Larger than any map of an image of IMAGE_MAX_BYTES.
constexpr uint64_t RESCUE_MAP_MAX = 16 * 1024 * 1024;

struct MapReading {
    std::string path;  // the map read, or "" when none was
    std::string text;  // its bytes, for its digest
    // One line for standard error, or "": which map was found beside the
    // image, or why one found there was left alone.
    std::string note;
    bool ignored = false;  // the note says a found map was left alone
};

// Sets image.reads from a map's text. fileBytes is the image file's whole
// length, where the map's blocks must end; sector s lies at offset + 4096 * s
// in the file. A sector whose bytes in the area reach past the file's end
// is not tried. False with a one-line message (its line number first, when
// a line is at fault) for a map that does not fit.
bool ApplyRescueMap(const std::string& text, uint64_t fileBytes, uint64_t offset,
                    AreaImage& image, std::string& error);

// The map of an image loaded from imagePath at offset. With mapPath given
// it is read as asked. Without, imagePath + ".map" is read when the image is
// a regular file and the map one too (not a link), owned by the image's
// owner or by the user running this, and writable by no group or other
// user: a map planted in a shared folder must not change what is shown.
// A map found but not taken is told in reading.note and nothing fails.
// False with a one-line message when a map to be read cannot be, or does
// not fit the image.
bool ReadImageMap(const std::string& imagePath, const std::string& mapPath, uint64_t offset,
                  AreaImage& image, MapReading& reading, std::string& error);
