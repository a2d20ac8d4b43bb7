/*
 * Turns a text description into the bytes of an area image, one line at a time. BuildImage cuts
 * the text into lines, Tokenize splits a line into words and strings, and Apply acts on the first
 * word. Most directives edit a master block held on the stack straight away, so a later line
 * overrides an earlier one; data and pattern lines are only queued, and are replayed in order once
 * the final size is known. The first failure stops the build, and BuildImage puts the line number
 * before its message.
 */
#include "image_builder.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "numbers.h"

namespace {

// The flag keeps a string such as "12" apart from the number 12: names and text must be quoted,
// numbers must not.
struct Token {
    std::string text;
    bool quoted;
};

// Splits a line into words and quoted strings; a '#' outside quotes ends it.
bool Tokenize(const std::string& line, std::vector<Token>& tokens, std::string& error) {
    size_t k = 0;
    while (k < line.size()) {
        char c = line[k];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++k;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            std::string s;
            ++k;
            for (;;) {
                if (k >= line.size()) {
                    error = "unterminated string";
                    return false;
                }
                char d = line[k++];
                if (d == '"')
                    break;
                if (d != '\\') {
                    s += d;
                    continue;
                }
                if (k >= line.size()) {
                    error = "unterminated escape";
                    return false;
                }
                char e = line[k++];
                if (e == 'x') {
                    // k is already past the 'x'. The length test comes first so that line[k + 1]
                    // is never read past the end, and the casts keep a byte above 0x7F from
                    // reaching isxdigit as a negative value.
                    if (k + 2 > line.size() || !isxdigit((unsigned char)line[k]) ||
                        !isxdigit((unsigned char)line[k + 1])) {
                        error = "\\x needs two hex digits";
                        return false;
                    }
                    // Exactly two digits are taken, so \x414 is the byte 0x41 followed by the
                    // character '4'.
                    s += (char)strtol(line.substr(k, 2).c_str(), nullptr, 16);
                    k += 2;
                } else if (e == '\\' || e == '"') {
                    s += e;
                } else {
                    error = std::string("unknown escape \\") + e;
                    return false;
                }
            }
            // An empty string is pushed too, so "" still counts as an argument.
            tokens.push_back({s, true});
        } else {
            // A word runs to the next blank, so a quote or '#' inside it is ordinary text: ab#c is
            // one word.
            size_t start = k;
            while (k < line.size() && line[k] != ' ' && line[k] != '\t' && line[k] != '\r')
                ++k;
            tokens.push_back({line.substr(start, k - start), false});
        }
    }
    return true;
}

// what names the argument, for the error: "'96' is no directory index 0..95".
bool ParseNumber(const Token& t, unsigned long max, unsigned long& value, std::string& error,
                 const char* what) {
    uint64_t v = 0;
    if (t.quoted || !ParseUnsigned(t.text, max, v)) {
        error = "'" + t.text + "' is no " + what + " 0.." + std::to_string(max);
        return false;
    }
    value = static_cast<unsigned long>(v);
    return true;
}

// The words are tried before the number. Numbers go up to 0xFFFF, so the callers' cast to uint16_t
// keeps them whole.
bool ParseFatValue(const Token& t, unsigned long& value, std::string& error) {
    if (t.text == "system") value = FAT_SYSTEM;
    else if (t.text == "invalid") value = FAT_INVALID;
    else if (t.text == "end") value = FAT_END;
    else if (t.text == "free") value = FAT_FREE;
    else if (!ParseNumber(t, 0xFFFF, value, error, "FAT value")) {
        error += " (or system, invalid, end, free)";
        return false;
    }
    return true;
}

// Clears the bytes before the first sector field, so nothing of a longer old name remains, and
// leaves that field alone. The length isn't checked here; the caller must have limited it.
void SetName(unsigned char* entry, const std::string& name) {
    memset(entry, 0, DE_FIRST_SECTOR_OFFSET);
    memcpy(entry, name.data(), name.size());
}

// A data or pattern line, applied once the image's size is known.
struct SectorWrite {
    unsigned long sector;
    bool pattern;
    std::string text;
    // Kept because whether the sector fits is checked only after all lines are read, and the error
    // must still name the line.
    int line;
};

