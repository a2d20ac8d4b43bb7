// flashfs report IMAGE [-o OUT.html]: the map, the directory and the check as
// one self-contained web page.
#include <ctime>
#include <vector>

#include "commands.h"
#include "image_input.h"
#include "report_html.h"
#include "safe_output.h"
#include "sha256.h"

namespace {

std::string UtcNow() {
    time_t now = time(nullptr);
    struct tm t;
#ifdef _WIN32
    gmtime_s(&t, &now);
#else
    gmtime_r(&now, &t);
#endif
    char text[40];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &t);
    return text;
}

}  // namespace

int RunReport(const CommandLine& cl) {
    ReportInput in{};
    std::string error;
    const Operand& source = cl.operands[0];
    if (source.device) {
        if (!LoadImages(cl, 1, &in.image, error))
            return Fail(cl, error);
        in.size = SECTOR_SIZE;
        in.blockOnly = true;
        in.sha256 = Sha256Hex(in.image.block.bytes, SECTOR_SIZE);
    } else {
        // Read once: standard input or a pipe cannot be read again for the
        // digests. Without --offset the image is the file; with it, the
        // area's bytes and the whole file's are told apart.
        std::vector<unsigned char> bytes;
        MapReading map;
        bool read = cl.range.hasOffset
                        ? LoadImageWholeDigested(source.text, cl.range, in.image, bytes,
                                                 in.fileSha256, error)
                        : LoadImageWhole(source.text, cl.range, in.image, bytes, error);
        if (!read || !AttachImageMap(cl, cl.operands[0], in.image, error, &map))
            return Fail(cl, error);
        in.fileSize = in.image.offset + in.image.imageBytes;
        in.size = bytes.size();
        in.sha256 = Sha256Hex(bytes.data(), bytes.size());
        if (!map.path.empty())
            in.mapSha256 = Sha256Hex(map.text.data(), map.text.size());
    }
    if (!CheckSelection(cl, in.image, error))
        return Fail(cl, error);
    in.selected = cl.selected;
    if (cl.given[OPT_DATE])
        in.date = UtcNow();
    std::string html = BuildReportHtml(in);

    RemovePendingOutputsOnInterrupt();
    OutputFile out;
    // Refuses a terminal as standard output: a name's bytes could be controls
    // in a locale that is not UTF-8.
    if (!OpenOptionOutput(cl, cl.given[OPT_OUTPUT] ? cl.value[OPT_OUTPUT] : "-", out, error))
        return Fail(cl, error);
    WriteOutput(out, html.data(), html.size());
    if (!CommitOutput(out, error))
        return Fail(cl, error);
    return EXIT_OK;
}
