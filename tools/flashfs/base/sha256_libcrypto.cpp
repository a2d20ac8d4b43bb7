// SHA-256 from libcrypto (OpenSSL's EVP interface) on the host: its
// assembly, with the CPU's SHA instructions where there are any, hashes
// several times faster than ours, and the catalogue hashes every dump.
#include "sha256.h"

#include <openssl/evp.h>

#include <cstdlib>

Sha256::~Sha256() {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context));
}

void Sha256Begin(Sha256& h) {
    h.length = 0;
    h.used = 0;
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(h.context));
    h.context = nullptr;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Without memory for a context there is nothing to hash with: as any
    // other allocation that fails.
    if (ctx == nullptr || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1)
        abort();
    h.context = ctx;
}

void Sha256Add(Sha256& h, const void* data, size_t n) {
    h.length += n;
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(h.context), data, n);
}

void Sha256Finish(Sha256& h, unsigned char digest[32]) {
    EVP_MD_CTX* ctx = static_cast<EVP_MD_CTX*>(h.context);
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx, digest, &n);
    EVP_MD_CTX_free(ctx);
    h.context = nullptr;
}
