/*
 * Runs a program as a child process with the streams, environment, directory and limits an
 * Invocation asks for, and gathers its output and its end in an Outcome. RunProgram forks, then
 * serves the child's streams from one poll loop, so that neither side waits on a full pipe for
 * ever, and reaps the child last. The functions after it split command lines and make, list and
 * remove directories.
 */
#include "posix_process.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

// Seconds on a clock that setting the system time does not move; only differences between two
// calls mean anything.
static double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

void StartWithDefaultSignals() {
    // As from a shell: nothing the test runner ignores or blocks (SIGPIPE,
    // say) is inherited, so a program meets SIGXFSZ or SIGPIPE as a user's would.
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP)
            signal(sig, SIG_DFL);
    // The blocked set outlives execve just as ignored signals do, so it is cleared separately.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

Outcome RunProgram(const std::string& dir, const Invocation& r) {
    int in[2], out[2], err[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    // Closed before the fork, so neither process holds a reading end and the child's first write
    // to the pipe raises SIGPIPE.
    if (r.stdoutClosedPipe)
        close(out[0]);
    if (r.stdoutReadLimit > 0)
        fcntl(out[1], F_SETPIPE_SZ, 4096);  // the smallest pipe: the writer waits early
    // True once out[0] has been closed, so that the clean-up after the loop does not close it
    // again.
    bool readerGone = r.stdoutClosedPipe;
    std::string terminal;
    if (r.stdoutTerminal) {
        // The pty's master stands in for the pipe's reading end.
        int master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        EXPECT_EQ(grantpt(master), 0);
        EXPECT_EQ(unlockpt(master), 0);
        terminal = ptsname(master);
        close(out[0]);
        out[0] = master;
    }
    // Held open by the parent too, so the master sees no hang-up before the
    // child has opened its side; the output is drained once the child is gone.
    int slave = terminal.empty() ? -1 : open(terminal.c_str(), O_RDWR | O_NOCTTY);
    pid_t pid = fork();
    if (pid == 0) {
        // _exit leaves the stdio buffers copied from the test runner unwritten and runs none of
        // its exit handlers.
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        if (!r.stdinPath.empty()) {
            int fd = open(r.stdinPath.c_str(), O_RDONLY);
            dup2(fd, 0);
        } else {
            dup2(in[0], 0);
        }
        if (!r.stdoutPath.empty() || !terminal.empty()) {
            int fd = open((terminal.empty() ? r.stdoutPath : terminal).c_str(), O_WRONLY | O_NOCTTY);
            dup2(fd, 1);
        } else {
            dup2(out[1], 1);
        }
        dup2(err[1], 2);
        // Among these is the child's copy of in[1]; holding it, the child would never see the end
        // of its own input.
        for (int fd = 3; fd < 64; ++fd)
            close(fd);
        // 0 is a real limit, under which no file can grow; a negative value sets none.
        if (r.fileSizeLimit >= 0) {
            rlimit lim{(rlim_t)r.fileSizeLimit, (rlim_t)r.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &lim);
        }
        StartWithDefaultSignals();
        std::vector<char*> argv{const_cast<char*>(r.program.c_str())};
        for (const std::string& a : r.args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : r.env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        // execve searches no PATH, and a relative program path is resolved from dir, since chdir
        // has already happened.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // If the parent kept out[1] or err[1], reading those pipes would never reach end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // Standard input is fed in the loop below as the child reads it.
    Outcome o;
    size_t fed = 0;
    bool inOpen = r.stdinPath.empty();
    if (!inOpen)
        close(in[1]);
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    // A child may exit without reading all its input; the write then fails instead of killing the
    // test runner.
    signal(SIGPIPE, SIG_IGN);
    const double deadline = Now() + r.deadlineSeconds;
    bool outOpen = !r.stdoutClosedPipe, errOpen = true;
    while (outOpen || errOpen || inOpen) {
        // Closing the pipe is what gives the child end of file. With no input data this happens on
        // the first turn.
        if (inOpen && fed == r.stdinData.size()) {
            close(in[1]);
            inOpen = false;
            continue;
        }
        // poll skips a negative descriptor and sets its revents to 0, so each stream keeps its
        // slot after it closes.
        pollfd fds[3] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0},
                         {inOpen ? in[1] : -1, POLLOUT, 0}};
        // Worked out anew on each turn, so the deadline bounds the whole run and steady output
        // does not extend it.
        int left = (int)((deadline - Now()) * 1000);
        if (left <= 0 || poll(fds, 3, left) == 0) {
            kill(pid, SIGKILL);
            o.timedOut = true;
            break;
        }
        char buf[65536];
        // A hang-up counts as an event too: read then returns 0 or fails, which marks the stream
        // finished.
        if (fds[0].revents != 0) {
            // Never asks for more than the limit leaves: with a limit of 10 and 4 bytes held, want
            // is 6.
            size_t want = r.stdoutReadLimit > 0 ? r.stdoutReadLimit - o.out.size() : sizeof buf;
            ssize_t n = read(out[0], buf, std::min(want, sizeof buf));
            if (n <= 0)
                outOpen = false;
            else
                o.out.append(buf, n);
            if (r.stdoutReadLimit > 0 && o.out.size() >= r.stdoutReadLimit) {
                close(out[0]);
                outOpen = false;
                readerGone = true;
            }
        }
        if (fds[1].revents != 0) {
            ssize_t n = read(err[0], buf, sizeof buf);
            if (n <= 0)
                errOpen = false;
            else
                o.err.append(buf, n);
        }
        if (!errOpen && slave >= 0 && outOpen) {
            // Standard error closes when the child exits: what it wrote to
            // the terminal is all in the master's buffer by then.
            siginfo_t info;
            // WNOWAIT leaves the child unreaped, so waitpid below can still collect its status.
            waitid(P_PID, pid, &info, WEXITED | WNOWAIT);
            // The parent's own slave descriptor keeps the terminal open, so a blocking read would
            // hang once the buffer is empty.
            fcntl(out[0], F_SETFL, O_NONBLOCK);
            ssize_t n;
            while ((n = read(out[0], buf, sizeof buf)) > 0)
                o.out.append(buf, n);
            outOpen = false;
        }
        if (fds[2].revents != 0) {
            // May write only part, and fed keeps the place. A failed write ends the feeding but
            // not the run.
            ssize_t n = write(in[1], r.stdinData.data() + fed, r.stdinData.size() - fed);
            if (n < 0) {
                close(in[1]);
                inOpen = false;
            } else {
                fed += n;
            }
        }
    }
    if (!readerGone)
        close(out[0]);
    if (slave >= 0)
        close(slave);
    close(err[0]);
    if (inOpen)
        close(in[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    // After a time-out rc keeps its initial value, even if the child managed to exit before the
    // kill.
    if (WIFEXITED(status) && !o.timedOut)
        o.rc = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        o.signal = WTERMSIG(status);
    return o;
}


// Splits at spaces alone, with no quoting: " a  b" gives "a" and "b". After the last word at is
// npos, where the search finds nothing and the loop ends.
std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = line.find_first_not_of(' ', at)) != std::string::npos) {
        size_t end = line.find(' ', at);
        words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    return words;
}

std::string MakeTempDir(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + ".XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with its own
    // terminator.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    return mkdtemp(buf.data()) != nullptr ? std::string(buf.data()) : std::string();
}

// A path that does not exist counts as removed, since remove_all reports no error for it.
bool RemoveTree(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    return !ec;
}

std::vector<std::string> DirNames(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return names;
    while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.push_back(e->d_name);
    closedir(d);
    // readdir promises no order; sorting lets tests compare the list directly.
    std::sort(names.begin(), names.end());
    return names;
}
