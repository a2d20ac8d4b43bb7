// Fuzzes what flashfs prints and draws for any master block: the text of
// ls, map, check and diff in every name mode stays free of stray control
// bytes, check's JSON is one valid JSON value in pure ASCII, and the PNG
// decodes to exactly the picture that was rendered.
//
// Input: the sector map fuzzer's (up to 4096 bytes of master block, the rest
// 0xFF, then fsStart, fsEnd and the selected entry as little-endian 32-bit
// values), so the two share a seed corpus. The selection is used only when
// it names a live entry, as flashfs refuses any other.
#include <png.h>

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cell_facts.h"
#include "cell_words.h"
#include "check.h"
#include "check_words.h"
#include "diff_words.h"
#include "info_words.h"
#include "listing.h"
#include "map_picture.h"
#include "map_text.h"
#include "json_reader.h"
#include "names.h"
#include "png_out.h"

namespace {

void Require(bool ok, const char* what, const std::string& text) {
    if (ok)
        return;
    std::fprintf(stderr, "flashfs output fuzz: %s\n--- output ---\n%s\n", what, text.c_str());
    std::abort();
}

uint32_t ReadU32LE(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Length of the UTF-8 sequence at s[k] and its code point; 0 when invalid.
// Written here again on purpose: it checks what names.cpp produces.
int Utf8At(const std::string& s, size_t k, uint32_t& cp) {
    unsigned char b = s[k];
    int n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || k + n > s.size())
        return 0;
    cp = n == 1 ? b : b & (0x7F >> n);
    for (int i = 1; i < n; ++i) {
        unsigned char c = s[k + i];
        if ((c & 0xC0) != 0x80)
            return 0;
        cp = cp << 6 | (c & 0x3F);
    }
    static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
        return 0;
    return n;
}

// Removes the colour sequences the map draws with (ESC [ digits ; ... m).
std::string WithoutColour(const std::string& text) {
    std::string out;
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\x1b' && k + 1 < text.size() && text[k + 1] == '[') {
            size_t e = k + 2;
            while (e < text.size() && ((text[e] >= '0' && text[e] <= '9') || text[e] == ';'))
                ++e;
            if (e < text.size() && text[e] == 'm') {
                k = e;
                continue;
            }
        }
        out += text[k];
    }
    return out;
}

// Nothing a terminal takes for a control: no C0 byte but the newline, no
// DEL; raw, no byte 0x80..0x9F; UTF-8, valid and without C1 characters.
void RequireTerminalSafe(const std::string& text, NameMode mode, const char* what) {
    for (size_t k = 0; k < text.size();) {
        unsigned char b = text[k];
        Require(b >= 0x20 || b == '\n', what, text);
        Require(b != 0x7F, what, text);
        if (mode == NAME_RAW) {
            Require(b < 0x80 || b >= 0xA0, what, text);
            ++k;
            continue;
        }
        uint32_t cp;
        int n = Utf8At(text, k, cp);
        Require(n > 0, "not UTF-8", text);
        Require(cp < 0x80 || cp >= 0xA0, what, text);
        k += n;
    }
}

// The reader's own sanity, once: it must tell valid from invalid, or the
// check above proves nothing.
void CheckJsonReader() {
    static bool done = false;
    if (done)
        return;
    done = true;
    const char* valid[] = {"{}", "[]", "0", "-1.5e+3", "\"\\ud83d\\ude00\"", "{\"a\": [1, true, null]}"};
    const char* invalid[] = {"{", "[1,]", "01", "\"\\x41\"", "\"\\ud83d\"", "{\"a\" 1}", "{} {}",
                             "\"\x01\"", "tru", "1.", "{\"a\":1,}"};
    for (const char* t : valid)
        Require(IsOneJsonValue(t), "the JSON reader refuses valid JSON", t);
    for (const char* t : invalid)
        Require(!IsOneJsonValue(t), "the JSON reader takes invalid JSON", t);
}

bool ToVector(void* context, const void* data, size_t n) {
    std::vector<unsigned char>* out = static_cast<std::vector<unsigned char>*>(context);
    const unsigned char* p = static_cast<const unsigned char*>(data);
    out->insert(out->end(), p, p + n);
    return true;
}

void CheckPng(const SectorMap& map, const AreaImage& image) {
    std::vector<unsigned char> picture =
        RenderMapPicture(map, PictureTitle(image.label, image.fsStart, image.fsEnd));
    std::vector<unsigned char> png;
    Require(EncodePng(picture, PICTURE_WIDTH, PICTURE_HEIGHT, ToVector, &png), "no PNG", "");
    png_image decoded{};
    decoded.version = PNG_IMAGE_VERSION;
    Require(png_image_begin_read_from_memory(&decoded, png.data(), png.size()) != 0,
            "the PNG does not decode", decoded.message);
    decoded.format = PNG_FORMAT_RGB;
    Require(decoded.width == (unsigned)PICTURE_WIDTH && decoded.height == (unsigned)PICTURE_HEIGHT,
            "the PNG has the wrong size", "");
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(decoded));
    Require(png_image_finish_read(&decoded, nullptr, rgb.data(), 0, nullptr) != 0,
            "the PNG's pixels do not decode", decoded.message);
    Require(rgb == picture, "the PNG is not the rendered picture", "");
}

