// flashfs's command line: global options, the command's name, its options
// and operands, then the command's run function from the table.
#pragma once

#include "commands.h"

// The whole program: returns the exit code; a failed write to standard
// output is reported once, whichever command made it.
int RunFlashfs(int argc, char** argv);
