// flashfs ls, check and info --sector over several images and directories,
// as processes: each image reported as it would be alone, under its header,
// the worst exit code, directories read in byte order without following
// links, and JSON Lines read back by a strict reader of its own
// (json_lines_strict.py) with each digest held against sha256sum.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "commands.h"
#include "file_bytes.h"
#include "image_builder.h"
#include "posix_process.h"

namespace {

const char* const SOUND = R"(
    sectors 400
    fat 0-3 system
    file 0 "README.TXT" 4 5
    file 2 "\x90\xdd\x92\xe8.DAT" 7 8 9
    file 3 "EMPTY" empty
)";

// Two problems: a loop and an orphan.
const char* const DAMAGED = R"(
    sectors 400
    fat 0-3 system
    file 1 "RING" 20 21 22
    fat 22 20
    fat 100 end
)";

std::string ImageBytes(const std::string& description) {
    std::vector<unsigned char> b = BuildImageOrThrow(description);
    return std::string(b.begin(), b.end());
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0, eol; at < text.size(); at = eol + 1) {
        eol = text.find('\n', at);
        if (eol == std::string::npos)
            eol = text.size();
        lines.push_back(text.substr(at, eol - at));
    }
    return lines;
}

// The paths of the headers in text output, in order.
std::vector<std::string> Headers(const std::string& out) {
    std::vector<std::string> paths;
    for (const std::string& l : Lines(out))
        if (l.rfind("==> ", 0) == 0 && l.size() > 8 && l.compare(l.size() - 4, 4, " <==") == 0)
            paths.push_back(l.substr(4, l.size() - 8));
    return paths;
}

class FlashfsBatch : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir("flashfs_batch");
        ASSERT_FALSE(dir.empty());
        sound = ImageBytes(SOUND);
        ASSERT_TRUE(WriteText(Path("sound.img"), sound));
        ASSERT_TRUE(WriteText(Path("damaged.img"), ImageBytes(DAMAGED)));
        ASSERT_TRUE(WriteText(Path("short.img"), std::string(100, '\xFF')));
    }
    void TearDown() override { EXPECT_TRUE(RemoveTree(dir)); }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    Outcome Flashfs(const std::vector<std::string>& args, const std::string& stdinData = "",
                    const char* locale = "LC_ALL=C.UTF-8") const {
        Invocation r;
        r.program = FLASHFS_EXE;
        r.args = args;
        r.stdinData = stdinData;
        r.env = {locale};
        return RunProgram(dir, r);
    }
    Outcome Program(const std::string& program, const std::vector<std::string>& args,
                    const std::string& stdinData = "") const {
        Invocation r;
        r.program = program;
        r.args = args;
        r.stdinData = stdinData;
        return RunProgram(dir, r);
    }
    // The dump the tests read as a directory, its entries of every kind.
    void MakeDumps() {
        ASSERT_EQ(mkdir(Path("dumps").c_str(), 0755), 0);
        for (const char* name : {"B.img", "a.img", "_c.img", ".d.img", "\xC3\xA9.img"})
            ASSERT_TRUE(WriteText(Path("dumps/") + name, sound));
        // A rescue map beside its image is no image of its own.
        ASSERT_TRUE(WriteText(Path("dumps/a.img.map"), "0x00000000 +\n0x00000000 0x00190000 +\n"));
        ASSERT_EQ(mkfifo(Path("dumps/pipe").c_str(), 0644), 0);
        ASSERT_EQ(symlink("a.img", Path("dumps/link.img").c_str()), 0);
        ASSERT_EQ(symlink("nowhere", Path("dumps/gone").c_str()), 0);
        ASSERT_EQ(mkdir(Path("dumps/sub").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(Path("dumps/sub/deeper").c_str(), 0755), 0);
        ASSERT_TRUE(WriteText(Path("dumps/sub/z.img"), sound));
        ASSERT_TRUE(WriteText(Path("dumps/sub/deeper/y.img"), sound));
        ASSERT_EQ(symlink("sub", Path("dumps/tosub").c_str()), 0);
    }

    std::string dir;
    std::string sound;
};

