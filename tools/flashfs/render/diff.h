// diff: what changed between two images of the area, entry by entry and
// sector by sector, as a list and as a map.
#pragma once

#include <string>

#include "area_image.h"
#include "names.h"

struct DiffResult {
    std::string text;
    int entriesChanged;
    int sectorsChanged;
};

// Entries count as changed when they became live or stopped being live, or
// when a live entry's name, firstSector or chain changed. Sectors count as
// changed when their state in the map (with no selection), the entry that
// decides the cell or the position in that entry's chain changed.
DiffResult DiffImages(const AreaImage& oldImage, const AreaImage& newImage, NameMode mode,
                      bool colour);
