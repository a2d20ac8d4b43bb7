// diff's facts in words: a list and a map of what changed, or JSON.
#pragma once

#include <string>

#include "area_image.h"
#include "diff.h"
#include "names.h"

// One line per changed entry and sector, then the map of changed sectors,
// its legend and the counts; then the files whose content and the sectors
// whose bytes changed, their counts, and a line saying what was compared.
// "no differences" (and that line) when nothing changed.
std::string FormatDiffText(const AreaImage& oldImage, const AreaImage& newImage,
                           const DiffFacts& facts, NameMode mode, bool colour);

// The same facts as one JSON object, "format": "flashfs-diff/1".
std::string FormatDiffJson(const AreaImage& oldImage, const AreaImage& newImage,
                           const DiffFacts& facts);
