/*
 * Converts between per-sector states and the text of a ddrescue map, with a list of blocks as the
 * form in between. MapBlocks builds that list, ClipBlocks cuts it to a length and FormatRescueMap
 * prints it; ParseRescueMap rebuilds it from text and SectorStateFromMap folds it back into one
 * state per sector. The lists run upwards from 0 without gaps, which merging, clipping and parsing
 * all count on.
 */
#include "rescue_map.h"

#include <cinttypes>
#include <cstdio>

#include "master_block.h"
#include "numbers.h"

namespace {

// Merging compares the status alone, not the position, so blocks must be added in order and
// without gaps. Empty ones are dropped, which lets MapBlocks pass a remainder of 0.
void AddBlock(std::vector<MapBlock>& blocks, uint64_t pos, uint64_t size, char status) {
    if (size == 0)
        return;
    if (!blocks.empty() && blocks.back().status == status) {
        blocks.back().size += size;
        return;
    }
    blocks.push_back({pos, size, status});
}

// Pads to 8 digits and grows beyond them when needed: 4096 gives 0x00001000. The longest result,
// 18 characters, fits the buffer.
std::string Hex(uint64_t v) {
    char text[24];
    snprintf(text, sizeof text, "0x%08" PRIX64, v);
    return text;
}

bool IsBlockStatus(char c) {
    return c == '?' || c == '*' || c == '/' || c == '-' || c == '+';
}

bool IsStatusLineStatus(char c) {
    return IsBlockStatus(c) || c == 'F' || c == 'G';
}

// The fields of a line with its comment cut off.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    // Goes one step past the end with a made-up space, so that the last field is closed like the
    // others.
    for (size_t k = 0; k <= line.size(); ++k) {
        char c = k < line.size() ? line[k] : ' ';
        bool space = c == ' ' || c == '\t' || c == '\r';
        // A '#' inside a field does not start a comment: "0x10 #a" gives the field 0x10, but
        // "0x10#a" stays one field.
        if (c == '#' && field.empty())
            break;
        if (space) {
            if (!field.empty())
                fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    if (!field.empty())
        fields.push_back(field);
    return fields;
}

// A lone "0" and "0x10" pass the octal test, "010" does not.
bool ParseMapNumber(const std::string& text, uint64_t& value, std::string& why) {
    if (text.size() > 1 && text[0] == '0' && text[1] != 'x' && text[1] != 'X') {
        why = "'" + text + "' would be octal; write it in decimal or 0x hex";
        return false;
    }
    if (!ParseUnsigned(text, INT64_MAX, value)) {
        why = "'" + text + "' is no number";
        return false;
    }
    return true;
}

}  // namespace

std::vector<MapBlock> MapBlocks(const std::vector<char>& states, const std::vector<uint32_t>& areaBytes) {
    std::vector<MapBlock> blocks;
    for (size_t i = 0; i < states.size(); ++i) {
        uint64_t pos = static_cast<uint64_t>(i) * SECTOR_SIZE;
        // A sector wholly outside counts as whole here, so its remainder is 0 and it keeps one
        // state. With 512 bytes inside, a read sector gives 512 of '+' and 3584 of '?'.
        uint32_t inside = areaBytes[i] == 0 ? SECTOR_SIZE : areaBytes[i];
        AddBlock(blocks, pos, inside, states[i]);
        AddBlock(blocks, pos + inside, SECTOR_SIZE - inside, SECTOR_NOT_TRIED);
    }
    return blocks;
}

std::vector<MapBlock> ClipBlocks(const std::vector<MapBlock>& blocks, uint64_t length) {
    std::vector<MapBlock> out;
    for (const MapBlock& b : blocks) {
        // Stopping here relies on ascending positions. The block across the end is shortened: one
        // at 4096 of 8192 bytes, clipped to 5000, keeps 904.
        if (b.pos >= length)
            break;
        out.push_back(b);
        if (b.pos + b.size > length)
            out.back().size = length - b.pos;
    }
    return out;
}

// The header's strings must hold no line break: the rest of such a string would lose its '#' and
// be parsed as the status line.
std::string FormatRescueMap(const MapHeader& h, const std::vector<MapBlock>& blocks) {
    std::string text = "# Mapfile. Created by flashfs version " + h.version + "\n";
    text += "# Command line: " + h.commandLine + "\n";
    text += "# Start time:   " + h.startTime + "\n";
    text += "# Current time: " + h.currentTime + "\n";
    text += "# " + h.statusMessage + "\n";
    text += "# current_pos  current_status  current_pass\n";
    text += Hex(h.currentPos) + "     " + (h.finished ? '+' : '?') + "               1\n";
    text += "#      pos        size  status\n";
    for (const MapBlock& b : blocks)
        text += Hex(b.pos) + "  " + Hex(b.size) + "  " + b.status + "\n";
    return text;
}

// On failure blocks may hold the entries parsed so far, so use it only after true.
bool ParseRescueMap(const std::string& text, uint64_t imageSize, std::vector<MapBlock>& blocks,
                    std::string& error) {
    blocks.clear();
    bool statusSeen = false;
    uint64_t next = 0;
    size_t start = 0;
    // Blank and comment lines are counted too, so the number in a message matches the line in the
    // file.
    for (int lineNo = 1; start < text.size(); ++lineNo) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::vector<std::string> f = Fields(text.substr(start, end - start));
        start = end + 1;
        if (f.empty())
            continue;
        std::string where = "line " + std::to_string(lineNo) + ": ";
        std::string why;
        uint64_t pos = 0, size = 0;
        if (!statusSeen) {
            // current_pos, current_status and (since ddrescue 1.20) current_pass.
            if (f.size() < 2 || f.size() > 3 || f[1].size() != 1 || !IsStatusLineStatus(f[1][0])) {
                error = where + "no status line (position, status, pass)";
                return false;
            }
            // The position must be a number but is not used further.
            if (!ParseMapNumber(f[0], pos, why)) {
                error = where + why;
                return false;
            }
            statusSeen = true;
            continue;
        }
        if (f.size() != 3 || f[2].size() != 1 || !IsBlockStatus(f[2][0])) {
            error = where + "not a block (position, size, status)";
            return false;
        }
        if (!ParseMapNumber(f[0], pos, why) || !ParseMapNumber(f[1], size, why)) {
            error = where + why;
            return false;
        }
        if (pos != next || size == 0) {
            error = where + (size == 0 ? "a block of no bytes"
                                       : "the block does not begin where the one before ends");
            return false;
        }
        // Subtracting avoids the wrap that pos + size could have; pos equals next here, which is
        // never above imageSize.
        if (size > imageSize - pos) {
            error = where + "the block reaches past the image's " + std::to_string(imageSize) +
                    " bytes";
            return false;
        }
        blocks.push_back({pos, size, f[2][0]});
        next = pos + size;
    }
    if (!statusSeen || blocks.empty()) {
        error = "no blocks";
        return false;
    }
    // Catches a map that stops short; one that runs too far has failed above.
    if (next != imageSize) {
        error = "the blocks end at " + std::to_string(next) + ", the image at " +
                std::to_string(imageSize) + " bytes";
        return false;
    }
    return true;
}

// The blocks must cover the sector, because with none touching it the answer would be SECTOR_READ.
char SectorStateFromMap(const std::vector<MapBlock>& blocks, int i, uint32_t areaBytes) {
    uint64_t from = static_cast<uint64_t>(i) * SECTOR_SIZE;
    // Leaves out the bytes past the area, so the '?' that MapBlocks puts there does not make a
    // read sector look untried.
    uint64_t to = from + (areaBytes == 0 ? SECTOR_SIZE : areaBytes);
    bool allRead = true, failed = false;
    for (const MapBlock& b : blocks) {
        if (b.pos + b.size <= from || b.pos >= to)
            continue;
        allRead = allRead && b.status == '+';
        failed = failed || b.status == '-' || b.status == '*' || b.status == '/';
    }
    // A failure outweighs untried bytes: '+' with '?' gives not tried, and '-' with '?' gives bad.
    return allRead ? SECTOR_READ : failed ? SECTOR_BAD : SECTOR_NOT_TRIED;
}
