#include "console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "names.h"

namespace {

// The first failed write to standard output, so that it is reported once.
bool g_stdoutFailed = false;
int g_stdoutErrno = 0;
// -q was given: normal output is dropped.
bool g_quiet = false;

void NoteFailure() {
    if (!g_stdoutFailed) {
        g_stdoutFailed = true;
        g_stdoutErrno = errno;
    }
}

}  // namespace

void SetQuiet(bool quiet) {
    g_quiet = quiet;
}

bool PrintOut(const std::string& text) {
    if (g_stdoutFailed)
        return false;
    if (g_quiet)
        return true;
    // Flushed at once, so that a failure shows at the write that made it.
    if (fwrite(text.data(), 1, text.size(), stdout) != text.size() || fflush(stdout) != 0) {
        NoteFailure();
        return false;
    }
    return true;
}

bool FinishOutput(std::string& why) {
    if (!g_stdoutFailed && (fflush(stdout) != 0 || ferror(stdout) != 0))
        NoteFailure();
    if (g_stdoutFailed)
        why = g_stdoutErrno != 0 ? strerror(g_stdoutErrno) : "write error";
    return !g_stdoutFailed;
}

void PrintError(const std::string& prefix, const std::string& message) {
    // Messages quote paths and arguments; whatever a caller left unescaped,
    // no control reaches the terminal and the message stays one line.
    std::string line = "flashfs: " + (prefix.empty() ? "" : prefix + ": ") + message;
    line = EscapeControls(line) + "\n";
    fputs(line.c_str(), stderr);
    fflush(stderr);
}
