// flashfs check IMAGE...: the consistency report, as text or JSON.
#include "batch.h"
#include "check.h"
#include "check_words.h"
#include "commands.h"

namespace {

int CheckOne(const CommandLine& cl, const LoadedImage& in, ImageReport& report) {
    const AreaImage& image = in.image;
    int maxLines = cl.given[OPT_MAX] ? (int)cl.number[OPT_MAX] : -1;
    std::vector<Problem> problems = CheckImage(image);
    if (cl.given[OPT_JSON])
        report.json = CheckJsonValue(image, problems);
    else
        report.text = FormatCheckText(image, problems, ChosenNameMode(cl), maxLines);
    // Warnings alone leave the block sound: a name the device holds is its own.
    return ErrorCount(problems) == 0 ? EXIT_OK : EXIT_FOUND;
}

}  // namespace

int RunCheck(const CommandLine& cl) {
    return ReportOnEachImage(cl, cl.operands, CheckOne);
}
