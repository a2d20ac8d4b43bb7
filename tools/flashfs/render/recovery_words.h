// A recovered file's troubles in words.
#pragma once

#include <string>

#include "area_image.h"
#include "recovery.h"

// One line for standard error on how far a file's chain went wrong,
// such as "chain broken: sector 11 (position 1) links back ...; 2 sectors read".
std::string RecoveryNote(const RecoveredFile& f);

// What sectors read by number lack, or "" when nothing: the sectors the
// image ends before, those a rescue map says were never read, the one the
// area's end cuts; each filled with 0xFF.
std::string ShortfallText(const Shortfall& f);

// cat --sectors's line for standard error: the shortfall and the count.
std::string RawSectorsNote(const RawSectorFacts& f);

// Why cat --sectors writes nothing: the sectors past the area's end.
std::string OutsideAreaText(const AreaImage& image, const RawSectorFacts& f);

// What a salvaged file is, for the manifest: the run as check words it,
// or the freed entry's one sector, then what was filled.
std::string SalvageText(const MasterBlock& mb, const SalvagedFile& f);
