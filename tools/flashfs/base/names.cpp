#include "names.h"

#include <cstdio>

std::string EntryNameBytes(const MasterBlock& mb, int entry) {
    char name[DE_NAME_MAX + 1];
    int n = CopyDirEntryName(mb, entry, name);
    return std::string(name, n);
}

static void AppendHexByte(std::string& out, unsigned char b) {
    char text[8];
    snprintf(text, sizeof text, "\\x%02X", b);
    out += text;
}

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

static bool IsControl(uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
}

// Characters a UTF-8 terminal does not show but obeys: bidirectional
// marks, embeddings, overrides and isolates reorder what follows them (a
// name can make the rest of the line read backwards), line and paragraph
// separators break it, and the byte order mark and tag characters are
// invisible. Escaped as the controls are.
static bool IsInvisibleFormat(uint32_t cp) {
    return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069) || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF ||
           (cp >= 0xE0000 && cp <= 0xE007F);
}

// backslash false: a 0x5C stands for itself, for a Windows path. escaped
// tells whether anything was written as an escape.
static std::string ShowName(const std::string& bytes, NameMode mode, bool quoted,
                            bool backslash, bool& escaped) {
    std::string out;
    escaped = false;
    if (quoted)
        out += '"';
    if (mode == NAME_RAW) {
        // A Shift-JIS trail byte is 0x40 or more, so these escapes never
        // split a character. Every byte 0x5C is doubled, a trail byte's too:
        // after an escaped lead byte a lone one would read as an escape.
        for (unsigned char b : bytes) {
            if (b < 0x20 || b == 0x7F || (b >= 0x80 && b < 0xA0)) {
                AppendHexByte(out, b);
                escaped = true;
            } else if (b == '\\' && backslash) {
                out += "\\\\";
                escaped = true;
            } else if (quoted && b == '"') {
                out += "\\\"";
            } else {
                out += static_cast<char>(b);
            }
        }
    } else {
        std::vector<NameUnit> units =
            DecodeCp932(reinterpret_cast<const unsigned char*>(bytes.data()), (int)bytes.size());
        for (const NameUnit& u : units) {
            if (!u.valid || IsControl(u.codePoint) ||
                (mode == NAME_UTF8 && IsInvisibleFormat(u.codePoint))) {
                for (int k = 0; k < u.length; ++k)
                    AppendHexByte(out, u.bytes[k]);
                escaped = true;
            } else if (mode == NAME_CP932) {
                // A lone 0x5C (the yen sign or a backslash, by font) is
                // doubled as in the other modes; a trail byte 0x5C is part
                // of its character, which the console shows whole.
                if (u.length == 1 && u.bytes[0] == 0x5C && backslash) {
                    out += "\\\\";
                    escaped = true;
                } else if (quoted && u.codePoint == '"') {
                    out += "\\\"";
                } else {
                    out.append(reinterpret_cast<const char*>(u.bytes), u.length);
                }
            } else if (u.codePoint == '\\') {
                out += "\\\\";
                escaped = true;
            } else if (quoted && u.codePoint == '"') {
                out += "\\\"";
            } else {
                AppendUtf8(out, u.codePoint);
            }
        }
    }
    if (quoted)
        out += '"';
    return out;
}

// Whether a name's first or last character is a space, which a line
// would not show: ASCII's or the ideographic space (Shift-JIS 81 40).
static bool SpaceAtAnEnd(const std::string& bytes) {
    if (bytes.front() == ' ' || bytes.back() == ' ')
        return true;
    if (bytes.size() >= 2 && bytes.compare(0, 2, "\x81\x40") == 0)
        return true;
    std::vector<NameUnit> units =
        DecodeCp932(reinterpret_cast<const unsigned char*>(bytes.data()), (int)bytes.size());
    return !units.empty() && units.back().valid && units.back().codePoint == 0x3000;
}

std::string ListedName(const std::string& bytes, NameMode mode) {
    bool escaped;
    std::string bare = ShowName(bytes, mode, false, true, escaped);
    bool quote = escaped || bytes.empty() || SpaceAtAnEnd(bytes) ||
                 bytes.find_first_of("\"'") != std::string::npos;
    return quote ? DisplayName(bytes, mode, true) : bare;
}

