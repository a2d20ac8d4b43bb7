// flashfs ls IMAGE: the live directory entries.
#include "commands.h"
#include "console.h"
#include "listing.h"

int RunLs(const CommandLine& cl) {
    AreaImage image;
    std::string error;
    if (!LoadImages(cl, 1, &image, error))
        return Fail(cl, error);
    std::vector<ListedEntry> entries = ListEntries(image.block, cl.given[OPT_ALL]);
    PrintOut(cl.given[OPT_JSON] ? FormatListingJson(image, entries)
                                : FormatListing(entries, ChosenNameMode(cl)));
    return EXIT_OK;
}
