// What flashfs's output fuzzers share: the input read as an area image, and
// the checks its outputs must pass.
//
// Input: the sector map fuzzer's (up to 4096 bytes of master block, the rest
// 0xFF, then fsStart, fsEnd and the selected entry as little-endian 32-bit
// values), so they all share one seed corpus. The selection is kept only
// when it names a live entry, as flashfs refuses any other. A fourth value,
// which the sector map fuzzer ignores, is the image file's length (0, as
// for the device, when left out).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "area_image.h"
#include "names.h"

struct FuzzInput {
    AreaImage image;
    int selected;  // a live entry, or -1
};

FuzzInput ReadFuzzInput(const uint8_t* data, size_t size);

// The same area with every byte of its master block 0xFF (nothing live).
AreaImage BlankOf(const AreaImage& image);

// As in flashfs: names in UTF-8 only on a UTF-8 locale, which also decides
// how paths are escaped.
void UseNameMode(NameMode mode);

// Prints what and the output, then aborts: libFuzzer keeps the input.
void Require(bool ok, const char* what, const std::string& text);

// Nothing a terminal takes for a control: no C0 byte but the newline, no
// DEL; raw, no byte 0x80..0x9F; UTF-8, valid and without C1 characters.
// With colour, the map's own sequences (ESC [ digits ; ... m) are allowed.
void RequireTerminalSafe(const std::string& text, NameMode mode, const char* what,
                         bool colour = false);

// One strict JSON value (tests/support/json_reader.h), in pure ASCII.
void RequireJson(const std::string& json, const char* what);