// "A" or "A-B" as a range of sectors, none above max.
bool ParseSectorRange(const Token& t, unsigned long max, unsigned long& lo, unsigned long& hi,
                      std::string& error, const char* what) {
    // Without a dash, find gives npos and substr takes the whole text, so "7" gives lo = hi = 7,
    // while "10-12" gives 10 and 12.
    size_t dash = t.text.find('-');
    Token first{t.text.substr(0, dash), t.quoted};
    if (!ParseNumber(first, max, lo, error, what)) return false;
    hi = lo;
    if (dash != std::string::npos) {
        // A quoted range has already been refused through first, which carries the flag.
        Token last{t.text.substr(dash + 1), false};
        if (!ParseNumber(last, max, hi, error, what)) return false;
        if (hi < lo) {
            error = "an empty range of sectors";
            return false;
        }
    }
    return true;
}

// file INDEX "NAME" empty | SECTOR...: the name and a chain ending at FAT_END.
bool ApplyFile(const std::vector<Token>& t, MasterBlock& mb, std::string& error) {
    // Needs at least four tokens, which Apply checks. The block is edited along the way, so an
    // error in a later sector leaves it half changed; BuildImage then returns before copying it.
    unsigned long a = 0;
    if (!ParseNumber(t[1], DIR_ENTRY_COUNT - 1, a, error, "directory index")) return false;
    if (!t[2].quoted || t[2].text.empty() || t[2].text.size() >= (size_t)DE_NAME_MAX) {
        error = "a file's name is a quoted string of 1 to 25 bytes";
        return false;
    }
    SetName(DirEntryBytes(mb, (int)a), t[2].text);
    if (t.size() == 4 && !t[3].quoted && t[3].text == "empty") {
        SetDirEntryFirstSector(mb, (int)a, FAT_END);
        return true;
    }
    unsigned long prev = 0;
    // Covers this one file only; two files may name the same sector, and the later line's link
    // then replaces the earlier one.
    std::vector<bool> onChain(SECTOR_COUNT, false);
    for (size_t k = 3; k < t.size(); ++k) {
        unsigned long s;
        if (!ParseNumber(t[k], SECTOR_COUNT - 1, s, error, "sector")) return false;
        // A second visit would overwrite the first link and end the chain
        // there: a shorter file than written, or a loop the author did
        // not ask for ("fat" makes one on purpose).
        if (onChain[s]) {
            error = "file " + std::to_string(a) + "'s chain visits sector " + std::to_string(s) +
                    " twice";
            return false;
        }
        onChain[s] = true;
        // Each sector is linked from the one before: 5 9 12 sets the entry's first sector to 5,
        // FAT[5] to 9 and FAT[9] to 12. The line after the loop then sets FAT[12] to FAT_END.
        if (k == 3) SetDirEntryFirstSector(mb, (int)a, (uint16_t)s);
        else SetFatEntry(mb, (int)prev, (uint16_t)s);
        prev = s;
    }
    SetFatEntry(mb, (int)prev, FAT_END);
    return true;
}

// byte OFFSET VALUE...: bytes of the master block from OFFSET on.
bool ApplyBytes(const std::vector<Token>& t, MasterBlock& mb, std::string& error) {
    unsigned long a = 0, b = 0;
    if (!ParseNumber(t[1], SECTOR_SIZE - 1, a, error, "byte offset")) return false;
    // t.size() - 2 is the number of values. With 4096-byte sectors, offset 4094 takes two values
    // but not three.
    if (a + (t.size() - 2) > (unsigned long)SECTOR_SIZE) {
        error = "bytes past the end of the master block";
        return false;
    }
    for (size_t k = 2; k < t.size(); ++k) {
        if (!ParseNumber(t[k], 0xFF, b, error, "byte value")) return false;
        mb.bytes[a + k - 2] = (unsigned char)b;
    }
    return true;
}

