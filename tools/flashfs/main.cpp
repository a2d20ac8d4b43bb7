// flashfs: the viewer's master block on the command line.
#include <clocale>

#include "cli.h"

int main(int argc, char** argv) {
    // The locale's character set decides whether names are converted to UTF-8.
    setlocale(LC_CTYPE, "");
    return RunFlashfs(argc, argv);
}
