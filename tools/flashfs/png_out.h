// Writes an RGB buffer as a PNG file with libpng (host build only).
#pragma once

#include <string>
#include <vector>

// rgb holds width * height pixels, top row first, 3 bytes each. Returns
// false with a one-line message; a file left half-written is removed.
bool WritePngFile(const std::string& path, const std::vector<unsigned char>& rgb, int width,
                  int height, std::string& error);
