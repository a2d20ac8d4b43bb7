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
    char letter;
    bool filled;
    int state;  // the fill's colour, when filled
    char text[4];
};

// The grid of 31 rows of 16 cells, each row labelled with its first sector.
std::string FormatGrid(const GridCell cells[SECTOR_COUNT], bool colour);

// What each letter (and with colour on, each colour) stands for.
std::string FormatLegend(bool colour);

// map: the grid, the selected file's cells in chain order, the legend.
// selected is a directory index or -1.
std::string FormatMap(const AreaImage& image, int selected, NameMode mode, bool colour);
