#include "name_checks.h"

#include "names.h"

namespace {

std::vector<NameUnit> Units(const std::string& name) {
    return DecodeCp932(reinterpret_cast<const unsigned char*>(name.data()), (int)name.size());
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

// A Windows device name before the first dot (base/names' list). Only
// single-byte characters count: a double-byte character's trail byte may
// well be an ASCII letter, and "C" + "ON" then is not "CON".
bool IsReservedStem(const std::vector<NameUnit>& units) {
    std::string stem;
    for (const NameUnit& u : units) {
        if (u.length == 1 && u.bytes[0] == '.')
            break;
        if (u.length != 1)
            return false;
        stem += (char)u.bytes[0];
    }
    return IsWindowsDeviceStem(stem);
}

}  // namespace

std::vector<NameFinding> FindNameFlaws(const std::string& name) {
    std::vector<NameFinding> out;
    int control = -1, invalid = -1, separator = -1;
    int at = 0;
    std::vector<NameUnit> units = Units(name);
    for (const NameUnit& u : units) {
        unsigned char b = u.bytes[0];
        // Trail bytes are 0x40 and up, so a control or a separator is
        // always a character of its own, even in a unit the platform's
        // converter could not place.
        if (u.length == 1 && (b < 0x20 || b == 0x7F) && control < 0)
            control = at;
        else if (!u.valid && invalid < 0)
            invalid = at;
        if (u.length == 1 && (b == '/' || b == '\\') && separator < 0)
            separator = at;
        at += u.length;
    }
    auto add = [&](ProblemKind kind, int offset) {
        out.push_back({kind, offset, offset < 0 ? -1 : (unsigned char)name[offset]});
    };
    if (control >= 0)
        add(PROBLEM_CONTROL_IN_NAME, control);
    if (invalid >= 0)
        add(PROBLEM_INVALID_SHIFT_JIS, invalid);
    if (!name.empty()) {
        // A trail byte is never a space or a dot, so the last byte is a character.
        char first = name.front(), last = name.back();
        if (first == ' ' || first == '.')
            add(PROBLEM_NAME_EDGE, 0);
        else if (last == ' ' || last == '.')
            add(PROBLEM_NAME_EDGE, (int)name.size() - 1);
    }
    if (IsReservedStem(units))
        add(PROBLEM_RESERVED_NAME, -1);
    if (separator >= 0)
        add(PROBLEM_SEPARATOR_IN_NAME, separator);
    return out;
}

std::string CaseFoldedName(const std::string& name) {
    std::string out;
    for (const NameUnit& u : Units(name))
        for (int k = 0; k < u.length; ++k)
            out += u.length == 1 ? Upper((char)u.bytes[0]) : (char)u.bytes[k];
    return out;
}
