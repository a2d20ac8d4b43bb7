// An RGB buffer as a PNG with libpng (host build only), written into an
// output opened with safe_output.h, so a failed write leaves the target as
// it was.
#pragma once

#include <string>
#include <vector>

#include "safe_output.h"

// Where the PNG's bytes go: false stops the encoding.
typedef bool (*PngSink)(void* context, const void* data, size_t n);

// Compression at libpng's default.
constexpr int PNG_DEFAULT_LEVEL = -1;

// rgb holds width * height pixels, top row first, 3 bytes each, written as
// 8-bit RGB; level is zlib's 0..9 (1 is the fastest that still compresses).
// False when libpng fails or the sink refuses.
bool EncodePng(const std::vector<unsigned char>& rgb, int width, int height, PngSink sink,
               void* context, int level = PNG_DEFAULT_LEVEL);

// EncodePng into an output. False when it fails (the output is then marked
// failed, and CommitOutput reports why).
bool WritePng(OutputFile& out, const std::vector<unsigned char>& rgb, int width, int height);
