// flashfs: the viewer's master block on the command line.
#include <clocale>
#ifndef _WIN32
#include <signal.h>
#include <unistd.h>

#include <cstring>
#endif

#include "cli.h"
#include "safe_output.h"

#ifndef _WIN32
namespace {

// A reader that went away (`flashfs map x.img | head`) ends the program
// with the exit code of a failed write, not with the signal's own.
void OnBrokenPipe(int) {
    RemovePendingOutputs();
    _exit(EXIT_TROUBLE);
}

}  // namespace
#endif

int main(int argc, char** argv) {
    // The locale's character set decides whether names are converted to UTF-8.
    setlocale(LC_CTYPE, "");
    RemovePendingOutputsOnInterrupt();
#ifndef _WIN32
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnBrokenPipe;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPIPE, &sa, nullptr);
#endif
    return RunFlashfs(argc, argv);
}
