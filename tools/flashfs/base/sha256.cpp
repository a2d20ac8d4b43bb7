// What both implementations share: the digest in hex and in base64.
#include "sha256.h"

// Ends the digest, so h needs Sha256Begin again before it takes more data. Each byte gives its
// high half first: 0xA7 becomes "a7".
std::string Sha256End(Sha256& h) {
    unsigned char digest[32];
    Sha256Finish(h, digest);
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        out += HEX[b >> 4];
        out += HEX[b & 15];
    }
    return out;
}

std::string Sha256Hex(const void* data, size_t n) {
    Sha256 h;
    Sha256Begin(h);
    Sha256Add(h, data, n);
    return Sha256End(h);
}

std::string Sha256Base64(const void* data, size_t n) {
    static const char ALPHABET[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Sha256 h;
    Sha256Begin(h);
    Sha256Add(h, data, n);
    // 32 bytes make ten groups of three and two bytes over. At k = 30 the group reads d[30], d[31]
    // and the spare d[32], so three characters carry data and the fourth is '=', 44 in all.
    unsigned char d[33] = {};  // one spare zero byte for the last group of three
    Sha256Finish(h, d);
    std::string out;
    for (int k = 0; k < 32; k += 3) {
        uint32_t v = (uint32_t)d[k] << 16 | (uint32_t)d[k + 1] << 8 | d[k + 2];
        out += ALPHABET[(v >> 18) & 63];
        out += ALPHABET[(v >> 12) & 63];
        out += k + 1 < 32 ? ALPHABET[(v >> 6) & 63] : '=';
        out += k + 2 < 32 ? ALPHABET[v & 63] : '=';
    }
    return out;
}
