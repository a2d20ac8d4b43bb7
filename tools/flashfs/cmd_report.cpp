// flashfs report IMAGE [-o OUT.html]: the map, the directory and the check as
// one self-contained web page.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "commands.h"
#include "report_html.h"
#include "safe_output.h"
#include "sha256.h"

namespace {

// The image file's length and digest, read again in full: the load took only
// the master block.
bool DigestFile(const std::string& path, uint64_t& size, std::string& sha256, std::string& error) {
    // Read in binary mode, as a text-mode read on Windows would change the bytes and so the digest
    // and the length.
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        error = path + ": cannot open: " + strerror(errno);
        return false;
    }
    Sha256 h;
    Sha256Begin(h);
    size = 0;
    // Static keeps 64 KiB off the stack, at the price that two calls must not run at once.
    static unsigned char buffer[1 << 16];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        Sha256Add(h, buffer, n);
        size += n;
    }
    // A read that returns 0 may be the end or an error, and ferror tells which. errno is kept
    // before fclose, which may overwrite it.
    bool failed = ferror(f) != 0;
    int readErrno = errno;
    fclose(f);
    if (failed) {
        error = path + ": cannot read: " + strerror(readErrno);
        return false;
    }
    sha256 = Sha256End(h);
    return true;
}

std::string UtcNow() {
    time_t now = time(nullptr);
    struct tm t;
#ifdef _WIN32
    // The Windows function takes the result first and the time second, the reverse of gmtime_r.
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
    if (!LoadImages(cl, 1, &in.image, error) || !CheckSelection(cl, in.image, error))
        return Fail(cl, error);
    const Operand& source = cl.operands[0];
    // A device has no file to read again, so size and digest cover just the block already loaded,
    // and blockOnly marks that.
    if (source.device) {
        in.size = SECTOR_SIZE;
        in.blockOnly = true;
        in.sha256 = Sha256Hex(in.image.block.bytes, SECTOR_SIZE);
    } else if (!DigestFile(source.text, in.size, in.sha256, error)) {
        return Fail(cl, error);
    }
    in.selected = cl.selected;
    if (cl.given[OPT_DATE])
        in.date = UtcNow();
    // The page is built whole before any output is opened, so a failure up to here leaves an
    // existing OUT as it was.
    std::string html = BuildReportHtml(in);

    RemovePendingOutputsOnInterrupt();
    std::vector<std::string> inputs;
    if (!source.device)
        inputs.push_back(source.text);
    OutputFile out;
    if (!OpenOutput(cl.given[OPT_OUTPUT] ? cl.value[OPT_OUTPUT] : "-", inputs, out, error))
        return Fail(cl, error);
    WriteOutput(out, html.data(), html.size());
    if (!CommitOutput(out, error))
        return Fail(cl, error);
    return EXIT_OK;
}
