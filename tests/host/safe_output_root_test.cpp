// flashfs and mkimage writing where others can write too, as engineers run
// them: as root, into /tmp or another sticky world-writable folder. What
// another user planted there (a set-user-ID file, a link to a file of ours,
// a dangling link) changes nothing but the output itself; standard input
// redirected from the output is refused; a signal in the middle of a write
// leaves no temporary file; no character of a name reorders the terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "image_builder.h"
#include "posix_process.h"

namespace {

const char* const SOUND = R"(
    sectors 400
    fat 0-3 system
    file 0 "README.TXT" 4 5
    file 2 "\x90\xdd\x92\xe8.DAT" 7 8 9
)";

const char* const SETPRIV = "/usr/bin/setpriv";
// The unprivileged user the tools run as, and, when they do, the other user
// who plants things (daemon: any uid that is neither).
const uid_t NOBODY = 65534;
const gid_t NOGROUP = 65534;
const uid_t OTHER = 1;

std::string ImageBytes(const std::string& description) {
    std::vector<unsigned char> b = BuildImageOrThrow(description);
    return std::string(b.begin(), b.end());
}

// One line on standard error naming the program.
void ExpectOneErrorLine(const std::string& err, const std::string& program) {
    EXPECT_EQ(err.rfind(program + ": ", 0), 0u) << err;
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

// Temporary files the tools make beside their target: ".NAME.tmpPID-K".
std::vector<std::string> Temporaries(const std::string& dir) {
    std::vector<std::string> found;
    for (const std::string& name : DirNames(dir))
        if (name.find(".tmp") != std::string::npos)
            found.push_back(name);
    return found;
}

// What a name is, without following a link: enough to see that nothing about
// a decoy changed.
struct Seen {
    bool exists = false;
    bool link = false;
    std::string bytes;  // the content, or a link's text
    mode_t mode = 0;
    uid_t uid = 0;
};

Seen Look(const std::string& path) {
    Seen s;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return s;
    s.exists = true;
    s.link = S_ISLNK(st.st_mode);
    s.mode = st.st_mode;
    s.uid = st.st_uid;
    if (s.link) {
        char text[4096];
        ssize_t n = readlink(path.c_str(), text, sizeof text);
        s.bytes.assign(text, n > 0 ? n : 0);
    } else {
        s.bytes = ReadFileText(path);
    }
    return s;
}

void ExpectSame(const Seen& before, const Seen& after, const std::string& what) {
    EXPECT_EQ(after.exists, before.exists) << what;
    EXPECT_EQ(after.link, before.link) << what;
    EXPECT_TRUE(after.bytes == before.bytes) << what << " has other bytes now";
    EXPECT_EQ(after.mode, before.mode) << what;
    EXPECT_EQ(after.uid, before.uid) << what;
}

mode_t FreshMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A writer of an output file: its arguments with OUT standing for the output
// and DIR for the shared folder.
struct Writer {
    const char* what;
    bool mkimage;
    std::vector<std::string> args;
    const char* out;    // the output's name in the shared folder
    bool followsLinks;  // false: a link there is replaced itself (extract --force)
};

const Writer WRITERS[] = {
    {"png", false, {"png", "IMG", "OUT"}, "map.png", true},
    {"report -o", false, {"report", "IMG", "-o", "OUT"}, "report.html", true},
    {"cat -o", false, {"cat", "IMG", "0", "-o", "OUT"}, "recovered.bin", true},
    {"extract --force", false, {"extract", "IMG", "DIR", "--force"}, "README.TXT", false},
    {"mkimage", true, {"DESC", "OUT"}, "new.img", true},
};

// A scratch folder of its own (0755, root's, so nobody can reach into it)
// holding a shared folder (1777), a folder each of root and of nobody for
// decoys, and the inputs, readable by all.
class SharedFolder : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "not root: planting files as another user and running the tools as "
                            "nobody need root";
        if (access(SETPRIV, X_OK) != 0)
            GTEST_SKIP() << "no " << SETPRIV << " to run the tools as nobody";
        if (getpwuid(NOBODY) == nullptr)
            GTEST_SKIP() << "no user " << NOBODY << " (nobody) on this machine";
        scratch = MakeTempDir("shared_folder");
        ASSERT_FALSE(scratch.empty());
        ASSERT_EQ(chmod(scratch.c_str(), 0755), 0);
        for (const char* sub : {"/bin", "/in", "/root-owned", "/nobody-owned"})
            ASSERT_EQ(mkdir((scratch + sub).c_str(), 0755), 0);
        ASSERT_EQ(chown((scratch + "/nobody-owned").c_str(), NOBODY, NOGROUP), 0);
        // Copies, so that nobody can run them wherever the build tree lies.
        for (const char* exe : {FLASHFS_EXE, MKIMAGE_EXE})
            std::filesystem::copy_file(exe, scratch + "/bin/" + std::filesystem::path(exe).filename().string());
        image = scratch + "/in/sound.img";
        description = scratch + "/in/desc.txt";
        ASSERT_TRUE(WriteText(image, ImageBytes(SOUND)));
        ASSERT_TRUE(WriteText(description, SOUND));
        chmod(image.c_str(), 0644);
        chmod(description.c_str(), 0644);
        shared = scratch + "/shared";
        FreshShared();
    }
    void TearDown() override {
        if (!scratch.empty()) {
            EXPECT_TRUE(RemoveTree(scratch));
        }
    }
    void FreshShared() {
        RemoveTree(shared);
        ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    }
    std::string Own(uid_t user) const {
        return scratch + (user == 0 ? "/root-owned" : "/nobody-owned");
    }
    // A writer's run by user (0 or NOBODY), from inside the shared folder.
    Outcome Run(const Writer& w, uid_t user) const {
        Invocation r;
        std::string exe = scratch + "/bin/" + (w.mkimage ? "mkimage" : "flashfs");
        if (user != 0) {
            r.program = SETPRIV;
            r.args = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", exe};
        } else {
            r.program = exe;
        }
        for (const std::string& a : w.args)
            r.args.push_back(a == "IMG" ? image : a == "DESC" ? description
                             : a == "OUT" ? shared + "/" + w.out : a == "DIR" ? shared : a);
        return RunProgram(shared, r);
    }

    std::string scratch, shared, image, description;
};

