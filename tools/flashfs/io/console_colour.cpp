/*
 * Cuts text into runs of plain characters and colour changes for a console that takes attributes.
 * SplitColourEscapes tries ParseSgr at each position, and passes the RGB values of a colour escape
 * to ConsoleColourOf. Whatever does not parse as one of our escapes stays in the plain run.
 */
#include "console_colour.h"

#include <cstdlib>
#include <cstring>

namespace {

// The numbers of "ESC [ n;n;... m" starting at text[k]; its length, or 0
// when it is not one.
size_t ParseSgr(const std::string& text, size_t k, std::vector<int>& numbers) {
    if (k + 2 >= text.size() || text[k] != '\x1b' || text[k + 1] != '[')
        return 0;
    numbers.clear();
    size_t i = k + 2;
    int n = 0;
    bool digits = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            n = n * 10 + (c - '0');
            // Checked at each digit, so a long number cannot overflow n and the later casts to
            // uint8_t lose nothing.
            if (n > 255)
                return 0;
            digits = true;
        } else if (c == ';' || c == 'm') {
            // An empty number is refused: ESC [ m stays text.
            if (!digits)
                return 0;
            numbers.push_back(n);
            n = 0;
            digits = false;
            if (c == 'm')
                return i + 1 - k;
        } else {
            return 0;
        }
    }
    return 0;
}

}  // namespace

int ConsoleColourOf(uint8_t r, uint8_t g, uint8_t b) {
    int hi = r > g ? (r > b ? r : b) : (g > b ? g : b);
    int lo = r < g ? (r < b ? r : b) : (g < b ? g : b);
    if (hi - lo < 0x30) {
        // A grey: black, dark grey, light grey or white by its brightness.
        return hi < 0x40 ? 0 : hi < 0xA0 ? 8 : hi < 0xE0 ? 7 : 15;
    }
    // The channels near the strongest one make the hue.
    int bits = 0;
    // For 255,200,200 the limit is 223, so only red counts: 4, and 12 with the bright bit. The
    // weakest channel is at least 0x30 below the strongest here, so the three bits are never all
    // set.
    bits |= b >= hi - 0x20 ? 1 : 0;
    bits |= g >= hi - 0x20 ? 2 : 0;
    bits |= r >= hi - 0x20 ? 4 : 0;
    return bits | (hi >= 0xC0 ? 8 : 0);
}

std::vector<ConsolePiece> SplitColourEscapes(const std::string& text) {
    std::vector<ConsolePiece> pieces;
    std::string plain;
    std::vector<int> n;
    auto flush = [&]() {
        if (!plain.empty())
            pieces.push_back({plain, false, -1, -1});
        plain.clear();
    };
    for (size_t k = 0; k < text.size();) {
        size_t length = ParseSgr(text, k, n);
        // The length is tested first: after a failed parse n may hold leftover numbers.
        bool ours = length > 0 && ((n.size() == 1 && n[0] == 0) ||
                                   (n.size() == 5 && (n[0] == 48 || n[0] == 38) && n[1] == 2));
        if (!ours) {
            plain += text[k++];
            continue;
        }
        // Text before the escape goes out first, so it keeps the colour it was written under.
        flush();
        if (n.size() == 1) {
            pieces.push_back({"", true, -1, -1});
        } else {
            int colour = ConsoleColourOf((uint8_t)n[2], (uint8_t)n[3], (uint8_t)n[4]);
            pieces.push_back({"", false, n[0] == 48 ? colour : -1, n[0] == 38 ? colour : -1});
        }
        k += length;
    }
    flush();
    return pieces;
}
