// flashfs report in-process: the digest, the escaping for HTML and for the
// JSON block, what a page of hostile names holds, and the cells' facts
// against check's own account of shared sectors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <string>
#include <vector>

#include "cell_facts.h"
#include "check.h"
#include "image_builder.h"
#include "sector_map.h"
#include "report_html.h"
#include "sha256.h"
#include "file_bytes.h"
#include "posix_process.h"
#include "refusal.h"

namespace {

// --- escaping ---

TEST(ReportEscaping, HtmlTextLeavesNoMarkupAndNoQuote) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"README.TXT", "README.TXT"},
        {"<img src=x onerror=pwn=1>", "&lt;img src=x onerror=pwn=1&gt;"},
        {"\"><b>", "&quot;&gt;&lt;b&gt;"},
        {"' onmouseover='x", "&#39; onmouseover=&#39;x"},
        {"&lt;&amp;", "&amp;lt;&amp;amp;"},
        {"</script><!--", "&lt;/script&gt;&lt;!--"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},  // UTF-8 passes whole
    };
    for (const Case& c : cases)
        EXPECT_EQ(HtmlText(c.in), c.out) << c.in;
}

TEST(ReportEscaping, JsonForScriptCannotEndItsBlock) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"[\"</script><script>x=1//\"]", "[\"\\u003c/script\\u003e\\u003cscript\\u003ex=1//\"]"},
        {"[\"<!--\", \"-->\"]", "[\"\\u003c!--\", \"--\\u003e\"]"},
        {"{\"a&b\": 1}", "{\"a\\u0026b\": 1}"},
        {"[\"\\\"\", \"\\\\\"]", "[\"\\\"\", \"\\\\\"]"},  // JSON's own escapes untouched
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonForScript(c.in), c.out) << c.in;
}

// --- a page of hostile names ---

size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

bool IsValidUtf8(const std::string& s) {
    for (size_t k = 0; k < s.size();) {
        unsigned char b = s[k];
        int n = b < 0x80 ? 1 : (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3
                           : (b >= 0xF0 && b <= 0xF4)   ? 4 : 0;
        if (n == 0 || k + n > s.size())
            return false;
        for (int i = 1; i < n; ++i)
            if ((static_cast<unsigned char>(s[k + i]) & 0xC0) != 0x80)
                return false;
        k += n;
    }
    return true;
}

ReportInput HostileInput() {
    ReportInput in{};
    in.image.block = BuildMasterBlock(ReadFileText(FLASHFS_FIXTURES "/hostile.txt"));
    in.image.fsStart = 0;
    in.image.fsEnd = 496 * 4096;
    // The path is from outside too.
    in.image.label = "<b>x</b>\"\x1b[2J\xFF\\.img";
    in.size = 496 * 4096;
    in.sha256 = std::string(64, '0');
    in.selected = 1;
    return in;
}

TEST(ReportPage, HostileNamesStayText) {
    const std::string page = BuildReportHtml(HostileInput());
    ASSERT_TRUE(IsValidUtf8(page));
    // Only the page's own markup: its two script blocks, none from a name.
    EXPECT_EQ(CountOf(page, "<script"), 2u);
    EXPECT_EQ(CountOf(page, "</script"), 2u);
    EXPECT_EQ(CountOf(page, "<style"), 1u);
    EXPECT_EQ(CountOf(page, "<!--"), 0u);
    for (const char* markup : {"<img", "<svg onload", "<b>", "<b ", "<link", "\x1b", "\x01", "\x7f"})
        EXPECT_EQ(CountOf(page, markup), 0u) << markup;
    // The names show as text, escaped where they stand.
    EXPECT_NE(page.find("<td class=\"name\">&lt;img src=x onerror=pwn=1&gt;</td>"), std::string::npos);
    EXPECT_NE(page.find("&quot;&gt;&lt;b onclick=pwn=4&gt;x&lt;/b&gt;"), std::string::npos);
    // The directory shows them as ls does: quoted where they hold an escape.
    EXPECT_NE(page.find("<td class=\"name\">&quot;\\x81 X\\xA0\\xFD\\xFF&quot;</td>"),
              std::string::npos);
    EXPECT_NE(page.find("<td class=\"name\">&quot;A\\x01\\x1B[31mB\\x7F\\x9B&quot;</td>"),
              std::string::npos);
    EXPECT_NE(page.find("&amp;lt;b&amp;gt;&amp;amp;&amp;#60;"), std::string::npos);
    // In the cells' accessible names (attributes) a quote cannot end the value.
    EXPECT_NE(page.find("aria-label=\"sector 8, &quot;&gt;&lt;b onclick=pwn=4&gt;x&lt;/b&gt;, "
                        "position 0\""),
              std::string::npos);
    EXPECT_NE(page.find("<dd id=\"image-name\">&lt;b&gt;x&lt;/b&gt;&quot;\\x1B[2J\\xFF\\.img</dd>"),
              std::string::npos);
}

TEST(ReportPage, PolicyAllowsExactlyTheInlineScriptAndNoFetch) {
    const std::string page = BuildReportHtml(HostileInput());
    size_t open = page.find("<script>");
    ASSERT_NE(open, std::string::npos);
    open += 8;
    std::string script = page.substr(open, page.find("</script>", open) - open);
    std::string csp = "default-src 'none'; style-src 'unsafe-inline'; img-src data:; script-src "
                      "'sha256-" + Sha256Base64(script.data(), script.size()) +
                      "'; base-uri 'none'; form-action 'none'";
    EXPECT_NE(page.find("<meta http-equiv=\"Content-Security-Policy\" content=\"" + csp + "\">"),
              std::string::npos);
    // Nothing that would fetch: no URL of any scheme but the SVG namespace.
    EXPECT_EQ(CountOf(page, "://"), CountOf(page, "http://www.w3.org/2000/svg"));
    EXPECT_EQ(CountOf(page, "src="), CountOf(page, "src=x onerror"));
    EXPECT_EQ(CountOf(page, "url("), 0u);
    EXPECT_EQ(CountOf(page, "@import"), 0u);
}

TEST(ReportPage, SameImageSamePageAndTheDateOnlyOnRequest) {
    ReportInput in = HostileInput();
    const std::string a = BuildReportHtml(in), b = BuildReportHtml(in);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.find("written"), std::string::npos);
    in.date = "2026-12-24 14:00:00 UTC";
    EXPECT_NE(BuildReportHtml(in).find("<dt>written</dt><dd>2026-12-24 14:00:00 UTC</dd>"),
              std::string::npos);
}

