// Our own colour escapes turned into a Windows console's attributes, as a
// console that does not interpret escape sequences needs (Wine's, and
// Windows before 10). Platform-free, so the host tests check the mapping.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One piece of text to write with the attribute in force: either plain
// text or a change of colour.
struct ConsolePiece {
    std::string text;   // empty for a change of colour
    bool reset;         // back to the console's own colours
    int background;     // 0..15, or -1 to keep it
    int foreground;     // 0..15, or -1 to keep it
};

// Splits text at the escapes flashfs writes (ESC [ 0 m, ESC [ 48;2;R;G;B m,
// ESC [ 38;2;R;G;B m); anything else is text as it stands.
std::vector<ConsolePiece> SplitColourEscapes(const std::string& text);

// The 16-colour palette entry (0 black .. 15 bright white, the console's
// order: bit 0 blue, 1 green, 2 red, 3 bright) that shows an RGB colour:
// greys by brightness, other colours by which channels stand out, so pale
// colours keep their hue instead of all turning grey.
int ConsoleColourOf(uint8_t r, uint8_t g, uint8_t b);
