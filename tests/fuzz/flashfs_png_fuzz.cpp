// flashfs png for any master block and selection: the PNG decodes (with
// libpng's own reader) to exactly the picture that was rendered.
#include <png.h>

#include <vector>

#include "flashfs_fuzz.h"
#include "map_picture.h"
#include "png_out.h"
#include "sector_map.h"

namespace {

bool ToVector(void* context, const void* data, size_t n) {
    std::vector<unsigned char>* out = static_cast<std::vector<unsigned char>*>(context);
    const unsigned char* p = static_cast<const unsigned char*>(data);
    out->insert(out->end(), p, p + n);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in = ReadFuzzInput(data, size);
    const AreaImage& image = in.image;
    std::vector<unsigned char> picture =
        RenderMapPicture(BuildSectorMap(image.block, image.fsStart, image.fsEnd, in.selected),
                         PictureTitle(image.label, image.fsStart, image.fsEnd));
    // The fastest level: the fuzzer checks what is encoded, not how small.
    // Both buffers are kept from run to run: under ASan every large block
    // is freshly mapped memory, and its page faults are a large part of a run.
    static std::vector<unsigned char> png, rgb;
    png.clear();
    Require(EncodePng(picture, PICTURE_WIDTH, PICTURE_HEIGHT, ToVector, &png, 1), "no PNG", "");
    png_image decoded{};
    decoded.version = PNG_IMAGE_VERSION;
    Require(png_image_begin_read_from_memory(&decoded, png.data(), png.size()) != 0,
            "the PNG does not decode", decoded.message);
    decoded.format = PNG_FORMAT_RGB;
    Require(decoded.width == (unsigned)PICTURE_WIDTH && decoded.height == (unsigned)PICTURE_HEIGHT,
            "the PNG has the wrong size", "");
    rgb.assign(PNG_IMAGE_SIZE(decoded), 0);
    Require(png_image_finish_read(&decoded, nullptr, rgb.data(), 0, nullptr) != 0,
            "the PNG's pixels do not decode", decoded.message);
    Require(rgb == picture, "the PNG is not the rendered picture", "");
    return 0;
}
