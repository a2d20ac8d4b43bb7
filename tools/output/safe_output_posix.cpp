#include <fcntl.h>
#include <stdio.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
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

// The signals whose default action ends the process and that someone sends
// (a user, the shell, a timer, a resource limit): each removes the temporary
// files first. Faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP,
// SIGSYS) are left alone: after one, nothing in the process is to be trusted.
const int ENDING_SIGNALS[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE,
#ifdef SIGVTALRM
    SIGVTALRM,
#endif
#ifdef SIGPROF
    SIGPROF,
#endif
#ifdef SIGXCPU
    SIGXCPU,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

void OnEndingSignal(int sig) {
    RemovePendingOutputs();
    // An interrupt, a hang-up, a termination or a reader gone away is how a
    // run is stopped on purpose: the exit code of a failed run.
    if (sig == SIGINT || sig == SIGTERM || sig == SIGHUP || sig == SIGPIPE)
        _exit(2);
    // Anything else ends the process as the signal would have, so the parent
    // sees which (and SIGQUIT or SIGXCPU still dump core where allowed).
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

void CatchEndingSignal(int sig) {
    struct sigaction sa, old;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnEndingSignal;
    sigfillset(&sa.sa_mask);
    // One ignored by whoever started us (nohup, a background job) stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
        return;
    sigaction(sig, &sa, nullptr);
}

// /proc/self/fd/N and its other names (/dev/fd/N, /dev/stdout's target): N,
// or -1 for any other path.
int OwnDescriptorNamed(const std::string& path) {
    std::string dir = DirectoryOf(path), base = BaseOf(path);
    if (dir != "/proc/self/fd" && dir != "/dev/fd" && dir != "/proc/thread-self/fd" &&
        dir != "/proc/" + std::to_string(static_cast<long>(getpid())) + "/fd")
        return -1;
    if (base.empty() || base.size() > 9 || base.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return atoi(base.c_str());
}

// Whether the kernel would follow this link with fs.protected_symlinks = 1
// (Documentation/admin-guide/sysctl/fs.rst): a link in a sticky
// world-writable directory is followed only when the follower owns it or
// the directory's owner does. Elsewhere every link is followed. The check is
// ours because the link is read here, in user space, where the kernel's own
// protection never applies.
bool MayFollowLink(const std::string& link, const struct stat& linkStat, std::string& error,
                   const std::string& target) {
    if (linkStat.st_uid == geteuid())
        return true;
    struct stat dir;
    if (stat(DirectoryOf(link).c_str(), &dir) != 0) {
        error = target + ": " + strerror(errno);
        return false;
    }
    bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
    if (!shared || dir.st_uid == linkStat.st_uid)
        return true;
    error = target + ": a symbolic link another user put in a shared directory; not followed "
                     "(give the file it names, or remove the link)";
    return false;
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

bool IdentifyStandardInput(FileIdentity& id) {
    struct stat st;
    if (fstat(STDIN_FILENO, &st) != 0)
        return false;
    id.volume = static_cast<uint64_t>(st.st_dev);
    id.file = static_cast<uint64_t>(st.st_ino);
    return true;
}

intptr_t StdoutHandle() {
    return STDOUT_FILENO;
}

bool ResolveTarget(const std::string& target, OutputMode mode, std::string& resolved,
                   intptr_t& stream, std::string& error) {
    stream = -1;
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
            if (!MayFollowLink(p, st, error, target))
                return false;
            // One of our own descriptors by name (-o /dev/stdout): its link
            // text is no path for a pipe ("pipe:[N]") or a deleted file
            // ("/x (deleted)"), so it is looked at through the descriptor.
            int fd = OwnDescriptorNamed(p);
            struct stat open;
            if (fd >= 0 && fstat(fd, &open) == 0) {
                if (S_ISFIFO(open.st_mode) || S_ISSOCK(open.st_mode)) {
                    // A stream has no file to replace: written to as it is.
                    stream = fd;
                    resolved = p;
                    return true;
                }
                if (S_ISREG(open.st_mode) && open.st_nlink == 0) {
                    // Writing beside it would make a file named "x (deleted)".
                    error = target + ": names a file that was deleted; give a path to write";
                    return false;
                }
            }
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
        if (S_ISDIR(st.st_mode)) {
            error = target + ": is a directory; give a file to write";
            return false;
        }
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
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
    std::string base = BaseOf(target);
    std::string tail = ".tmp" + std::to_string(static_cast<long>(getpid())) + "-";
    // "." + base + tail + up to two digits must still be a name the file
    // system takes: a long target's temporary name takes only the start of it.
    size_t room = NAME_MAX - 1 - tail.size() - 2;
    if (base.size() > room)
        base.resize(room);
    std::string stem = DirectoryOf(target) + "/." + base + tail;
    // An existing target of ours keeps its permission bits, and only those:
    // never set-user-ID, set-group-ID or sticky, never a link's target's
    // (lstat: with OUTPUT_REPLACE_NO_LINK the target may be the link itself),
    // and never those of another user's file, which would hand its choice of
    // mode to a file of ours. Otherwise a new file's 0666 less the umask.
    struct stat st;
    bool keep = lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
    for (int k = 0; k < 100; ++k) {
        std::string name = stem + std::to_string(k);
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (keep)
                (void)fchmod(fd, st.st_mode & 0777);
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

static bool SyncAndClose(intptr_t handle, std::string& why) {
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

static bool RenameOver(const std::string& from, const std::string& to, bool replace, std::string& why) {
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

bool PutInPlace(intptr_t handle, const std::string& from, const std::string& to, bool replace,
                bool& synced, std::string& why) {
    synced = SyncAndClose(handle, why);
    return synced && RenameOver(from, to, replace, why);
}

void CloseAndRemove(intptr_t handle, const std::string& path) {
    if (handle >= 0)
        close(static_cast<int>(handle));
    unlink(path.c_str());
}

void RemoveFileNow(const char* path) {
    unlink(path);
}

void HoldEndingSignals(bool hold) {
    // The mask as it was before holding, given back as it was.
    static sigset_t before;
    if (!hold) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
        return;
    }
    sigset_t set;
    sigemptyset(&set);
    for (int sig : ENDING_SIGNALS)
        sigaddset(&set, sig);
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        sigaddset(&set, sig);
#endif
    sigprocmask(SIG_BLOCK, &set, &before);
}

void RemovePendingOutputsOnInterrupt() {
    // Past the file size limit a write fails as a write, reported as any
    // other, instead of killing the program with its temporary file left.
    signal(SIGXFSZ, SIG_IGN);
    for (int sig : ENDING_SIGNALS)
        CatchEndingSignal(sig);
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        CatchEndingSignal(sig);
#endif
}
