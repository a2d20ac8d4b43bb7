// The chain positions the viewer draws in its selected cells, read back from
// pixels: which number a cell shows, held against digits recorded by hand.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// A cell's 23 x 13 fill as text, a row a line: '#' where a pixel is ink
// (darker than mid-grey), '.' elsewhere. pixel(x, y) gives a COLORREF in the
// map's coordinates.
std::string CellInk(const std::function<COLORREF(int, int)>& pixel, int sector);

// The ink the viewer's number `number` makes in a cell, by hand: each digit
// as Wine 8 draws the viewer's 7 x 14 fixed font (recorded from its screen,
// not made by the product's code), the text centred on the cell's middle
// column and its top on the cell's top (the map's geometry).
std::string ExpectedNumberInk(int number);

// The pixels in which two inks differ.
int InkDifference(const std::string& a, const std::string& b);

// How many pixels a shown number may differ from the recorded one, for each
// of its digits: room for a font renderer's smoothing, far below the 5
// pixels by which the two closest digits (3 and 8) differ.
constexpr int INK_SLACK_PER_DIGIT = 2;

// "" when the cell shows `number` within the slack; else what it shows.
std::string NumberMismatch(const std::function<COLORREF(int, int)>& pixel, int sector, int number);
