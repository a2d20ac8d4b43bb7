// map's facts as JSON ("format": "flashfs-map/1"): every cell of the map,
// with its FAT value, in sector order.
#pragma once

#include <string>
#include <vector>

#include "area_image.h"
#include "cell_facts.h"

// cells are all 496, as FindAllCellFacts gives them; selected is the entry
// they were found with, or -1.
std::string FormatMapJson(const AreaImage& image, const std::vector<CellFacts>& cells,
                          int selected);
