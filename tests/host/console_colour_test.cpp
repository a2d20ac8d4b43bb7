// How flashfs.exe colours a Windows console that does not interpret escape
// sequences: our escapes split out of the text and each colour turned into
// one of the console's 16.
#include <gtest/gtest.h>

#include "console_colour.h"
#include "vocabulary.h"

// Worked out by hand for the seven cell colours: each keeps its hue, and no
// two states share a console colour, or the map would lose a distinction.
TEST(ConsoleColour, EachCellStateKeepsItsHueAndStaysApart) {
    const struct {
        CellState state;
        int console;
    } cases[] = {
        {CELL_UNKNOWN, 14},        // yellow: bright yellow
        {CELL_ERROR, 12},          // red: bright red
        {CELL_FILE, 9},            // light blue: bright blue
        {CELL_FILE_SELECTED, 11},  // light cyan: bright cyan
        {CELL_SYSTEM, 10},         // light green: bright green
        {CELL_INVALID, 8},         // grey: dark grey
        {CELL_FREE, 7},            // light grey: light grey
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Rgb rgb = RgbOf(CellStateInfo(c.state).colour);
        EXPECT_EQ(ConsoleColourOf(rgb.r, rgb.g, rgb.b), c.console);
    }
    EXPECT_EQ(ConsoleColourOf(0, 0, 0), 0);
    EXPECT_EQ(ConsoleColourOf(255, 255, 255), 15);
    EXPECT_EQ(ConsoleColourOf(0, 0, 0x80), 1);  // a dark blue stays dark
}

TEST(ConsoleColour, OurEscapesBecomeColourChangesAndTheRestStaysText) {
    const std::string cell = "\x1b[48;2;192;192;255m\x1b[38;2;0;0;0m  F\x1b[0m";
    std::vector<ConsolePiece> p = SplitColourEscapes("a" + cell + "b");
    ASSERT_EQ(p.size(), 6u);
    EXPECT_EQ(p[0].text, "a");
    EXPECT_EQ(p[1].background, 9);
    EXPECT_EQ(p[1].foreground, -1);
    EXPECT_EQ(p[2].foreground, 0);
    EXPECT_EQ(p[2].background, -1);
    EXPECT_EQ(p[3].text, "  F");
    EXPECT_TRUE(p[4].reset);
    EXPECT_EQ(p[5].text, "b");
    // Anything that is not one of ours passes as text, byte for byte; the
    // escaping before this has already made it harmless.
    for (const std::string& other :
         {std::string("\x1b[2J"), std::string("\x1b[48;5;3m"), std::string("\x1b["),
          std::string("\x1b[48;2;1;2m"), std::string("\x1b[48;2;999;0;0m"), std::string("\x1b")}) {
        std::vector<ConsolePiece> q = SplitColourEscapes(other);
        ASSERT_EQ(q.size(), 1u) << other;
        EXPECT_EQ(q[0].text, other);
    }
    EXPECT_TRUE(SplitColourEscapes("").empty());
}