// data SECTOR "TEXT" | pattern RANGE: bytes of sectors after the master block.
bool ApplySectorWrite(const std::vector<Token>& t, std::vector<SectorWrite>& writes, int lineNo,
                      std::string& error) {
    const std::string& op = t[0].text;
    // The bound is the largest image allowed, not the current one, since a later line may still
    // change the size.
    const unsigned long maxSector = IMAGE_MAX_BYTES / SECTOR_SIZE - 1;
    unsigned long lo, hi;
    if (op == "data") {
        if (!ParseNumber(t[1], maxSector, lo, error, "image sector")) return false;
        hi = lo;
        if (!t[2].quoted || t[2].text.size() > (size_t)SECTOR_SIZE) {
            error = "data is a quoted string of at most 4096 bytes";
            return false;
        }
    } else if (!ParseSectorRange(t[1], maxSector, lo, hi, error, "image sector")) {
        return false;
    }
    // lo is the lowest sector of the range, so testing it alone keeps the whole range off the
    // master block.
    if (lo == 0) {
        error = "sector 0 is the master block; data and pattern fill sectors 1 and up";
        return false;
    }
    // A range becomes one write per sector: 4-6 queues three, all with the same line number.
    for (unsigned long s = lo; s <= hi; ++s)
        writes.push_back({s, op == "pattern", op == "data" ? t[2].text : "", lineNo});
    return true;
}

// Expects at least one token; BuildImage skips blank and comment lines before calling.
bool Apply(const std::vector<Token>& t, MasterBlock& mb, size_t& imageSize,
           std::vector<SectorWrite>& writes, int lineNo, std::string& error) {
    const std::string& op = t[0].text;
    unsigned long a = 0, b = 0;
    // n counts the directive word itself, so need(4) asks for three arguments.
    auto need = [&](size_t n) {
        if (t.size() < n) error = "'" + op + "' needs more arguments";
        return t.size() >= n;
    };
    auto exactly = [&](size_t n) {
        if (t.size() != n) error = "'" + op + "' takes " + std::to_string(n - 1) + " arguments";
        return t.size() == n;
    };
    if (op == "fill") {
        if (!exactly(2) || !ParseNumber(t[1], 0xFF, a, error, "byte value")) return false;
        // Wipes entries and FAT links set by earlier lines as well, so a fill belongs before them.
        memset(mb.bytes, (int)a, SECTOR_SIZE);
    } else if (op == "sectors" || op == "size") {
        // The limit is taken before the multiplication, so no size wraps,
        // whatever the width of size_t.
        const unsigned long max = op == "sectors" ? IMAGE_MAX_BYTES / SECTOR_SIZE : IMAGE_MAX_BYTES;
        if (!exactly(2) ||
            !ParseNumber(t[1], max, a, error, op == "sectors" ? "sector count" : "image size"))
            return false;
        size_t bytes = op == "sectors" ? (size_t)a * SECTOR_SIZE : (size_t)a;
        // BuildImage relies on this minimum when it copies the master block into the image.
        if (bytes < (size_t)SECTOR_SIZE) {
            error = "the image must hold at least the master block";
            return false;
        }
        imageSize = bytes;
    } else if (op == "file") {
        return need(4) && ApplyFile(t, mb, error);
    } else if (op == "name") {
        if (!exactly(3) || !ParseNumber(t[1], DIR_ENTRY_COUNT - 1, a, error, "directory index")) return false;
        if (!t[2].quoted || t[2].text.size() > (size_t)DIR_ENTRY_SIZE) {
            error = "a name is a quoted string of at most 32 bytes";
            return false;
        }
        // Unlike file, this adds no padding: "AB" over an entry that begins "WXYZ" gives "ABYZ".
        memcpy(DirEntryBytes(mb, (int)a), t[2].text.data(), t[2].text.size());
    } else if (op == "first") {
        if (!exactly(3) || !ParseNumber(t[1], DIR_ENTRY_COUNT - 1, a, error, "directory index") ||
            !ParseFatValue(t[2], b, error))
            return false;
        SetDirEntryFirstSector(mb, (int)a, (uint16_t)b);
    } else if (op == "live") {
        if (!exactly(3) || !ParseNumber(t[1], DIR_ENTRY_COUNT - 1, a, error, "directory index") ||
            !ParseNumber(t[2], 0xFF, b, error, "byte value"))
            return false;
        // Byte 0 is also the first byte of the name, so a file or non-empty name line after this
        // one overwrites it.
        DirEntryBytes(mb, (int)a)[0] = (unsigned char)b;
    } else if (op == "fat") {
        if (!exactly(3)) return false;
        unsigned long lo, hi;
        if (!ParseSectorRange(t[1], SECTOR_COUNT - 1, lo, hi, error, "sector")) return false;
        if (!ParseFatValue(t[2], b, error)) return false;
        for (unsigned long i = lo; i <= hi; ++i)
            SetFatEntry(mb, (int)i, (uint16_t)b);
    } else if (op == "byte") {
        return need(3) && ApplyBytes(t, mb, error);
    } else if (op == "data" || op == "pattern") {
        return exactly(op == "data" ? 3 : 2) && ApplySectorWrite(t, writes, lineNo, error);
    } else {
        error = "unknown directive '" + op + "'";
        return false;
    }
    return true;
}

}  // namespace

