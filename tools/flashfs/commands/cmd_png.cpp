// flashfs png IMAGE OUT.png: the map as the viewer draws it (host build).
#include "commands.h"
#ifdef FLASHFS_HAVE_PNG
#include "map_picture.h"
#include "map_pixels.h"
#include "png_out.h"
#include "safe_output.h"
#endif

int RunPng(const CommandLine& cl) {
#ifdef FLASHFS_HAVE_PNG
    AreaImage image;
    std::string error;
    if (!LoadImages(cl, 1, &image, error) || !CheckSelection(cl, image, error))
        return Fail(cl, error);
    SectorMap map = BuildSectorMap(image.block, image.fsStart, image.fsEnd, cl.selected);
    // Opened only once the image is loaded and the selection has passed, so a bad input ends the
    // command before the output is touched. Operand 1 is OUT.png.
    OutputFile out;
    if (!OpenCommandOutput(cl, 1, out, error))
        return Fail(cl, error);
    // The two pictures differ in size, so each renderer must stay paired with its own width and
    // height constants.
    if (cl.given[OPT_BARE])
        WritePng(out, RenderMapPixels(map), MAP_WIDTH, MAP_HEIGHT);
    else
        WritePng(out,
                 RenderMapPicture(map, PictureTitle(image.label, image.fsStart, image.fsEnd)),
                 PICTURE_WIDTH, PICTURE_HEIGHT);
    if (!CommitOutput(out, error))
        return Fail(cl, error);
    return EXIT_OK;
#else
    return Fail(cl, "png is not in this build (it needs libpng)");
#endif
}
