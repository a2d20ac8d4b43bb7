// ls: the live directory entries, one line each.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "chain_walk.h"
#include "area_image.h"
#include "entry_facts.h"
#include "names.h"

// A firstSector as ls shows it: decimal, "-" for FAT_END, else 0xNNNN.
std::string FirstSectorText(uint16_t first);

// A chain's length as ls shows it: the count, and "!" when it does not end at FAT_END.
std::string ChainLengthText(const ChainList& walk);

// A header, then "INDEX FIRST SECTORS  NAME" per entry of ListEntries. FIRST
// is "-" for an empty file and 0xNNNN for a value that names no sector;
// SECTORS counts the chain's sectors as the map walks them, with "!" after
// it when the chain does not end at FAT_END (check tells why). An entry not
// in use is marked so, with the rest of its name and its chain as the FAT
// stands now.
std::string FormatListing(const std::vector<ListedEntry>& entries, NameMode mode);

// The same entries as one JSON object, "format": "flashfs-ls/1".
std::string FormatListingJson(const AreaImage& image, const std::vector<ListedEntry>& entries);
// The same object as a value, for a line of JSON Lines.
nlohmann::ordered_json ListingJsonValue(const AreaImage& image,
                                        const std::vector<ListedEntry>& entries);
