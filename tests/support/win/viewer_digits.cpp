#include "viewer_digits.h"

#include "map_geometry.h"

namespace {

// '0' to '9' in the viewer's font under Wine 8, copied by hand from the
// screen (ink where a pixel's mean is below 160), one banner with a row of
// every digit per line: each digit 7 pixels wide (its advance), the rows
// 2 to 10 of its cell; rows 0, 1, 11 and 12 hold no ink.
const char* const DIGIT_INK[9] = {
    // 0     1       2       3       4       5       6       7       8       9
    "..###.. ..###.. ..###.. ..###.. ....#.. .#####. ...##.. .#####. ..###.. ..###..",
    ".##..#. ....#.. .#...#. .#...#. ...##.. .#..... ..#.... .....#. .#...#. .#...#.",
    ".#...#. ....#.. .....#. .....#. ....#.. .#..... .#..... .....#. .#...#. .#...#.",
    ".#...#. ....#.. .....#. .....#. ..#.#.. .####.. .#.##.. ....#.. .#...#. .#...#.",
    ".#.#.#. ....#.. ....#.. ..###.. .#..#.. ....##. .##..#. ....#.. ..###.. .#...#.",
    ".#...#. ....#.. ...#... .....#. .#..#.. .....#. .#...#. ...#... .#...#. ..####.",
    ".#...#. ....#.. ..#.... .....#. .###### .....#. .#...#. ...#... .#...#. .....#.",
    ".##..#. ....#.. .##.... .....#. ....#.. .....#. .##..#. ...#... .#...#. ....##.",
    "..###.. ..####. .#####. ..###.. ....#.. ..###.. ..###.. ..#.... ..###.. ..###..",
};
constexpr int FILL_W = 23, FILL_H = 13, DIGIT_W = 7;

}  // namespace

std::string CellInk(const std::function<COLORREF(int, int)>& pixel, int sector) {
    CellBox r = MapCellBox(sector);
    std::string ink;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            COLORREF p = pixel(x, y);
            ink += (GetRValue(p) + GetGValue(p) + GetBValue(p)) / 3 < 160 ? '#' : '.';
        }
        ink += '\n';
    }
    return ink;
}

std::string ExpectedNumberInk(int number) {
    std::string digits = std::to_string(number);
    std::string rows[FILL_H];
    for (std::string& row : rows)
        row.assign(FILL_W, '.');
    // TA_CENTER on the fill's middle column (11): the text, 7 pixels a digit,
    // begins 11 - 7n/2 pixels into the fill (8, 4, 1 for n = 1, 2, 3).
    int left = 11 - DIGIT_W * (int)digits.size() / 2;
    for (size_t k = 0; k < digits.size(); ++k)
        for (int row = 0; row < 9; ++row)
            for (int col = 0; col < DIGIT_W; ++col) {
                int x = left + DIGIT_W * (int)k + col;
                if (x >= 0 && x < FILL_W && DIGIT_INK[row][(digits[k] - '0') * (DIGIT_W + 1) + col] == '#')
                    rows[2 + row][x] = '#';
            }
    std::string ink;
    for (const std::string& row : rows)
        ink += row + '\n';
    return ink;
}

int InkDifference(const std::string& a, const std::string& b) {
    int n = a.size() == b.size() ? 0 : 1000;
    for (size_t k = 0; k < a.size() && k < b.size(); ++k)
        n += a[k] != b[k];
    return n;
}

std::string NumberMismatch(const std::function<COLORREF(int, int)>& pixel, int sector, int number) {
    std::string shown = CellInk(pixel, sector), wanted = ExpectedNumberInk(number);
    int slack = INK_SLACK_PER_DIGIT * (int)std::to_string(number).size();
    if (InkDifference(shown, wanted) <= slack)
        return "";
    return "cell " + std::to_string(sector) + " should show " + std::to_string(number) + ":\n" +
           wanted + "it shows (" + std::to_string(InkDifference(shown, wanted)) + " pixels differ):\n" +
           shown;
}
