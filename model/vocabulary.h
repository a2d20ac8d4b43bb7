// The words every output uses for what the model finds, as tables with one
// row per value: the cell states (their colour, map letter, word, meaning
// and the report's CSS class), the kinds of FAT value, and the uses of a
// directory entry. The viewer's own Japanese legend stays in texts.cpp.
// A row left out of a table fails to compile.
#pragma once

#include <cstdint>

#include "master_block.h"
#include "sector_map.h"

struct CellStateRow {
    CellState state;         // the row's own state: rows are in CellState order
    uint32_t colour;         // COLORREF, 0x00BBGGRR
    char letter;             // in the letter grids, such as 'F'
    const char* word;        // in lists, such as "free"
    const char* colourName;  // "light blue"
    const char* meaning;     // the legend's line
    const char* cssClass;    // the report's class for the state's cells and swatch
};
extern const CellStateRow CELL_STATE_ROWS[CELL_STATE_COUNT];

// The row of a state (0..CELL_STATE_COUNT-1).
inline const CellStateRow& CellStateInfo(int state) {
    return CELL_STATE_ROWS[state];
}

// A state's letter and word, the two most outputs need.
inline char CellLetter(int state) {
    return CELL_STATE_ROWS[state].letter;
}
inline const char* CellWord(int state) {
    return CELL_STATE_ROWS[state].word;
}

// A COLORREF's parts.
struct Rgb {
    uint8_t r, g, b;
};
inline Rgb RgbOf(uint32_t colorref) {
    return {static_cast<uint8_t>(colorref & 0xFF), static_cast<uint8_t>((colorref >> 8) & 0xFF),
            static_cast<uint8_t>((colorref >> 16) & 0xFF)};
}

// What a FAT value is: a link to a sector, one of the four markers, or a
// value that is neither.
enum FatValueKind : uint8_t {
    FAT_VALUE_LINK,       // 0..495
    FAT_VALUE_SYSTEM,     // FAT_SYSTEM
    FAT_VALUE_INVALID,    // FAT_INVALID
    FAT_VALUE_END,        // FAT_END
    FAT_VALUE_FREE,       // FAT_FREE
    FAT_VALUE_NO_SECTOR,  // 496 and up, and no marker
};
constexpr int FAT_VALUE_KIND_COUNT = FAT_VALUE_NO_SECTOR + 1;

struct FatValueRow {
    FatValueKind kind;
    const char* name;    // the marker's name, such as "FAT_END"; nullptr for the others
    const char* word;    // what a sector holding it is: "system", "free", ...
    CellState cell;      // the cell it gives a sector in the area that no chain reaches
};
extern const FatValueRow FAT_VALUE_ROWS[FAT_VALUE_KIND_COUNT];

inline FatValueKind ClassifyFatValue(uint16_t v) {
    switch (v) {
    case FAT_SYSTEM: return FAT_VALUE_SYSTEM;
    case FAT_INVALID: return FAT_VALUE_INVALID;
    case FAT_END: return FAT_VALUE_END;
    case FAT_FREE: return FAT_VALUE_FREE;
    default: break;
    }
    return IsSectorIndex(v) ? FAT_VALUE_LINK : FAT_VALUE_NO_SECTOR;
}

inline const FatValueRow& FatValueInfo(uint16_t v) {
    return FAT_VALUE_ROWS[ClassifyFatValue(v)];
}

// One of the four markers.
inline bool IsFatMarker(uint16_t v) {
    FatValueKind k = ClassifyFatValue(v);
    return k != FAT_VALUE_LINK && k != FAT_VALUE_NO_SECTOR;
}

// The cell an in-area sector's own FAT value gives it before any chain
// marks it, without branches: the map classifies every sector with it.
inline CellState CellOfFatValue(uint16_t v) {
    CellState s = CELL_UNKNOWN;  // FAT_END or a link, until a chain says more
    s = v == FAT_FREE ? CELL_FREE : s;
    s = v == FAT_INVALID ? CELL_INVALID : s;
    s = v == FAT_SYSTEM ? CELL_SYSTEM : s;
    return s;
}

// What a directory entry is used for.
enum EntryUse : uint8_t {
    ENTRY_LIVE,     // byte 0 is neither 0x00 nor 0xFF
    ENTRY_DELETED,  // byte 0 is 0x00 and the rest still holds something
    ENTRY_ERASED,   // byte 0 is 0xFF and the rest still holds something
    ENTRY_BLANK,    // all 0x00 or all 0xFF: nothing to show
};
constexpr int ENTRY_USE_COUNT = ENTRY_BLANK + 1;

struct EntryUseRow {
    EntryUse use;
    const char* word;  // "live", "deleted", "erased", "blank"
};
extern const EntryUseRow ENTRY_USE_ROWS[ENTRY_USE_COUNT];

inline EntryUse EntryUseOf(const MasterBlock& mb, int j) {
    if (DirEntryIsLive(mb, j))
        return ENTRY_LIVE;
    if (!DirEntryHoldsRemains(mb, j))
        return ENTRY_BLANK;
    return DirEntryBytes(mb, j)[0] == 0x00 ? ENTRY_DELETED : ENTRY_ERASED;
}

inline const char* EntryUseWord(EntryUse use) {
    return ENTRY_USE_ROWS[use].word;
}

// Whether an entry is worth showing: a live one, or with unusedToo any that
// still holds remains (deleted or erased, not blank).
inline bool EntryTaken(const MasterBlock& mb, int j, bool unusedToo) {
    EntryUse use = EntryUseOf(mb, j);
    return use == ENTRY_LIVE || (unusedToo && use != ENTRY_BLANK);
}

// Where the name an unused entry still holds ends: byte 0 only marks the
// entry unused, so the rest runs from byte 1 to the first 0x00, at most to
// byte DE_NAME_MAX - 1. Returns that end (1..DE_NAME_MAX).
inline int RemainsNameEnd(const MasterBlock& mb, int j) {
    const unsigned char* e = DirEntryBytes(mb, j);
    int n = 1;
    while (n < DE_NAME_MAX && e[n] != 0x00)
        ++n;
    return n;
}
