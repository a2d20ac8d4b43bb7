// Windows: names go out as their bytes, which the console shows in its code
// page (932 on a Japanese system); JSON converts them with the system's code
// page 932 tables.
#include <windows.h>

#include "names.h"

bool LocaleIsUtf8() {
    return false;
}

static bool ConvertOne(const unsigned char* bytes, int length, uint32_t& cp) {
    WCHAR wide[2];
    int n = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, reinterpret_cast<LPCSTR>(bytes), length,
                                wide, 2);
    if (n != 1)
        return false;
    cp = wide[0];
    return true;
}

std::vector<NameUnit> DecodeCp932(const unsigned char* bytes, int length) {
    std::vector<NameUnit> units;
    for (int k = 0; k < length;) {
        NameUnit u{};
        u.bytes[0] = bytes[k];
        u.length = 1;
        if (IsDBCSLeadByteEx(932, bytes[k])) {
            if (k + 1 < length && ConvertOne(bytes + k, 2, u.codePoint)) {
                u.valid = true;
                u.bytes[1] = bytes[k + 1];
                u.length = 2;
            }
        } else {
            u.valid = ConvertOne(bytes + k, 1, u.codePoint);
        }
        units.push_back(u);
        k += u.length;
    }
    return units;
}