bool BuildImage(const std::string& description, std::vector<unsigned char>& image,
                std::string& error) {
    MasterBlock block;
    memset(block.bytes, 0xFF, sizeof block.bytes);
    size_t imageSize = (size_t)SECTOR_SIZE * SECTOR_COUNT;
    std::vector<SectorWrite> writes;
    size_t lineStart = 0;
    // The <= lets an empty description, or the end of one closed by a newline, pass as one more
    // empty line. An empty description therefore builds the default image.
    for (int lineNo = 1; lineStart <= description.size(); ++lineNo) {
        size_t end = description.find('\n', lineStart);
        if (end == std::string::npos) end = description.size();
        std::string line = description.substr(lineStart, end - lineStart);
        lineStart = end + 1;
        std::vector<Token> tokens;
        std::string why;
        if (!Tokenize(line, tokens, why) ||
            (!tokens.empty() && !Apply(tokens, block, imageSize, writes, lineNo, why))) {
            error = "line " + std::to_string(lineNo) + ": " + why;
            return false;
        }
    }
    // Up to here a bad line leaves the caller's image untouched; a failure in the loop below
    // leaves it partly filled.
    image.assign(imageSize, 0x00);
    memcpy(image.data(), block.bytes, sizeof block.bytes);
    // Replayed in line order: data after pattern on the same sector lays its text over the
    // pattern, while the reverse order wipes the text.
    for (const SectorWrite& w : writes) {
        size_t offset = (size_t)w.sector * SECTOR_SIZE;
        // The whole sector must fit, however short the text. With size 5000, sector 1 would end at
        // 8192 and is refused.
        if (offset + SECTOR_SIZE > imageSize) {
            error = "line " + std::to_string(w.line) + ": sector " + std::to_string(w.sector) +
                    " is not wholly in the image";
            return false;
        }
        unsigned char* p = image.data() + offset;
        if (w.pattern)
            for (int k = 0; k < SECTOR_SIZE; ++k)
                p[k] = PatternByte((int)w.sector, k);
        else
            memcpy(p, w.text.data(), w.text.size());
    }
    return true;
}

// Sector 300 is 0x012C, so bytes 0 and 1 are 0x2C and 0x01, and byte 2 is 2102 mod 256 = 54. From
// there the value rises by one per byte and wraps after 255.
unsigned char PatternByte(int sector, int k) {
    if (k < 2)
        return (unsigned char)((sector >> (8 * k)) & 0xFF);
    return (unsigned char)((7 * sector + k) & 0xFF);
}

std::vector<unsigned char> BuildImageOrThrow(const std::string& description) {
    std::vector<unsigned char> image;
    std::string error;
    if (!BuildImage(description, image, error))
        throw std::invalid_argument("image description: " + error);
    return image;
}

// Builds the entire image and keeps its first sector, so errors in size, data and pattern lines
// throw here too.
MasterBlock BuildMasterBlock(const std::string& description) {
    std::vector<unsigned char> image = BuildImageOrThrow(description);
    MasterBlock mb;
    memcpy(mb.bytes, image.data(), sizeof mb.bytes);
    return mb;
}
