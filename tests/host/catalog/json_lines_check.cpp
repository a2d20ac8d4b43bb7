// Every line of each file given is one JSON object by a strict reader
// (tests/support/json_reader.h, written apart from the writer). Prints
// "FILE LINES" for each; exits 1 at the first line that is not.
#include <cstdio>
#include <fstream>
#include <string>

#include "json_reader.h"

int main(int argc, char** argv) {
    for (int k = 1; k < argc; ++k) {
        std::ifstream in(argv[k], std::ios::binary);
        if (!in) {
            fprintf(stderr, "%s: cannot read\n", argv[k]);
            return 1;
        }
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!text.empty() && text.back() != '\n') {
            fprintf(stderr, "%s: the last line has no newline\n", argv[k]);
            return 1;
        }
        long lines = 0;
        for (size_t at = 0; at < text.size();) {
            size_t eol = text.find('\n', at);
            std::string line = text.substr(at, eol - at);
            ++lines;
            if (line.empty() || line[0] != '{' || !IsOneJsonValue(line)) {
                fprintf(stderr, "%s:%ld: not one JSON object: %s\n", argv[k], lines, line.c_str());
                return 1;
            }
            at = eol + 1;
        }
        printf("%s %ld\n", argv[k], lines);
    }
    return 0;
}
