#include "sector_chains.h"

#include "master_block.h"

std::vector<int> EverySector(int step, int first) {
    std::vector<int> sectors;
    for (int k = 0; k < SECTOR_COUNT; ++k)
        sectors.push_back(((first + k * step) % SECTOR_COUNT + SECTOR_COUNT) % SECTOR_COUNT);
    return sectors;
}

std::string ChainFile(int entry, const std::string& name, const std::vector<int>& sectors) {
    std::string d = "file " + std::to_string(entry) + " \"" + name + "\"";
    for (int s : sectors)
        d += " " + std::to_string(s);
    return d + "\n";
}
