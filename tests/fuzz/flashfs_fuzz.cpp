#include "flashfs_fuzz.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "json_reader.h"

namespace {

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

// Where the colour sequence at text[k] ends (one past its 'm'), or k when
// none starts there.
size_t ColourEnd(const std::string& text, size_t k) {
    if (text[k] != '\x1b' || k + 1 >= text.size() || text[k + 1] != '[')
        return k;
    size_t e = k + 2;
    while (e < text.size() && ((text[e] >= '0' && text[e] <= '9') || text[e] == ';'))
        ++e;
    return e < text.size() && text[e] == 'm' ? e + 1 : k;
}

// The reader's own sanity, once: it must tell valid from invalid, or the
// JSON checks prove nothing.
void CheckJsonReader() {
    static bool done = false;
    if (done)
        return;
    done = true;
    const char* valid[] = {"{}", "[]", "0", "-1.5e+3", "\"\\ud83d\\ude00\"", "{\"a\": [1, true, null]}"};
    const char* invalid[] = {"{", "[1,]", "01", "\"\\x41\"", "\"\\ud83d\"", "{\"a\" 1}", "{} {}",
                             "\"\x01\"", "tru", "1.", "{\"a\":1,}", "\"\xc3\xa9\""};
    for (const char* t : valid)
        Require(IsOneJsonValue(t), "the JSON reader refuses valid JSON", t);
    for (const char* t : invalid)
        Require(!IsOneJsonValue(t), "the JSON reader takes invalid JSON", t);
}

}  // namespace

FuzzInput ReadFuzzInput(const uint8_t* data, size_t size) {
    FuzzInput in{};
    AreaImage& image = in.image;
    memset(image.block.bytes, 0xFF, sizeof image.block.bytes);
    memcpy(image.block.bytes, data, size < SECTOR_SIZE ? size : SECTOR_SIZE);
    const unsigned char* tail = data + SECTOR_SIZE;
    size_t extra = size > SECTOR_SIZE ? size - SECTOR_SIZE : 0;
    image.fsStart = extra >= 4 ? ReadU32LE(tail) : 0;
    image.fsEnd = extra >= 8 ? ReadU32LE(tail + 4) : image.fsStart + SECTOR_SIZE * SECTOR_COUNT;
    if (image.fsEnd <= image.fsStart)
        image.fsEnd = image.fsStart + 1;  // flashfs refuses an empty area
    in.selected = extra >= 12 ? (int)(ReadU32LE(tail + 8) % (DIR_ENTRY_COUNT + 1)) - 1 : -1;
    if (in.selected >= 0 && !DirEntryIsLive(image.block, in.selected))
        in.selected = -1;
    image.imageBytes = extra >= 16 ? ReadU32LE(tail + 12) : 0;
    // The length's top bit says whether the area's end was taken from it.
    image.endFromLength = (image.imageBytes & 0x80000000u) != 0;
    image.imageBytes &= 0x7FFFFFFFu;
    // A label as hostile as a name: its bytes come from the block.
    image.label = std::string(reinterpret_cast<const char*>(image.block.bytes), 24);
    return in;
}

AreaImage BlankOf(const AreaImage& image) {
    AreaImage blank = image;
    memset(blank.block.bytes, 0xFF, sizeof blank.block.bytes);
    return blank;
}

void UseNameMode(NameMode mode) {
    setlocale(LC_CTYPE, mode == NAME_UTF8 ? "C.UTF-8" : "C");
}

void Require(bool ok, const char* what, const std::string& text) {
    if (ok)
        return;
    std::fprintf(stderr, "flashfs fuzz: %s\n--- output ---\n%s\n", what, text.c_str());
    std::abort();
}

void RequireTerminalSafe(const std::string& text, NameMode mode, const char* what, bool colour) {
    for (size_t k = 0; k < text.size();) {
        if (colour) {
            size_t e = ColourEnd(text, k);
            if (e != k) {
                k = e;
                continue;
            }
        }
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

void RequireJson(const std::string& json, const char* what) {
    CheckJsonReader();
    Require(IsOneJsonValue(json), what, json);
}