enum Plant { SET_UID_FILE, LINK_TO_DECOY, DANGLING_LINK };

// Everything another user can leave under the output's name, before every
// writer, for root and for nobody. Root may replace any name in the
// folder, nobody none of another user's (the sticky bit); neither follows a
// link another user put there, as the kernel's protected_symlinks would not.
TEST_F(SharedFolder, WhatAnotherUserPlantedChangesNothingButTheOutput) {
    const struct {
        Plant plant;
        const char* what;
    } plants[] = {
        {SET_UID_FILE, "a set-user-ID file of another user's"},
        {LINK_TO_DECOY, "another user's link to a set-user-ID file of ours"},
        {DANGLING_LINK, "another user's link to nothing, in a folder of ours"},
    };
    const mode_t fresh = FreshMode();
    for (uid_t victim : {(uid_t)0, NOBODY}) {
        uid_t planter = victim == 0 ? NOBODY : OTHER;
        for (const Writer& w : WRITERS) {
            for (const auto& p : plants) {
                SCOPED_TRACE(std::string(w.what) + " as " + (victim == 0 ? "root" : "nobody") +
                             " onto " + p.what);
                FreshShared();
                std::string out = shared + "/" + w.out;
                std::string decoy = Own(victim) + "/decoy";
                std::string dangling = Own(victim) + "/made-by-a-link";
                unlink(dangling.c_str());
                ASSERT_TRUE(WriteText(decoy, "DECOY"));
                ASSERT_EQ(chown(decoy.c_str(), victim, victim == 0 ? 0 : NOGROUP), 0);
                ASSERT_EQ(chmod(decoy.c_str(), 04755), 0);
                if (p.plant == SET_UID_FILE) {
                    ASSERT_TRUE(WriteText(out, "PLANTED"));
                    ASSERT_EQ(chown(out.c_str(), planter, planter), 0);
                    ASSERT_EQ(chmod(out.c_str(), 06777), 0);
                } else {
                    ASSERT_EQ(symlink((p.plant == LINK_TO_DECOY ? decoy : dangling).c_str(),
                                      out.c_str()), 0);
                    ASSERT_EQ(lchown(out.c_str(), planter, planter), 0);
                }
                Seen decoyBefore = Look(decoy), plantBefore = Look(out);

                Outcome o = Run(w, victim);

                ExpectSame(decoyBefore, Look(decoy), "the decoy");
                EXPECT_FALSE(Look(dangling).exists) << "a dangling link's target was made";
                EXPECT_EQ(Temporaries(shared), std::vector<std::string>{});
                bool link = p.plant != SET_UID_FILE;
                if (victim == 0 && !(link && w.followsLinks)) {
                    // Replaced by a file of root's that took nothing from what was there.
                    EXPECT_EQ(o.rc, 0) << o.err;
                    Seen now = Look(out);
                    EXPECT_TRUE(now.exists && !now.link);
                    EXPECT_EQ(now.uid, 0u);
                    EXPECT_EQ(now.mode & 07777, fresh) << std::oct << now.mode;
                } else {
                    EXPECT_EQ(o.rc, 2) << o.err;
                    ExpectOneErrorLine(o.err, w.mkimage ? "mkimage" : "flashfs");
                    if (link && w.followsLinks) {
                        EXPECT_NE(o.err.find("not followed"), std::string::npos) << o.err;
                    }
                    ExpectSame(plantBefore, Look(out), "what was planted");
                }
            }
        }
    }
}

