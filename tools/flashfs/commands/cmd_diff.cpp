// flashfs diff OLD NEW: what changed between two images.
#include "commands.h"
#include "console.h"
#include "diff_words.h"

int RunDiff(const CommandLine& cl) {
    AreaImage images[2];
    std::vector<unsigned char> bytes[2];
    std::string error;
    // One map for two images would be the wrong one for one of them.
    if (cl.given[OPT_MAP])
        return Fail(cl, "--map: diff reads each image's own IMAGE.map beside it (when safe), not "
                        "one map for both");
    if (!LoadImages(cl, 2, images, error, bytes))
        return Fail(cl, error);
    DiffFacts diff = CompareImages(images[0], images[1]);
    diff.content = CompareContents(images[0], bytes[0], cl.operands[0].device, images[1], bytes[1],
                                   cl.operands[1].device);
    PrintOut(cl.given[OPT_JSON]
                 ? FormatDiffJson(images[0], images[1], diff)
                 : FormatDiffText(images[0], images[1], diff, ChosenNameMode(cl), ChosenColour(cl)));
    return AnyDifference(diff) ? EXIT_FOUND : EXIT_OK;
}
