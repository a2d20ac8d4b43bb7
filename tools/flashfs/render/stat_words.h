// stat's summary of an image in words and as JSON.
#pragma once

#include <string>

#include "area_image.h"
#include "json_out.h"
#include "summary.h"

// image gives the label and the map's label; every number comes from s.
std::string FormatStatText(const AreaImage& image, const ImageSummary& s);
std::string FormatStatJson(const AreaImage& image, const ImageSummary& s);
JsonValue StatJsonValue(const AreaImage& image, const ImageSummary& s);

// Sectors as ranges, "10-12, 40", in the order given (ascending).
std::string SectorRangesText(const std::vector<int>& sectors);
