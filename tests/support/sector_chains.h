// Long chains for image descriptions (tools/image_builder.h): through every
// sector of the map, the longest a sound chain can be, and shared by every
// entry of the directory, the heaviest block there is to walk.
#pragma once

#include <string>
#include <vector>

// Every sector 0..495 once: position k holds sector (first + k * step) mod
// 496. step must share no factor with 496 (1, -1, 7, ...).
std::vector<int> EverySector(int step = 1, int first = 0);

// "file ENTRY "NAME" S0 S1 ...": the entry's chain through the sectors given,
// in that order, ending in FAT_END.
std::string ChainFile(int entry, const std::string& name, const std::vector<int>& sectors);

// Entry 0's chain through the sectors given, and every other entry of the
// directory live and starting at the same first sector, so walking the same
// chain.
std::string EveryEntryOnOneChain(const std::vector<int>& sectors);
