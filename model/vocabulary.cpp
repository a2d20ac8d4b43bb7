/*
 * Holds the rows that the header's lookups index directly by enum value, and checks at compile
 * time that each row sits at its own value's index. The colour column is then copied into one
 * plain array, which g_cellColors exposes. The header has to come first: its extern declarations
 * give these constexpr tables external linkage.
 */
#include "vocabulary.h"

// Each table is defined without a size: its type must then match the
// declaration's, so a row left out is a compile error, not a zero row.

constexpr CellStateRow CELL_STATE_ROWS[] = {
    {CELL_UNKNOWN, 0x0000FFFF, 'U', "unknown", "yellow",
     "unknown: a link or FAT_END on no file's chain", "k0"},
    {CELL_ERROR, 0x000000FF, 'E', "error", "red", "error (never given)", "k1"},
    {CELL_FILE, 0x00FFC0C0, 'F', "file", "light blue", "file", "k2"},
    {CELL_FILE_SELECTED, 0x00FFFFC0, 'S', "selected", "light cyan",
     "file, selected (numbered in chain order)", "k3"},
    {CELL_SYSTEM, 0x00C0FFC0, 'Y', "system", "light green", "system", "k4"},
    {CELL_INVALID, 0x00808080, 'X', "invalid", "gray", "invalid, or outside the area", "k5"},
    {CELL_FREE, 0x00C0C0C0, '-', "free", "light gray", "free", "k6"},
};

// The cell column gives the same answers as CellOfFatValue in the header, so a change to one
// belongs in the other too.
constexpr FatValueRow FAT_VALUE_ROWS[] = {
    {FAT_VALUE_LINK, nullptr, "link", CELL_UNKNOWN},
    {FAT_VALUE_SYSTEM, "FAT_SYSTEM", "system", CELL_SYSTEM},
    {FAT_VALUE_INVALID, "FAT_INVALID", "invalid", CELL_INVALID},
    {FAT_VALUE_END, "FAT_END", "end", CELL_UNKNOWN},
    {FAT_VALUE_FREE, "FAT_FREE", "free", CELL_FREE},
    {FAT_VALUE_NO_SECTOR, nullptr, "no sector", CELL_UNKNOWN},
};

constexpr EntryUseRow ENTRY_USE_ROWS[] = {
    {ENTRY_LIVE, "live"},
    {ENTRY_DELETED, "deleted"},
    {ENTRY_ERASED, "erased"},
    {ENTRY_BLANK, "blank"},
};

namespace {

// The colours again as the one array the viewer's brushes are made from.
struct Colours {
    uint32_t c[CELL_STATE_COUNT];
};
constexpr Colours ColourColumn(const CellStateRow (&rows)[CELL_STATE_COUNT]) {
    Colours out{};
    for (int k = 0; k < CELL_STATE_COUNT; ++k)
        out.c[k] = rows[k].colour;
    return out;
}

constexpr bool RowsInOrder() {
    // CellWord(6) reads row 6 without a search, so CELL_FREE, which is 6, must be the seventh row;
    // swapping two rows makes this false and stops the build.
    for (int k = 0; k < CELL_STATE_COUNT; ++k)
        if (CELL_STATE_ROWS[k].state != k)
            return false;
    for (int k = 0; k < FAT_VALUE_KIND_COUNT; ++k)
        if (FAT_VALUE_ROWS[k].kind != k)
            return false;
    for (int k = 0; k < ENTRY_USE_COUNT; ++k)
        if (ENTRY_USE_ROWS[k].use != k)
            return false;
    return true;
}
static_assert(RowsInOrder(), "each table's rows in the order of its enum");

constexpr Colours COLOURS = ColourColumn(CELL_STATE_ROWS);

}  // namespace

// Refers to the array inside COLOURS, which lives as long as the program, so nothing is copied.
const uint32_t (&g_cellColors)[CELL_STATE_COUNT] = COLOURS.c;
