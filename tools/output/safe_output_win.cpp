#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "safe_output_platform.h"
#include "win_error.h"

static bool MarkForDeletion(HANDLE h, bool gone);

namespace {

// Paths are in the ANSI code page, where the second byte of a double-byte
// character may be 0x5C, the backslash; only a single-byte one separates.
size_t LastSeparator(const std::string& path) {
    size_t last = std::string::npos;
    for (size_t k = 0; k < path.size(); ++k) {
        unsigned char c = static_cast<unsigned char>(path[k]);
        if (IsDBCSLeadByte(c) && k + 1 < path.size()) {
            ++k;
            continue;
        }
        if (c == '/' || c == '\\')
            last = k;
    }
    return last;
}

std::string DirectoryOf(const std::string& path) {
    size_t k = LastSeparator(path);
    if (k == std::string::npos)
        return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
    return k == 0 ? path.substr(0, 1) : path.substr(0, k);
}

std::string BaseOf(const std::string& path) {
    size_t k = LastSeparator(path);
    if (k == std::string::npos)
        return path.size() >= 2 && path[1] == ':' ? path.substr(2) : path;
    return path.substr(k + 1);
}

BOOL WINAPI OnConsoleControl(DWORD) {
    RemovePendingOutputs();
    ExitProcess(2);
    return TRUE;
}

}  // namespace

bool IdentifyFile(const std::string& path, FileIdentity& id) {
    // Backup semantics lets a directory be opened too; no access is asked for.
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok)
        return false;
    id.volume = info.dwVolumeSerialNumber;
    id.file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

bool IdentifyStandardInput(FileIdentity& id) {
    // A redirected file has an index like any other; a pipe or a console has none.
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(GetStdHandle(STD_INPUT_HANDLE), &info))
        return false;
    id.volume = info.dwVolumeSerialNumber;
    id.file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

intptr_t StdoutHandle() {
    return reinterpret_cast<intptr_t>(GetStdHandle(STD_OUTPUT_HANDLE));
}

bool ResolveTarget(const std::string& target, OutputMode mode, std::string& resolved,
                   intptr_t& stream, std::string& error) {
    stream = -1;
    DWORD attributes = GetFileAttributesA(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) {
            resolved = target;
            return true;
        }
        error = target + ": " + LastErrorText();
        return false;
    }
    if (mode == OUTPUT_NEW_ONLY) {
        error = target + ": already exists";
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = target + ": is a directory; give a file to write";
        return false;
    }
    // A device name (NUL, CON, COM1) is no file to replace either.
    HANDLE h = CreateFileA(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        DWORD type = GetFileType(h);
        CloseHandle(h);
        if (type != FILE_TYPE_DISK) {
            error = target + ": is not a regular file; give a file to write";
            return false;
        }
    }
    resolved = target;
    return true;
}

bool CreateTemporaryBeside(const std::string& target, std::string& temporary, intptr_t& handle,
                           std::string& error) {
    std::string dir = DirectoryOf(target);
    std::string stem = dir + "\\." + BaseOf(target) + ".tmp" +
                       std::to_string(static_cast<unsigned long>(GetCurrentProcessId())) + "-";
    for (int k = 0; k < 100; ++k) {
        std::string name = stem + std::to_string(k);
        // Shared for deletion, so that a control handler can remove it while it is open.
        HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            // Gone with its handle until it is put in place: a process ended
            // outright, before any handler of ours runs, leaves nothing behind.
            // Where the system cannot mark it, the handlers still remove it.
            MarkForDeletion(h, true);
            temporary = name;
            handle = reinterpret_cast<intptr_t>(h);
            return true;
        }
        DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            error = target + ": cannot create a file in " + dir + ": " + LastErrorText();
            return false;
        }
    }
    error = target + ": cannot create a temporary file beside it";
    return false;
}

bool WriteAll(intptr_t handle, const void* data, size_t n, std::string& why) {
    HANDLE h = reinterpret_cast<HANDLE>(handle);
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        DWORD chunk = n > 0x10000000 ? 0x10000000 : static_cast<DWORD>(n);
        DWORD done = 0;
        if (!WriteFile(h, p, chunk, &done, nullptr) || done == 0) {
            why = LastErrorText();
            return false;
        }
        p += done;
        n -= done;
    }
    return true;
}

namespace {

bool RenameOver(const std::string& from, const std::string& to, bool replace, std::string& why) {
    DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (MoveFileExA(from.c_str(), to.c_str(), flags))
        return true;
    why = GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS
              ? std::string("it appeared while writing")
              : LastErrorText();
    return false;
}

// Renames the open file to the full path of to; false, with the system's
// error left for GetLastError, when it cannot.
bool RenameByHandle(HANDLE h, const std::string& to, bool replace) {
    char full[MAX_PATH];
    DWORD n = GetFullPathNameA(to.c_str(), sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full)
        return false;
    int wide = MultiByteToWideChar(CP_ACP, 0, full, (int)n, nullptr, 0);
    if (wide <= 0)
        return false;
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + wide * sizeof(WCHAR));
    FILE_RENAME_INFO* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = NULL;
    info->FileNameLength = wide * sizeof(WCHAR);
    MultiByteToWideChar(CP_ACP, 0, full, (int)n, info->FileName, wide);
    return SetFileInformationByHandle(h, FileRenameInfo, info, (DWORD)buffer.size()) != 0;
}

}  // namespace

static bool MarkForDeletion(HANDLE h, bool gone) {
    FILE_DISPOSITION_INFO info;
    info.DeleteFile = gone ? TRUE : FALSE;
    return SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof info) != 0;
}

bool PutInPlace(intptr_t handle, const std::string& from, const std::string& to, bool replace,
                bool& synced, std::string& why) {
    HANDLE h = reinterpret_cast<HANDLE>(handle);
    synced = FlushFileBuffers(h) != 0;
    if (!synced) {
        why = LastErrorText();
        CloseHandle(h);
        return false;
    }
    // Kept from now on; renamed through its handle, so that no moment is
    // left where a closed file with a temporary name waits for its rename.
    if (!MarkForDeletion(h, false)) {
        // A file the system could not mark is renamed by name, as before.
        CloseHandle(h);
        return RenameOver(from, to, replace, why);
    }
    if (RenameByHandle(h, to, replace)) {
        if (!CloseHandle(h)) {
            why = LastErrorText();
            return false;
        }
        return true;
    }
    DWORD code = GetLastError();
    CloseHandle(h);
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
        why = "it appeared while writing";
        return false;
    }
    return RenameOver(from, to, replace, why);
}

void CloseAndRemove(intptr_t handle, const std::string& path) {
    if (handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(handle));
    DeleteFileA(path.c_str());
}

void RemoveFileNow(const char* path) {
    DeleteFileA(path);
}

void HoldEndingSignals(bool) {
    // A console control handler runs on a thread of its own, and the list
    // is kept safe for it by its atomic flags alone.
}

void RemovePendingOutputsOnInterrupt() {
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}
