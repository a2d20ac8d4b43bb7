// flashfs ls IMAGE: the live directory entries.
#include "check.h"
#include "check_words.h"
#include "commands.h"
#include "console.h"
#include "listing.h"

int RunLs(const CommandLine& cl) {
    AreaImage image;
    std::string error;
    if (!LoadImages(cl, 1, &image, error))
        return Fail(cl, error);
    // A blank block lists nothing, which reads like an empty directory. Said
    // on standard error, in check's words, so the listing keeps its form.
    std::vector<Problem> problems = CheckMasterBlock(image.block, image.fsStart, image.fsEnd);
    NoMasterBlockFacts facts;
    if (JudgeCheck(image, problems, facts) == VERDICT_BLANK)
        PrintError(cl.command->name, EscapeForTerminal(image.label) + ": " +
                                         ProblemText(image.block, problems[0], ChosenNameMode(cl)));
    std::vector<ListedEntry> entries = ListEntries(image.block, cl.given[OPT_ALL]);
    PrintOut(cl.given[OPT_JSON] ? FormatListingJson(image, entries)
                                : FormatListing(entries, ChosenNameMode(cl)));
    return EXIT_OK;
}
