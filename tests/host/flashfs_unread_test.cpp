// flashfs with a rescue map beside the image: sectors the device never gave
// shown as unread in every output, never as content; the map found beside
// the image trusted only when nobody else could have planted it; a map
// that does not fit refused. The real binary, on small images.
#include <gtest/gtest.h>

#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "file_bytes.h"
#include "image_builder.h"
#include "posix_process.h"
#include "refusal.h"
#include "sha256.h"

namespace {

using Json = nlohmann::json;

// 24 sectors: A.TXT runs through 4 5 6, B.TXT through 8 9, C.TXT is 12;
// D.TXT shares sector 6 with A.TXT, so that check has a problem there.
const char* const DESCRIPTION =
    "sectors 24\n"
    "fat 0-3 system\n"
    "file 0 \"A.TXT\" 4 5 6\n"
    "file 1 \"B.TXT\" 8 9\n"
    "file 2 \"C.TXT\" 12\n"
    "file 3 \"D.TXT\" 6\n"
    "pattern 4-6\npattern 8-9\npattern 12\n";

const uint64_t IMAGE_BYTES = 24 * 4096;

// As ddrescue lays a map out: sector 5 bad, sector 6 never tried.
const char* const MAP_5_BAD_6_UNTRIED =
    "# Mapfile. Written by hand for the test\n"
    "# current_pos  current_status  current_pass\n"
    "0x00005000     +               1\n"
    "#      pos        size  status\n"
    "0x00000000  0x00005000  +\n"
    "0x00005000  0x00001000  -\n"
    "0x00006000  0x00001000  ?\n"
    "0x00007000  0x00011000  +\n";

std::string Text(const std::vector<unsigned char>& v) {
    return std::string(v.begin(), v.end());
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

std::string SectorBytes(const std::string& image, int s) {
    return image.substr((size_t)s * 4096, 4096);
}

class Unread : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir("flashfs_unread");
        ASSERT_FALSE(dir.empty());
        image = Text(BuildImageOrThrow(DESCRIPTION));
        ASSERT_EQ(image.size(), IMAGE_BYTES);
        ASSERT_TRUE(WriteText(Path("u.img"), image));
    }
    void TearDown() override { EXPECT_TRUE(RemoveTree(dir)); }

    std::string Path(const std::string& name) const { return dir + "/" + name; }

    // A map file of mode 0644, as flashfs image leaves one.
    void Map(const std::string& name, const std::string& text) {
        ASSERT_TRUE(WriteText(Path(name), text));
        ASSERT_EQ(chmod(Path(name).c_str(), 0644), 0);
    }

    Outcome Flashfs(const std::string& line) {
        Invocation run;
        run.program = FLASHFS_EXE;
        run.args = SplitWords(line);
        Outcome o = RunProgram(dir, run);
        EXPECT_EQ(ReadFileText(Path("u.img")), image) << "the image was changed by: " << line;
        return o;
    }

    std::string dir;
    std::string image;
};

const std::string FOUND_NOTE = "flashfs: ls: reading the map u.img.map found beside the image\n";

// --- what each output shows ---

TEST_F(Unread, MapMarksUnreadCellsBeforeTheirLetterAndExplainsTheMarks) {
    Outcome plain = Flashfs("map u.img");
    ASSERT_EQ(plain.rc, 0) << plain.err;
    Map("u.img.map", MAP_5_BAD_6_UNTRIED);
    Outcome o = Flashfs("map u.img");
    ASSERT_EQ(o.rc, 0) << o.err;
    EXPECT_EQ(o.err, "flashfs: map: reading the map u.img.map found beside the image\n");

    // Row 0 without a map: "   0  Y Y ..."; with one every cell is a
    // column wider, the mark right before the letter.
    std::vector<std::string> was = SplitLines(plain.out), now = SplitLines(o.out);
    ASSERT_GT(was.size(), 2u);
    ASSERT_GT(now.size(), 2u);
    const std::string& row0 = now[1];
    ASSERT_EQ(row0.size(), 5u + 3 * 16) << row0;
    for (int c = 0; c < 16; ++c) {
        SCOPED_TRACE("sector " + std::to_string(c));
        char mark = c == 5 ? '!' : c == 6 ? '?' : ' ';
        EXPECT_EQ(row0[5 + 3 * c], ' ');
        EXPECT_EQ(row0[5 + 3 * c + 1], mark);
        EXPECT_EQ(row0[5 + 3 * c + 2], was[1][5 + 2 * c + 1]) << "the cell's letter changed";
    }
    // Row 16 holds no unread sector: letters alone.
    EXPECT_EQ(now[2].find_first_of("?!", 5), std::string::npos) << now[2];
    EXPECT_NE(o.out.find("read (the map u.img.map): 2 sectors of the area unread"), std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("\n  ?  not-tried    never tried\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\n  !  bad          every read of it failed\n"), std::string::npos) << o.out;
}

