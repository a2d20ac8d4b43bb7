// flashfs and mkimage as processes, the way a user (or an attacker naming
// files) meets them: exit codes, one-line errors, outputs that never replace
// an input nor remove what the tool did not create, no control byte from a
// name or a path on the terminal, inputs that are no regular files, and
// standard output that fails or goes away. Every run has a hard deadline,
// so a hang fails the test instead of blocking it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "image_builder.h"
#include "image_input.h"
#include "numbers.h"
#include "file_bytes.h"
#include "posix_process.h"
#include "refusal.h"

namespace {

const char* const SOUND = R"(
    sectors 400
    fat 0-3 system
    file 0 "README.TXT" 4 5
    file 2 "\x90\xdd\x92\xe8.DAT" 7 8 9
    file 3 "EMPTY" empty
)";

// Many problems, so that check's report is far longer than a stdio buffer.
std::string ManyOrphans() {
    std::string d = "fat 0-3 system\n";
    for (int s = 10; s < 490; ++s)
        d += "fat " + std::to_string(s) + " end\n";
    return d;
}

std::string ImageBytes(const std::string& description) {
    std::vector<unsigned char> b = BuildImageOrThrow(description);
    return std::string(b.begin(), b.end());
}

// A child that writes data into the FIFO at path, started so that it has the
// FIFO open before this returns: flashfs opens a FIFO without waiting for a
// writer, so a reader that came first would find it writerless and empty.
// heldReader keeps a read side open until then; close it after the read.
pid_t StartFifoWriter(const std::string& path, const std::string& data, int& heldReader) {
    heldReader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    int opened[2];
    if (heldReader < 0 || pipe(opened) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(opened[0]);
        int fd = open(path.c_str(), O_WRONLY);
        if (fd < 0 || write(opened[1], "o", 1) != 1)
            _exit(1);
        close(opened[1]);
        ssize_t n = write(fd, data.data(), data.size());
        _exit(n == (ssize_t)data.size() ? 0 : 1);
    }
    close(opened[1]);
    char c = 0;
    bool ready = pid > 0 && read(opened[0], &c, 1) == 1;
    close(opened[0]);
    return ready ? pid : -1;
}

class FlashfsProcess : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir("flashfs_process");
        ASSERT_FALSE(dir.empty());
        sound = ImageBytes(SOUND);
        ASSERT_TRUE(WriteText(Path("sound.img"), sound));
    }
    void TearDown() override { EXPECT_TRUE(RemoveTree(dir)); }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    Outcome Flashfs(std::vector<std::string> args) const {
        Invocation r;
        r.args = std::move(args);
        return Go(r);
    }
    // flashfs unless the invocation names another program.
    Outcome Go(Invocation r) const {
        if (r.program.empty())
            r.program = FLASHFS_EXE;
        return RunProgram(dir, r);
    }

    std::string dir;
    std::string sound;
};

// --- outputs ---

TEST_F(FlashfsProcess, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
    ASSERT_EQ(link(Path("sound.img").c_str(), Path("hard.img").c_str()), 0);
    ASSERT_EQ(symlink("sound.img", Path("soft.png").c_str()), 0);
    ASSERT_TRUE(WriteText(Path("desc.txt"), "sectors 2\n"));
    const struct {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"png onto its image", FLASHFS_EXE, {"png", "sound.img", "sound.img"},
         "sound.img: is the input sound.img; give another output"},
        {"png onto a hard link of its image", FLASHFS_EXE, {"png", "sound.img", "hard.img"},
         "hard.img: is the input sound.img; give another output"},
        {"png onto a symbolic link to its image", FLASHFS_EXE, {"png", "sound.img", "soft.png"},
         "soft.png: is the input sound.img; give another output"},
        {"png by another path", FLASHFS_EXE, {"png", "sound.img", "./sub/../sound.img"},
         "./sub/../sound.img: is the input sound.img; give another output"},
        {"mkimage onto its description", MKIMAGE_EXE, {"desc.txt", "desc.txt"},
         "desc.txt: is the input desc.txt; give another output"},
    };
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Invocation r;
        r.program = c.program;
        r.args = c.args;
        ExpectRefusal(Go(r), c.says, c.program == FLASHFS_EXE ? "flashfs" : "mkimage");
        EXPECT_EQ(ReadFileText(Path("sound.img")), sound);
        EXPECT_EQ(ReadFileText(Path("desc.txt")), "sectors 2\n");
    }
    // Nothing was left behind: no temporary file, no new name.
    EXPECT_EQ(DirNames(dir), (std::vector<std::string>{"desc.txt", "hard.img", "soft.png",
                                                     "sound.img", "sub"}));
}