// Each image's report is what the command gives for it alone, in the order
// given, an empty line before every header but the first; an image that
// cannot be read keeps its header and has its error on standard error, and
// the next ones still run. The exit code is the worst, wherever it came.
TEST_F(FlashfsBatch, EachImageIsReportedAsAloneUnderItsHeaderAndTheWorstExitWins) {
    const struct {
        std::vector<std::string> command;
        std::vector<std::string> images;
        int rc;
        std::string err = "";  // when not what the images alone say
    } cases[] = {
        {{"check"}, {"sound.img", "damaged.img"}, 1},
        {{"check"}, {"damaged.img", "sound.img"}, 1},
        {{"check"}, {"sound.img", "sound.img"}, 0},
        {{"check"}, {"missing.img", "sound.img"}, 2},
        {{"check"}, {"sound.img", "missing.img", "damaged.img"}, 2},
        {{"check"}, {"damaged.img", "short.img", "sound.img"}, 2},
        {{"check", "--max", "1"}, {"damaged.img", "damaged.img"}, 1},
        {{"ls", "--all"}, {"sound.img", "short.img", "damaged.img"}, 2},
        {{"info", "--sector", "20"}, {"sound.img", "damaged.img"}, 0},
        // The image alone is refused without a word of which; here the path says.
        {{"info", "--sector", "4", "--select", "0"}, {"sound.img", "damaged.img"}, 2,
         "flashfs: info: damaged.img: --select: entry 0 is not in use\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.command;
        std::string expectOut, expectErr, trace;
        for (size_t k = 0; k < c.images.size(); ++k) {
            std::vector<std::string> one = c.command;
            one.push_back(c.images[k]);
            Outcome alone = Flashfs(one);
            expectOut += (k > 0 ? "\n" : "") + ("==> " + c.images[k] + " <==\n") + alone.out;
            expectErr += alone.err;
            args.push_back(c.images[k]);
            trace += " " + c.images[k];
        }
        SCOPED_TRACE(c.command[0] + trace);
        Outcome all = Flashfs(args);
        EXPECT_EQ(all.rc, c.rc);
        EXPECT_EQ(all.out, expectOut);
        EXPECT_EQ(all.err, c.err.empty() ? expectErr : c.err);
    }
}

// The header shows the path as messages do: a control in a file's name
// cannot drive the terminal. Standard input and the device have names.
TEST_F(FlashfsBatch, TheHeaderEscapesThePathAndNamesStandardInput) {
    ASSERT_TRUE(WriteText(Path("evil\x1b]0;x\x07.img"), sound));
    Outcome r = Flashfs({"check", "sound.img", "evil\x1b]0;x\x07.img", "-"}, sound);
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(Headers(r.out),
              (std::vector<std::string>{"sound.img", "evil\\x1B]0;x\\x07.img", "standard input"}));
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    Outcome twice = Flashfs({"check", "-", "sound.img", "-"}, sound);
    EXPECT_EQ(twice.rc, 2);
    EXPECT_EQ(twice.out, "");
    EXPECT_NE(twice.err.find("standard input can be read only once"), std::string::npos);
}

// A directory is its regular files (a link to one included) in byte order
// of their names, whatever the locale's collation; what is not read is
// named on standard error and does not change the exit code; a link to a
// directory is never followed, also with -r, which goes into the real ones
// in their place among the names.
TEST_F(FlashfsBatch, ADirectoryIsItsRegularFilesInByteOrderOfTheirNames) {
    MakeDumps();
    const std::vector<std::string> flat = {
        "dumps/.d.img", "dumps/B.img", "dumps/_c.img", "dumps/a.img", "dumps/link.img",
        "dumps/\xC3\xA9.img"};
    std::vector<std::string> deep = flat;
    deep.insert(deep.end() - 1, {"dumps/sub/deeper/y.img", "dumps/sub/z.img"});
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> headers;
        std::vector<std::string> skipped;
    } cases[] = {
        {{"ls", "dumps"}, flat,
         {"dumps/gone: skipped: not a regular file", "dumps/pipe: skipped: not a regular file",
          "dumps/sub: skipped: a directory (--recursive reads the files below it)",
          "dumps/tosub: skipped: a link to a directory, which is not followed"}},
        {{"ls", "-r", "dumps/"}, deep,
         {"dumps/gone: skipped: not a regular file", "dumps/pipe: skipped: not a regular file",
          "dumps/tosub: skipped: a link to a directory, which is not followed"}},
        {{"check", "sound.img", "dumps", "--recursive"},
         [&] {
             std::vector<std::string> h = {"sound.img"};
             h.insert(h.end(), deep.begin(), deep.end());
             return h;
         }(),
         {"dumps/gone: skipped", "dumps/pipe: skipped", "dumps/tosub: skipped"}},
    };
    for (const auto& c : cases) {
        std::string trace;
        for (const std::string& a : c.args)
            trace += " " + a;
        SCOPED_TRACE(trace);
        // Japanese collation would put a.img before B.img.
        Outcome r = Flashfs(c.args, "", "LC_ALL=ja_JP.UTF-8");
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(Headers(r.out), c.headers);
        for (const std::string& s : c.skipped)
            EXPECT_NE(r.err.find("flashfs: " + c.args[0] + ": " + s), std::string::npos) << r.err;
        // The map beside a.img is no image of its own: it is read as a.img's.
        const std::string note =
            "flashfs: " + c.args[0] + ": reading the map dumps/a.img.map found beside the image";
        EXPECT_NE(r.err.find(note), std::string::npos) << r.err;
        EXPECT_EQ(Lines(r.err).size(), c.skipped.size() + 1) << r.err;
    }
}

