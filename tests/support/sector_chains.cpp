/*
 * Builds sector orders and writes them as description text, each statement ended by a line feed so
 * that the pieces can be joined.
 */
#include "sector_chains.h"

#include "master_block.h"

std::vector<int> EverySector(int step, int first) {
    std::vector<int> sectors;
    // Adding SECTOR_COUNT lifts a negative remainder: step -1, first 0, k 1 gives -1, then 495.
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

std::string EveryEntryOnOneChain(const std::vector<int>& sectors) {
    std::string d = ChainFile(0, "F0", sectors);
    // sectors must not be empty, because front() is read here.
    for (int j = 1; j < DIR_ENTRY_COUNT; ++j)
        d += "file " + std::to_string(j) + " \"F" + std::to_string(j) + "\" empty\nfirst " +
             std::to_string(j) + " " + std::to_string(sectors.front()) + "\n";
    return d;
}