std::string DisplayName(const std::string& bytes, NameMode mode, bool quoted) {
    bool escaped;
    return ShowName(bytes, mode, quoted, true, escaped);
}

static void AppendJsonUnit(std::string& out, uint32_t cp) {
    char text[16];
    if (cp == '"') {
        out += "\\\"";
    } else if (cp == '\\') {
        out += "\\\\";
    } else if (cp >= 0x20 && cp < 0x7F) {
        out += static_cast<char>(cp);
    } else if (cp < 0x10000) {
        snprintf(text, sizeof text, "\\u%04x", (unsigned)cp);
        out += text;
    } else {
        uint32_t v = cp - 0x10000;
        snprintf(text, sizeof text, "\\u%04x\\u%04x", (unsigned)(0xD800 + (v >> 10)),
                 (unsigned)(0xDC00 + (v & 0x3FF)));
        out += text;
    }
}

std::string HexBytes(const std::string& bytes) {
    std::string out;
    char text[4];
    for (unsigned char b : bytes) {
        snprintf(text, sizeof text, "%02x", b);
        out += text;
    }
    return out;
}

int Utf8Sequence(const std::string& s, size_t k, uint32_t& cp) {
    unsigned char b = s[k];
    int n;
    uint32_t min;
    if (b < 0x80) {
        cp = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        n = 2, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4, cp = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (k + n > s.size())
        return 0;
    for (int i = 1; i < n; ++i) {
        unsigned char c = s[k + i];
        if ((c & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

std::string JsonUtf8(const std::string& text) {
    std::string out = "\"";
    for (size_t k = 0; k < text.size();) {
        uint32_t cp;
        int n = Utf8Sequence(text, k, cp);
        AppendJsonUnit(out, n == 0 ? 0xFFFD : cp);
        k += n == 0 ? 1 : n;
    }
    return out + "\"";
}

std::string EscapeForTerminalAs(const std::string& bytes, bool utf8, bool backslash) {
    std::string out;
    for (size_t k = 0; k < bytes.size();) {
        unsigned char b = bytes[k];
        if (b < 0x80) {
            if (b < 0x20 || b == 0x7F)
                AppendHexByte(out, b);
            else if (b == '\\' && backslash)
                out += "\\\\";
            else
                out += static_cast<char>(b);
            ++k;
            continue;
        }
        uint32_t cp;
        int n = Utf8Sequence(bytes, k, cp);
        bool pass;
        if (utf8) {
            pass = n > 0 && !IsControl(cp) && !IsInvisibleFormat(cp);
        } else {
            // One byte in 0x80..0x9F escapes the whole character it is part of.
            pass = true;
            for (int i = 0; i < (n > 0 ? n : 1); ++i) {
                unsigned char c = bytes[k + i];
                pass = pass && !(c >= 0x80 && c < 0xA0);
            }
        }
        int length = n > 0 ? n : 1;
        for (int i = 0; i < length; ++i) {
            if (pass)
                out += bytes[k + i];
            else
                AppendHexByte(out, static_cast<unsigned char>(bytes[k + i]));
        }
        k += length;
    }
    return out;
}

std::string EscapeForCp932Console(const std::string& bytes) {
    bool escaped;
    return ShowName(bytes, NAME_CP932, false, false, escaped);
}

std::string EscapeForTerminal(const std::string& bytes) {
#ifdef _WIN32
    // Windows paths are full of backslashes and can hold no control
    // characters, so a backslash there stands for itself; a path's
    // Japanese characters stay whole for the console.
    return EscapeForCp932Console(bytes);
#else
    return EscapeForTerminalAs(bytes, LocaleIsUtf8(), true);
#endif
}

std::string EscapeControls(const std::string& text) {
#ifdef _WIN32
    return EscapeForCp932Console(text);
#else
    return EscapeForTerminalAs(text, LocaleIsUtf8(), false);
#endif
}

bool IsWindowsDeviceStem(std::string stem) {
    // Windows drops trailing spaces before it looks the name up ("NUL .txt").
    while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.'))
        stem.pop_back();
    for (char& c : stem)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    static const char* const names[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* n : names)
        if (stem == n)
            return true;
    if (stem.size() >= 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0)) {
        std::string rest = stem.substr(3);
        return (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9') || rest == "\xc2\xb9" ||
               rest == "\xc2\xb2" || rest == "\xc2\xb3";
    }
    return false;
}
