// flashfs png IMAGE OUT.png: the map as the viewer draws it (host build).
#include "commands.h"
#ifdef FLASHFS_HAVE_PNG
#include "map_pixels.h"
#include "png_out.h"
#endif

int RunPng(const CommandLine& cl) {
#ifdef FLASHFS_HAVE_PNG
    AreaImage image;
    std::string error;
    if (!LoadImages(cl, 1, &image, error) || !CheckSelection(cl, image, error))
        return Fail(cl, error);
    SectorMap map = BuildSectorMap(image.block, image.fsStart, image.fsEnd, cl.selected);
    if (!WritePngFile(cl.operands[1].text, RenderMapPixels(map), MAP_WIDTH, MAP_HEIGHT, error))
        return Fail(cl, error);
    return EXIT_OK;
#else
    return Fail(cl, "png is not in this build (it needs libpng)");
#endif
}
