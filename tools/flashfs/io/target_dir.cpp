#include "target_dir.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

PathKind PathKindOf(const std::string& path) {
#ifdef _WIN32
    DWORD a = GetFileAttributesA(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? PATH_MISSING : PATH_UNKNOWN;
    }
    if (a & FILE_ATTRIBUTE_REPARSE_POINT)
        return PATH_LINK;
    return (a & FILE_ATTRIBUTE_DIRECTORY) ? PATH_DIRECTORY : PATH_REGULAR;
#else
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? PATH_MISSING : PATH_UNKNOWN;
    if (S_ISLNK(st.st_mode))
        return PATH_LINK;
    if (S_ISDIR(st.st_mode))
        return PATH_DIRECTORY;
    return S_ISREG(st.st_mode) ? PATH_REGULAR : PATH_OTHER;
#endif
}

bool EnsureDirectory(const std::string& path, std::string& error) {
#ifdef _WIN32
    if (CreateDirectoryA(path.c_str(), nullptr))
        return true;
    DWORD a = GetFileAttributesA(path.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY))
        return true;
    error = path + ": cannot create the directory (error " + std::to_string(GetLastError()) + ")";
    return false;
#else
    if (mkdir(path.c_str(), 0777) == 0)
        return true;
    int code = errno;
    struct stat st;
    // An existing directory, or a link to one the user gave as DIR.
    if (code == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    error =
        path + (code == EEXIST ? ": exists and is not a directory"
                               : std::string(": cannot create the directory: ") + strerror(code));
    return false;
#endif
}

#ifdef _WIN32
// Whether dir already ends in a separator. Paths are in the ANSI code page,
// where the second byte of a double-byte character may be 0x5C: only a
// single-byte one separates.
static bool EndsInSeparator(const std::string& dir) {
    bool last = false;
    for (size_t k = 0; k < dir.size(); ++k) {
        unsigned char c = static_cast<unsigned char>(dir[k]);
        if (IsDBCSLeadByte(c) && k + 1 < dir.size()) {
            ++k;
            last = false;
            continue;
        }
        last = c == '/' || c == '\\';
    }
    return last;
}
#endif

std::string JoinPath(const std::string& dir, const std::string& name) {
#ifdef _WIN32
    // The separator a Windows user writes and reads.
    return EndsInSeparator(dir) ? dir + name : dir + "\\" + name;
#else
    if (!dir.empty() && dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
#endif
}
