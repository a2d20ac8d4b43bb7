// The host's terminal: colour and binary output are decided by isatty.
#include <unistd.h>

#include "platform.h"

bool StdoutIsColourTerminal() {
    return isatty(STDOUT_FILENO) != 0;
}

bool StdoutIsTerminal() {
    return isatty(STDOUT_FILENO) != 0;
}
