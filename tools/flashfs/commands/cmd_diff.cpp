// flashfs diff OLD NEW: what changed between two images.
#include "commands.h"
#include "console.h"
#include "diff_words.h"

int RunDiff(const CommandLine& cl) {
    AreaImage images[2];
    std::string error;
    if (!LoadImages(cl, 2, images, error))
        return Fail(cl, error);
    DiffFacts diff = CompareImages(images[0], images[1]);
    PrintOut(cl.given[OPT_JSON]
                 ? FormatDiffJson(images[0], images[1], diff)
                 : FormatDiffText(images[0], images[1], diff, ChosenNameMode(cl), ChosenColour(cl)));
    return diff.entries.empty() && diff.sectors.empty() ? EXIT_OK : EXIT_FOUND;
}
