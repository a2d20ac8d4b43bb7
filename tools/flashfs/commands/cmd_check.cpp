// flashfs check IMAGE: the consistency report, as text or JSON.
#include "check.h"
#include "check_words.h"
#include "commands.h"
#include "console.h"
#include "numbers.h"

int RunCheck(const CommandLine& cl) {
    AreaImage image;
    std::string error;
    if (!LoadImages(cl, 1, &image, error))
        return Fail(cl, error);
    uint64_t maxLines = 0;
    if (cl.given[OPT_MAX] && !ParseUnsigned(cl.value[OPT_MAX], 1000000, maxLines))
        return Fail(cl, "--max: '" + cl.value[OPT_MAX] + "' is no count of lines");
    std::vector<Problem> problems = CheckMasterBlock(image.block, image.fsStart, image.fsEnd);
    PrintOut(cl.given[OPT_JSON] ? FormatCheckJson(image, problems)
                                : FormatCheckText(image, problems, ChosenNameMode(cl),
                                                  cl.given[OPT_MAX] ? (int)maxLines : -1));
    return problems.empty() ? EXIT_OK : EXIT_FOUND;
}
