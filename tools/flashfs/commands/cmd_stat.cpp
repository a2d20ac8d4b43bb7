// flashfs stat IMAGE...: a summary of each image, as text or JSON.
#include "batch.h"
#include "commands.h"
#include "stat_words.h"
#include "summary.h"

namespace {

// Read whole, once: the digests are of the bytes as read, and standard
// input cannot be read a second time. The device leaves bytes empty.
int StatImage(const CommandLine& cl, const LoadedImage& in, ImageReport& report) {
    ImageSummary s = SummarizeImage(in.image, in.device ? nullptr : &in.bytes,
                                    in.stream ? SOURCE_STREAM : SOURCE_FILE, cl.range.offset,
                                    in.fileSha256);
    if (cl.given[OPT_JSON])
        report.json = StatJsonValue(in.image, s);
    else
        report.text = FormatStatText(in.image, s);
    return EXIT_OK;
}

}  // namespace

int RunStat(const CommandLine& cl) {
    return ReportOnEachImage(cl, cl.operands, StatImage, true);
}
