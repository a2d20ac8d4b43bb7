// flashfs ls IMAGE...: the live directory entries.
#include "batch.h"
#include "check.h"
#include "check_words.h"
#include "commands.h"
#include "console.h"
#include "listing.h"

namespace {

int ListImage(const CommandLine& cl, const LoadedImage& in, ImageReport& report) {
    const AreaImage& image = in.image;
    // A blank block lists nothing, which reads like an empty directory. Said
    // on standard error, in check's words, so the listing keeps its form.
    std::vector<Problem> problems = CheckMasterBlock(image.block, image.fsStart, image.fsEnd);
    NoMasterBlockFacts facts;
    if (JudgeCheck(image, problems, facts) == VERDICT_BLANK)
        PrintError(cl.command->name, EscapeForTerminal(image.label) + ": " +
                                         ProblemText(image.block, problems[0], ChosenNameMode(cl)));
    std::vector<ListedEntry> entries = ListEntries(image.block, cl.given[OPT_ALL]);
    if (cl.given[OPT_JSON])
        report.json = ListingJsonValue(image, entries);
    else
        report.text = FormatListing(entries, ChosenNameMode(cl));
    return EXIT_OK;
}

}  // namespace

int RunLs(const CommandLine& cl) {
    return ReportOnEachImage(cl, cl.operands, ListImage);
}
