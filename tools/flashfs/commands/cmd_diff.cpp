// flashfs diff OLD NEW: what changed between two images.
#include "commands.h"
#include "console.h"
#include "diff.h"

int RunDiff(const CommandLine& cl) {
    AreaImage images[2];
    std::string error;
    if (!LoadImages(cl, 2, images, error))
        return Fail(cl, error);
    DiffResult diff = DiffImages(images[0], images[1], ChosenNameMode(cl), ChosenColour(cl));
    PrintOut(diff.text);
    return diff.entriesChanged + diff.sectorsChanged == 0 ? EXIT_OK : EXIT_FOUND;
}
