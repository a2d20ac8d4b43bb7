// Images whose every byte past the master block is a pattern of its offset
// and its sector, so that a byte read from the wrong place, or a sector read
// twice into two places, cannot match.
#pragma once

#include <string>
#include <vector>

// The image the description builds, patterned past its first sector.
std::vector<unsigned char> PatternedImage(const std::string& description);
// sectors sectors, sector 0 system and the rest patterned.
std::vector<unsigned char> PatternedSectors(int sectors);
