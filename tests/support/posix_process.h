// Host tests' processes and scratch directories (POSIX): a program run
// with its standard streams captured and a hard deadline, so that a hang
// fails the test instead of blocking it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct Invocation {
    std::vector<std::string> args;  // after the program
    std::string program;            // the executable's path
    std::string stdinData;          // fed through a pipe, unless stdinPath is set
    std::string stdinPath;
    std::string stdoutPath;         // captured through a pipe when empty
    bool stdoutClosedPipe = false;  // a pipe whose reader is already gone
    bool stdoutTerminal = false;    // a pseudo-terminal, read like the pipe
    size_t stdoutReadLimit = 0;     // like `| head -c N`: close the pipe after N bytes
    std::vector<std::string> env = {"LC_ALL=C.UTF-8"};
    long fileSizeLimit = -1;        // RLIMIT_FSIZE in bytes, or none
    int deadlineSeconds = 10;       // then the child is killed as hung
};

struct Outcome {
    int rc = -1;      // exit code; -1 when killed by a signal or timed out
    int signal = 0;
    bool timedOut = false;
    std::string out, err;
};

// Runs the program in dir, without a shell, with only env as its
// environment, and waits until it ends or its deadline passes.
Outcome RunProgram(const std::string& dir, const Invocation& r);

// In a child after fork: every signal at its default action and none
// blocked, as a program started from a shell has them.
void StartWithDefaultSignals();

// A command line's words, split at spaces, for tests that write it as one
// string; no quoting, so no word may hold a space.
std::vector<std::string> SplitWords(const std::string& line);

// A fresh directory /tmp/PREFIX.XXXXXX; "" when none could be made.
std::string MakeTempDir(const std::string& prefix);
// Removes path and everything under it, not following links; false on failure.
bool RemoveTree(const std::string& path);
// The names in dir, sorted, without "." and "..".
std::vector<std::string> DirNames(const std::string& dir);
