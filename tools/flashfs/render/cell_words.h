// The cells' and chains' facts in words, as every output gives them.
#pragma once

#include <cstdint>
#include <string>

#include "area_image.h"
#include "cell_facts.h"
#include "names.h"

// A FAT value in words: "11", "FAT_END", "FAT_FREE", "0x0300".
std::string FatValueText(uint16_t v);

// The cell's state in words: "file", "selected", "invalid", "outside the area", ...
std::string CellStateText(const CellFacts& f);

// "entry 3 "NAME"", with the live entry's name as mode shows it.
std::string EntryLabel(const MasterBlock& mb, int j, NameMode mode);

// Why the cell looks as it does, in one sentence (names as mode shows them).
std::string CellReason(const MasterBlock& mb, const CellFacts& f, NameMode mode);

// The kind's word in JSON, such as "bad-first-sector".
const char* ChainEndKindWord(ChainEndKind kind);

// How the walk ended, in one phrase, such as "FAT_END at sector 12 (position 6)".
std::string ChainEndText(const ChainEndFacts& e);

// An address as every output gives it: "0x0010A000".
std::string AddressText(uint32_t address);