TEST_F(Unread, JsonGivesTheMapAndEachUnreadSectorOnlyWhenAMapWasRead) {
    const char* commands[] = {"ls u.img --json", "check u.img --json", "info u.img 0 --json",
                              "info u.img --sector 5 --json", "map u.img --json"};
    std::map<std::string, std::string> without;
    for (const char* c : commands)
        without[c] = Flashfs(c).out;
    Map("u.img.map", MAP_5_BAD_6_UNTRIED);
    const Json unread = Json::parse(R"([{"sector": 5, "read": "bad"}, {"sector": 6, "read": "not-tried"}])");
    for (const char* c : commands) {
        SCOPED_TRACE(c);
        EXPECT_EQ(without[c].find("\"read\""), std::string::npos) << "a read field without a map";
        EXPECT_EQ(without[c].find("\"map\""), std::string::npos);
        Outcome o = Flashfs(c);
        EXPECT_LE(o.rc, 1) << o.err;
        Json doc = Json::parse(o.out);
        EXPECT_EQ(doc["map"], "u.img.map");
        EXPECT_EQ(doc["unread_sectors"], unread);
    }

    Json ls = Json::parse(Flashfs("ls u.img --json").out);
    ASSERT_EQ(ls["entries"].size(), 4u);
    EXPECT_EQ(ls["entries"][0]["unread_sectors"], unread) << "A.TXT runs through 5 and 6";
    EXPECT_EQ(ls["entries"][1]["unread_sectors"], Json::array()) << "B.TXT was read whole";
    EXPECT_EQ(ls["entries"][3]["unread_sectors"], Json::parse(R"([{"sector": 6, "read": "not-tried"}])"));

    // The shared sector 6 is never tried: its problem says so.
    Json check = Json::parse(Flashfs("check u.img --json").out);
    ASSERT_EQ(check["problems"].size(), 1u) << check.dump();
    EXPECT_EQ(check["problems"][0]["sector"], 6);
    EXPECT_EQ(check["problems"][0]["read"], "not-tried");

    Json info = Json::parse(Flashfs("info u.img 0 --json").out);
    ASSERT_EQ(info["chain"].size(), 3u);
    const char* reads[] = {"read", "bad", "not-tried"};
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(info["chain"][k]["cell"]["read"], reads[k]) << "position " << k;

    // Every cell of the map's JSON says it, read or not.
    Json map = Json::parse(Flashfs("map u.img --json").out);
    ASSERT_EQ(map["cells"].size(), 496u);
    EXPECT_EQ(map["cells"][4]["read"], "read");
    EXPECT_EQ(map["cells"][5]["read"], "bad");
    EXPECT_EQ(map["cells"][6]["read"], "not-tried");
}

