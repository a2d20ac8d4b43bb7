/*
 * Paints the picture into one white RGB buffer from the top down: the title, the finished map
 * copied in as a block, then a swatch, word and count for each cell state. The title comes in
 * ready made, so a caller runs PictureTitle first to have it escaped and cut to the width. Later
 * painting covers earlier, which the legend's framed swatches rely on.
 */
#include "map_picture.h"

#include <cstdio>
#include <cstring>

#include "map_pixels.h"
#include "map_text.h"
#include "text_font.h"

namespace {

void FillBox(std::vector<unsigned char>& rgb, int left, int top, int right, int bottom,
             uint32_t colorref) {
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            PutRgbPixel(rgb, PICTURE_WIDTH, x, y, colorref);
}

}  // namespace

LegendSlot LegendSlotOf(int state) {
    const int top = PICTURE_TITLE_HEIGHT + MAP_HEIGHT + 3;
    // State 5 is column 1 of row 1: left 4 + 96 = 100, and 15 pixels below the first row.
    return {4 + (state % 4) * LEGEND_COLUMN_WIDTH, top + (state / 4) * LEGEND_ROW_HEIGHT};
}

std::string PictureTitle(const std::string& imageName, uint32_t fsStart, uint32_t fsEnd) {
    std::string name;
    // Taken as unsigned: a signed 0xC3 would print as FFFFFFC3 instead of C3.
    for (unsigned char b : imageName) {
        char hex[8];
        if (b == '\\') {
            name += "\\\\";
        } else if (b >= 0x20 && b < 0x7F) {
            name += static_cast<char>(b);
        } else {
            snprintf(hex, sizeof hex, "\\x%02X", b);
            name += hex;
        }
    }
    char range[64];
    snprintf(range, sizeof range, "  0x%08lX-0x%08lX", (unsigned long)fsStart, (unsigned long)fsEnd);
    // The range is 23 characters and the title starts 3 pixels in, hence the 6. The subtraction is
    // unsigned, so the width must hold the range and the three dots.
    const size_t room = (PICTURE_WIDTH - 6) / TEXT_ADVANCE - strlen(range);
    // A long path keeps its end, where the file's own name is.
    if (name.size() > room)
        name = "..." + name.substr(name.size() - (room - 3));
    return name + range;
}

std::vector<unsigned char> RenderMapPicture(const SectorMap& map, const std::string& title) {
    std::vector<unsigned char> rgb(static_cast<size_t>(PICTURE_WIDTH) * PICTURE_HEIGHT * 3, 0xFF);
    DrawText(rgb, PICTURE_WIDTH, PICTURE_HEIGHT, 3, 4, title, 0x000000);

    std::vector<unsigned char> cells = RenderMapPixels(map);
    // One copy is enough because the map is as wide as the picture, so its rows follow each other
    // here too.
    memcpy(&rgb[static_cast<size_t>(PICTURE_TITLE_HEIGHT) * PICTURE_WIDTH * 3], cells.data(),
           cells.size());

    int counts[CELL_STATE_COUNT] = {};
    for (int s = 0; s < SECTOR_COUNT; ++s)
        ++counts[map.state[s]];
    for (int state = 0; state < CELL_STATE_COUNT; ++state) {
        LegendSlot slot = LegendSlotOf(state);
        // A gray frame, so that a swatch as light as the background shows.
        FillBox(rgb, slot.left, slot.top, slot.left + LEGEND_SWATCH_SIZE,
                slot.top + LEGEND_SWATCH_SIZE, 0x808080);
        FillBox(rgb, slot.left + 1, slot.top + 1, slot.left + LEGEND_SWATCH_SIZE - 1,
                slot.top + LEGEND_SWATCH_SIZE - 1, g_cellColors[state]);
        std::string text = std::string(CellWord(state)) + " " + std::to_string(counts[state]);
        DrawText(rgb, PICTURE_WIDTH, PICTURE_HEIGHT, slot.left + LEGEND_SWATCH_SIZE + 4,
                 slot.top + 1, text, 0x000000);
    }
    return rgb;
}