// A directory with nothing to read is a note when other images are read,
// and the run's failure when nothing is: "nothing checked" must not exit 0.
TEST_F(FlashfsBatch, ADirectoryWithNoImageFailsTheRunOnlyWhenNothingIsRead) {
    ASSERT_EQ(mkdir(Path("empty").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("empty/sub").c_str(), 0755), 0);
    Outcome alone = Flashfs({"check", "empty"});
    EXPECT_EQ(alone.rc, 2);
    EXPECT_EQ(alone.out, "");
    EXPECT_EQ(alone.err, "flashfs: check: empty: no image in it\n");
    Outcome both = Flashfs({"check", "empty", "empty/sub"});
    EXPECT_EQ(both.rc, 2);
    EXPECT_EQ(both.err, "flashfs: check: no image in the directories given\n");
    Outcome withImage = Flashfs({"check", "-r", "empty", "sound.img"});
    EXPECT_EQ(withImage.rc, 0);
    EXPECT_EQ(Headers(withImage.out), std::vector<std::string>{"sound.img"});
    EXPECT_EQ(withImage.err, "flashfs: check: empty: no image in it\n");
}

// -r goes DIRECTORY_DEPTH_MAX (64) directories down and no further.
TEST_F(FlashfsBatch, RecursionStopsAtItsDepthBound) {
    std::string path = "top";
    ASSERT_EQ(mkdir(Path(path).c_str(), 0755), 0);
    for (int depth = 1; depth <= 65; ++depth) {
        path += "/d";
        ASSERT_EQ(mkdir(Path(path).c_str(), 0755), 0);
        if (depth >= 64) {
            ASSERT_TRUE(WriteText(Path(path + "/x.img"), sound));
        }
    }
    Outcome r = Flashfs({"ls", "-r", "top"});
    EXPECT_EQ(r.rc, 0) << r.err;
    std::string at64 = "top";
    for (int k = 0; k < 64; ++k)
        at64 += "/d";
    EXPECT_EQ(Headers(r.out), std::vector<std::string>{at64 + "/x.img"});
    EXPECT_EQ(r.err, "flashfs: ls: " + at64 + "/d: skipped: a directory too deep to go into\n");
}

#ifdef TOBRIN_PYTHON3
// With --json: one line per image, each a strict JSON object (no duplicate
// key, no NaN, ASCII) that is the image's own --json object with "path"
// and "sha256" first, the digest the one sha256sum gives; an image that
// cannot be read has a line with its error; standard input has no digest.
TEST_F(FlashfsBatch, JsonLinesHoldEachImagesOwnObjectAndTheFilesDigest) {
    ASSERT_EQ(mkdir(Path("dumps").c_str(), 0755), 0);
    ASSERT_TRUE(WriteText(Path("dumps/1.img"), sound));
    ASSERT_TRUE(WriteText(Path("dumps/2.img"), ImageBytes(DAMAGED)));
    ASSERT_TRUE(WriteText(Path("dumps/3.bin"), std::string(100, '\xFF')));
    const std::vector<std::vector<std::string>> commands = {
        {"check", "--json"}, {"ls", "--all", "--json"}, {"info", "--sector", "20", "--json"}};
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command[0]);
        std::vector<std::string> args = command;
        for (const char* image : {"dumps", "missing.img", "-", "damaged.img"})
            args.push_back(image);
        Outcome r = Flashfs(args, sound);
        EXPECT_EQ(r.rc, 2);
        Outcome read = Program(TOBRIN_PYTHON3, {JSON_LINES_STRICT, "lines"}, r.out);
        ASSERT_EQ(read.rc, 0) << read.err << r.out;
        const std::vector<std::string> lines = Lines(read.out);
        const std::vector<std::string> paths = {"dumps/1.img", "dumps/2.img", "dumps/3.bin",
                                                "missing.img", "-", "damaged.img"};
        ASSERT_EQ(lines.size(), paths.size()) << read.out;
        for (size_t k = 0; k < paths.size(); ++k) {
            SCOPED_TRACE(paths[k]);
            const std::vector<std::string> fields = [&] {
                std::vector<std::string> f;
                for (size_t at = 0, tab;; at = tab + 1) {
                    tab = lines[k].find('\t', at);
                    f.push_back(lines[k].substr(at, tab == std::string::npos ? tab : tab - at));
                    if (tab == std::string::npos)
                        return f;
                }
            }();
            ASSERT_EQ(fields.size(), 3u) << lines[k];
            EXPECT_EQ(fields[0], paths[k]);
            if (paths[k] == "-" || paths[k] == "missing.img") {
                EXPECT_EQ(fields[1], "-");
            } else {
                Outcome sum = Program(SHA256SUM, {paths[k]});
                ASSERT_EQ(sum.rc, 0) << sum.err;
                EXPECT_EQ(fields[1], sum.out.substr(0, 64));
            }
            // The same object as the image alone gives, or its error.
            std::vector<std::string> one = command;
            one.push_back(paths[k]);
            Outcome alone = Flashfs(one, sound);
            std::string expected;
            if (alone.rc == 2) {
                const std::string prefix = "flashfs: " + command[0] + ": ";
                ASSERT_EQ(alone.err.rfind(prefix, 0), 0u) << alone.err;
                Outcome e = Program(TOBRIN_PYTHON3, {"-c",
                    "import json,sys; print(json.dumps({'error': sys.stdin.read()}, sort_keys=True))"},
                    alone.err.substr(prefix.size(), alone.err.size() - prefix.size() - 1));
                expected = e.out;
            } else {
                expected = Program(TOBRIN_PYTHON3, {JSON_LINES_STRICT, "document"}, alone.out).out;
            }
            EXPECT_EQ(fields[2] + "\n", expected);
        }
    }
}
#endif

