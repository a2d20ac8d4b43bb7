// The host: glibc's iconv for code page 932, the locale for the terminal's
// character set.
#include <iconv.h>
#include <langinfo.h>

#include <cstring>

#include "names.h"

bool LocaleIsUtf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && (strcmp(codeset, "UTF-8") == 0 || strcmp(codeset, "utf8") == 0);
}

// Converts one character of `length` bytes; false when they are not one.
static bool ConvertOne(iconv_t cd, const unsigned char* bytes, size_t length, uint32_t& cp) {
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
    size_t inLeft = length;
    unsigned char out[8];
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (r == (size_t)-1 || inLeft != 0 || sizeof out - outLeft != 4)
        return false;
    cp = out[0] | (out[1] << 8) | (out[2] << 16) | ((uint32_t)out[3] << 24);
    return true;
}

// One converter a thread, opened at its first name and closed when the
// thread ends: an iconv descriptor holds its state, and the catalogue reads
// dumps in several threads.
struct Converter {
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    ~Converter() {
        if (cd != (iconv_t)-1)
            iconv_close(cd);
    }
};

std::vector<NameUnit> DecodeCp932(const unsigned char* bytes, int length) {
    static thread_local Converter converter;
    iconv_t cd = converter.cd;
    std::vector<NameUnit> units;
    for (int k = 0; k < length;) {
        NameUnit u{};
        u.bytes[0] = bytes[k];
        u.length = 1;
        if (cd == (iconv_t)-1) {
            // Without a converter only ASCII is certain.
            u.valid = bytes[k] < 0x80;
            u.codePoint = bytes[k];
        } else if (ConvertOne(cd, bytes + k, 1, u.codePoint)) {
            u.valid = true;
        } else if (k + 1 < length && ConvertOne(cd, bytes + k, 2, u.codePoint)) {
            u.valid = true;
            u.bytes[1] = bytes[k + 1];
            u.length = 2;
        }
        units.push_back(u);
        k += u.length;
    }
    return units;
}
