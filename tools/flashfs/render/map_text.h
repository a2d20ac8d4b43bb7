// The sector map in a terminal: the viewer's 16 x 31 grid, in its colours on
// a terminal that takes 24-bit colour, as letters with a legend otherwise.
#pragma once

#include <string>

#include "area_image.h"
#include "names.h"
#include "sector_map.h"
#include "vocabulary.h"

// One cell of a grid as printed: its letter, and with colour on, the fill
// and the text inside (at most 3 characters, black, right-aligned; the
// letter when there is none).
struct GridCell {
    char mark = ' ';  // before the letter: SectorReadMark for a cell a map says is unread
    char letter;
    bool filled;
    int state;  // the fill's colour, when filled
    char text[4];
};

// The grid of 31 rows of 16 cells, each row labelled with its first sector.
// With marked, every cell is a column wider, its mark standing right before
// its letter, so that a mark is never taken for the neighbour's.
std::string FormatGrid(const GridCell cells[SECTOR_COUNT], bool colour, bool marked = false);

// What each letter (and with colour on, each colour) stands for.
std::string FormatLegend(bool colour);

// With a map: what the marks before the letters say, and of which map.
// "" without one.
std::string FormatReadLegend(const AreaImage& image);

// map: the grid, the selected file's cells in chain order, the legend.
// selected is a directory index or -1.
std::string FormatMap(const AreaImage& image, int selected, NameMode mode, bool colour);
