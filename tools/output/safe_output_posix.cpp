#include <fcntl.h>
#include <stdio.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "safe_output_platform.h"

namespace {

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void OnInterrupt(int) {
    RemovePendingOutputs();
    _exit(2);
}

}  // namespace

bool IdentifyFile(const std::string& path, FileIdentity& id) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    id.volume = static_cast<uint64_t>(st.st_dev);
    id.file = static_cast<uint64_t>(st.st_ino);
    return true;
}

intptr_t StdoutHandle() {
    return STDOUT_FILENO;
}

bool ResolveTarget(const std::string& target, OutputMode mode, std::string& resolved,
                   std::string& error) {
    std::string p = target;
    // A chain of links longer than the system's own limit is a loop.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                error = target + ": " + strerror(errno);
                return false;
            }
            resolved = p;
            return true;
        }
        if (S_ISLNK(st.st_mode) && mode == OUTPUT_REPLACE) {
            char link[4096];
            ssize_t n = readlink(p.c_str(), link, sizeof link - 1);
            if (n < 0) {
                error = target + ": " + strerror(errno);
                return false;
            }
            link[n] = '\0';
            p = link[0] == '/' ? std::string(link) : DirectoryOf(p) + "/" + link;
            continue;
        }
        if (mode == OUTPUT_NEW_ONLY) {
            error = target + ": already exists";
            return false;
        }
        if (S_ISDIR(st.st_mode) || (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))) {
            error = target + ": is not a regular file; give a file to write";
            return false;
        }
        resolved = p;
        return true;
    }
    error = target + ": too many levels of symbolic links";
    return false;
}

bool CreateTemporaryBeside(const std::string& target, std::string& temporary, intptr_t& handle,
                           std::string& error) {
    std::string stem = DirectoryOf(target) + "/." + BaseOf(target) + ".tmp" +
                       std::to_string(static_cast<long>(getpid())) + "-";
    // An existing target keeps its permissions; a new one gets the usual 0666
    // less the umask.
    struct stat st;
    bool exists = stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    for (int k = 0; k < 100; ++k) {
        std::string name = stem + std::to_string(k);
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (exists)
                (void)fchmod(fd, st.st_mode & 07777);
            temporary = name;
            handle = fd;
            return true;
        }
        if (errno != EEXIST) {
            error = target + ": cannot create a file in " + DirectoryOf(target) + ": " +
                    strerror(errno);
            return false;
        }
    }
    error = target + ": cannot create a temporary file beside it";
    return false;
}

bool WriteAll(intptr_t handle, const void* data, size_t n, std::string& why) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t k = write(static_cast<int>(handle), p, n);
        if (k < 0) {
            if (errno == EINTR)
                continue;
            why = strerror(errno);
            return false;
        }
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

bool SyncAndClose(intptr_t handle, std::string& why) {
    int fd = static_cast<int>(handle);
    bool ok = fsync(fd) == 0;
    if (!ok)
        why = strerror(errno);
    if (close(fd) != 0 && ok) {
        why = strerror(errno);
        ok = false;
    }
    return ok;
}

bool RenameOver(const std::string& from, const std::string& to, bool replace, std::string& why) {
    if (replace) {
        if (rename(from.c_str(), to.c_str()) == 0)
            return true;
        why = strerror(errno);
        return false;
    }
    // Neither of these replaces: a name that appeared since the check stays.
    // Some file systems take only one of them (FAT takes no hard links).
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST) {
        why = "it appeared while writing";
        return false;
    }
#endif
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return true;
    }
    why = errno == EEXIST ? "it appeared while writing" : strerror(errno);
    return false;
}

void CloseAndRemove(intptr_t handle, const std::string& path) {
    if (handle >= 0)
        close(static_cast<int>(handle));
    unlink(path.c_str());
}

void RemoveFileNow(const char* path) {
    unlink(path);
}

void RemovePendingOutputsOnInterrupt() {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}
