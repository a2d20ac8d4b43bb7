// Running a console program from a test: its standard output and error
// caught in files, its exit code, and the files it leaves.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "file_bytes.h"

struct ProgramResult {
    DWORD rc;  // 0xFFFFFFFF when it could not be started or did not end in time
    std::string out;
    std::string err;
};

// Runs exe with the command line tail args in this process's environment;
// standard input is this process's. Waits for it to end.
ProgramResult RunProgram(const std::string& exe, const std::string& args, DWORD timeoutMs = 60000);

// The same in the working directory workDir (nullptr: this process's), with
// whileRunning called once the program has started.
ProgramResult RunProgramIn(const std::string& exe, const std::string& args, const char* workDir,
                           const std::function<void()>& whileRunning, DWORD timeoutMs = 60000);

// Starts it the same way without waiting; out and err name the files its
// output goes to. False when it could not be started.
bool StartProgram(const std::string& exe, const std::string& args, const std::string& outPath,
                  const std::string& errPath, PROCESS_INFORMATION& pi, const char* dir = nullptr);

// The same with standard output and error on these handles, which the child
// inherits; the caller closes them.
bool StartProgramWith(const std::string& exe, const std::string& args, HANDLE out, HANDLE err,
                      PROCESS_INFORMATION& pi, const char* dir = nullptr);

// The path of a program in the directory of this test's own exe.
std::string ProgramBeside(const char* name);

// "\"path\"", for a command line.
std::string Quoted(const std::string& path);

bool FileExists(const std::string& path);
