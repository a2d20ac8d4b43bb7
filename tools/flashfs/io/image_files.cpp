#include "image_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "win_error.h"
#else
#include <dirent.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "image_input.h"
#include "names.h"
#include "sha256.h"

namespace {

#ifdef _WIN32
const char SEPARATOR = '\\';
#else
const char SEPARATOR = '/';
#endif

// Whether path ends in a separator. In the ANSI code page the second byte
// of a double-byte character may be 0x5C (表): only a single-byte one counts.
bool EndsInSeparator(const std::string& path) {
    bool separator = false;
    for (size_t k = 0; k < path.size(); ++k) {
        unsigned char c = static_cast<unsigned char>(path[k]);
#ifdef _WIN32
        if (IsDBCSLeadByte(c) && k + 1 < path.size()) {
            ++k;
            separator = false;
            continue;
        }
#endif
        separator = c == '/' || c == SEPARATOR;
    }
    return separator;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    return EndsInSeparator(dir) ? dir + name : dir + SEPARATOR + name;
}

// One directory's entry as the listing found it.
struct Entry {
    std::string name;
    FoundKind kind;  // FOUND_DIRECTORY for a real directory, to go into
#ifndef _WIN32
    dev_t device = 0;
    ino_t inode = 0;
#endif
};

// The entries of one directory, not yet in order; false with error when it
// cannot be listed.
bool ReadEntries(const std::string& dir, std::vector<Entry>& entries, std::string& error) {
#ifdef _WIN32
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(JoinPath(dir, "*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) {
        error = EscapeForTerminal(dir) + ": cannot list: " + LastErrorText();
        return false;
    }
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        bool directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        // A junction or a link to a directory is never followed; a link to
        // a file is opened as the file.
        FoundKind kind = !directory ? FOUND_IMAGE : link ? FOUND_LINKED_DIRECTORY : FOUND_DIRECTORY;
        entries.push_back({name, kind});
    } while (FindNextFileA(h, &found));
    bool complete = GetLastError() == ERROR_NO_MORE_FILES;
    if (!complete)
        error = EscapeForTerminal(dir) + ": cannot list: " + LastErrorText();
    FindClose(h);
    return complete;
#else
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        error = EscapeForTerminal(dir) + ": cannot list: " + strerror(errno);
        return false;
    }
    for (;;) {
        errno = 0;
        struct dirent* e = readdir(d);
        if (e == nullptr)
            break;
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        Entry entry{name, FOUND_OTHER};
        struct stat st;
        const std::string path = JoinPath(dir, name);
        if (lstat(path.c_str(), &st) != 0) {
            entry.kind = FOUND_OTHER;  // gone since it was listed
        } else if (S_ISDIR(st.st_mode)) {
            entry.kind = FOUND_DIRECTORY;
            entry.device = st.st_dev;
            entry.inode = st.st_ino;
        } else if (S_ISREG(st.st_mode)) {
            entry.kind = FOUND_IMAGE;
        } else if (S_ISLNK(st.st_mode) && stat(path.c_str(), &st) == 0) {
            entry.kind = S_ISDIR(st.st_mode)   ? FOUND_LINKED_DIRECTORY
                         : S_ISREG(st.st_mode) ? FOUND_IMAGE
                                               : FOUND_OTHER;
        }
        entries.push_back(entry);
    }
    int why = errno;
    closedir(d);
    if (why != 0) {
        error = EscapeForTerminal(dir) + ": cannot list: " + strerror(why);
        return false;
    }
    return true;
#endif
}

#ifndef _WIN32
struct DirectoryId {
    dev_t device;
    ino_t inode;
};
#endif