// The links the kernel's rule follows still are: one of the user's own, one
// of the shared folder's owner, and any link in a folder that is not shared.
TEST_F(SharedFolder, LinksTheKernelWouldFollowAreFollowed) {
    const struct {
        const char* what;
        uid_t user;
        uid_t linkOwner;
        bool inShared;
    } cases[] = {
        {"root's own link in the shared folder", 0, 0, true},
        {"nobody's own link in the shared folder", NOBODY, NOBODY, true},
        {"the shared folder's owner's link, for nobody", NOBODY, 0, true},
        {"nobody's link in nobody's own folder, for root", 0, NOBODY, false},
    };
    const Writer& png = WRITERS[0];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FreshShared();
        std::string target = Own(c.user) + "/followed.png";
        ASSERT_TRUE(WriteText(target, "OLD"));
        ASSERT_EQ(chown(target.c_str(), c.user, c.user == 0 ? 0 : NOGROUP), 0);
        std::string link = (c.inShared ? shared : Own(NOBODY)) + "/" + png.out;
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        Writer w = png;
        if (!c.inShared)
            w.args = {"png", "IMG", link};
        Outcome o = Run(w, c.user);
        EXPECT_EQ(o.rc, 0) << o.err;
        EXPECT_EQ(ReadFileText(target).rfind("\x89PNG", 0), 0u);
        EXPECT_TRUE(Look(link).link);
        EXPECT_EQ(Temporaries(shared), std::vector<std::string>{});
        EXPECT_EQ(Temporaries(Own(c.user)), std::vector<std::string>{});
        unlink(link.c_str());
    }
}

// --- as any user ---

class Writes : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir("safe_writes");
        ASSERT_FALSE(dir.empty());
        sound = ImageBytes(SOUND);
        ASSERT_TRUE(WriteText(Path("sound.img"), sound));
        ASSERT_TRUE(WriteText(Path("desc.txt"), SOUND));
    }
    void TearDown() override { EXPECT_TRUE(RemoveTree(dir)); }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    Outcome Go(Invocation r) const {
        if (r.program.empty())
            r.program = FLASHFS_EXE;
        return RunProgram(dir, r);
    }
    Outcome Flashfs(const std::vector<std::string>& args) const {
        Invocation r;
        r.args = args;
        return Go(r);
    }

    std::string dir, sound;
};

