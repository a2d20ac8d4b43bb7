// info's facts in words: one entry and its chain, or one cell, as text or
// as JSON ("format": "flashfs-info/1").
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "area_image.h"
#include "cell_facts.h"
#include "entry_facts.h"
#include "names.h"

// The entry's bytes, name and first sector, its chain step by step, why the
// walk stopped; as text (names as mode shows them) or as JSON.
std::string FormatEntryText(const EntryFacts& facts, NameMode mode);
std::string FormatEntryJson(const AreaImage& image, const EntryFacts& facts);

// With a map, one line saying which sectors of the entry's chain it says
// are unread; "" without one.
std::string FormatEntryReadText(const AreaImage& image, const EntryFacts& facts);

// One cell on the map with the selection it was found with (f.selected).
std::string FormatCellText(const AreaImage& image, const CellFacts& f, NameMode mode);
std::string FormatCellJson(const AreaImage& image, const CellFacts& f);
// The same object as a value, for a line of JSON Lines.
nlohmann::ordered_json CellJsonValue(const AreaImage& image, const CellFacts& f);

// The cell's facts as one JSON object; "reason" with names in UTF-8.
nlohmann::ordered_json CellFactsValue(const MasterBlock& mb, const CellFacts& f);
