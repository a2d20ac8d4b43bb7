// flashfs info IMAGE INDEX: everything about one directory entry and its
// chain; with --sector, everything about one cell of the map, of each image
// given.
#include "batch.h"
#include "cell_facts.h"
#include "commands.h"
#include "console.h"
#include "entry_facts.h"
#include "image_files.h"
#include "info_words.h"
#include "numbers.h"
#include "recovery_cli.h"

namespace {

// Handed to ReportOnEachImage as the work for one image. It fills report.json or report.text, not
// both, as --json asks; when the selection is refused, report.error is set and the code is
// EXIT_TROUBLE.
int CellOfImage(const CommandLine& cl, const LoadedImage& in, ImageReport& report) {
    const AreaImage& image = in.image;
    // Checked for each image anew: an entry that is live in one image may be unused in the next.
    if (!CheckSelection(cl, image, report.error))
        return EXIT_TROUBLE;
    CellFacts f = FindCellFacts(image.block, image.fsStart, image.fsEnd, cl.selected,
                                (int)cl.number[OPT_SECTOR]);
    if (cl.given[OPT_JSON])
        report.json = CellJsonValue(image, f);
    else
        report.text = FormatCellText(image, f, ChosenNameMode(cl));
    return EXIT_OK;
}

}  // namespace

int RunInfo(const CommandLine& cl) {
    std::string error;
    bool bySector = cl.given[OPT_SECTOR];
    int j = -1;
    // The loop starts at operand 1 because operand 0 is taken as an image. In "info a.img 5
    // --sector 7" the 5 is refused only if no file is called 5; otherwise it is a second image.
    if (bySector) {
        // A number that names no file is an INDEX given with --sector.
        for (size_t k = 1; k < cl.operands.size(); ++k)
            if (!cl.operands[k].device && !PathExists(cl.operands[k].text) &&
                ParseEntryIndex(cl.operands[k].text, j, error))
                return Fail(cl, "give INDEX or --sector S, not both (flashfs info --help)");
        return ReportOnEachImage(cl, cl.operands, CellOfImage);
    }
    if (cl.operands.size() < 2)
        return Fail(cl, "give an entry's INDEX, or --sector S (flashfs info --help)");
    // The table lets info take several images for the sake of --sector, so a surplus operand has
    // to be caught here.
    if (cl.operands.size() > 2)
        return Fail(cl, "INDEX goes with one image; several images go with --sector S (flashfs "
                        "info --help)");
    if (cl.given[OPT_SELECT])
        return Fail(cl,
                    "--select goes with --sector; an entry's own chain is shown with it selected");
    // The index is parsed before loading, so a bad one costs no read of the image.
    if (!ParseEntryIndex(cl.operands[1].text, j, error))
        return Fail(cl, error);
    AreaImage image;
    if (!LoadImages(cl, 1, &image, error))
        return Fail(cl, error);
    EntryFacts facts = GatherEntryFacts(image, j);
    PrintOut(cl.given[OPT_JSON] ? FormatEntryJson(image, facts)
                                : FormatEntryText(facts, ChosenNameMode(cl)) +
                                      FormatEntryReadText(image, facts));
    return EXIT_OK;
}