// parents: the directories entered on the way to dir, dir included.
void ListInto(const std::string& dir, bool recursive, int depth,
#ifndef _WIN32
              std::vector<DirectoryId>& parents,
#endif
              std::vector<FoundFile>& out) {
    std::vector<Entry> entries;
    std::string error;
    if (!ReadEntries(dir, entries, error)) {
        out.push_back({dir, FOUND_UNREADABLE, error});
        return;
    }
    // std::string compares as unsigned bytes: the order does not hang on the locale.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    for (const Entry& e : entries) {
        const std::string path = JoinPath(dir, e.name);
        if (e.kind != FOUND_DIRECTORY || !recursive) {
            out.push_back({path, e.kind, ""});
            continue;
        }
        if (depth + 1 > DIRECTORY_DEPTH_MAX) {
            out.push_back({path, FOUND_TOO_DEEP, ""});
            continue;
        }
#ifndef _WIN32
        bool loop = false;
        for (const DirectoryId& p : parents)
            loop = loop || (p.device == e.device && p.inode == e.inode);
        if (loop) {
            out.push_back({path, FOUND_LOOP, ""});
            continue;
        }
        parents.push_back({e.device, e.inode});
        ListInto(path, recursive, depth + 1, parents, out);
        parents.pop_back();
#else
        ListInto(path, recursive, depth + 1, out);
#endif
    }
}

}  // namespace

bool IsDirectoryPath(const std::string& path) {
#ifdef _WIN32
    // The C runtime's stat fails on "dir\"; this takes it.
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
#else
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
#endif
}

bool PathExists(const std::string& path) {
    struct stat st;
#ifdef _WIN32
    return stat(path.c_str(), &st) == 0 || GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    return lstat(path.c_str(), &st) == 0;
#endif
}

std::vector<FoundFile> ListDirectory(const std::string& dir, bool recursive) {
    std::vector<FoundFile> out;
#ifdef _WIN32
    ListInto(dir, recursive, 0, out);
#else
    std::vector<DirectoryId> parents;
    struct stat st;
    if (stat(dir.c_str(), &st) == 0)
        parents.push_back({st.st_dev, st.st_ino});
    ListInto(dir, recursive, 0, parents, out);
#endif
    return out;
}

std::string PathAsUtf8(const std::string& path) {
#ifdef _WIN32
    if (path.empty())
        return path;
    int n = MultiByteToWideChar(CP_ACP, 0, path.data(), (int)path.size(), nullptr, 0);
    std::wstring wide(n > 0 ? n : 0, L'\0');
    if (n <= 0 || MultiByteToWideChar(CP_ACP, 0, path.data(), (int)path.size(), &wide[0], n) != n)
        return path;
    int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
    std::string out(m > 0 ? m : 0, '\0');
    if (m <= 0 || WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, &out[0], m, nullptr, nullptr) != m)
        return path;
    return out;
#else
    return path;
#endif
}

DigestResult FileSha256(const std::string& path, std::string& hex, std::string& error) {
    const std::string shown = EscapeForTerminal(path);
    if (path == "-")
        return DIGEST_NOT_A_FILE;
    // Not even opened unless it is a regular file: opening a FIFO would let
    // its writer in, and closing it again would leave the writer with no
    // reader before the image is read.
    struct stat before;
    if (stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode))
        return DIGEST_NOT_A_FILE;
#ifdef _WIN32
    int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY);
#else
    // O_NONBLOCK: a FIFO without a writer must not hold the open.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
#endif
    if (fd < 0) {
        error = shown + ": cannot open: " + strerror(errno);
        return DIGEST_FAILED;
    }
    struct stat st;
    DigestResult result = DIGEST_DONE;
    if (fstat(fd, &st) != 0) {
        error = shown + ": cannot read: " + strerror(errno);
        result = DIGEST_FAILED;
    } else if (!S_ISREG(st.st_mode)) {
        result = DIGEST_NOT_A_FILE;
    }
    Sha256 h;
    Sha256Begin(h);
    static thread_local unsigned char buffer[65536];
    while (result == DIGEST_DONE) {
        long long got = ReadSome(fd, buffer, sizeof buffer);
        if (got < 0) {
            error = shown + ": cannot read: " + strerror(errno);
            result = DIGEST_FAILED;
        } else if (got == 0) {
            break;
        } else {
            Sha256Add(h, buffer, (size_t)got);
        }
    }
#ifdef _WIN32
    _close(fd);
#else
    close(fd);
#endif
    if (result == DIGEST_DONE)
        hex = Sha256End(h);
    return result;
}
