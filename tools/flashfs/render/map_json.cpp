#include "map_json.h"

#include "info_words.h"
#include "json_out.h"

std::string FormatMapJson(const AreaImage& image, const std::vector<CellFacts>& cells,
                          int selected) {
    JsonValue doc = JsonHeaderValue(image, "flashfs-map/1");
    if (selected >= 0)
        doc["map_selected"] = selected;
    // Each cell as info --sector --json gives it, so the two never disagree.
    JsonValue list = JsonValue::array();
    for (const CellFacts& f : cells) {
        JsonValue cell = CellFactsValue(image.block, f);
        AddJsonRead(cell, image, f.sector);
        list.push_back(cell);
    }
    doc["cells"] = list;
    doc["cell_count"] = cells.size();
    return FormatJsonDocument(doc);
}