// Standard input is held against the output by its own identity, as a path
// to the same file is.
TEST_F(Writes, StandardInputRedirectedFromTheOutputIsRefused) {
    ASSERT_EQ(mkdir(Path("out").c_str(), 0755), 0);
    ASSERT_TRUE(WriteText(Path("out/README.TXT"), sound));
    ASSERT_TRUE(WriteText(Path("-"), SOUND));  // mkimage's description named "-"
    const struct {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        const char* stdinPath;  // also the file that must stay as it is
    } cases[] = {
        {"png", FLASHFS_EXE, {"png", "-", "sound.img"}, "sound.img"},
        {"cat -o", FLASHFS_EXE, {"cat", "-", "0", "-o", "sound.img"}, "sound.img"},
        {"report -o", FLASHFS_EXE, {"report", "-", "-o", "sound.img"}, "sound.img"},
        {"extract --force", FLASHFS_EXE, {"extract", "-", "out", "--force"}, "out/README.TXT"},
        {"mkimage, a description named -", MKIMAGE_EXE, {"-", "./-"}, "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> before = DirNames(dir), outBefore = DirNames(Path("out"));
        std::string kept = ReadFileText(Path(c.stdinPath));
        Invocation r;
        r.program = c.program;
        r.args = c.args;
        if (c.program == FLASHFS_EXE)
            r.stdinPath = Path(c.stdinPath);
        Outcome o = Go(r);
        EXPECT_EQ(o.rc, 2) << o.err;
        ExpectOneErrorLine(o.err, c.program == FLASHFS_EXE ? "flashfs" : "mkimage");
        EXPECT_NE(o.err.find("is the input"), std::string::npos) << o.err;
        EXPECT_TRUE(ReadFileText(Path(c.stdinPath)) == kept) << c.stdinPath << " was changed";
        EXPECT_EQ(DirNames(dir), before);
        EXPECT_EQ(DirNames(Path("out")), outBefore);
    }
    // Standard input from the image is no reason to refuse another output.
    Invocation r;
    r.args = {"png", "-", "other.png"};
    r.stdinPath = Path("sound.img");
    Outcome o = Go(r);
    EXPECT_EQ(o.rc, 0) << o.err;
    EXPECT_EQ(ReadFileText(Path("other.png")).rfind("\x89PNG", 0), 0u);
}

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// waitpid with a deadline; false when it passed. SIGCHLD, blocked, wakes
// the wait at each of the child's stops.
bool WaitUntil(pid_t pid, int& status, double deadline) {
    sigset_t chld;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    for (;;) {
        pid_t w = waitpid(pid, &status, WNOHANG | __WALL);
        if (w == pid)
            return true;
        double left = deadline - Now();
        if (w < 0 || left <= 0)
            return false;
        struct timespec wait = {(time_t)left, (long)((left - (time_t)left) * 1e9)};
        sigtimedwait(&chld, nullptr, &wait);
    }
}

bool IsWrite(long nr) {
    return nr == SYS_write || nr == SYS_pwrite64 || nr == SYS_writev || nr == SYS_pwritev;
}

struct Signalled {
    bool noTracing = false;  // the system does not let a process trace its child
    bool reached = false;    // the signal was sent while the output was pending
    bool timedOut = false;
    int rc = -1;
    int signal = 0;
};

// When the signal comes: the moment the system call that made the
// temporary file returns, or as the program begins to write to it.
enum Moment { AT_CREATION, AT_WRITE };

// Runs program in dir, held by ptrace at every system call until the
// moment; then sends sig and lets it go. So the signal arrives while the
// output is pending, on every run, with no sleep to hope for it.
Signalled Traced(const std::string& dir, const std::string& program,
                 const std::vector<std::string>& args, int sig, Moment moment);

Signalled SignalWhileWriting(const std::string& dir, const std::string& program,
                             const std::vector<std::string>& args, int sig, Moment moment) {
    Signalled s;
    sigset_t chld, old;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    sigprocmask(SIG_BLOCK, &chld, &old);
    s = Traced(dir, program, args, sig, moment);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return s;
}

Signalled Traced(const std::string& dir, const std::string& program,
                 const std::vector<std::string>& args, int sig, Moment moment) {
    Signalled s;
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        StartWithDefaultSignals();
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(126);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        char env[] = "LC_ALL=C.UTF-8";
        char* envp[] = {env, nullptr};
        execve(argv[0], argv.data(), envp);
        _exit(127);
    }
    const double deadline = Now() + 10;
    int status = 0;
    // Stopped at the exec.
    if (!WaitUntil(pid, status, deadline)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        s.timedOut = true;
        return s;
    }
    if (!WIFSTOPPED(status)) {
        s.noTracing = WIFEXITED(status) && WEXITSTATUS(status) == 126;
        return s;
    }
    ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           (void*)(long)(PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL));
    int deliver = 0;
    for (;;) {
        ptrace(PTRACE_SYSCALL, pid, nullptr, (void*)(long)deliver);
        deliver = 0;
        if (!WaitUntil(pid, status, deadline)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            s.timedOut = true;
            return s;
        }
        if (!WIFSTOPPED(status))
            break;  // ended without writing
        int stop = WSTOPSIG(status);
        if (stop == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info info{};
            ptrace(PTRACE_GET_SYSCALL_INFO, pid, (void*)sizeof info, &info);
            // The first stop at which the file exists is the end of the call that made it.
            bool now = moment == AT_CREATION
                           ? info.op == PTRACE_SYSCALL_INFO_EXIT
                           : info.op == PTRACE_SYSCALL_INFO_ENTRY && IsWrite((long)info.entry.nr) &&
                                 info.entry.args[0] > 2;
            if (now && !Temporaries(dir).empty()) {
                kill(pid, sig);
                ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
                s.reached = true;
                if (!WaitUntil(pid, status, deadline)) {
                    kill(pid, SIGKILL);
                    waitpid(pid, &status, 0);
                    s.timedOut = true;
                    return s;
                }
                break;
            }
            continue;
        }
        if ((status >> 16) == 0)
            deliver = stop;  // a signal of the program's own, passed on
    }
    if (WIFEXITED(status))
        s.rc = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        s.signal = WTERMSIG(status);
    return s;
}

