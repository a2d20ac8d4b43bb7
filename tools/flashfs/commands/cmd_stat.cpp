// flashfs stat IMAGE: a summary of the image, as text or JSON.
#include "commands.h"
#include "console.h"
#include "stat_words.h"
#include "summary.h"

int RunStat(const CommandLine& cl) {
    AreaImage image;
    std::string error;
    // Read once, whole: the digests are of the bytes as read, and standard
    // input cannot be read a second time. The device leaves bytes empty.
    std::vector<unsigned char> bytes;
    if (!LoadImages(cl, 1, &image, error, &bytes))
        return Fail(cl, error);
    const Operand& source = cl.operands[0];
    ImageSummary s = SummarizeImage(image, source.device ? nullptr : &bytes,
                                    source.text == "-" ? SOURCE_STREAM : SOURCE_FILE,
                                    cl.range.offset);
    PrintOut(cl.given[OPT_JSON] ? FormatStatJson(image, s) : FormatStatText(image, s));
    return EXIT_OK;
}
