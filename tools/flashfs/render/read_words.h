// What a rescue map says of a sector's bytes, in words: the one place the
// outputs take them from.
#pragma once

#include <string>
#include <vector>

#include "area_image.h"

// "read", "not-tried", "bad": JSON's "read" field.
const char* SectorReadWord(SectorRead read);

// What the word means: "never tried", "every read of it failed".
const char* SectorReadMeaning(SectorRead read);

// The mark the map's text puts before an unread cell's letter: '?' never
// tried, '!' bad; ' ' for a read one.
char SectorReadMark(SectorRead read);

// "the master block is unread (the map M says sector 0 is bad: every read
// of it failed): ...".
std::string UnreadMasterBlockText(const AreaImage& image);

// What check says of the map read with the image, when there is one: "the
// map M marks 2 sectors of the area unread (bad: 5; never tried: 6); ...",
// or that it marks none. Empty without a map.
std::string MapSummaryText(const AreaImage& image);

// "5, 6, 9" for a list of sectors.
std::string SectorListText(const std::vector<int>& sectors);
