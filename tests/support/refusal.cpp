/*
 * Holds one finished run against a single accepted form of refusal, from its exit code to the last
 * byte of standard error.
 */
#include "refusal.h"

#include <gtest/gtest.h>

void ExpectRefusal(const Outcome& o, const std::string& says, const std::string& program) {
    EXPECT_FALSE(o.timedOut);
    EXPECT_EQ(o.rc, 2) << o.err;
    EXPECT_EQ(o.out, "");
    ASSERT_FALSE(says.empty()) << "a refusal's test must name its reason";
    EXPECT_NE(o.err.find(says), std::string::npos) << "wanted \"" << says << "\" in: " << o.err;
    EXPECT_EQ(o.err.rfind(program + ": ", 0), 0u) << o.err;
    ASSERT_FALSE(o.err.empty());
    // The first line feed must also be the last byte, which proves one ended line; "x: no\n" has
    // it at 5 of 6.
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
    for (size_t k = 0; k + 1 < o.err.size(); ++k) {
        unsigned char c = o.err[k];
        EXPECT_FALSE(c < 0x20 || c == 0x7F) << "byte " << (int)c << " at " << k << ": " << o.err;
    }
}
