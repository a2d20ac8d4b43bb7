// flashfs check IMAGE: the consistency report, as text or JSON.
#include "check.h"
#include "check_words.h"
#include "commands.h"
#include "console.h"

int RunCheck(const CommandLine& cl) {
    AreaImage image;
    std::string error;
    if (!LoadImages(cl, 1, &image, error))
        return Fail(cl, error);
    int maxLines = cl.given[OPT_MAX] ? (int)cl.number[OPT_MAX] : -1;
    // The image's length first: a short dump explains the problems after it.
    std::vector<Problem> problems = CheckImageLength(image);
    std::vector<Problem> block = CheckMasterBlock(image.block, image.fsStart, image.fsEnd);
    problems.insert(problems.end(), block.begin(), block.end());
    PrintOut(cl.given[OPT_JSON] ? FormatCheckJson(image, problems)
                                : FormatCheckText(image, problems, ChosenNameMode(cl), maxLines));
    // Warnings alone leave the block sound: a name the device holds is its own.
    return ErrorCount(problems) == 0 ? EXIT_OK : EXIT_FOUND;
}
