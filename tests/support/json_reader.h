// A strict JSON reader (RFC 8259) for the tests and the output fuzzer to
// tell whether flashfs's JSON is one valid value; written apart from the
// code that makes the JSON, so it is no copy of the writer's rules.
#pragma once

#include <cstring>
#include <string>

// A strict JSON reader (RFC 8259), for ASCII text: true when text is one
// value and nothing else but white space.
struct Json {
    const std::string& s;
    // Offset of the next unread byte. Nothing backs up to try another form, so after a failure it
    // stays wherever reading stopped.
    size_t k;
    int depth;

    // Takes just the four bytes JSON counts as white space; isspace would let \v and \f through as
    // well.
    void Space() {
        while (k < s.size() && (s[k] == ' ' || s[k] == '\n' || s[k] == '\t' || s[k] == '\r'))
            ++k;
    }
    bool Literal(const char* word) {
        size_t n = strlen(word);
        // compare clips the range at the text's end, so a cut-off "tru" is unequal to "true" and
        // nothing is read past the end.
        if (s.compare(k, n, word) != 0)
            return false;
        k += n;
        return true;
    }
    // Takes exactly four digits of either case, highest first: "00e9" makes v 0, 0, 14 and then
    // 233.
    bool Hex4(unsigned& v) {
        v = 0;
        for (int i = 0; i < 4; ++i, ++k) {
            if (k >= s.size())
                return false;
            char c = s[k];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                   : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0)
                return false;
            v = v * 16 + d;
        }
        return true;
    }
    bool String() {
        if (k >= s.size() || s[k] != '"')
            return false;
        ++k;
        while (k < s.size() && s[k] != '"') {
            unsigned char c = s[k++];
            if (c < 0x20 || c >= 0x7F)
                return false;  // ASCII only, no raw controls
            if (c != '\\')
                continue;
            if (k >= s.size())
                return false;
            // Taking the escaped byte here keeps \" from ending the string. A zero byte needs its
            // own test below, because strchr would find it as the list's terminator.
            char e = s[k++];
            if (e == 'u') {
                unsigned v;
                if (!Hex4(v))
                    return false;
                // A surrogate comes in a pair, high then low.
                if (v >= 0xDC00 && v < 0xE000)
                    return false;
                if (v >= 0xD800 && v < 0xDC00) {
                    unsigned low;
                    if (!Literal("\\u") || !Hex4(low) || low < 0xDC00 || low >= 0xE000)
                        return false;
                }
            } else if (strchr("\"\\/bfnrt", e) == nullptr || e == '\0') {
                return false;
            }
        }
        if (k >= s.size())
            return false;
        ++k;
        return true;
    }
    // Reads as far as the number's grammar goes and leaves the rest to the caller. After a leading
    // 0 it takes no further digit, so "01" stops at the 1, which IsOneJsonValue then finds left
    // over.
    bool Number() {
        size_t start = k;
        if (k < s.size() && s[k] == '-')
            ++k;
        if (k < s.size() && s[k] == '0') {
            ++k;
        } else {
            if (k >= s.size() || s[k] < '1' || s[k] > '9')
                return false;
            while (k < s.size() && s[k] >= '0' && s[k] <= '9')
                ++k;
        }
        if (k < s.size() && s[k] == '.') {
            ++k;
            // At least one digit must follow the point, so "1." fails; the exponent below is held
            // to the same rule.
            size_t digits = k;
            while (k < s.size() && s[k] >= '0' && s[k] <= '9')
                ++k;
            if (k == digits)
                return false;
        }
        if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
            ++k;
            if (k < s.size() && (s[k] == '+' || s[k] == '-'))
                ++k;
            size_t digits = k;
            while (k < s.size() && s[k] >= '0' && s[k] <= '9')
                ++k;
            if (k == digits)
                return false;
        }
        return k > start;
    }
    // Picks the form by the first byte after white space and calls itself for each member of an
    // object or array. A byte that starts no other form goes to Number, which refuses it unless it
    // is '-' or a digit.
    bool Value() {
        // The 65th value nested in another fails, which bounds the recursion. This return skips
        // the decrement, but the failure passes up through every caller, so depth is not used
        // again.
        if (++depth > 64)
            return false;
        Space();
        bool ok = false;
        if (k >= s.size()) {
            ok = false;
        } else if (s[k] == '"') {
            ok = String();
        } else if (s[k] == '{') {
            ++k;
            Space();
            // The empty object is taken here because the loop demands a key on every turn, after a
            // comma too; that is how {"a":1,} fails.
            if (k < s.size() && s[k] == '}') {
                ++k;
                ok = true;
            } else {
                for (;;) {
                    Space();
                    if (!String())
                        break;
                    Space();
                    if (k >= s.size() || s[k] != ':')
                        break;
                    ++k;
                    if (!Value())
                        break;
                    Space();
                    if (k < s.size() && s[k] == ',') {
                        ++k;
                        continue;
                    }
                    ok = k < s.size() && s[k] == '}';
                    // Steps over the closing brace when there is one, and adds 0 otherwise.
                    k += ok;
                    break;
                }
            }
        } else if (s[k] == '[') {
            ++k;
            Space();
            // Value refuses ']', so the empty array needs its own case, and "[1,]" fails in the
            // loop.
            if (k < s.size() && s[k] == ']') {
                ++k;
                ok = true;
            } else {
                for (;;) {
                    if (!Value())
                        break;
                    Space();
                    if (k < s.size() && s[k] == ',') {
                        ++k;
                        continue;
                    }
                    ok = k < s.size() && s[k] == ']';
                    k += ok;
                    break;
                }
            }
        } else if (s[k] == 't') {
            ok = Literal("true");
        } else if (s[k] == 'f') {
            ok = Literal("false");
        } else if (s[k] == 'n') {
            ok = Literal("null");
        } else {
            ok = Number();
        }
        --depth;
        return ok;
    }
};

// A good value is not enough: "1 2" reads the 1 and the space, leaving k at 2 of 3, and is
// refused.
inline bool IsOneJsonValue(const std::string& text) {
    Json j{text, 0, 0};
    bool ok = j.Value();
    j.Space();
    return ok && j.k == text.size();
}
