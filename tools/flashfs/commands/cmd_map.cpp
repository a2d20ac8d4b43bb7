// flashfs map IMAGE: the viewer's grid as text, or every cell as JSON.
#include "cell_facts.h"
#include "commands.h"
#include "console.h"
#include "map_json.h"
#include "map_text.h"

int RunMap(const CommandLine& cl) {
    AreaImage image;
    std::string error;
    if (!LoadImages(cl, 1, &image, error) || !CheckSelection(cl, image, error))
        return Fail(cl, error);
    if (cl.given[OPT_JSON])
        PrintOut(FormatMapJson(
            image, FindAllCellFacts(image.block, image.fsStart, image.fsEnd, cl.selected),
            cl.selected));
    else
        PrintOut(FormatMap(image, cl.selected, ChosenNameMode(cl), ChosenColour(cl)));
    return EXIT_OK;
}
