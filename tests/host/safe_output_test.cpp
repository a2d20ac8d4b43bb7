// Output files: never an input, never half a file, never anything the tool
// did not create.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "safe_output.h"
#include "file_bytes.h"
#include "posix_process.h"

namespace {

// A fresh directory per test, removed with everything in it at exit.
std::vector<std::string> g_dirs;
// Declared after g_dirs, so it is destroyed first and the vector is still alive while the
// destructor walks it.
struct RemoveDirsAtExit {
    ~RemoveDirsAtExit() {
        for (const std::string& d : g_dirs)
            RemoveTree(d);
    }
} g_removeDirsAtExit;

// ASSERT macros need a void function, so a failure is recorded with ADD_FAILURE and a path that
// should not exist is returned. That path stays out of g_dirs, so it is never passed to
// RemoveTree.
std::string MakeDir() {
    std::string dir = MakeTempDir("safe_output_test");
    if (dir.empty()) {
        ADD_FAILURE() << "mkdtemp failed";
        return "/nonexistent";
    }
    g_dirs.push_back(dir);
    return dir;
}

// Runs open, write and commit in that order. A false result comes from the open or the commit,
// with the reason in error; nothing is checked in between, so a failed write has to surface in the
// commit.
bool WriteWhole(const std::string& target, const std::vector<std::string>& inputs,
                const std::string& text, std::string& error, OutputMode mode = OUTPUT_REPLACE) {
    OutputFile out;
    if (!OpenOutput(target, inputs, out, error, mode))
        return false;
    WriteOutput(out, text.data(), text.size());
    return CommitOutput(out, error);
}

TEST(SafeOutput, RefusesAnOutputThatIsAnInputUnderAnyName) {
    std::string d = MakeDir();
    ASSERT_TRUE(WriteText(d + "/in.img", "INPUT"));
    // A hard link shares the inode but not the path, so comparing names or resolving links would
    // not reveal it as the input.
    ASSERT_EQ(link((d + "/in.img").c_str(), (d + "/hard.img").c_str()), 0);
    ASSERT_EQ(symlink("in.img", (d + "/soft.img").c_str()), 0);
    for (const char* name : {"/in.img", "/hard.img", "/soft.img", "/./in.img"}) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_FALSE(WriteWhole(d + name, {d + "/in.img"}, "OUT", error));
        EXPECT_NE(error.find("is the input"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    EXPECT_EQ(ReadFileText(d + "/in.img"), "INPUT");
    // Also shows that none of the four refusals left an extra file behind.
    EXPECT_EQ(DirNames(d), (std::vector<std::string>{"hard.img", "in.img", "soft.img"}));
}

TEST(SafeOutput, LeavesWhatIsNoRegularFileAlone) {
    std::string d = MakeDir();
    // Opening a FIFO for writing blocks until a reader appears, so the target's type has to be
    // found out before any such open, or this test would hang.
    ASSERT_EQ(mkfifo((d + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((d + "/sub").c_str(), 0700), 0);
    const struct {
        std::string target;
        const char* says;
    } cases[] = {
        {d + "/fifo", ": is not a regular file; give a file to write"},
        {d + "/sub", ": is a directory; give a file to write"},
        {"/dev/null", ": is not a regular file; give a file to write"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.target);
        std::string error;
        EXPECT_FALSE(WriteWhole(c.target, {}, "OUT", error));
        EXPECT_EQ(error, c.target + c.says);
    }
    struct stat st;
    // A run with enough privilege could rename a file over the device, so the node itself is
    // checked too.
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(DirNames(d), (std::vector<std::string>{"fifo", "sub"}));
}

TEST(SafeOutput, ReplacesWholeAndKeepsALinkToTheTarget) {
    std::string d = MakeDir();
    ASSERT_TRUE(WriteText(d + "/real.png", "OLD"));
    // Under the common umask 022 a new file would get 0644, so 0640 afterwards shows that the old
    // mode was carried over.
    chmod((d + "/real.png").c_str(), 0640);
    ASSERT_EQ(symlink("real.png", (d + "/link.png").c_str()), 0);
    std::string error;
    ASSERT_TRUE(WriteWhole(d + "/link.png", {}, "NEW", error)) << error;
    EXPECT_EQ(ReadFileText(d + "/real.png"), "NEW");
    struct stat st;
    // lstat looks at the link itself; the stat below follows it to the real file.
    ASSERT_EQ(lstat((d + "/link.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat((d + "/real.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(DirNames(d), (std::vector<std::string>{"link.png", "real.png"}));
}

// A planted link must not carry a write out of the directory.
TEST(SafeOutput, ModesForWritingIntoADirectoryOthersCanWriteTo) {
    std::string d = MakeDir(), outside = MakeDir();
    ASSERT_TRUE(WriteText(outside + "/victim", "VICTIM"));
    ASSERT_EQ(symlink((outside + "/victim").c_str(), (d + "/a.txt").c_str()), 0);
    ASSERT_TRUE(WriteText(d + "/b.txt", "B"));
    std::string error;
    // In this mode a symlink counts as an existing name, even though its target lies elsewhere.
    EXPECT_FALSE(WriteWhole(d + "/a.txt", {}, "X", error, OUTPUT_NEW_ONLY));
    EXPECT_FALSE(WriteWhole(d + "/b.txt", {}, "X", error, OUTPUT_NEW_ONLY));
    EXPECT_NE(error.find("already exists"), std::string::npos) << error;
    EXPECT_TRUE(WriteWhole(d + "/c.txt", {}, "C", error, OUTPUT_NEW_ONLY)) << error;
    // Unlike OUTPUT_REPLACE, this mode puts a regular file in place of the link and leaves the
    // link's target untouched.
    EXPECT_TRUE(WriteWhole(d + "/a.txt", {}, "A", error, OUTPUT_REPLACE_NO_LINK)) << error;
    EXPECT_EQ(ReadFileText(outside + "/victim"), "VICTIM");
    struct stat st;
    ASSERT_EQ(lstat((d + "/a.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadFileText(d + "/a.txt"), "A");
    EXPECT_EQ(ReadFileText(d + "/b.txt"), "B");
    EXPECT_EQ(DirNames(d), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
}

// A write that fails midway (here the file size limit, as a full disk
// would) leaves the old file and no temporary one.
TEST(SafeOutput, AFailedWriteLeavesTheOldFileAndNoHalfFile) {
    std::string d = MakeDir();
    ASSERT_TRUE(WriteText(d + "/out.img", "OLD CONTENT"));
    // The size limit applies to a whole process and an unprivileged one cannot raise its hard
    // limit again, so it is set in a child.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ kills the process; when it is ignored, the write fails with an error
        // that the code can report.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        // 100000 bytes against a limit of 4096, so part of the text can reach the disk before the
        // failure.
        bool ok = WriteWhole(d + "/out.img", {}, std::string(100000, 'x'), error);
        bool oneLine = !error.empty() && error.find('\n') == std::string::npos;
        // The verdict travels in the exit status, since the parent cannot see the child's test
        // results. _exit skips static destructors, which would otherwise delete directories the
        // parent still checks.
        _exit(!ok && oneLine ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFileText(d + "/out.img"), "OLD CONTENT");
    EXPECT_EQ(DirNames(d), (std::vector<std::string>{"out.img"}));
}

TEST(SafeOutput, AnInterruptRemovesTheTemporaryFile) {
    std::string d = MakeDir();
    ASSERT_TRUE(WriteText(d + "/out.img", "OLD"));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RemovePendingOutputsOnInterrupt();
        OutputFile out;
        std::string error;
        if (!OpenOutput(d + "/out.img", {}, out, error))
            _exit(1);
        WriteOutput(out, "HALF", 4);
        (void)!write(ready[1], "r", 1);
        // SIGINT should end the process inside the handler; if the handler returns, pause does too
        // and the child exits with 1.
        pause();
        _exit(1);
    }
    char c;
    // Blocks until the child has opened and written its output, so the signal cannot arrive too
    // early.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(DirNames(d).size(), 2u) << "the temporary file is there while writing";
    kill(child, SIGINT);
    int status = 0;
    waitpid(child, &status, 0);
    // Status 2 tells the handler's exit from the child's own failure status 1 and from death by
    // the signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
    EXPECT_EQ(ReadFileText(d + "/out.img"), "OLD");
    EXPECT_EQ(DirNames(d), (std::vector<std::string>{"out.img"}));
}

TEST(SafeOutput, AbandonedOutputLeavesNothing) {
    std::string d = MakeDir();
    OutputFile out;
    std::string error;
    ASSERT_TRUE(OpenOutput(d + "/new.bin", {}, out, error)) << error;
    WriteOutput(out, "abc", 3);
    AbandonOutput(out);
    // The target name is missing as well, because new.bin would appear only on commit.
    EXPECT_TRUE(DirNames(d).empty());
    // The same OutputFile is opened again after being abandoned; a missing parent directory is
    // reported at open, before any write.
    EXPECT_FALSE(OpenOutput(d + "/no/such/dir/x", {}, out, error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}

}  // namespace
