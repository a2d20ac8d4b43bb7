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
    std::vector<Problem> problems = CheckImage(image);
    PrintOut(cl.given[OPT_JSON] ? FormatCheckJson(image, problems)
                                : FormatCheckText(image, problems, ChosenNameMode(cl), maxLines));
    return problems.empty() ? EXIT_OK : EXIT_FOUND;
}