// Bytes that are no master block: check says so once above its problems,
// but the page's problem list must still name each problem.
TEST(ReportPage, ProblemsOfNoMasterBlockAreNamedNotTheVerdict) {
    ReportInput in{};
    in.image.block = BuildMasterBlock("fill 0x41");
    in.image.fsStart = 0;
    in.image.fsEnd = 496 * 4096;
    in.image.label = "x41.img";
    in.size = 496 * 4096;
    in.sha256 = std::string(64, '0');
    in.selected = -1;
    const std::string page = BuildReportHtml(in);
    EXPECT_NE(page.find(">fat0-not-system: sector 0: FAT entry 0 is 0x4141, not FAT_SYSTEM, but "
                        "sector 0 is the master block itself</button>"),
              std::string::npos);
    EXPECT_NE(page.find(">bad-link: sector 1: "), std::string::npos);
    EXPECT_EQ(CountOf(page, ">x41.img: does not look like a master block"), 0u);
}

// Warnings are listed with the problems but counted apart, as check counts
// them, so that a block with only warnings does not look damaged.
TEST(ReportPage, WarningsAreCountedApartFromProblems) {
    ReportInput in{};
    in.image.fsStart = 0;
    in.image.fsEnd = 496 * 4096;
    in.image.label = "w.img";
    in.size = 496 * 4096;
    in.sha256 = std::string(64, '0');
    in.selected = -1;
    const struct {
        const char* description;
        const char* heading;
        size_t items;
    } cases[] = {
        {"fat 0 system\nfile 0 \"CON\" 2\nfile 1 \"A/B\" 3\n", "<h2>Problems (0) and warnings (2)</h2>", 2},
        {"fat 0 system\nfile 0 \"CON\" 2\nfat 9 end\n", "<h2>Problems (1) and warnings (1)</h2>", 2},
        {"fat 0 system\nfile 0 \"OK\" 2\nfat 9 end\n", "<h2>Problems (1)</h2>", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        in.image.block = BuildMasterBlock(c.description);
        const std::string page = BuildReportHtml(in);
        EXPECT_NE(page.find(c.heading), std::string::npos);
        EXPECT_EQ(CountOf(page, "<li><button type=\"button\" data-p="), c.items);
    }
    in.image.block = BuildMasterBlock(cases[0].description);
    EXPECT_NE(BuildReportHtml(in).find(">reserved-device-name (warning): entry 0 "), std::string::npos);
}

// --- the cells' facts ---

TEST(ReportCellFacts, OwnersAgreeWithChecksSharedSectors) {
    MasterBlock mb = BuildMasterBlock(ReadFileText(FLASHFS_FIXTURES "/damaged.txt"));
    const uint32_t end = 300 * 4096;
    std::vector<CellFacts> facts = FindAllCellFacts(mb, 0, end, -1);
    ASSERT_EQ(facts.size(), 496u);
    std::vector<std::vector<ChainStep>> shared(496);
    for (const Problem& p : CheckMasterBlock(mb, 0, end))
        if (p.kind == PROBLEM_SHARED_SECTOR)
            shared[p.sector] = p.owners;
    int sharedCount = 0;
    for (const CellFacts& f : facts) {
        if (f.reachedBy.size() < 2) {
            EXPECT_TRUE(shared[f.sector].empty()) << f.sector;
            continue;
        }
        ++sharedCount;
        ASSERT_EQ(shared[f.sector].size(), f.reachedBy.size()) << f.sector;
        for (size_t k = 0; k < f.reachedBy.size(); ++k) {
            EXPECT_EQ(shared[f.sector][k].entry, f.reachedBy[k].entry);
            EXPECT_EQ(shared[f.sector][k].position, f.reachedBy[k].position);
        }
        // The highest index decides the cell.
        EXPECT_EQ(f.decider, f.reachedBy.back().entry);
        EXPECT_EQ(f.deciderPosition, f.reachedBy.back().position);
    }
    EXPECT_GT(sharedCount, 0);
    // Past the area a sector is invalid, unless a chain reaches it, as FAR's
    // does sector 350: the map shows it as a file cell then.
    EXPECT_FALSE(facts[400].inArea);
    EXPECT_EQ(facts[400].state, CELL_INVALID);
    EXPECT_FALSE(facts[350].inArea);
    EXPECT_EQ(facts[350].state, CELL_FILE);
    EXPECT_EQ(facts[350].address, 350u * 4096);
    // With a selection, its cells take the selected state and their numbers.
    facts = FindAllCellFacts(mb, 0, end, 10);
    EXPECT_EQ(facts[3].state, CELL_FILE_SELECTED);
    EXPECT_EQ(facts[3].position, 1);
    EXPECT_EQ(facts[2].state, CELL_FILE);
}

// --- the command ---

class ReportCli : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir("flashfs_report_test");
        ASSERT_FALSE(dir.empty());
        ASSERT_TRUE(WriteFileBytes(Path("damaged.img"), BuildImageOrThrow(ReadFileText(FLASHFS_FIXTURES "/damaged.txt"))));
    }
    void TearDown() override { EXPECT_TRUE(RemoveTree(dir)); }
    std::string Path(const std::string& name) { return dir + "/" + name; }

    // Runs flashfs in the test's directory; args are words split at spaces.
    Outcome Flashfs(const std::string& args) {
        Invocation run;
        run.program = FLASHFS_EXE;
        run.args = SplitWords(args);
        return RunProgram(dir, run);
    }

    std::string dir;
};

