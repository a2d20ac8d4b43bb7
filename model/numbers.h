// Numbers as people write them for the tools and the simulator: decimal or
// 0x hex, nothing else. A leading zero is still decimal ("010" is ten), and
// a sign, a space or any byte after the digits makes the text no number.
#pragma once

#include <cstdint>
#include <string_view>

// The largest area image that a tool or the simulator takes in whole.
constexpr uint64_t IMAGE_MAX_BYTES = 256u * 1024 * 1024;

// True with value set when text is a number no greater than max.
inline bool ParseUnsigned(std::string_view text, uint64_t max, uint64_t& value) {
    size_t k = 0;
    uint64_t base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        k = 2;
    }
    if (k >= text.size())
        return false;
    uint64_t v = 0;
    for (; k < text.size(); ++k) {
        char c = text[k];
        uint64_t d;
        if (c >= '0' && c <= '9')
            d = static_cast<uint64_t>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = static_cast<uint64_t>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = static_cast<uint64_t>(c - 'A' + 10);
        else
            return false;
        if (v > (max - d) / base)
            return false;
        v = v * base + d;
    }
    value = v;
    return true;
}