// Every signal that ends a process by default, sent during the write or
// at the very moment the temporary file is made: the temporary file goes, the old output stays. An interrupt, a hang-up, a
// termination and a broken pipe end with exit code 2; the others as the
// signal itself would, so the parent still sees which.
TEST_F(Writes, EverySignalThatEndsTheWriteRemovesTheTemporaryFile) {
    const struct {
        int sig;
        const char* name;
        bool exitsTwo;
    } signals[] = {
        {SIGHUP, "SIGHUP", true},       {SIGINT, "SIGINT", true},
        {SIGQUIT, "SIGQUIT", false},    {SIGTERM, "SIGTERM", true},
        {SIGUSR1, "SIGUSR1", false},    {SIGUSR2, "SIGUSR2", false},
        {SIGALRM, "SIGALRM", false},    {SIGVTALRM, "SIGVTALRM", false},
        {SIGPROF, "SIGPROF", false},    {SIGPIPE, "SIGPIPE", true},
        {SIGXCPU, "SIGXCPU", false},    {SIGPOLL, "SIGPOLL", false},
        {SIGPWR, "SIGPWR", false},      {SIGRTMIN, "SIGRTMIN", false},
    };
    const struct {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        const char* target;
    } writers[] = {
        {"png", FLASHFS_EXE, {"png", "sound.img", "old.out"}, "old.out"},
        {"cat -o", FLASHFS_EXE, {"cat", "sound.img", "0", "-o", "old.out"}, "old.out"},
        {"mkimage", MKIMAGE_EXE, {"desc.txt", "old.out"}, "old.out"},
    };
    const Moment moments[] = {AT_CREATION, AT_WRITE};
    for (size_t k = 0; k < std::size(moments) * std::size(writers) * std::size(signals); ++k) {
        Moment moment = moments[k / (std::size(writers) * std::size(signals))];
        const auto& w = writers[k / std::size(signals) % std::size(writers)];
        const auto& sig = signals[k % std::size(signals)];
        SCOPED_TRACE(std::string(w.what) + ", " + sig.name +
                     (moment == AT_CREATION ? " as the temporary file is made" : " during the write"));
        // A case that failed leaves its temporary file; the next starts without it.
        for (const std::string& left : Temporaries(dir))
            unlink(Path(left).c_str());
        ASSERT_TRUE(WriteText(Path(w.target), "OLD"));
        Signalled s = SignalWhileWriting(dir, w.program, w.args, sig.sig, moment);
        if (s.noTracing)
            GTEST_SKIP() << "ptrace is not allowed here, so a signal cannot be timed to "
                            "land during the write";
        ASSERT_FALSE(s.timedOut);
        ASSERT_TRUE(s.reached) << "the output was never begun";
        if (sig.exitsTwo) {
            EXPECT_EQ(s.rc, 2);
        } else {
            EXPECT_EQ(s.signal, sig.sig);
        }
        EXPECT_EQ(ReadFileText(Path(w.target)), "OLD");
        EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
    }
}

