// flashfs's commands: arguments in, text on standard output, one-line
// errors on standard error, and the exit code.
#pragma once

// Exit codes of every command.
constexpr int EXIT_OK = 0;        // done; check found no problem; diff found no difference
constexpr int EXIT_FOUND = 1;     // check found problems; diff found differences
constexpr int EXIT_TROUBLE = 2;   // bad arguments, unusable input, a failed read or write

int RunFlashfs(int argc, char** argv);
