/*
 * Names per-process temporary files and replaces a file by renaming a finished one over it.
 */
#include "files.h"

#include <windows.h>

std::string TempPath(const std::string& prefix, const std::string& tag) {
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    return std::string(dir) + prefix + "-" + std::to_string(GetCurrentProcessId()) + "-" + tag;
}

bool WriteTextAtomically(const std::string& path, const std::string& text) {
    std::string temp = path + ".new";
    // A failed write skips the move, so the old file stays as it was.
    return WriteText(temp, text) &&
           MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

