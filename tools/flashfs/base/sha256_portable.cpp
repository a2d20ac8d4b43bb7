// SHA-256 of our own (FIPS 180-4), for the Windows build, which has no
// libcrypto; the host build takes libcrypto's (sha256_libcrypto.cpp).
#include "sha256.h"

#include <cstring>

namespace {

const uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must stay within 1 to 31, since n of 0 would shift left by 32, which is undefined; the callers
// here pass 2 to 25.
uint32_t Rotr(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

void Compress(uint32_t state[8], const unsigned char* p) {
    uint32_t w[64];
    // Words are built big-endian byte by byte, so neither host byte order nor the alignment of p
    // matters: 61 62 63 80 gives 0x61626380.
    for (int t = 0; t < 16; ++t)
        w[t] = (uint32_t)p[4 * t] << 24 | (uint32_t)p[4 * t + 1] << 16 | (uint32_t)p[4 * t + 2] << 8 |
               p[4 * t + 3];
    for (int t = 16; t < 64; ++t) {
        uint32_t s0 = Rotr(w[t - 15], 7) ^ Rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
        uint32_t s1 = Rotr(w[t - 2], 17) ^ Rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int t = 0; t < 64; ++t) {
        uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[t] + w[t];
        uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The order matters: each variable takes its neighbour's old value, so e must read d
        // before d is overwritten.
        h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
    }
    // Adding to the old state, not replacing it, chains each block to those before it.
    state[0] += a, state[1] += b, state[2] += c, state[3] += d;
    state[4] += e, state[5] += f, state[6] += g, state[7] += h;
}

}  // namespace

// Nothing of ours lives outside the value.
Sha256::~Sha256() {}

void Sha256Begin(Sha256& h) {
    const uint32_t initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    memcpy(h.state, initial, sizeof initial);
    h.length = 0;
    h.used = 0;
    h.context = nullptr;
}

void Sha256Add(Sha256& h, const void* data, size_t n) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    h.length += n;
    while (n > 0) {
        // With 60 bytes held and 10 given, 4 complete the block and the other 6 start the next.
        size_t take = 64 - h.used < n ? 64 - h.used : n;
        memcpy(h.block + h.used, p, take);
        h.used += take, p += take, n -= take;
        // A full block is compressed at once, so used is 0 to 63 between calls and the next byte
        // has room.
        if (h.used == 64) {
            Compress(h.state, h.block);
            h.used = 0;
        }
    }
}

void Sha256Finish(Sha256& h, unsigned char digest[32]) {
    // Taken before the padding, because Sha256Add counts padding bytes into length too.
    uint64_t bits = h.length * 8;
    const unsigned char one = 0x80, zero = 0;
    Sha256Add(h, &one, 1);
    // A 55-byte message needs no zeros here; a 56-byte one stands at 57 after the 0x80, so 63
    // zeros run through a second block.
    while (h.used != 56)
        Sha256Add(h, &zero, 1);
    unsigned char tail[8];
    for (int k = 0; k < 8; ++k)
        tail[k] = (unsigned char)(bits >> (56 - 8 * k));
    // These 8 bytes bring used to 64, which makes Sha256Add compress the last block before state
    // is read.
    Sha256Add(h, tail, 8);
    for (int k = 0; k < 32; ++k)
        digest[k] = (unsigned char)(h.state[k / 4] >> (24 - 8 * (k % 4)));
}
