// Just enough of a JSON reader for tests to tell whether flashfs's output
// is one valid value; written apart from the code that makes the JSON.
#pragma once

#include <cctype>
#include <cstring>
#include <string>

// Checks JSON by recursive descent, building no value: Value() looks at the next character and
// hands over to String(), Number() or itself for nested members. All methods share the cursor k,
// which moves forward only, so after a false return it stays where parsing stopped and the reader
// can't be reused. The text is held by reference and must outlive the reader.
struct JsonReader {
    const std::string& s;
    size_t k;
    void Space() {
        while (k < s.size() && (s[k] == ' ' || s[k] == '\n' || s[k] == '\t' || s[k] == '\r'))
            ++k;
    }
    bool Eat(char c) {
        Space();
        if (k < s.size() && s[k] == c) {
            ++k;
            return true;
        }
        return false;
    }
    // Bytes from 0x80 up pass unchecked, so this does not validate UTF-8.
    bool String() {
        if (!Eat('"'))
            return false;
        while (k < s.size() && s[k] != '"') {
            unsigned char c = s[k++];
            if (c < 0x20)
                return false;
            if (c != '\\')
                continue;
            if (k >= s.size())
                return false;
            char e = s[k++];
            if (e == 'u') {
                // Steps over exactly four hex digits; the bounds check comes first because the
                // text may end inside the escape.
                for (int n = 0; n < 4; ++n, ++k)
                    if (k >= s.size() || !isxdigit((unsigned char)s[k]))
                        return false;
            } else if (std::string("\"\\/bfnrt").find(e) == std::string::npos) {
                return false;
            }
        }
        return Eat('"');
    }
    // Takes integers only: on 1.5 it stops at the dot, and the caller then fails on what is left.
    bool Number() {
        Space();
        size_t start = k;
        if (k < s.size() && s[k] == '-')
            ++k;
        while (k < s.size() && isdigit((unsigned char)s[k]))
            ++k;
        return k > start && !(s[start] == '0' && k - start > 1);
    }
    bool Value() {
        Space();
        if (k >= s.size())
            return false;
        if (s[k] == '"')
            return String();
        if (s[k] == '{') {
            ++k;
            if (Eat('}'))
                return true;
            do {
                if (!String() || !Eat(':') || !Value())
                    return false;
            } while (Eat(','));
            return Eat('}');
        }
        if (s[k] == '[') {
            ++k;
            if (Eat(']'))
                return true;
            do {
                // After a comma another value is required, so [1,] fails: Number() finds no digit
                // at the bracket.
                if (!Value())
                    return false;
            } while (Eat(','));
            return Eat(']');
        }
        for (const char* word : {"true", "false", "null"})
            if (s.compare(k, strlen(word), word) == 0) {
                k += strlen(word);
                return true;
            }
        return Number();
    }
};

inline bool IsOneJsonValue(const std::string& text) {
    JsonReader r{text, 0};
    bool ok = r.Value();
    r.Space();
    // Without the end check, text such as {} {} would pass on its first value.
    return ok && r.k == text.size();
}

