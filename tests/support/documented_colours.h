// The sector map's cell colours as docs/format.md's map table gives them (#RRGGBB
// there), written here as COLORREFs (0x00BBGGRR) in CellState order. Typed
// from the documentation, not from g_cellColors, so that a wrong colour in
// the product fails against the words its users read.
#pragma once

#include <cstdint>

#include "sector_map.h"

constexpr uint32_t DOCUMENTED_CELL_COLOURS[CELL_STATE_COUNT] = {
    0x0000FFFF,  // unknown: yellow #FFFF00
    0x000000FF,  // error: red #FF0000
    0x00FFC0C0,  // file: light blue #C0C0FF
    0x00FFFFC0,  // selected file: light cyan #C0FFFF
    0x00C0FFC0,  // system: light green #C0FFC0
    0x00808080,  // invalid: gray #808080
    0x00C0C0C0,  // free: light gray #C0C0C0
};
