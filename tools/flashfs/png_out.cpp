/*
 * Writes an RGB buffer to a PNG file through libpng. WritePngFile opens, closes and, on failure,
 * removes the file, while WriteRows does the encoding in between.
 */
#include "png_out.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// libpng reports its errors by longjmp; everything that needs freeing lives
// outside this function, so the jump skips no destructor.
bool WriteRows(FILE* f, const unsigned char* rgb, int width, int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    // An error in a libpng call below jumps back here with a nonzero result, so one branch frees
    // both structs for every failure.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // rgb must hold width * height * 3 bytes; the cast makes the offset a size_t product, which an
    // int could overflow.
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgb + static_cast<size_t>(y) * width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WritePngFile(const std::string& path, const std::vector<unsigned char>& rgb, int width,
                  int height, std::string& error) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        error = path + ": cannot create: " + strerror(errno);
        return false;
    }
    bool written = WriteRows(f, rgb.data(), width, height);
    // Closing can fail too, when buffered bytes are flushed, and it has to come before the remove.
    bool closed = fclose(f) == 0;
    if (!written || !closed) {
        error = path + ": cannot write the PNG";
        remove(path.c_str());
        return false;
    }
    return true;
}