// Every command the table says takes several images reports on each one:
// a command that set the flag but read only its first image would fail here.
TEST_F(FlashfsBatch, EveryCommandThatTakesSeveralImagesReportsOnEach) {
    int commands = 0;
    for (int k = 0; k < COMMAND_TABLE_SIZE; ++k) {
        const CommandInfo& c = COMMANDS[k];
        if (!c.severalImages || !InThisBuild(c))
            continue;
        ++commands;
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {c.name, "sound.img", "damaged.img"};
        // info takes several images with --sector only.
        if (std::string(c.name) == "info")
            args.insert(args.end(), {"--sector", "4"});
        Outcome r = Flashfs(args);
        EXPECT_NE(r.rc, 2) << r.err;
        EXPECT_EQ(Headers(r.out), (std::vector<std::string>{"sound.img", "damaged.img"}));
        args.push_back("--json");
        if (CommandTakesOption(c, OPT_JSON)) {
            Outcome json = Flashfs(args);
            EXPECT_EQ(Lines(json.out).size(), 2u) << json.out;
            EXPECT_EQ(json.out.rfind("{\"path\":\"sound.img\",\"sha256\":\"", 0), 0u) << json.out;
        }
    }
    EXPECT_GE(commands, 3) << "ls, check and info take several images";
}

// -q drops the headers and the JSON lines with the reports; the exit code
// and the errors stay.
TEST_F(FlashfsBatch, QuietLeavesTheWorstExitCodeAndTheErrors) {
    Outcome found = Flashfs({"-q", "check", "sound.img", "damaged.img"});
    EXPECT_EQ(found.rc, 1);
    EXPECT_EQ(found.out, "");
    EXPECT_EQ(found.err, "");
    Outcome trouble = Flashfs({"check", "--json", "-q", "missing.img", "sound.img"});
    EXPECT_EQ(trouble.rc, 2);
    EXPECT_EQ(trouble.out, "");
    EXPECT_EQ(Lines(trouble.err).size(), 1u) << trouble.err;
    EXPECT_NE(trouble.err.find("missing.img: cannot open"), std::string::npos) << trouble.err;
}

TEST_F(FlashfsBatch, RefusesWhatSeveralImagesCannotMean) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"info", "sound.img", "damaged.img", "3"},
         "INDEX goes with one image; several images go with --sector S"},
        {{"info", "sound.img", "3", "--sector", "5"}, "give INDEX or --sector S, not both"},
        {{"map", "sound.img", "-r"}, "unknown option '-r'"},
        {{"map", "sound.img", "damaged.img"}, "takes 1 argument, not 2"},
        {{"check"}, "takes 1 or more arguments, not 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        Outcome r = Flashfs(c.args);
        EXPECT_EQ(r.rc, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    }
}

}  // namespace

// One --map cannot be every image's map: each one's own beside it is read.
TEST_F(FlashfsBatch, OneMapForSeveralImagesIsRefused) {
    ASSERT_TRUE(WriteText(Path("sound.img.map"), "# no blocks\n"));
    Outcome r = Flashfs({"check", "sound.img", "sound.img", "--map", "sound.img.map"});
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "flashfs: check: --map is one image's map; with several images each one's "
                     "IMAGE.map beside it is read\n");
}
