// SHA-256 against the standard's vectors, built once with the
// implementation the build uses (libcrypto on the host, ours on Windows)
// and, on the host, once more with ours alone.
#include <gtest/gtest.h>

#include <string>

#include "sha256.h"

TEST(Sha256, StandardVectors) {
    const struct {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the first block's end.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        // 64 bytes: a whole block, then the padding alone.
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sha256Hex(c.input.data(), c.input.size()), c.digest) << c.input;
}

TEST(Sha256, AMillionBytesInUnevenPiecesAndBase64) {
    // Pieces of 1..127 bytes cross every block boundary in every way.
    std::string a(1000000, 'a');
    Sha256 h;
    Sha256Begin(h);
    size_t at = 0;
    for (size_t n = 1; at < a.size(); n = n % 127 + 1) {
        size_t take = std::min(n, a.size() - at);
        Sha256Add(h, a.data() + at, take);
        at += take;
    }
    EXPECT_EQ(h.length, 1000000u);
    EXPECT_EQ(Sha256End(h), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    EXPECT_EQ(Sha256Base64("abc", 3), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
}
