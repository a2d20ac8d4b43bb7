/*
 * Starts a console program with its output going to files, waits for it within a limit and reads
 * the files back. RunProgramIn picks the file names and calls StartProgram, which opens them and
 * hands the handles to StartProgramWith, where the process is created. After a successful start
 * the caller owns the process and thread handles in pi and must close both.
 */
#include "program_run.h"

bool StartProgramWith(const std::string& exe, const std::string& args, HANDLE out, HANDLE err,
                      PROCESS_INFORMATION& pi, const char* dir) {
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = err;
    // The child takes the first word as its argv[0], so args begin at argv[1]; the quotes keep a
    // path with spaces one word.
    std::string cmd = Quoted(exe) + " " + args;
    // CreateProcessA takes a writable, zero-terminated buffer, hence the copy.
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back('\0');
    pi = PROCESS_INFORMATION();
    return CreateProcessA(exe.c_str(), line.data(), NULL, NULL, TRUE, 0, NULL, dir, &si, &pi) != 0;
}

bool StartProgram(const std::string& exe, const std::string& args, const std::string& outPath,
                  const std::string& errPath, PROCESS_INFORMATION& pi, const char* dir) {
    // TRUE makes the handles inheritable; without it the child could not write to them.
    SECURITY_ATTRIBUTES sa = {sizeof sa, NULL, TRUE};
    HANDLE out = CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, NULL);
    HANDLE err = CreateFileA(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, NULL);
    bool started = StartProgramWith(exe, args, out, err, pi, dir);
    // A started child holds its own inherited copies, so these are closed either way.
    CloseHandle(out);
    CloseHandle(err);
    return started;
}

ProgramResult RunProgram(const std::string& exe, const std::string& args, DWORD timeoutMs) {
    return RunProgramIn(exe, args, nullptr, nullptr, timeoutMs);
}

ProgramResult RunProgramIn(const std::string& exe, const std::string& args, const char* workDir,
                           const std::function<void()>& whileRunning, DWORD timeoutMs) {
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    // The process id keeps test programs running side by side apart; runs within one process share
    // the names and must not overlap.
    std::string stem = std::string(dir) + "program-" + std::to_string(GetCurrentProcessId());
    std::string outPath = stem + ".out", errPath = stem + ".err";
    ProgramResult r{0xFFFFFFFF, "", ""};
    PROCESS_INFORMATION pi;
    if (!StartProgram(exe, args, outPath, errPath, pi, workDir))
        return r;
    if (whileRunning)
        whileRunning();
    // The time limit counts from the return of whileRunning. On time-out r.rc keeps its initial
    // 0xFFFFFFFF.
    if (WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &r.rc);
    else
        TerminateProcess(pi.hProcess, 0xFFFFFFFF);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    r.out = ReadFileText(outPath);
    r.err = ReadFileText(errPath);
    DeleteFileA(outPath.c_str());
    DeleteFileA(errPath.c_str());
    return r;
}

std::string ProgramBeside(const char* name) {
    char self[MAX_PATH];
    GetModuleFileNameA(NULL, self, sizeof self);
    std::string path = self;
    // The + 1 keeps the separator: "C:\t\a.exe" gives "C:\t\" and then name.
    return path.substr(0, path.find_last_of("\\/") + 1) + name;
}

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

bool FileExists(const std::string& path) {
    // True for a directory as well.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
