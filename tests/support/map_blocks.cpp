/*
 * Passes over blank lines, comments and the status line, then keeps each line that gives two hex
 * numbers and a status character.
 */
#include "map_blocks.h"

#include <cstdio>
#include <sstream>

std::vector<MapBlockLine> MapBlocksOf(const std::string& text) {
    std::vector<MapBlockLine> blocks;
    std::istringstream in(text);
    std::string line;
    bool statusSeen = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (!statusSeen) {
            statusSeen = true;
            continue;
        }
        MapBlockLine b{};
        char status = 0;
        // Lines with fewer than three fields are dropped silently; %llx takes a leading 0x too.
        if (sscanf(line.c_str(), "%llx %llx %c", &b.pos, &b.size, &status) == 3) {
            b.status = status;
            blocks.push_back(b);
        }
    }
    return blocks;
}
