// SHA-256 (FIPS 180-4) of a stream of bytes, for the report's header and
// the catalogue's digests: libcrypto's on the host, our own in the Windows
// build (sha256_portable.cpp), behind the same calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct Sha256 {
    uint32_t state[8];
    uint64_t length;         // bytes taken so far
    unsigned char block[64];
    size_t used;             // bytes of block filled
    void* context = nullptr;  // libcrypto's state, from Begin until Finish frees it

    Sha256() = default;
    // A digest given up halfway (a read that failed) frees libcrypto's state
    // here; one state is never owned twice.
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
};

void Sha256Begin(Sha256& h);
void Sha256Add(Sha256& h, const void* data, size_t n);
void Sha256Finish(Sha256& h, unsigned char digest[32]);
// The digest as 64 lower-case hex digits.
std::string Sha256End(Sha256& h);

std::string Sha256Hex(const void* data, size_t n);
// The digest in base64, as a Content-Security-Policy hash source wants it.
std::string Sha256Base64(const void* data, size_t n);
