/*
 * Encodes RGB rows with libpng and hands the bytes to a sink, which may refuse them. EncodePng
 * checks the buffer's size and WriteRows drives libpng; WritePng plugs an OutputFile in as the
 * sink. A refusal travels from WriteBytes through png_error and OnError back to the setjmp in
 * WriteRows, which frees the libpng structs and returns false.
 */
#include "png_out.h"

#include <png.h>

namespace {

struct SinkCall {
    PngSink sink;
    void* context;
};

void WriteBytes(png_structp png, png_bytep data, png_size_t n) {
    SinkCall* call = static_cast<SinkCall*>(png_get_io_ptr(png));
    // Does not return: png_error ends in OnError's jump, so libpng writes nothing after a refused
    // block.
    if (!call->sink(call->context, data, n))
        png_error(png, "write failed");
}

bool ToOutput(void* context, const void* data, size_t n) {
    return WriteOutput(*static_cast<OutputFile*>(context), data, n);
}

// Passed because libpng, given a null flush function, uses its own, which takes the io pointer for
// a FILE.
void FlushNothing(png_structp) {}

// libpng would print its own lines; the one-line error comes from the output.
void OnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// libpng reports its errors by longjmp; everything that needs freeing lives
// outside this function, so the jump skips no destructor.
bool WriteRows(SinkCall& call, const unsigned char* rgb, int width, int height, int level) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    // The jump's target has to be set before the calls below, as each of them can fail. Both a
    // missing info struct and a later error end in this cleanup.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &call, WriteBytes, FlushNothing);
    if (level != PNG_DEFAULT_LEVEL)
        png_set_compression_level(png, level);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgb + static_cast<size_t>(y) * width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool EncodePng(const std::vector<unsigned char>& rgb, int width, int height, PngSink sink,
               void* context, int level) {
    // WriteRows steps through the buffer by width and height alone, so a shorter one would be read
    // past its end. A 2 x 2 picture needs exactly 12 bytes.
    if (rgb.size() != static_cast<size_t>(width) * height * 3)
        return false;
    SinkCall call{sink, context};
    return WriteRows(call, rgb.data(), width, height, level);
}

bool WritePng(OutputFile& out, const std::vector<unsigned char>& rgb, int width, int height) {
    if (EncodePng(rgb, width, height, ToOutput, &out))
        return true;
    // An output that has already failed keeps its own, more exact error.
    if (!out.failed) {
        out.failed = true;
        out.error = out.target + ": libpng could not make the PNG";
    }
    return false;
}