TEST_F(FlashfsProcess, NothingTheToolDidNotCreateIsRemoved) {
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("fifo", Path("to-fifo.png").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", Path("to-null.png").c_str()), 0);
    ASSERT_TRUE(WriteText(Path("desc.txt"), SOUND));
    const struct {
        const char* what;
        std::string program;
        std::vector<std::string> args;
    } cases[] = {
        // Each refused with "is not a regular file; give a file to write".
        {"png to a device", FLASHFS_EXE, {"png", "sound.img", "/dev/null"}},
        {"png to a link to a device", FLASHFS_EXE, {"png", "sound.img", "to-null.png"}},
        {"png to a link to a FIFO", FLASHFS_EXE, {"png", "sound.img", "to-fifo.png"}},
        {"png to a FIFO", FLASHFS_EXE, {"png", "sound.img", "fifo"}},
        {"mkimage to a device", MKIMAGE_EXE, {"desc.txt", "/dev/null"}},
        {"mkimage to a link to a FIFO", MKIMAGE_EXE, {"desc.txt", "to-fifo.png"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Invocation r;
        r.program = c.program;
        r.args = c.args;
        ExpectRefusal(Go(r), c.args.back() + ": is not a regular file; give a file to write",
                      c.program == FLASHFS_EXE ? "flashfs" : "mkimage");
        struct stat st;
        EXPECT_EQ(lstat("/dev/null", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_EQ(lstat(Path("fifo").c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        EXPECT_EQ(lstat(Path("to-fifo.png").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(lstat(Path("to-null.png").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
    EXPECT_EQ(DirNames(dir), (std::vector<std::string>{"desc.txt", "fifo", "sound.img", "to-fifo.png",
                                                     "to-null.png"}));
}

// A disk that fills up midway (RLIMIT_FSIZE in the child): exit 2, one
// line, the old file as it was, and no half file or temporary beside it.
TEST_F(FlashfsProcess, AFailedWriteLeavesTheOldFileAndNoHalfFile) {
    ASSERT_TRUE(WriteText(Path("old.png"), "the old picture"));
    ASSERT_TRUE(WriteText(Path("old.img"), "the old image"));
    ASSERT_TRUE(WriteText(Path("desc.txt"), SOUND));
    const struct {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        const char* target;
        const char* old;
    } cases[] = {
        {"png", FLASHFS_EXE, {"png", "sound.img", "old.png"}, "old.png", "the old picture"},
        {"png, a new name", FLASHFS_EXE, {"png", "sound.img", "new.png"}, "new.png", nullptr},
        {"mkimage", MKIMAGE_EXE, {"desc.txt", "old.img"}, "old.img", "the old image"},
        {"mkimage, a new name", MKIMAGE_EXE, {"desc.txt", "new.img"}, "new.img", nullptr},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Invocation r;
        r.program = c.program;
        r.args = c.args;
        r.fileSizeLimit = 1000;  // a PNG of the map is larger, an image far larger
        ExpectRefusal(Go(r), std::string(c.target) + ": cannot write: File too large",
                      c.program == FLASHFS_EXE ? "flashfs" : "mkimage");
        if (c.old != nullptr)
            EXPECT_EQ(ReadFileText(Path(c.target)), c.old);
        else
            EXPECT_NE(access(Path(c.target).c_str(), F_OK), 0);
    }
    EXPECT_EQ(DirNames(dir),
              (std::vector<std::string>{"desc.txt", "old.img", "old.png", "sound.img"}));
}

// An output named by an option (cat -o, extract) is held against every
// file operand; one named by an operand against the others only.
TEST_F(FlashfsProcess, CommandOutputsAreHeldAgainstTheFileOperands) {
    CommandLine cl{};
    cl.operands = {{Path("sound.img"), false}, {"--device", true}, {Path("new.img"), false}};
    const struct {
        const char* what;
        int operand;         // or -1: by option
        std::string target;
        bool ok;
    } cases[] = {
        {"an option naming an image", -1, Path("sound.img"), false},
        {"an option naming a new file", -1, Path("other.img"), true},
        {"the operand itself", 2, "", true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        OutputFile out;
        std::string error;
        bool ok = c.operand < 0 ? OpenOptionOutput(cl, c.target, out, error)
                                : OpenCommandOutput(cl, c.operand, out, error);
        EXPECT_EQ(ok, c.ok) << error;
        if (ok)
            AbandonOutput(out);
        else
            EXPECT_NE(error.find("is the input"), std::string::npos) << error;
    }
    // png IMAGE IMAGE: the output operand is another operand's file.
    CommandLine same{};
    same.operands = {{Path("sound.img"), false}, {Path("./sound.img"), false}};
    OutputFile out;
    std::string error;
    EXPECT_FALSE(OpenCommandOutput(same, 1, out, error));
    EXPECT_NE(error.find("is the input"), std::string::npos) << error;
    EXPECT_EQ(DirNames(dir), std::vector<std::string>{"sound.img"});
    EXPECT_EQ(ReadFileText(Path("sound.img")), sound);
}

TEST_F(FlashfsProcess, PngToStandardOutput) {
    Invocation r;
    r.args = {"png", "sound.img", "-"};
    Outcome o = Go(r);
    EXPECT_EQ(o.rc, 0) << o.err;
    EXPECT_EQ(o.out.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    EXPECT_EQ(DirNames(dir), std::vector<std::string>{"sound.img"});
}

// On a terminal: colour by default, unless NO_COLOR or TERM=dumb says no;
// binary output is refused there.
TEST_F(FlashfsProcess, OnATerminal) {
    ASSERT_TRUE(WriteText(Path("more.img"), ImageBytes(std::string(SOUND) + "file 5 \"NEW\" 40\n")));
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int rc;
        bool colour;
    } cases[] = {
        {{"map", "sound.img"}, {"LC_ALL=C.UTF-8", "TERM=xterm"}, 0, true},
        {{"map", "sound.img"}, {"LC_ALL=C.UTF-8"}, 0, true},
        {{"map", "sound.img"}, {"LC_ALL=C.UTF-8", "TERM=xterm", "NO_COLOR="}, 0, true},
        {{"map", "sound.img"}, {"LC_ALL=C.UTF-8", "TERM=xterm", "NO_COLOR=1"}, 0, false},
        {{"map", "sound.img"}, {"LC_ALL=C.UTF-8", "TERM=dumb"}, 0, false},
        {{"map", "sound.img", "--color=never"}, {"LC_ALL=C.UTF-8", "TERM=xterm"}, 0, false},
        {{"diff", "sound.img", "more.img"}, {"LC_ALL=C.UTF-8", "TERM=xterm"}, 1, true},
        {{"png", "sound.img", "-"}, {"LC_ALL=C.UTF-8", "TERM=xterm"}, 2, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.env.back());
        Invocation r;
        r.args = c.args;
        r.env = c.env;
        r.stdoutTerminal = true;
        Outcome o = Go(r);
        EXPECT_EQ(o.rc, c.rc) << o.err;
        EXPECT_EQ(o.out.find("\x1b[48;2;") != std::string::npos, c.colour) << o.out;
        if (c.rc != 2) {
            EXPECT_NE(o.out.find("legend:"), std::string::npos) << o.out;
        }
        if (c.args[0] == "png")
            ExpectRefusal(o, "standard output is a terminal");
    }

    // A terminal as the image waits for nothing: refused at once.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);
    for (const std::string& name : {std::string("-"), slave}) {
        SCOPED_TRACE(name);
        Invocation r;
        r.args = {"ls", name};
        r.stdinPath = slave;
        ExpectRefusal(Go(r), "is a terminal");
    }
    close(master);
}

// --- names and paths on the terminal ---

TEST_F(FlashfsProcess, NoControlFromAPathOrANameReachesTheTerminal) {
    const std::string retitle = "\x1b]0;owned\x07.img", clear = "\x1b[2J.img",
                      forged = "x.img: 1 problem\nok.img";
    const std::string damaged = ImageBytes("fat 0 system\nfat 20 end\n");
    ASSERT_TRUE(WriteText(Path(retitle), sound));
    ASSERT_TRUE(WriteText(Path(clear), damaged));
    ASSERT_TRUE(WriteText(Path(forged), damaged));
    // Entry names holding C0 and C1 controls.
    ASSERT_TRUE(WriteText(Path("names.img"),
        ImageBytes("file 0 \"A\\x1b[2J\" 4\nfile 1 \"B\\x9b2J\\x9d\" 5\nfile 2 \"C\\x7f\\x85\" 6\n"
                   "fat 30 end\n")));
    const struct {
        std::vector<std::string> args;
        const char* locale;
        int rc;
        const char* says = nullptr;  // the refusal's reason, for exit 2
    } cases[] = {
        {{"check", forged}, "C.UTF-8", 1},
        {{"check", forged}, "C", 1},
        {{"check", clear}, "C", 1},
        {{"ls", retitle + ".missing"}, "C.UTF-8", 2, "\\x1B]0;owned\\x07.img.missing: cannot open"},
        {{"map", retitle, "--select", "9"}, "C", 2, "--select: entry 9 is not in use"},
        {{"png", retitle, clear + "/no/such.png"}, "C", 2, "\\x1B[2J.img/no/such.png: Not a directory"},
        {{"ls", "--fs-start", "\x1b[2J"}, "C", 2, "--fs-start: '\\x1B[2J' is no address"},
        {{"frob\x1b]0;x\x07"}, "C", 2, "unknown command 'frob\\x1B]0;x\\x07'"},
        {{"ls", "names.img"}, "C", 0},
        {{"ls", "names.img", "--raw"}, "C.UTF-8", 0},
        {{"ls", "names.img"}, "C.UTF-8", 0},
        {{"map", "names.img", "--select", "1"}, "C", 0},
        {{"check", "names.img"}, "C", 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "") + " in " + c.locale);
        Invocation r;
        r.args = c.args;
        r.env = {std::string("LC_ALL=") + c.locale};
        Outcome o = Go(r);
        EXPECT_EQ(o.rc, c.rc) << o.err;
        for (const std::string* text : {&o.out, &o.err})
            for (unsigned char b : *text)
                ASSERT_FALSE((b < 0x20 && b != '\n') || (b >= 0x7F && b < 0xA0))
                    << "byte " << (int)b << " in " << *text;
        if (c.rc == 2)
            ExpectRefusal(o, c.says);
        // A name cannot forge a line of the report.
        EXPECT_EQ(o.out.find("\nok.img"), std::string::npos) << o.out;
        EXPECT_EQ(o.out.rfind("ok.img", 0), std::string::npos) << o.out;
    }
}

// --- inputs that are no regular files ---

TEST_F(FlashfsProcess, InputsFromPipesFifosAndDevices) {
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
    const std::string listing = Flashfs({"ls", "sound.img"}).out;
    ASSERT_NE(listing.find("README.TXT"), std::string::npos);

    // Standard input, by "-" and by name, through a pipe and from a file.
    for (const char* name : {"-", "/dev/stdin"}) {
        SCOPED_TRACE(name);
        Invocation piped;
        piped.args = {"ls", name};
        piped.stdinData = sound;
        Outcome o = Go(piped);
        EXPECT_EQ(o.rc, 0) << o.err;
        EXPECT_EQ(o.out, listing);
        Invocation redirected;
        redirected.args = {"ls", name};
        redirected.stdinPath = Path("sound.img");
        EXPECT_EQ(Go(redirected).out, listing);
    }

    // A FIFO with a writer; the child writes it while flashfs reads.
    int heldReader = -1;
    pid_t writer = StartFifoWriter(Path("fifo"), sound, heldReader);
    ASSERT_GT(writer, 0);
    Outcome fed = Flashfs({"ls", "fifo"});
    close(heldReader);
    // Unless flashfs read it to the end, the writer may still wait for a reader.
    if (fed.out != listing)
        kill(writer, SIGKILL);
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_EQ(fed.rc, 0) << fed.err;
    EXPECT_EQ(fed.out, listing);

    const struct {
        std::vector<std::string> args;
        std::string stdinData;
        const char* says;
    } refused[] = {
        // No writer: the open does not wait for one, and nothing is read.
        {{"ls", "fifo"}, "", "fifo: 0 bytes, shorter than a master block"},
        {{"ls", "/dev/null"}, "", "/dev/null: 0 bytes"},
        {{"ls", "-"}, "short", "standard input: 5 bytes, shorter than a master block"},
        // An endless device is cut off at the size limit, naming the device
        // and no option that was never given.
        {{"ls", "/dev/zero"}, "", "/dev/zero: more than 268435456 bytes"},
        {{"diff", "-", "-"}, "", "standard input can be read only once"},
    };
    for (auto& c : refused) {
        SCOPED_TRACE(c.args[1]);
        Invocation r;
        r.args = c.args;
        r.stdinData = c.stdinData;
        Outcome o = Go(r);
        ExpectRefusal(o, c.says);
        EXPECT_EQ(o.err.find("--fs-end"), std::string::npos) << o.err;
    }
}

TEST_F(FlashfsProcess, OffsetFindsTheAreaInsideALargerDump) {
    const std::string plain = Flashfs({"check", "sound.img", "--json"}).out;
    ASSERT_TRUE(WriteText(Path("chip.bin"), std::string(0x20000, '\xAA') + sound + std::string(0x1000, '\xBB')));
    const std::string padded = sound + std::string(0x1000, '\xBB');
    // The area's length is what follows the offset, so 400 + 1 sectors here.
    ASSERT_TRUE(WriteText(Path("area.img"), padded));
    Outcome inFile = Flashfs({"check", "chip.bin", "--offset", "0x20000", "--json"});
    Outcome alone = Flashfs({"check", "area.img", "--json"});
    EXPECT_EQ(inFile.rc, alone.rc) << inFile.err;
    auto body = [](const std::string& json) { return json.substr(json.find("\"fs_start\"")); };
    EXPECT_EQ(body(inFile.out), body(alone.out));
    // The area found inside the dump is the image's, one padding sector
    // longer, and judged as the image alone is.
    EXPECT_NE(inFile.out.find("\"fs_end\": \"0x00191000\""), std::string::npos) << inFile.out;
    auto verdict = [](const std::string& json) {
        size_t at = json.find("\"verdict\"");
        return at == std::string::npos ? std::string("(no verdict)") : json.substr(at);
    };
    EXPECT_NE(plain.find("\"verdict\": \"sound\""), std::string::npos) << plain;
    EXPECT_EQ(verdict(inFile.out), verdict(plain));
    Invocation piped;
    piped.args = {"check", "-", "--offset", "131072", "--json"};
    piped.stdinData = ReadFileText(Path("chip.bin"));
    EXPECT_EQ(body(Go(piped).out), body(alone.out));

    const struct {
        std::vector<std::string> args;
        const char* says;
    } refused[] = {
        {{"ls", "chip.bin", "--offset", "0x1B0001"}, "no master block at --offset 1769473"},
        {{"ls", "sound.img", "--offset", "-1"}, "--offset: '-1' is no byte count"},
        {{"ls", "--device", "--offset", "0"}, "the device gives its own"},
    };
    for (auto& c : refused) {
        SCOPED_TRACE(c.args[3]);
        ExpectRefusal(Flashfs(c.args), c.says);
    }
}

// The whole area for the commands that read file content: the same rules
// as for the master block alone, every byte from the offset on.
TEST_F(FlashfsProcess, WholeAreaIsReadFromTheOffsetOnAndBounded) {
    ASSERT_TRUE(WriteText(Path("chip.bin"), std::string(0x3000, '\xAA') + sound));
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
    // Sparse, so it costs no disk: one byte more than any image.
    int fd = open(Path("huge.img").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, (off_t)IMAGE_MAX_BYTES + 1), 0);
    close(fd);
    int heldReader = -1;
    pid_t writer = StartFifoWriter(Path("fifo"), sound, heldReader);
    ASSERT_GT(writer, 0);
    const struct {
        const char* what;
        std::string path;
        uint64_t offset;
        bool ok;
        const char* says;
    } cases[] = {
        {"a file", Path("sound.img"), 0, true, ""},
        {"a file at an offset", Path("chip.bin"), 0x3000, true, ""},
        {"a FIFO", Path("fifo"), 0, true, ""},
        {"past the limit", Path("huge.img"), 0, false, "more than 268435456 bytes"},
        {"an offset past the end", Path("chip.bin"), 0x3000 + sound.size(), false,
         "no master block at --offset"},
    };
    bool fifoRead = false;
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        RangeOptions range{};
        range.offset = c.offset;
        AreaImage image{};
        std::vector<unsigned char> bytes;
        std::string error;
        // No ASSERT here: the FIFO's writer must be reaped below.
        bool ok = LoadImageWhole(c.path, range, image, bytes, error);
        EXPECT_EQ(ok, c.ok) << error;
        if (ok != c.ok)
            continue;
        if (!c.ok) {
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), sound);
        if (c.path == Path("fifo"))
            fifoRead = bytes.size() == sound.size();
        EXPECT_EQ(memcmp(image.block.bytes, sound.data(), SECTOR_SIZE), 0);
        EXPECT_EQ(image.fsEnd - image.fsStart, sound.size());
    }
    close(heldReader);
    // Read to its end, the FIFO's writer has closed it and is exiting;
    // otherwise it may still wait for a reader, and is ended here.
    if (!fifoRead)
        kill(writer, SIGKILL);
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_TRUE(fifoRead && WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// --- standard output ---

TEST_F(FlashfsProcess, AFailedWriteToStandardOutputIsReportedOnceWithExit2) {
    ASSERT_TRUE(WriteText(Path("many.img"), ImageBytes(ManyOrphans())));
    const struct {
        std::vector<std::string> args;
    } cases[] = {
        {{"--help"}},
        {{"--version"}},
        {{"help", "map"}},
        {{"ls", "sound.img"}},
        // Larger than a stdio buffer, so a write fails before the end.
        {{"check", "many.img"}},
        {{"check", "many.img", "--json"}},
        {{"png", "sound.img", "-"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        Invocation full;
        full.args = c.args;
        full.stdoutPath = "/dev/full";
        ExpectRefusal(Go(full), "No space left on device");

        // A reader that has gone away: exit 2, not death by SIGPIPE.
        Invocation gone;
        gone.args = c.args;
        gone.stdoutClosedPipe = true;
        Outcome g = Go(gone);
        EXPECT_EQ(g.signal, 0);
        EXPECT_EQ(g.rc, 2);
    }
    // A reader that goes away midway, as `| head -c 10` does, while the
    // output still fills the pipe: exit 2 and nothing more said.
    // Both reports are several times the pipe's 4096 bytes; a PNG is smaller.
    const std::vector<std::string> filling[] = {{"check", "many.img"},
                                                {"check", "many.img", "--json"}};
    for (const std::vector<std::string>& args : filling) {
        SCOPED_TRACE(args[0] + " " + args.back());
        Invocation head;
        head.args = args;
        head.stdoutReadLimit = 10;
        Outcome h = Go(head);
        EXPECT_EQ(h.out.size(), 10u);
        EXPECT_EQ(h.signal, 0);
        EXPECT_EQ(h.rc, 2);
        EXPECT_EQ(h.err, "");
    }
    EXPECT_GT(Flashfs({"check", "many.img"}).out.size(), 16384u);
}

TEST_F(FlashfsProcess, QuietKeepsOnlyTheExitCodeAndTheErrors) {
    ASSERT_TRUE(WriteText(Path("many.img"), ImageBytes(ManyOrphans())));
    const struct {
        std::vector<std::string> args;
        int rc;
    } cases[] = {
        {{"-q", "check", "many.img"}, 1},
        {{"check", "many.img", "--quiet"}, 1},
        {{"--quiet", "check", "sound.img"}, 0},
        {{"-q", "diff", "sound.img", "many.img"}, 1},
        {{"-q", "ls", "missing.img"}, 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        Outcome o = Flashfs(c.args);
        EXPECT_EQ(o.rc, c.rc);
        EXPECT_EQ(o.out, "");
        if (c.rc == 2)
            ExpectRefusal(o, "missing.img: cannot open");
        else
            EXPECT_EQ(o.err, "");
    }
}

// --- conventions ---

TEST_F(FlashfsProcess, VersionHelpAndGlobalOptionsBeforeTheCommand) {
    Outcome v = Flashfs({"--version"});
    EXPECT_EQ(v.rc, 0);
    EXPECT_EQ(v.out, std::string("flashfs (tobrin) ") + PROJECT_VERSION_TEXT + "\n");
    EXPECT_EQ(Flashfs({"ls", "--version"}).out, v.out);
    Invocation mk;
    mk.program = MKIMAGE_EXE;
    mk.args = {"--version"};
    EXPECT_EQ(Go(mk).out, std::string("mkimage (tobrin) ") + PROJECT_VERSION_TEXT + "\n");

    for (int k = 0; k < COMMAND_TABLE_SIZE; ++k) {
        const std::string name = COMMANDS[k].name;
        SCOPED_TRACE(name);
        Outcome help = Flashfs({"help", name});
        EXPECT_EQ(help.rc, 0);
        EXPECT_EQ(help.out, Flashfs({name, "--help"}).out);
        EXPECT_EQ(help.out, Flashfs({"--help", name}).out);
        EXPECT_EQ(help.out.rfind("usage: flashfs " + name + " ", 0), 0u) << help.out;
    }
    ExpectRefusal(Flashfs({"help", "frob"}), "help: no command 'frob'");

    // Colour and quiet before the command mean what they mean after it.
    EXPECT_EQ(Flashfs({"--color=always", "map", "sound.img"}).out,
              Flashfs({"map", "sound.img", "--color=always"}).out);
    EXPECT_NE(Flashfs({"--color", "map", "sound.img"}).out.find("\x1b[48;2;"), std::string::npos);
    EXPECT_EQ(Flashfs({"--color=never", "map", "sound.img"}).out.find('\x1b'), std::string::npos);
    Outcome bad = Flashfs({"--colour", "map", "sound.img"});
    EXPECT_EQ(bad.rc, 2);
    EXPECT_NE(bad.err.find("unknown option '--colour'"), std::string::npos) << bad.err;
}

// Every option a command takes is described in its help, and nothing else
// is offered there; the program's help lists every command of this build.
// A global option some commands name as their own (--color) is described
// only for those.
TEST(FlashfsCommandTable, HelpDescribesEveryOptionOfEveryCommand) {
    std::string program = ProgramHelp();
    for (int k = 0; k < COMMAND_TABLE_SIZE; ++k) {
        const CommandInfo& c = COMMANDS[k];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(program.find(std::string("\n  ") + c.name + " ") != std::string::npos, InThisBuild(c));
        std::string help = CommandHelp(c);
        for (int n = 0; n < OPTION_TABLE_SIZE; ++n) {
            const OptionInfo& o = OPTIONS[n];
            bool named = false;
            for (int m = 0; m < COMMAND_TABLE_SIZE; ++m)
                named = named || CommandTakesOption(COMMANDS[m], o.id);
            bool takes = CommandTakesOption(c, o.id) || (o.global && !named);
            std::string head = std::string("  ") + (o.shortName ? std::string(o.shortName) + ", " : "") +
                               o.name;
            // With its value: two options may share a name (--sectors N, --sectors LIST).
            if (o.value == VALUE_REQUIRED)
                head += std::string(" ") + o.valueName;
            else if (o.value == VALUE_OPTIONAL)
                head += std::string("[=") + o.valueName + "]";
            // The head ends there: --sector must not be found in --sectors.
            bool described = false;
            for (const char* after : {" ", "\n"})
                described = described || help.find("\n" + head + after) != std::string::npos;
            EXPECT_EQ(described, takes) << o.name << "\n" << help;
            if (takes) {
                std::string firstLine(o.help, strchr(o.help, '\n'));
                EXPECT_NE(help.find(firstLine), std::string::npos) << o.name;
            }
        }
        // Lines fit a terminal of 80 columns.
        size_t start = 0;
        for (size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
            EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
    }
    size_t start = 0;
    for (size_t end; (end = program.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 79u) << program.substr(start, end - start);
    for (int n = 0; n < OPTION_TABLE_SIZE; ++n) {
        if (OPTIONS[n].global) {
            EXPECT_NE(program.find(std::string(OPTIONS[n].name)), std::string::npos)
                << OPTIONS[n].name;
        }
    }
    // Written out: colour is a matter for map and diff alone.
    EXPECT_NE(CommandHelp(*FindCommand("map")).find("--color"), std::string::npos);
    EXPECT_EQ(CommandHelp(*FindCommand("ls")).find("--color"), std::string::npos);
    EXPECT_EQ(CommandHelp(*FindCommand("image")).find("--color"), std::string::npos);
    EXPECT_NE(CommandHelp(*FindCommand("image")).find("--library"), std::string::npos);
    // Going into directories is for the commands that take several images.
    EXPECT_NE(CommandHelp(*FindCommand("check")).find("--recursive"), std::string::npos);
    EXPECT_EQ(CommandHelp(*FindCommand("map")).find("--recursive"), std::string::npos);
}

// A line of roff as man shows it: a macro's arguments joined (the
// two-font macros such as .BR run them together, .B and .I put a space
// between), font changes dropped, "\-" as "-", "\e" as "\".
std::string RoffShown(const std::string& line) {
    std::string macro, rest = line;
    if (!line.empty() && line[0] == '.') {
        const size_t space = line.find(' ');
        macro = line.substr(1, space == std::string::npos ? std::string::npos : space - 1);
        rest = space == std::string::npos ? "" : line.substr(space + 1);
    }
    std::vector<std::string> args;
    for (size_t k = 0; k < rest.size();) {
        if (rest[k] == ' ') {
            ++k;
            continue;
        }
        const bool quoted = rest[k] == '"';
        const size_t from = quoted ? k + 1 : k;
        size_t to = rest.find(quoted ? '"' : ' ', from);
        if (to == std::string::npos)
            to = rest.size();
        args.push_back(rest.substr(from, to - from));
        k = quoted ? to + 1 : to;
    }
    const bool alternating = macro.size() == 2;
    std::string joined;
    for (size_t k = 0; k < args.size(); ++k)
        joined += (k > 0 && !alternating ? " " : "") + args[k];
    std::string out;
    for (size_t k = 0; k < joined.size(); ++k) {
        if (joined[k] == '\\' && k + 1 < joined.size()) {
            const char c = joined[k + 1];
            if (c == '-' || c == 'e') {
                out += c == '-' ? '-' : '\\';
                ++k;
                continue;
            }
            if (c == '&') {
                ++k;
                continue;
            }
            if (c == 'f' && k + 2 < joined.size()) {
                k += 2;
                continue;
            }
        }
        out += joined[k];
    }
    return out;
}

// The source lines of a section, from its .SH to the next.
std::vector<std::string> RoffSection(const std::string& roff, const std::string& name) {
    std::vector<std::string> lines;
    bool inside = false;
    for (size_t at = 0; at < roff.size();) {
        size_t eol = roff.find('\n', at);
        if (eol == std::string::npos)
            eol = roff.size();
        const std::string line = roff.substr(at, eol - at);
        at = eol + 1;
        if (line.rfind(".SH ", 0) == 0) {
            if (inside)
                break;
            inside = line == ".SH " + name;
            continue;
        }
        if (inside)
            lines.push_back(line);
    }
    return lines;
}

// What the entries of a .TP list in a section start with: the line after
// each .TP, as shown.
std::vector<std::string> EntryHeads(const std::vector<std::string>& lines) {
    std::vector<std::string> heads;
    for (size_t k = 0; k + 1 < lines.size(); ++k)
        if (lines[k] == ".TP")
            heads.push_back(RoffShown(lines[k + 1]));
    return heads;
}

// Words of shown text, split at spaces and at the signs of a synopsis.
std::vector<std::string> SynopsisWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text + " ") {
        if (strchr(" []{}|=,", c) != nullptr) {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

bool Has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The option among the words, followed by its value where it takes one
// (OUT.html for OUT), so that --sectors N and --sectors LIST are told apart.
bool HasOption(const std::vector<std::string>& words, const OptionInfo& o) {
    for (size_t k = 0; k < words.size(); ++k) {
        if (words[k] != o.name && (o.shortName == nullptr || words[k] != o.shortName))
            continue;
        if (o.value != VALUE_REQUIRED ||
            (k + 1 < words.size() && words[k + 1].rfind(o.valueName, 0) == 0))
            return true;
    }
    return false;
}

// A command's operands as the table gives them, without the brackets.
std::string Operands(const CommandInfo& c) {
    std::string out;
    for (const std::string& w : SynopsisWords(c.synopsis))
        out += (out.empty() ? "" : " ") + w;
    return out;
}

// The man page is the manual, kept in step with the table. Its SYNOPSIS
// has a line for every command of the table and none other, each starting
// with the command's operands and naming exactly the options it takes
// (RANGE for the range, IMAGE standing for --device). COMMANDS has one
// entry for every command and for help, headed by its operands; OPTIONS
// one for every option, headed by its names and its value as the help
// gives them, and it names the global options as those that may come
// before the command. Its version is the project's.
TEST(FlashfsCommandTable, ManPageHasEveryCommandAndOptionWithItsSynopsis) {
    const std::string roff = ReadFileText(FLASHFS_MAN_PAGE);
    ASSERT_FALSE(roff.empty());
    EXPECT_EQ(roff.rfind(".TH FLASHFS 1 ", 0), 0u);
    EXPECT_NE(roff.find(std::string("\"tobrin ") + PROJECT_VERSION_TEXT + "\""), std::string::npos)
        << "the man page's version is not the project's";

    // SYNOPSIS: lines "flashfs [GLOBAL-OPTIONS] NAME ...", each up to .br.
    std::vector<std::string> synopsis;
    std::string line;
    for (const std::string& source : RoffSection(roff, "SYNOPSIS")) {
        if (source == ".PP")
            break;
        if (source == ".br") {
            synopsis.push_back(line);
            line.clear();
            continue;
        }
        line += (line.empty() ? "" : " ") + RoffShown(source);
    }
    if (!line.empty())
        synopsis.push_back(line);
    const std::string lead = "flashfs [GLOBAL-OPTIONS] ";
    std::vector<std::vector<std::string>> described(COMMAND_TABLE_SIZE);
    for (const std::string& l : synopsis) {
        if (l == "flashfs help [COMMAND]" || l == "flashfs --version")
            continue;
        ASSERT_EQ(l.rfind(lead, 0), 0u) << "not a command's synopsis: " << l;
        const std::string rest = l.substr(lead.size());
        const CommandInfo* c = FindCommand(rest.substr(0, rest.find(' ')));
        ASSERT_NE(c, nullptr) << "the man page's SYNOPSIS has a command the table lacks: " << l;
        described[c - COMMANDS].push_back(rest.substr(strlen(c->name) + 1));
    }
    for (int k = 0; k < COMMAND_TABLE_SIZE; ++k) {
        const CommandInfo& c = COMMANDS[k];
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(described[k].empty()) << "no SYNOPSIS line";
        const std::string first = described[k][0];
        EXPECT_EQ(first.rfind(Operands(c), 0), 0u) << "SYNOPSIS: " << first;
        std::vector<std::string> words;
        for (const std::string& d : described[k])
            for (const std::string& w : SynopsisWords(d))
                words.push_back(w);
        for (int n = 0; n < OPTION_TABLE_SIZE; ++n) {
            const OptionInfo& o = OPTIONS[n];
            // IMAGE stands for --device, and so for the library it may name.
            const bool image = (c.options & OptionBit(OPT_DEVICE)) != 0;
            if (o.global || o.id == OPT_DEVICE || (image && o.id == OPT_LIBRARY))
                continue;
            const bool range = o.id == OPT_FS_START || o.id == OPT_FS_END || o.id == OPT_OFFSET;
            const bool shown = range ? Has(words, "RANGE") : HasOption(words, o);
            EXPECT_EQ(shown, CommandTakesOption(c, o.id)) << o.name << " in SYNOPSIS";
        }
    }

    // COMMANDS: "NAME OPERANDS" for each command of the table, and help.
    std::vector<std::string> commandHeads = EntryHeads(RoffSection(roff, "COMMANDS"));
    std::vector<std::string> expected = {"help COMMAND"};
    for (int k = 0; k < COMMAND_TABLE_SIZE; ++k)
        expected.push_back(std::string(COMMANDS[k].name) + " " + Operands(COMMANDS[k]));
    for (const std::string& e : expected)
        EXPECT_EQ(std::count(commandHeads.begin(), commandHeads.end(), e), 1)
            << "COMMANDS should have one entry headed: " << e;
    for (const std::string& h : commandHeads)
        EXPECT_TRUE(Has(expected, h)) << "COMMANDS has an entry the table lacks: " << h;

    // OPTIONS: "-o, --output OUT", "--color[=WHEN]", "--raw".
    std::vector<std::string> optionHeads = EntryHeads(RoffSection(roff, "OPTIONS"));
    std::vector<std::string> names;
    for (int n = 0; n < OPTION_TABLE_SIZE; ++n) {
        const OptionInfo& o = OPTIONS[n];
        names.push_back(o.name);
        if (o.shortName != nullptr)
            names.push_back(o.shortName);
        std::string head = std::string(o.shortName ? std::string(o.shortName) + ", " : "") + o.name;
        if (o.value == VALUE_REQUIRED)
            head += std::string(" ") + o.valueName;
        else if (o.value == VALUE_OPTIONAL)
            head += std::string("[=") + o.valueName + "]";
        int entries = 0;
        for (const std::string& h : optionHeads)
            entries += h == head || h.rfind(head + " ", 0) == 0;
        EXPECT_EQ(entries, 1) << "OPTIONS should have one entry headed: " << head;
    }
    // The global options, and only they, are said to go before the command.
    const std::vector<std::string> optionLines = RoffSection(roff, "OPTIONS");
    std::vector<std::string> before;
    for (size_t k = 0; k + 1 < optionLines.size(); ++k)
        if (optionLines[k + 1].rfind("may also come before the command's name", 0) == 0)
            before = SynopsisWords(RoffShown(optionLines[k]));
    ASSERT_FALSE(before.empty()) << "OPTIONS does not say which options may come first";
    for (int n = 0; n < OPTION_TABLE_SIZE; ++n) {
        const OptionInfo& o = OPTIONS[n];
        const bool named = Has(before, o.name) || (o.shortName && Has(before, o.shortName));
        EXPECT_EQ(named, o.global) << o.name << " before the command's name";
    }
    for (const std::string& h : optionHeads) {
        for (const std::string& w : SynopsisWords(h)) {
            if (w[0] == '-') {
                EXPECT_TRUE(Has(names, w)) << "OPTIONS has an entry for " << w << ", which is no option";
            }
        }
    }
}

// man renders the page without a warning from groff.
TEST(FlashfsCommandTable, ManPageRendersWithoutWarnings) {
    std::string cmd = std::string("MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l '") +
                      FLASHFS_MAN_PAGE + "' 2>&1 >/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string warnings;
    char buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, p)) > 0)
        warnings.append(buf, got);
    EXPECT_EQ(pclose(p), 0);
    EXPECT_EQ(warnings, "");
}

// The README's short list of commands is the table's: every command once,
// as "- `flashfs NAME SYNOPSIS` — SUMMARY", and no item the table lacks.
TEST(FlashfsCommandTable, ReadmeListsEveryCommandWithItsSummary) {
    const std::string readme = ReadFileText(TOBRIN_README);
    const std::string heading = "\n## flashfs commands\n";
    size_t start = readme.find(heading);
    ASSERT_NE(start, std::string::npos) << "README.md has no '## flashfs commands'";
    start += heading.size();
    const size_t end = readme.find("\n## ", start);
    const std::string section =
        readme.substr(start, end == std::string::npos ? std::string::npos : end - start);

    std::vector<std::string> expected;
    for (int k = 0; k < COMMAND_TABLE_SIZE; ++k)
        expected.push_back(std::string("- `flashfs ") + COMMANDS[k].name + " " +
                           COMMANDS[k].synopsis + "` \xE2\x80\x94 " + COMMANDS[k].summary);
    std::vector<std::string> items;
    for (size_t at = 0, eol; at < section.size(); at = eol + 1) {
        eol = section.find('\n', at);
        if (eol == std::string::npos)
            eol = section.size();
        std::string line = section.substr(at, eol - at);
        if (line.rfind("- ", 0) == 0)
            items.push_back(line);
    }
    for (const std::string& e : expected)
        EXPECT_EQ(std::count(items.begin(), items.end(), e), 1) << "README.md should list once:\n" << e;
    for (const std::string& item : items)
        EXPECT_NE(std::find(expected.begin(), expected.end(), item), expected.end())
            << "README.md lists what the command table does not hold:\n" << item;
}

TEST(FlashfsCommandTable, AutoColourFollowsTheTerminalNoColorAndTerm) {
    const struct {
        bool terminal;
        const char* noColor;
        const char* term;
        bool colour;
    } cases[] = {
        {true, nullptr, "xterm-256color", true},
        {true, nullptr, nullptr, true},
        {true, "", "xterm", true},  // NO_COLOR set but empty counts as unset
        {true, "1", "xterm", false},
        {true, nullptr, "dumb", false},
        {false, nullptr, "xterm", false},
    };
    for (auto& c : cases)
        EXPECT_EQ(AutoColour(c.terminal, c.noColor, c.term), c.colour)
            << c.terminal << " " << (c.noColor ? c.noColor : "unset") << " "
            << (c.term ? c.term : "unset");
}

// --- ls ---

// A blank block lists no entry, as an empty directory would: ls says which
// it is on standard error, in one line, and keeps its listing and exit 0.
TEST_F(FlashfsProcess, LsSaysABlankBlockIsBlankOnStandardError) {
    ASSERT_TRUE(WriteText(Path("blank.img"), ImageBytes("")));
    ASSERT_TRUE(WriteText(Path("nofiles.img"), ImageBytes("fat 0 system")));
    const std::string blank =
        "flashfs: ls: blank.img: every byte of the master block is 0xFF: erased flash, no file "
        "system written\n";
    const struct {
        std::vector<std::string> args;
        const char* out;  // nullptr: JSON, not compared
        std::string err;
    } cases[] = {
        {{"ls", "blank.img"}, "index  first sectors  name\n", blank},
        {{"ls", "blank.img", "--all"}, "index  first sectors  name\n", blank},
        {{"ls", "blank.img", "--json"}, nullptr, blank},
        {{"ls", "nofiles.img"}, "index  first sectors  name\n", ""},
        {{"ls", "sound.img"}, nullptr, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + (c.args.size() > 2 ? c.args[2] : ""));
        Outcome o = Flashfs(c.args);
        EXPECT_EQ(o.rc, 0);
        if (c.out != nullptr) {
            EXPECT_EQ(o.out, c.out);
        }
        EXPECT_EQ(o.err, c.err);
    }
}

// --- mkimage's numbers and inputs ---

TEST_F(FlashfsProcess, MkimageRefusesBadNumbersAndInputsWithOneLine) {
    ASSERT_EQ(mkdir(Path("adir").c_str(), 0755), 0);
    const struct {
        const char* what;
        std::string description;  // written to desc.txt, unless a path is given
        const char* path;
        const char* says;
    } cases[] = {
        {"a directory as the description", "", "adir", "adir: is a directory"},
        {"a sign", "sectors +0x41\n", nullptr, "'+0x41' is no sector count 0..65536"},
        {"a number followed by NUL", std::string("sectors 12\0\n", 12), nullptr, "'12\\x00' is no sector count"},
        {"more sectors than an image may hold", "sectors 1048577\n", nullptr, "line 1"},
        {"a count that would wrap at 32 bits", "sectors 4294967297\n", nullptr, "line 1"},
        {"an escape in a number", "sectors 1\x1b[2J\n", nullptr, "'1\\x1B[2J' is no sector count"},
        {"a missing description", "", "missing.txt", "missing.txt: No such file"},
        {"a path with controls", "", "\x1b]0;x\x07.txt", "\\x1B]0;x\\x07.txt: No such file"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.path == nullptr) {
            ASSERT_TRUE(WriteText(Path("desc.txt"), c.description));
        }
        Invocation r;
        r.program = MKIMAGE_EXE;
        r.args = {c.path != nullptr ? c.path : "desc.txt", "out.img"};
        ExpectRefusal(Go(r), c.says, "mkimage");
        EXPECT_NE(access(Path("out.img").c_str(), F_OK), 0);
    }
    // A leading zero is decimal: 010 sectors are ten.
    ASSERT_TRUE(WriteText(Path("desc.txt"), "sectors 010\n"));
    Invocation r;
    r.program = MKIMAGE_EXE;
    r.args = {"desc.txt", "out.img"};
    EXPECT_EQ(Go(r).rc, 0);
    EXPECT_EQ(ReadFileText(Path("out.img")).size(), 10u * 4096);
}

}  // namespace
