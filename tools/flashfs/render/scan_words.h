// scan's findings in words and JSON, and how an area read at an offset is
// told wherever an image is described.
#pragma once

#include <cstdint>
#include <string>

#include "area_image.h"
#include "dump_scan.h"

// An offset as --offset takes it: "0x123000" (0 is "0").
std::string OffsetText(uint64_t offset);

// For an image read with --offset: where the area lies in the dump and
// whether the dump goes on past it, which is no fault of a larger dump.
// Empty for an image read without --offset.
std::string DumpAreaText(const AreaImage& image);

// label is the dump's path as given ("-" for standard input).
std::string FormatScanText(const std::string& label, const ScanSummary& summary);
std::string FormatScanJson(const std::string& label, const ScanSummary& summary);
