/*
 * Prints the sector map as a terminal grid with the selected chain and the legends below it.
 * FormatMap turns the map's states into GridCells, FormatGrid lays them out without knowing where
 * they came from, and the legend functions explain the letters, colours and marks. Whether the
 * image has a map label decides both the extra mark column and the legend of unread sectors, so
 * the two appear together.
 */
#include "map_text.h"

#include <cstdio>
#include <cstring>

#include "chain_walk.h"
#include "map_geometry.h"
#include "read_words.h"
#include "vocabulary.h"

namespace {

// Pads the text to three columns, so an empty one gives a plain swatch and the grid stays aligned.
// The closing reset keeps the fill from running into the next cell.
std::string ColouredText(int state, const char* text) {
    Rgb c = RgbOf(CellStateInfo(state).colour);
    char out[80];
    snprintf(out, sizeof out, "\x1b[48;2;%d;%d;%dm\x1b[38;2;0;0;0m%3s\x1b[0m", c.r, c.g, c.b, text);
    return out;
}

}  // namespace

// A cell is a space, the mark if there is one, then three columns with colour or one without. The
// heading repeats these widths, so a change to one needs the same change in the other.
std::string FormatGrid(const GridCell cells[SECTOR_COUNT], bool colour, bool marked) {
    std::string out;
    char text[32];
    // Column numbers over the cells: three wide for coloured cells, one for letters.
    out += "     ";
    for (int c = 0; c < MAP_COLUMNS; ++c) {
        // Without colour the heading has a single column, so column 10 is headed "a"; with colour
        // it is "10".
        snprintf(text, sizeof text, colour ? " %3d" : " %x", c);
        out += (marked ? " " : "") + std::string(text);
    }
    out += "\n";
    for (int row = 0; row < MAP_ROWS; ++row) {
        snprintf(text, sizeof text, "%4d ", row * MAP_COLUMNS);
        out += text;
        for (int c = 0; c < MAP_COLUMNS; ++c) {
            // Cells lie row by row: row 2, column 5 is sector 37.
            const GridCell& cell = cells[row * MAP_COLUMNS + c];
            out += ' ';
            if (marked)
                out += cell.mark;
            if (!colour)
                out += cell.letter;
            else if (cell.filled)
                // The letter stays on the coloured cell, so a terminal that
                // shows no 24-bit colour loses nothing; a number only ever
                // stands on a selected file's cell.
                out += ColouredText(cell.state, cell.text[0] != '\0' ? cell.text
                                                                     : std::string(1, cell.letter).c_str());
            else
                out += std::string("  ") + cell.letter;
        }
        out += "\n";
    }
    return out;
}

std::string FormatLegend(bool colour) {
    std::string out = "legend:\n";
    for (int s = 0; s < CELL_STATE_COUNT; ++s) {
        const CellStateRow& t = CellStateInfo(s);
        Rgb c = RgbOf(t.colour);
        char line[160];
        snprintf(line, sizeof line, "  %c  %-12s #%02X%02X%02X  %s\n", t.letter, t.colourName, c.r, c.g,
                 c.b, t.meaning);
        out += colour ? "  " + ColouredText(s, "") + line : std::string(line);
    }
    return out;
}

std::string FormatReadLegend(const AreaImage& image) {
    // The label is what tells that a map was given; without this return an image with no map would
    // claim 0 unread sectors.
    if (image.mapLabel.empty())
        return "";
    std::vector<int> unread = UnreadSectors(image);
    std::string out = "\nread (the map " + EscapeForTerminal(image.mapLabel) + "): " +
                      std::to_string(unread.size()) +
                      (unread.size() == 1 ? " sector" : " sectors") +
                      " of the area unread, marked before their cell's\n"
                      "letter, which still gives the FAT's state; their bytes are not the device's\n";
    const SectorRead marked[] = {SECTOR_BYTES_NOT_TRIED, SECTOR_BYTES_BAD};
    for (SectorRead r : marked) {
        char line[160];
        snprintf(line, sizeof line, "  %c  %-12s %s\n", SectorReadMark(r), SectorReadWord(r),
                 SectorReadMeaning(r));
        out += line;
    }
    return out;
}

std::string FormatMap(const AreaImage& image, int selected, NameMode mode, bool colour) {
    SectorMap map = BuildSectorMap(image.block, image.fsStart, image.fsEnd, selected);
    GridCell cells[SECTOR_COUNT];
    for (int s = 0; s < SECTOR_COUNT; ++s) {
        GridCell& cell = cells[s];
        cell.letter = CellLetter(map.state[s]);
        // Each cell is filled here, so with colour on FormatGrid does not take its branch for bare
        // letters.
        cell.filled = true;
        cell.state = map.state[s];
        cell.text[0] = '\0';
        // A cell outside the area keeps the blank mark even if it is unread. The read state is
        // looked up only once the sector is known to be unread.
        if (SectorUnread(image, s) && SectorInArea(image.fsStart, image.fsEnd, s))
            cell.mark = SectorReadMark(image.reads[s]);
        // The viewer numbers only the cells the selected file decides.
        if (map.state[s] == CELL_FILE_SELECTED)
            snprintf(cell.text, sizeof cell.text, "%d", (int)map.position[s]);
    }
    std::string out = FormatGrid(cells, colour, !image.mapLabel.empty());

    if (selected >= 0) {
        // The numbered cells in chain order; a cell that a later entry's
        // chain also reaches shows that entry, as in the viewer.
        ChainList walk = ListEntryChain(image.block, selected);
        char text[160];
        int numbered = 0;
        // The lines are gathered first, because the heading printed above them gives their count.
        std::string lines;
        for (int k = 0; k < walk.end.length; ++k) {
            int s = walk.sectors[k];
            // A sector another entry decides is skipped but still counts in the chain's length:
            // with one of three taken, the text says "chain of 3 sectors, 2 numbered".
            if (map.state[s] != CELL_FILE_SELECTED)
                continue;
            ++numbered;
            snprintf(text, sizeof text, "  %d: sector %d\n", (int)map.position[s], s);
            lines += text;
        }
        snprintf(text, sizeof text, "\nselected: entry %d ", selected);
        out += text + DisplayName(EntryNameBytes(image.block, selected), mode, true);
        snprintf(text, sizeof text, ", chain of %d sector%s, %d numbered\n", walk.end.length,
                 walk.end.length == 1 ? "" : "s", numbered);
        out += text + lines;
    }
    out += "\n" + FormatLegend(colour) + FormatReadLegend(image);
    return out;
}
