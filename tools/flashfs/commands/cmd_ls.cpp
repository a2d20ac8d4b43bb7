// flashfs ls IMAGE: the live directory entries.
#include "commands.h"
#include "console.h"
#include "listing.h"

int RunLs(const CommandLine& cl) {
    AreaImage image;
    std::string error;
    if (!LoadImages(cl, 1, &image, error))
        return Fail(cl, error);
    PrintOut(cl.given[OPT_JSON] ? FormatListingJson(image, cl.given[OPT_ALL])
                                : FormatListing(image, ChosenNameMode(cl), cl.given[OPT_ALL]));
    return EXIT_OK;
}