// Replacing a file of one's own keeps its permission bits and only those:
// a set-user-ID, set-group-ID or sticky bit does not pass to the new file,
// nor does the mode come from a link's target when the link is replaced.
TEST_F(Writes, AnOwnFileKeepsItsPermissionBitsAndNoOthers) {
    const struct {
        const char* what;
        std::vector<std::string> args;
        mode_t before, after;
        bool viaLink;  // OUT is a link to the file
    } cases[] = {
        {"cat -o onto 4755", {"cat", "sound.img", "0", "-o", "out"}, 04755, 0755, false},
        {"cat -o onto 2750", {"cat", "sound.img", "0", "-o", "out"}, 02750, 0750, false},
        {"report -o onto 1600", {"report", "sound.img", "-o", "out"}, 01600, 0600, false},
        {"png onto 0640", {"png", "sound.img", "out"}, 0640, 0640, false},
        {"png through a link onto 6755", {"png", "sound.img", "out"}, 06755, 0755, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = Path(c.viaLink ? "file" : "out");
        ASSERT_TRUE(WriteText(file, "OLD"));
        ASSERT_EQ(chmod(file.c_str(), c.before), 0);
        if (c.viaLink) {
            ASSERT_EQ(symlink("file", Path("out").c_str()), 0);
        }
        Outcome o = Flashfs(c.args);
        EXPECT_EQ(o.rc, 0) << o.err;
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after) << std::oct << st.st_mode;
        EXPECT_NE(ReadFileText(file), "OLD");
        unlink(Path("out").c_str());
        unlink(Path("file").c_str());
    }
    // extract --force replaces a link itself: a new file's mode, not the target's.
    ASSERT_EQ(mkdir(Path("x").c_str(), 0755), 0);
    ASSERT_TRUE(WriteText(Path("setuid"), "OLD"));
    ASSERT_EQ(chmod(Path("setuid").c_str(), 04755), 0);
    ASSERT_EQ(symlink("../setuid", Path("x/README.TXT").c_str()), 0);
    Outcome o = Flashfs({"extract", "sound.img", "x", "--force"});
    EXPECT_EQ(o.rc, 0) << o.err;
    struct stat st;
    ASSERT_EQ(lstat(Path("x/README.TXT").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, FreshMode()) << std::oct << st.st_mode;
    EXPECT_EQ(ReadFileText(Path("setuid")), "OLD");
}

// Past the file size limit, as on a full disk: SIGXFSZ does not end the
// program, the write fails as a write, with one line and nothing left.
TEST_F(Writes, AWriteOverTheFileSizeLimitFailsInOneLine) {
    ASSERT_TRUE(WriteText(Path("old.out"), "OLD"));
    const struct {
        const char* what;
        std::string program;
        std::vector<std::string> args;
    } cases[] = {
        {"png", FLASHFS_EXE, {"png", "sound.img", "old.out"}},
        {"cat -o", FLASHFS_EXE, {"cat", "sound.img", "0", "-o", "old.out"}},
        {"report -o", FLASHFS_EXE, {"report", "sound.img", "-o", "old.out"}},
        {"mkimage", MKIMAGE_EXE, {"desc.txt", "old.out"}},
        // Neither a file nor the manifest can be written: still one line.
        {"extract", FLASHFS_EXE, {"extract", "sound.img", "out"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Invocation r;
        r.program = c.program;
        r.args = c.args;
        r.fileSizeLimit = 0;
        Outcome o = Go(r);
        EXPECT_EQ(o.signal, 0);
        EXPECT_EQ(o.rc, 2);
        ExpectOneErrorLine(o.err, c.program == FLASHFS_EXE ? "flashfs" : "mkimage");
        EXPECT_NE(o.err.find("cannot write"), std::string::npos) << o.err;
        EXPECT_EQ(ReadFileText(Path("old.out")), "OLD");
        EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
    }
    EXPECT_EQ(Temporaries(Path("out")), std::vector<std::string>{});
}

// A page's bytes hold names, which in a locale other than UTF-8 can be
// anything a terminal obeys: report refuses one, as png and cat do.
TEST_F(Writes, ReportRefusesATerminal) {
    Invocation r;
    r.args = {"report", "sound.img"};
    r.stdoutTerminal = true;
    r.env = {"LC_ALL=C"};
    Outcome o = Go(r);
    EXPECT_EQ(o.rc, 2);
    EXPECT_EQ(o.out, "");
    ExpectOneErrorLine(o.err, "flashfs");
    EXPECT_NE(o.err.find("standard output is a terminal"), std::string::npos) << o.err;
}

// Characters that reorder or hide what follows them on a UTF-8 terminal are
// escaped in paths as controls are; other characters stay whole.
TEST_F(Writes, BidirectionalAndFormatCharactersInAPathAreEscaped) {
    const struct {
        const char* what;
        std::string utf8;
        const char* escaped;
    } chars[] = {
        {"U+202E right-to-left override", "\xE2\x80\xAE", "\\xE2\\x80\\xAE"},
        {"U+202A left-to-right embedding", "\xE2\x80\xAA", "\\xE2\\x80\\xAA"},
        {"U+2066 left-to-right isolate", "\xE2\x81\xA6", "\\xE2\\x81\\xA6"},
        {"U+2069 pop directional isolate", "\xE2\x81\xA9", "\\xE2\\x81\\xA9"},
        {"U+200E left-to-right mark", "\xE2\x80\x8E", "\\xE2\\x80\\x8E"},
        {"U+200F right-to-left mark", "\xE2\x80\x8F", "\\xE2\\x80\\x8F"},
        {"U+061C Arabic letter mark", "\xD8\x9C", "\\xD8\\x9C"},
        {"U+2028 line separator", "\xE2\x80\xA8", "\\xE2\\x80\\xA8"},
        {"U+2029 paragraph separator", "\xE2\x80\xA9", "\\xE2\\x80\\xA9"},
        {"U+FEFF byte order mark", "\xEF\xBB\xBF", "\\xEF\\xBB\\xBF"},
        {"U+E0001 language tag", "\xF3\xA0\x80\x81", "\\xF3\\xA0\\x80\\x81"},
        {"U+E007F cancel tag", "\xF3\xA0\x81\xBF", "\\xF3\\xA0\\x81\\xBF"},
        {"U+00E9, shown", "\xC3\xA9", "\xC3\xA9"},
        {"U+65E5, shown", "\xE6\x97\xA5", "\xE6\x97\xA5"},
    };
    for (const auto& c : chars) {
        SCOPED_TRACE(c.what);
        std::string name = "gpj." + c.utf8 + "evil.img";
        const struct {
            std::string program;
            std::vector<std::string> args;
        } runs[] = {
            {FLASHFS_EXE, {"ls", name}},
            {FLASHFS_EXE, {"png", "sound.img", "no-such-dir/" + name}},
            {MKIMAGE_EXE, {name, "out.img"}},
        };
        for (const auto& run : runs) {
            Invocation r;
            r.program = run.program;
            r.args = run.args;
            Outcome o = Go(r);
            EXPECT_EQ(o.rc, 2);
            EXPECT_NE(o.err.find(std::string("gpj.") + c.escaped + "evil.img"), std::string::npos)
                << o.err;
        }
    }
    EXPECT_EQ(DirNames(dir), (std::vector<std::string>{"desc.txt", "sound.img"}));
}

// Names up to the longest the file system takes, whose temporary name would
// be longer still.
TEST_F(Writes, OutputNamesUpToTheLongestAreWritten) {
    for (size_t length : {243u, 244u, 250u, 255u}) {
        SCOPED_TRACE(length);
        std::string png = std::string(length - 4, 'p') + ".png";
        std::string img = std::string(length - 4, 'i') + ".img";
        Outcome o = Flashfs({"png", "sound.img", png});
        EXPECT_EQ(o.rc, 0) << o.err;
        EXPECT_EQ(ReadFileText(Path(png)).rfind("\x89PNG", 0), 0u);
        Invocation r;
        r.program = MKIMAGE_EXE;
        r.args = {"desc.txt", img};
        o = Go(r);
        EXPECT_EQ(o.rc, 0) << o.err;
        EXPECT_TRUE(ReadFileText(Path(img)) == sound);
        EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
        unlink(Path(png).c_str());
        unlink(Path(img).c_str());
    }
}

// A FIFO as the description, with nothing writing to it: read as empty at
// once, as flashfs reads one, rather than waiting for a writer for ever.
TEST_F(Writes, MkimageDoesNotWaitOnAFifoWithoutAWriter) {
    ASSERT_EQ(mkfifo(Path("desc.fifo").c_str(), 0644), 0);
    Invocation r;
    r.program = MKIMAGE_EXE;
    r.args = {"desc.fifo", "out.img"};
    r.deadlineSeconds = 5;
    Outcome o = Go(r);
    EXPECT_FALSE(o.timedOut);
    EXPECT_EQ(o.signal, 0);
    EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
}

// /dev/stdout into a pipe is the stream itself, written as "-" is.
TEST_F(Writes, DevStdoutIntoAPipeIsWrittenAsTheStream) {
    const struct {
        std::vector<std::string> byName, byDash;
    } cases[] = {
        {{"cat", "sound.img", "0", "-o", "/dev/stdout"}, {"cat", "sound.img", "0"}},
        {{"report", "sound.img", "-o", "/dev/stdout"}, {"report", "sound.img"}},
        {{"png", "sound.img", "/dev/stdout"}, {"png", "sound.img", "-"}},
        {{"png", "sound.img", "/dev/fd/1"}, {"png", "sound.img", "-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.byName.back());
        Outcome named = Flashfs(c.byName), dash = Flashfs(c.byDash);
        EXPECT_EQ(named.rc, 0) << named.err;
        EXPECT_EQ(dash.rc, 0) << dash.err;
        EXPECT_FALSE(named.out.empty());
        EXPECT_TRUE(named.out == dash.out);
    }
    EXPECT_EQ(DirNames(dir), (std::vector<std::string>{"desc.txt", "sound.img"}));
}

// An open file that was deleted has a /proc name ending in " (deleted)":
// refused, rather than writing a new file of that name beside it.
TEST_F(Writes, TheProcNameOfADeletedFileIsRefused) {
    int fd = open(Path("gone").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(unlink(Path("gone").c_str()), 0);
    Invocation r;
    r.args = {"cat", "sound.img", "0", "-o", "/proc/self/fd/0"};
    // Standard input is the deleted file, opened again through our own descriptor.
    r.stdinPath = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd);
    Outcome o = Go(r);
    close(fd);
    EXPECT_EQ(o.rc, 2);
    ExpectOneErrorLine(o.err, "flashfs");
    EXPECT_NE(o.err.find("deleted"), std::string::npos) << o.err;
    EXPECT_EQ(DirNames(dir), (std::vector<std::string>{"desc.txt", "sound.img"}));
}

}  // namespace
