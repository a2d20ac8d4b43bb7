// The sector map's picture: 16 columns by 31 rows of cells, one per sector,
// sector 0 at the top left. Integers only, so the viewer, flashfs's pictures
// and the tests all draw and read the same cells.
#pragma once

#include "master_block.h"

constexpr int MAP_COLUMNS = 16;
constexpr int MAP_ROWS = 31;
static_assert(MAP_COLUMNS * MAP_ROWS == SECTOR_COUNT, "one cell per sector");

// A cell's pitch: its fill and the one-pixel white line before it.
constexpr int CELL_PITCH_X = 24;
constexpr int CELL_PITCH_Y = 14;
constexpr int CELL_FILL_WIDTH = CELL_PITCH_X - 1;
constexpr int CELL_FILL_HEIGHT = CELL_PITCH_Y - 1;

// The whole picture, with the closing white line on the right and bottom.
constexpr int MAP_WIDTH = MAP_COLUMNS * CELL_PITCH_X + 1;  // 385
constexpr int MAP_HEIGHT = MAP_ROWS * CELL_PITCH_Y + 1;    // 435

// Right and bottom exclusive, as in the platform's rectangle fills.
struct CellBox {
    int left, top, right, bottom;
};

// The pixels that sector i's fill covers (i in 0..495); the row and column
// before it stay white and form the grid.
inline CellBox MapCellBox(int sector) {
    int c = sector % MAP_COLUMNS;
    int r = sector / MAP_COLUMNS;
    return {CELL_PITCH_X * c + 1, CELL_PITCH_Y * r + 1, CELL_PITCH_X * (c + 1),
            CELL_PITCH_Y * (r + 1)};
}

// The sector whose cell holds pixel (x, y), or -1 on a grid line or outside.
inline int MapSectorAt(int x, int y) {
    if (x < 0 || y < 0 || x >= MAP_WIDTH || y >= MAP_HEIGHT)
        return -1;
    if (x % CELL_PITCH_X == 0 || y % CELL_PITCH_Y == 0)
        return -1;
    return (y / CELL_PITCH_Y) * MAP_COLUMNS + x / CELL_PITCH_X;
}