TEST_F(Unread, InfoSaysWhetherASectorsBytesWereRead) {
    Map("u.img.map", MAP_5_BAD_6_UNTRIED);
    struct Case {
        int sector;
        std::string says;
    } cases[] = {
        {4, "  bytes       read: read from the device, says the map u.img.map\n"},
        {5, "  bytes       bad: every read of it failed, says the map u.img.map; what the image "
            "holds there is filler\n"},
        {6, "  bytes       not-tried: never tried, says the map u.img.map; what the image holds "
            "there is filler\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sector);
        Outcome o = Flashfs("info u.img --sector " + std::to_string(c.sector));
        EXPECT_EQ(o.rc, 0) << o.err;
        EXPECT_NE(o.out.find(c.says), std::string::npos) << o.out;
    }
    Outcome entry = Flashfs("info u.img 0");
    EXPECT_NE(entry.out.find("  bytes       unread on the chain: 5 bad, 6 not-tried, says the map "
                             "u.img.map\n"),
              std::string::npos)
        << entry.out;
    Outcome whole = Flashfs("info u.img 1");
    EXPECT_NE(whole.out.find("  bytes       every sector of the chain read"), std::string::npos)
        << whole.out;
}

// The image's bytes at 5 and 6 are the builder's pattern, which is exactly
// what must not come out as the file's content.
TEST_F(Unread, CatWritesUnreadSectorsAsHolesAndSaysWhich) {
    Map("u.img.map", MAP_5_BAD_6_UNTRIED);
    Outcome o = Flashfs("cat u.img 0 -o a.bin");
    EXPECT_EQ(o.rc, 1) << o.err;
    std::string content = ReadFileText(Path("a.bin"));
    ASSERT_EQ(content.size(), 3u * 4096);
    EXPECT_EQ(content.substr(0, 4096), SectorBytes(image, 4));
    EXPECT_EQ(content.substr(4096), std::string(2 * 4096, '\xFF'));
    EXPECT_NE(SectorBytes(image, 5), std::string(4096, '\xFF')) << "the fixture shows nothing";
    // The count says how many were read, not how many were written.
    EXPECT_NE(o.err.find("entry 0: the rescue map marks sectors 5, 6 unread (never tried, or every "
                         "read failed): filled with 0xFF; 1 sector read and 2 filled\n"),
              std::string::npos)
        << o.err;

    Outcome whole = Flashfs("cat u.img 1 -o b.bin");
    EXPECT_EQ(whole.rc, 0) << whole.err;
    EXPECT_EQ(ReadFileText(Path("b.bin")), SectorBytes(image, 8) + SectorBytes(image, 9));
}

TEST_F(Unread, ExtractListsHolesInTheManifestAndExitsOne) {
    Map("u.img.map", MAP_5_BAD_6_UNTRIED);
    Outcome o = Flashfs("extract u.img out");
    EXPECT_EQ(o.rc, 1) << o.err;
    EXPECT_NE(o.err.find("entry 0 (A.TXT): the rescue map marks sectors 5, 6 unread"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("entry 3 (D.TXT): the rescue map marks sector 6 unread"), std::string::npos) << o.err;
    EXPECT_EQ(ReadFileText(Path("out/A.TXT")).substr(4096), std::string(2 * 4096, '\xFF'));
    EXPECT_EQ(ReadFileText(Path("out/C.TXT")), SectorBytes(image, 12));
    std::vector<std::string> manifest = ReadLines(Path("out/MANIFEST.tsv"));
    ASSERT_EQ(manifest.size(), 5u);
    EXPECT_NE(manifest[1].find("\tthe rescue map marks sectors 5, 6 unread (never tried, or every "
                               "read failed): filled with 0xFF; 1 sector read and 2 filled"),
              std::string::npos)
        << manifest[1];
    EXPECT_EQ(manifest[2].find("unread"), std::string::npos) << manifest[2];
    EXPECT_EQ(manifest[3].find("unread"), std::string::npos) << manifest[3];
}

TEST_F(Unread, ReportMarksUnreadCellsAndNamesTheMapWithItsDigest) {
    Outcome plain = Flashfs("report u.img -o plain.html");
    ASSERT_EQ(plain.rc, 0) << plain.err;
    std::string page = ReadFileText(Path("plain.html"));
    EXPECT_EQ(page.find("map-name"), std::string::npos);
    EXPECT_EQ(page.find("data-read="), std::string::npos);
    EXPECT_EQ(page.find("id=\"unread\""), std::string::npos);

    Map("u.img.map", MAP_5_BAD_6_UNTRIED);
    Outcome o = Flashfs("report u.img -o r.html");
    ASSERT_EQ(o.rc, 0) << o.err;
    page = ReadFileText(Path("r.html"));
    EXPECT_NE(page.find("<dd id=\"map-name\">u.img.map, 2 sectors of the area unread"),
              std::string::npos);
    const std::string digest = Sha256Hex(MAP_5_BAD_6_UNTRIED, strlen(MAP_5_BAD_6_UNTRIED));
    EXPECT_NE(page.find("<dt>map SHA-256</dt><dd class=\"hash\">" + digest + "</dd>"), std::string::npos);
    EXPECT_NE(page.find("data-s=\"5\""), std::string::npos);
    size_t cell5 = page.find("data-s=\"5\""), cell6 = page.find("data-s=\"6\""),
           cell7 = page.find("data-s=\"7\"");
    EXPECT_NE(page.substr(cell5, cell6 - cell5).find("data-read=\"bad\""), std::string::npos);
    EXPECT_NE(page.substr(cell6, cell7 - cell6).find("data-read=\"not-tried\""), std::string::npos);
    EXPECT_EQ(page.substr(cell7, 400).find("data-read="), std::string::npos) << "sector 7 was read";
    // Two corners, one black (bad), one outlined (never tried).
    size_t corners = page.find("<g id=\"unread\"");
    ASSERT_NE(corners, std::string::npos);
    std::string group = page.substr(corners, page.find("</g>", corners) - corners);
    EXPECT_EQ(group.find("fill=\"#000000\""), group.rfind("fill=\"#000000\"")) << group;
    EXPECT_NE(group.find("fill=\"#FFFFFF\""), std::string::npos) << group;
    // The cell's facts in the page's data say it too.
    EXPECT_NE(page.find("bad: every read of it failed, says the map"), std::string::npos);
}

#ifdef FLASHFS_HAVE_PNG
TEST_F(Unread, PngIsTheSamePictureWithOrWithoutAMap) {
    ASSERT_EQ(Flashfs("png u.img plain.png").rc, 0);
    Map("u.img.map", MAP_5_BAD_6_UNTRIED);
    Outcome o = Flashfs("png u.img mapped.png");
    ASSERT_EQ(o.rc, 0) << o.err;
    EXPECT_EQ(ReadFileText(Path("mapped.png")), ReadFileText(Path("plain.png")));
}
#endif

TEST_F(Unread, DiffLeavesOutWhatEitherMapSaysIsUnread) {
    // The new image differs from the old only in sector 5, unread in the old one.
    std::string changed = image;
    changed[5 * 4096 + 7] ^= 0x55;
    ASSERT_TRUE(WriteText(Path("new.img"), changed));
    Outcome before = Flashfs("diff u.img new.img");
    EXPECT_EQ(before.rc, 1) << before.out;
    Map("u.img.map", MAP_5_BAD_6_UNTRIED);
    Outcome o = Flashfs("diff u.img new.img");
    EXPECT_EQ(o.rc, 0) << o.out;
    EXPECT_NE(o.out.find("entry 0 \"A.TXT\" content not compared: sector 5 is unread by the old "
                         "image's map\n"),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("sectors 5, 6: not compared, unread by a map\n"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("sector 5: bytes changed"), std::string::npos) << o.out;
    ExpectRefusal(Flashfs("diff u.img new.img --map u.img.map"), "--map: diff reads each image's own");
}

// --- the master block ---

TEST_F(Unread, AnUnreadMasterBlockStopsEveryCommand) {
    Map("u.img.map",
        "0x0 ?\n"
        "0x00000000  0x00001000  -\n"
        "0x00001000  0x00017000  +\n");
    const char* commands[] = {"ls u.img",         "map u.img",           "check u.img --json",
                              "info u.img 0",      "info u.img --sector 4", "cat u.img 0 -o a.bin",
                              "extract u.img out", "report u.img -o r.html", "diff u.img u.img",
#ifdef FLASHFS_HAVE_PNG
                              "png u.img m.png",
#endif
    };
    for (const char* c : commands) {
        SCOPED_TRACE(c);
        // -q leaves the one line of the refusal alone on standard error.
        ExpectRefusal(Flashfs(std::string("-q ") + c),
                      "u.img: the master block is unread (the map u.img.map says sector 0 is bad: "
                      "every read of it failed)");
    }
    EXPECT_EQ(DirNames(dir), (std::vector<std::string>{"u.img", "u.img.map"})) << "a file was written";
    ExpectRefusal(Flashfs("ls u.img --map u.img.map"), "the master block is unread");
}

// --- which map is read ---

TEST_F(Unread, AMapFoundBesideTheImageIsSaidOnceAndQuietSilencesIt) {
    Map("u.img.map", MAP_5_BAD_6_UNTRIED);
    Outcome o = Flashfs("ls u.img");
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.err, FOUND_NOTE);
    // Quiet, the map still counts: cat's holes, and only cat's own line.
    Outcome q = Flashfs("-q cat u.img 0 -o a.bin");
    EXPECT_EQ(q.rc, 1);
    EXPECT_EQ(q.err.find("reading the map"), std::string::npos) << q.err;
    EXPECT_EQ(q.err.find('\n'), q.err.size() - 1) << q.err;
    // Given, it is not "found".
    Outcome given = Flashfs("ls u.img --map u.img.map");
    EXPECT_EQ(given.err, "");
    // Standard input has nothing beside it.
    Invocation run;
    run.program = FLASHFS_EXE;
    run.args = {"ls", "-", "--json"};
    run.stdinData = image;
    Outcome piped = RunProgram(dir, run);
    EXPECT_EQ(piped.rc, 0);
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.out.find("\"map\""), std::string::npos);
}

// A map beside the image that someone else could have put or changed there
// is left alone: the output is the one without a map, with one line why.
TEST_F(Unread, APlantedMapIsLeftAloneWithOneLineSayingWhy) {
    const std::string plain = Flashfs("ls u.img --json").out;
    struct Case {
        const char* what;
        std::string says;
        bool needsRoot;
    } cases[] = {
        {"a symbolic link", "it is a symbolic link", false},
        {"writable by its group", "it is writable by its group", false},
        {"writable by others", "it is writable by others", false},
        {"a directory", "it is not a regular file", false},
        {"a FIFO", "it is not a regular file", false},
        {"owned by another user", "it is owned by user 65534, neither the image's owner nor you", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && geteuid() != 0) {
            // Without root no file of another owner can be made here.
            std::printf("[ note ] skipped \"%s\": needs root\n", c.what);
            continue;
        }
        const std::string map = Path("u.img.map");
        Map("real.map", MAP_5_BAD_6_UNTRIED);
        const std::string what = c.what;
        int made = 0;
        if (what == "a symbolic link") {
            made = symlink("real.map", map.c_str());
        } else if (what == "a directory") {
            made = mkdir(map.c_str(), 0755);
        } else if (what == "a FIFO") {
            made = mkfifo(map.c_str(), 0644);
        } else {
            Map("u.img.map", MAP_5_BAD_6_UNTRIED);
            if (what == "writable by its group")
                made = chmod(map.c_str(), 0664);
            if (what == "writable by others")
                made = chmod(map.c_str(), 0646);
            if (what == "owned by another user")
                made = chown(map.c_str(), 65534, 65534);
        }
        ASSERT_EQ(made, 0) << "fixture not made";
        Outcome o = Flashfs("ls u.img --json");
        EXPECT_EQ(o.rc, 0) << o.err;
        EXPECT_EQ(o.out, plain) << "the planted map changed the listing";
        EXPECT_EQ(o.err, "flashfs: ls: u.img.map: not read, " + c.says +
                             "; the image is shown without a map (--map u.img.map takes it as it is)\n");
        // Also under -q: it tells that the map was not used.
        EXPECT_NE(Flashfs("-q cat u.img 0 -o a.bin").err.find("not read, " + c.says), std::string::npos);
        EXPECT_EQ(ReadFileText(Path("a.bin")), SectorBytes(image, 4) + SectorBytes(image, 5) +
                                                   SectorBytes(image, 6));
        // Given by name it is taken as asked (not the directory or the FIFO).
        if (what != "a directory" && what != "a FIFO") {
            EXPECT_EQ(Flashfs("-q cat u.img 0 -o a.bin --map u.img.map").rc, 1);
        }
        ASSERT_EQ(what == "a directory" ? rmdir(map.c_str()) : unlink(map.c_str()), 0);
    }
}

TEST_F(Unread, AMapThatDoesNotFitIsRefusedNamingItsLine) {
    struct Case {
        const char* what;
        std::string text;
        std::string says;
    } cases[] = {
        {"blocks ending early", "0x0 +\n0x0 0x10000 +\n",
         "u.img.map: the blocks end at 65536, the image at 98304 bytes"},
        {"a block past the image", "0x0 +\n0x0 0x10000 +\n0x10000 0x9000 +\n",
         "u.img.map: line 3: the block reaches past the image's 98304 bytes"},
        {"a gap", "0x0 +\n0x0 0x1000 +\n0x2000 0x16000 +\n",
         "u.img.map: line 3: the block does not begin where the one before ends"},
        {"no status line", "0x0 0x18000 +\n", "u.img.map: line 1: no status line"},
        {"an octal number", "0x0 +\n0 0x1000 +\n010000 0x17000 +\n", "u.img.map: line 3: '010000' would be octal"},
        {"an unknown status", "0x0 +\n0x0 0x18000 x\n", "u.img.map: line 2: not a block"},
        {"an empty file", "", "u.img.map: no blocks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Map("u.img.map", c.text);
        ExpectRefusal(Flashfs("ls u.img --map u.img.map"), c.says);
        ExpectRefusal(Flashfs("-q cat u.img 0 -o a.bin"), c.says);
    }
    EXPECT_EQ(access(Path("a.bin").c_str(), F_OK), -1) << "cat wrote despite the refusal";
}

// The map's positions are the file's: with --offset, sector s lies at
// offset + 4096 * s, and bytes before the area are the map's too.
TEST_F(Unread, WithAnOffsetTheMapCountsInTheFile) {
    const std::string lead(8192, '\x5A');
    ASSERT_TRUE(WriteText(Path("chip.bin"), lead + image));
    // Sector 5 of the area is at 0x2000 + 0x5000 in the file.
    Map("chip.bin.map",
        "0x0 +\n"
        "0x00000000  0x00007000  +\n"
        "0x00007000  0x00001000  -\n"
        "0x00008000  0x00012000  +\n");
    Invocation run;
    run.program = FLASHFS_EXE;
    run.args = {"-q", "cat", "chip.bin", "0", "-o", "a.bin", "--offset", "8192"};
    Outcome o = RunProgram(dir, run);
    EXPECT_EQ(o.rc, 1) << o.err;
    EXPECT_NE(o.err.find("the rescue map marks sector 5 unread"), std::string::npos) << o.err;
    EXPECT_EQ(ReadFileText(Path("a.bin")),
              SectorBytes(image, 4) + std::string(4096, '\xFF') + SectorBytes(image, 6));
    run.args = {"ls", "chip.bin", "--json", "--offset", "8192"};
    Json doc = Json::parse(RunProgram(dir, run).out);
    EXPECT_EQ(doc["unread_sectors"], Json::parse(R"([{"sector": 5, "read": "bad"}])"));
}

// An image shorter than its area: the map ends with the file, and the
// sectors past it were never read.
TEST_F(Unread, SectorsPastTheImagesEndAreNotTried) {
    ASSERT_TRUE(WriteText(Path("short.img"), image.substr(0, 20 * 4096)));
    Map("short.img.map", "0x0 +\n0x0 0x14000 +\n");
    Invocation run;
    run.program = FLASHFS_EXE;
    run.args = {"ls", "short.img", "--json", "--fs-end", "0x18000"};
    Outcome o = RunProgram(dir, run);
    ASSERT_EQ(o.rc, 0) << o.err;
    Json expected = Json::array();
    for (int s = 20; s < 24; ++s)
        expected.push_back({{"sector", s}, {"read", "not-tried"}});
    EXPECT_EQ(Json::parse(o.out)["unread_sectors"], expected);
}

// check tells the map's verdict on the bytes apart from its own on the
// master block: both ways, and not at all without a map.
TEST_F(Unread, CheckSaysWhatTheMapLeavesUnreadAndWhenItLeavesNothing) {
    Outcome none = Flashfs("check u.img");
    EXPECT_EQ(none.out.find("the map"), std::string::npos) << none.out;
    Map("u.img.map", "0x00000000 +\n0x00000000 0x00018000 +\n");
    Outcome clean = Flashfs("check u.img");
    EXPECT_EQ(clean.out.substr(0, clean.out.find('\n')),
              "u.img: the map u.img.map marks every sector of the area read");
    Map("u.img.map", MAP_5_BAD_6_UNTRIED);
    Outcome holes = Flashfs("check u.img");
    EXPECT_EQ(holes.rc, 1) << holes.err;
    EXPECT_EQ(holes.out.substr(0, holes.out.find('\n')),
              "u.img: the map u.img.map marks 2 sectors of the area unread (bad: 5; never tried: "
              "6); the check reads the master block alone, so a chain through them may be sound "
              "while the image lacks their bytes");
}

// --- a map from a real run ---

// The demo description in code page 932, as the simulator serves it.
std::string DemoDescriptionInCp932() {
    std::string utf8 = ReadFileText(DEMO_DESCRIPTION);
    iconv_t cd = iconv_open("CP932", "UTF-8");
    EXPECT_NE(cd, (iconv_t)-1);
    std::string out(utf8.size(), '\0');
    char* in = &utf8[0];
    char* to = &out[0];
    size_t inLeft = utf8.size(), outLeft = out.size();
    EXPECT_NE(iconv(cd, &in, &inLeft, &to, &outLeft), (size_t)-1);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// demo_bad_sectors.map is what flashfs.exe image wrote of the simulator with
// sectors 3 and 17-20 bad and 5 and 9 flaky (read at the second and the
// first retry); the image it wrote beside it is the demo image with 0xFF in
// the bad sectors, whose digest was taken from that run. Read on the host,
// the bad sectors are unread and the flaky ones read.
TEST_F(Unread, AMapFromARunWithBadSectorsIsReadOnTheHost) {
    std::string demo = Text(BuildImageOrThrow(DemoDescriptionInCp932()));
    for (int s : {3, 17, 18, 19, 20})
        demo.replace((size_t)s * 4096, 4096, std::string(4096, '\xFF'));
    ASSERT_EQ(Sha256Hex(demo.data(), demo.size()),
              "23df3c79ea9b0a0fd84d58de693255a7fe3c1a7359243b51cc30a0e6da50968d")
        << "not the image the run wrote";
    ASSERT_TRUE(WriteText(Path("demo.img"), demo));
    Map("demo.img.map", ReadFileText(std::string(FLASHFS_FIXTURES) + "/demo_bad_sectors.map"));

    Outcome ls = Flashfs("ls demo.img --json");
    ASSERT_EQ(ls.rc, 0) << ls.err;
    EXPECT_EQ(ls.err, "flashfs: ls: reading the map demo.img.map found beside the image\n");
    Json doc = Json::parse(ls.out);
    Json bad = Json::array();
    for (int s : {3, 17, 18, 19, 20})
        bad.push_back({{"sector", s}, {"read", "bad"}});
    EXPECT_EQ(doc["unread_sectors"], bad);
    // 写真001.JPG, entry 4, runs from sector 13 through the four bad ones.
    Json photo;
    for (const Json& e : doc["entries"])
        if (e["index"] == 4)
            photo = e;
    ASSERT_FALSE(photo.is_null()) << ls.out;
    EXPECT_EQ(photo["unread_sectors"].size(), 4u) << photo.dump();

    Outcome cat = Flashfs("cat demo.img 4 -o photo.jpg");
    EXPECT_EQ(cat.rc, 1) << cat.err;
    EXPECT_NE(cat.err.find("the rescue map marks sectors 17, 18, 19, 20 unread"), std::string::npos)
        << cat.err;
    // The flaky sectors were read in the end: content like any other.
    Outcome info = Flashfs("info demo.img --sector 5");
    EXPECT_EQ(info.rc, 0) << info.err;
    EXPECT_NE(info.out.find("bytes       read: read from the device"), std::string::npos) << info.out;
    // check says what the map leaves unread before what it finds.
    Outcome check = Flashfs("check demo.img");
    EXPECT_EQ(check.out.substr(0, check.out.find('\n')),
              "demo.img: the map demo.img.map marks 5 sectors of the area unread (bad: 3, 17, 18, "
              "19, 20); the check reads the master block alone, so a chain through them may be "
              "sound while the image lacks their bytes");
    Outcome three = Flashfs("info demo.img --sector 3");
    EXPECT_NE(three.out.find("bytes       bad: every read of it failed"), std::string::npos)
        << three.out;
}

}  // namespace