// Every JSON output on the block is one valid value.
void RequireJson(const AreaImage& image, const std::vector<Problem>& problems, int selected) {
    std::string json = FormatCheckJson(image, problems);
    Require(IsOneJsonValue(json), "check --json is not one JSON value", json);
    json = FormatListingJson(image, ListEntries(image.block, true));
    Require(IsOneJsonValue(json), "ls --all --json is not one JSON value", json);
    AreaImage blank = image;
    memset(blank.block.bytes, 0xFF, sizeof blank.block.bytes);
    json = FormatDiffJson(blank, image, CompareImages(blank, image));
    Require(IsOneJsonValue(json), "diff --json is not one JSON value", json);
    for (int j : {0, selected < 0 ? 1 : selected}) {
        json = FormatEntryJson(image, GatherEntryFacts(image, j));
        Require(IsOneJsonValue(json), "info --json is not one JSON value", json);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckJsonReader();
    AreaImage image{};
    memset(image.block.bytes, 0xFF, sizeof image.block.bytes);
    memcpy(image.block.bytes, data, size < SECTOR_SIZE ? size : SECTOR_SIZE);
    const unsigned char* tail = data + SECTOR_SIZE;
    size_t extra = size > SECTOR_SIZE ? size - SECTOR_SIZE : 0;
    image.fsStart = extra >= 4 ? ReadU32LE(tail) : 0;
    image.fsEnd = extra >= 8 ? ReadU32LE(tail + 4) : image.fsStart + SECTOR_SIZE * SECTOR_COUNT;
    if (image.fsEnd <= image.fsStart)
        image.fsEnd = image.fsStart + 1;  // flashfs refuses an empty area
    int selected = extra >= 12 ? (int)(ReadU32LE(tail + 8) % (DIR_ENTRY_COUNT + 1)) - 1 : -1;
    if (selected >= 0 && !DirEntryIsLive(image.block, selected))
        selected = -1;
    // A label as hostile as a name: its bytes come from the block.
    image.label = std::string(reinterpret_cast<const char*>(image.block.bytes), 24);

    std::vector<Problem> problems = CheckMasterBlock(image.block, image.fsStart, image.fsEnd);
    for (NameMode mode : {NAME_RAW, NAME_UTF8}) {
        // As in flashfs: names in UTF-8 only on a UTF-8 locale, which also
        // decides how paths are escaped.
        setlocale(LC_CTYPE, mode == NAME_UTF8 ? "C.UTF-8" : "C");
        RequireTerminalSafe(FormatListing(ListEntries(image.block, false), mode), mode, "ls");
        RequireTerminalSafe(FormatListing(ListEntries(image.block, true), mode), mode, "ls --all");
        RequireTerminalSafe(FormatMap(image, selected, mode, false), mode, "map");
        RequireTerminalSafe(WithoutColour(FormatMap(image, selected, mode, true)), mode,
                            "map in colour");
        RequireTerminalSafe(FormatCheckText(image, problems, mode), mode, "check");
        // Against a blank block, so every live entry is a change.
        AreaImage blank = image;
        memset(blank.block.bytes, 0xFF, sizeof blank.block.bytes);
        RequireTerminalSafe(FormatDiffText(blank, image, CompareImages(blank, image), mode, false),
                            mode, "diff");
        RequireTerminalSafe(
            WithoutColour(FormatDiffText(image, blank, CompareImages(image, blank), mode, true)),
            mode, "diff in colour");
    }
    RequireJson(image, problems, selected);

    // What info --sector says of a cell, for the cells that chains reach
    // (where names come in) and the first few others.
    std::vector<CellFacts> facts = FindAllCellFacts(image.block, image.fsStart, image.fsEnd, selected);
    int explained = 0;
    for (const CellFacts& f : facts) {
        if (f.reachedBy.empty() && f.sector >= 4)
            continue;
        if (++explained > 12)
            break;
        for (NameMode mode : {NAME_RAW, NAME_UTF8}) {
            setlocale(LC_CTYPE, mode == NAME_UTF8 ? "C.UTF-8" : "C");
            RequireTerminalSafe(CellReason(image.block, f, mode) + "\n", mode, "info --sector");
        }
        std::string json = FormatCellJson(image, f);
        Require(IsOneJsonValue(json), "a cell's facts are not one JSON value", json);
    }

    // Encoding a PNG is slow beside the rest; one input in sixteen draws it.
    if (size > 0 && (data[0] ^ (size > 1 ? data[size - 1] : 0)) % 16 == 0)
        CheckPng(BuildSectorMap(image.block, image.fsStart, image.fsEnd, selected), image);
    return 0;
}
