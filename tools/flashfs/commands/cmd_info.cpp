// flashfs info IMAGE INDEX: everything about one directory entry and its
// chain; with --sector, everything about one cell of the map.
#include "cell_facts.h"
#include "commands.h"
#include "console.h"
#include "entry_facts.h"
#include "info_words.h"
#include "numbers.h"
#include "recovery_cli.h"

int RunInfo(const CommandLine& cl) {
    std::string error;
    bool bySector = cl.given[OPT_SECTOR];
    int j = -1;
    uint64_t sector = cl.number[OPT_SECTOR];
    if (bySector && cl.operands.size() > 1)
        return Fail(cl, "give INDEX or --sector S, not both (flashfs info --help)");
    if (!bySector && cl.operands.size() < 2)
        return Fail(cl, "give an entry's INDEX, or --sector S (flashfs info --help)");
    if (!bySector && cl.given[OPT_SELECT])
        return Fail(cl,
                    "--select goes with --sector; an entry's own chain is shown with it selected");
    if (!bySector && !ParseEntryIndex(cl.operands[1].text, j, error))
        return Fail(cl, error);
    AreaImage image;
    if (!LoadImages(cl, 1, &image, error) || !CheckSelection(cl, image, error))
        return Fail(cl, error);
    if (bySector) {
        CellFacts f =
            FindCellFacts(image.block, image.fsStart, image.fsEnd, cl.selected, (int)sector);
        PrintOut(cl.given[OPT_JSON] ? FormatCellJson(image, f)
                                    : FormatCellText(image, f, ChosenNameMode(cl)));
        return EXIT_OK;
    }
    EntryFacts facts = GatherEntryFacts(image, j);
    PrintOut(cl.given[OPT_JSON] ? FormatEntryJson(image, facts)
                                : FormatEntryText(facts, ChosenNameMode(cl)) +
                                      FormatEntryReadText(image, facts));
    return EXIT_OK;
}
