// info's facts in words: one entry and its chain, or one cell, as text or
// as JSON ("format": "flashfs-info/1").
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "area_image.h"
#include "cell_facts.h"
#include "entry_facts.h"
#include "names.h"

std::string FormatEntryText(const AreaImage& image, const EntryFacts& facts, NameMode mode);
std::string FormatEntryJson(const AreaImage& image, const EntryFacts& facts);

// One cell; the map as with selected (-1 for none), which f was found with.
std::string FormatCellText(const AreaImage& image, const CellFacts& f, NameMode mode);
std::string FormatCellJson(const AreaImage& image, const CellFacts& f);

// The cell's facts as one JSON object; "reason" with names in UTF-8.
nlohmann::ordered_json CellFactsValue(const MasterBlock& mb, const CellFacts& f);
