// flashfs png's picture: the viewer's map (map_pixels.h) with a title line
// above it (the image's name and range) and a legend strip below it (each
// state's colour, word and count of cells). `png --bare` is the map alone.
#pragma once

#include <string>
#include <vector>

#include "map_geometry.h"
#include "sector_map.h"

constexpr int PICTURE_TITLE_HEIGHT = 14;
constexpr int PICTURE_LEGEND_HEIGHT = 34;
constexpr int PICTURE_WIDTH = MAP_WIDTH;
constexpr int PICTURE_HEIGHT = PICTURE_TITLE_HEIGHT + MAP_HEIGHT + PICTURE_LEGEND_HEIGHT;
// The legend: four items to a row.
constexpr int LEGEND_COLUMN_WIDTH = 96;
constexpr int LEGEND_ROW_HEIGHT = 15;
constexpr int LEGEND_SWATCH_SIZE = 9;

// The legend item of a state: where its swatch lies in the picture.
struct LegendSlot {
    int left;
    int top;
};
LegendSlot LegendSlotOf(int state);

// The title as drawn: printable ASCII only (anything else escaped as \xNN,
// a backslash as \\), cut with "..." to what the width holds.
std::string PictureTitle(const std::string& imageName, uint32_t fsStart, uint32_t fsEnd);

// PICTURE_WIDTH x PICTURE_HEIGHT RGB pixels, top row first; the map's
// pixels are RenderMapPixels' exactly, from row PICTURE_TITLE_HEIGHT.
std::vector<unsigned char> RenderMapPicture(const SectorMap& map, const std::string& title);
