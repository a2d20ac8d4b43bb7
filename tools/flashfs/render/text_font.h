// A small built-in bitmap font of printable ASCII for the words in flashfs's
// PNG (its title and legend), so the file is the same on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int TEXT_GLYPH_WIDTH = 5;
constexpr int TEXT_GLYPH_HEIGHT = 7;
constexpr int TEXT_ADVANCE = 6;

// Whether the glyph of c has ink at (col, row); false for a byte outside
// 0x20..0x7E, which the callers escape beforehand.
bool TextGlyphInk(char c, int col, int row);

// Draws text with its top left at (x, y) into an RGB buffer of width x
// height pixels; ink outside the buffer is dropped. colorref is 0x00BBGGRR.
void DrawText(std::vector<unsigned char>& rgb, int width, int height, int x, int y,
              const std::string& text, uint32_t colorref);
