// flashfs map IMAGE: the viewer's grid as text.
#include "commands.h"
#include "console.h"
#include "map_text.h"

int RunMap(const CommandLine& cl) {
    AreaImage image;
    std::string error;
    if (!LoadImages(cl, 1, &image, error) || !CheckSelection(cl, image, error))
        return Fail(cl, error);
    PrintOut(FormatMap(image, cl.selected, ChosenNameMode(cl), ChosenColour(cl)));
    return EXIT_OK;
}