TEST_F(ReportCli, SamePageToAFileAndToStandardOutputWithTheImagesDigest) {
    Outcome toStdout = Flashfs("report damaged.img --select 3");
    ASSERT_EQ(toStdout.rc, 0) << toStdout.err;
    Outcome toFile = Flashfs("report damaged.img --select 3 -o out.html");
    ASSERT_EQ(toFile.rc, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(ReadFileText(Path("out.html")), toStdout.out);
    const std::string image = ReadFileText(Path("damaged.img"));
    EXPECT_NE(toStdout.out.find("<dd class=\"hash\">" + Sha256Hex(image.data(), image.size()) + "</dd>"),
              std::string::npos);
    EXPECT_NE(toStdout.out.find("<dt>size</dt><dd>1228800 bytes</dd>"), std::string::npos);
    EXPECT_NE(toStdout.out.find("0x00000000 to 0x0012C000, 300 of 496 sectors inside"), std::string::npos);
    Outcome dated = Flashfs("report damaged.img --date");
    EXPECT_EQ(dated.rc, 0);
    EXPECT_NE(dated.out.find("<dt>written</dt><dd>20"), std::string::npos);
}

TEST_F(ReportCli, RefusesWithOneLineAndLeavesTheImageAlone) {
    const std::string before = ReadFileText(Path("damaged.img"));
    const struct {
        const char* args;
        const char* says;
    } cases[] = {
        {"report damaged.img -o damaged.img", "damaged.img"},
        {"report damaged.img -o ./damaged.img", "damaged.img"},
        {"report damaged.img --select 20", "--select: entry 20 is not in use"},
        {"report damaged.img -o", "--output needs a value"},
        {"report missing.img -o out.html", "missing.img"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        ExpectRefusal(Flashfs(c.args), c.says);
    }
    EXPECT_EQ(ReadFileText(Path("damaged.img")), before);
    EXPECT_NE(access(Path("out.html").c_str(), F_OK), 0);
}

}  // namespace
