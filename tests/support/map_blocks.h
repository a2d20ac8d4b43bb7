// A rescue map (flashfs image's, in ddrescue's format) read by the tests
// apart from the product's own parser: the first line not a comment is the
// status line, every further one "POS SIZE STATUS", in hex.
#pragma once

#include <string>
#include <vector>

struct MapBlockLine {
    unsigned long long pos, size;
    char status;
};

std::vector<MapBlockLine> MapBlocksOf(const std::string& text);
