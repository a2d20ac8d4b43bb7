// mkimage DESCRIPTION OUT: writes the area image that a description builds.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "image_builder.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: mkimage DESCRIPTION OUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        fprintf(stderr, "mkimage: cannot read %s\n", argv[1]);
        return 2;
    }
    std::string description((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<unsigned char> image;
    std::string error;
    if (!BuildImage(description, image, error)) {
        fprintf(stderr, "mkimage: %s: %s\n", argv[1], error.c_str());
        return 2;
    }
    FILE* out = fopen(argv[2], "wb");
    if (!out || fwrite(image.data(), 1, image.size(), out) != image.size() || fclose(out) != 0) {
        fprintf(stderr, "mkimage: cannot write %s\n", argv[2]);
        return 2;
    }
    return 0;
}
