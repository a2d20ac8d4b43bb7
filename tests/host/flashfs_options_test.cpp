// flashfs's option values: every kind checked once by the parser, each with
// its one error text, and the commands seeing only checked values.
#include <gtest/gtest.h>

#include <string>

#include "cli.h"
#include "commands.h"
#include "posix_process.h"
#include "recovery_cli.h"

namespace {

// The one error text of each kind, for the value as given.
std::string KindError(ValueKind kind, const OptionInfo& o, const std::string& text) {
    std::string q = "'" + text + "'";
    switch (kind) {
    case VALUE_KIND_ADDRESS:
        return q + " is no address (decimal or 0x hex, at most 0xFFFFFFFF)";
    case VALUE_KIND_BYTES:
        return q + " is no byte count (decimal or 0x hex)";
    case VALUE_KIND_SECTOR:
        return q + " is no sector 0..495";
    case VALUE_KIND_ENTRY:
        return q + " is no directory index 0..95";
    case VALUE_KIND_COUNT:
        return q + " is no count " + std::to_string(o.countMin) + ".." +
               std::to_string(o.countMax);
    case VALUE_KIND_COLOUR:
        return q + " is none of auto, always, never";
    default:
        return "";
    }
}

constexpr uint64_t BAD = ~0ull;  // the value is refused

struct ValueCase {
    OptionId option;
    const char* text;
    uint64_t number;  // or BAD
};

const ValueCase VALUE_CASES[] = {
    // An address: 32 bits.
    {OPT_FS_START, "0", 0},
    {OPT_FS_START, "4294967295", 0xFFFFFFFF},
    {OPT_FS_START, "0xFFFFFFFF", 0xFFFFFFFF},
    {OPT_FS_END, "0Xffffffff", 0xFFFFFFFF},
    {OPT_FS_START, "4294967296", BAD},
    {OPT_FS_END, "0x100000000", BAD},
    {OPT_FS_START, "010", 10},  // a leading zero is still decimal
    {OPT_FS_START, "0x0010", 16},
    {OPT_FS_START, "0x", BAD},
    {OPT_FS_START, "x10", BAD},
    {OPT_FS_START, "12x", BAD},
    {OPT_FS_START, "+1", BAD},
    {OPT_FS_START, "-1", BAD},
    {OPT_FS_START, " 1", BAD},
    {OPT_FS_START, "1 ", BAD},
    {OPT_FS_START, "", BAD},
    {OPT_FS_START, "18446744073709551616", BAD},  // 2^64 must not wrap round to 0
    {OPT_FS_END, "0x10000000000000000", BAD},
    // A byte position: below 2^63.
    {OPT_OFFSET, "0", 0},
    {OPT_OFFSET, "9223372036854775807", 0x7FFFFFFFFFFFFFFF},
    {OPT_OFFSET, "0x7FFFFFFFFFFFFFFF", 0x7FFFFFFFFFFFFFFF},
    {OPT_OFFSET, "9223372036854775808", BAD},
    {OPT_OFFSET, "0xFFFFFFFFFFFFFFFF", BAD},
    {OPT_OFFSET, "18446744073709551616", BAD},
    {OPT_OFFSET, "010", 10},
    {OPT_OFFSET, "-1", BAD},
    {OPT_OFFSET, "", BAD},
    // A sector.
    {OPT_SECTOR, "0", 0},
    {OPT_SECTOR, "495", 495},
    {OPT_SECTOR, "0x1EF", 495},
    {OPT_SECTOR, "496", BAD},
    {OPT_SECTOR, "0x1F0", BAD},
    {OPT_SECTOR, "010", 10},
    {OPT_SECTOR, "-0", BAD},
    {OPT_SECTOR, " 5", BAD},
    {OPT_SECTOR, "", BAD},
    {OPT_SECTOR, "99999999999999999999", BAD},
    // A directory index.
    {OPT_SELECT, "0", 0},
    {OPT_SELECT, "95", 95},
    {OPT_SELECT, "0x5F", 95},
    {OPT_SELECT, "96", BAD},
    {OPT_SELECT, "0x60", BAD},
    {OPT_SELECT, "010", 10},
    {OPT_SELECT, "+3", BAD},
    {OPT_SELECT, "3 ", BAD},
    {OPT_SELECT, "", BAD},
    // Counts, each in its own range.
    {OPT_MAX, "0", 0},
    {OPT_MAX, "1000000", 1000000},
    {OPT_MAX, "0xF4240", 1000000},
    {OPT_MAX, "1000001", BAD},
    {OPT_MAX, "010", 10},
    {OPT_MAX, "-1", BAD},
    {OPT_MAX, "x", BAD},
    {OPT_MAX, "", BAD},
    {OPT_RETRIES, "0", 0},
    {OPT_RETRIES, "1000000", 1000000},
    {OPT_RETRIES, "1000001", BAD},
    {OPT_RETRIES, "-1", BAD},
    {OPT_RETRIES, "18446744073709551617", BAD},
    {OPT_SECTORS, "0", BAD},
    {OPT_SECTORS, "1", 1},
    {OPT_SECTORS, "65536", 65536},
    {OPT_SECTORS, "0x10000", 65536},
    {OPT_SECTORS, "65537", BAD},
    {OPT_SECTORS, "010", 10},
    {OPT_SECTORS, " 496", BAD},
    // A colour choice; empty is a plain --color.
    {OPT_COLOR, "", COLOUR_ALWAYS},
    {OPT_COLOR, "always", COLOUR_ALWAYS},
    {OPT_COLOR, "auto", COLOUR_AUTO},
    {OPT_COLOR, "never", COLOUR_NEVER},
    {OPT_COLOR, "Never", BAD},
    {OPT_COLOR, " never", BAD},
    {OPT_COLOR, "nevermore", BAD},
    {OPT_COLOR, "0", BAD},
    // A path is taken as it is, whatever it holds.
    {OPT_OUTPUT, "", 0},
    {OPT_OUTPUT, "-", 0},
    {OPT_OUTPUT, " out put ", 0},
};

TEST(FlashfsOptions, EachKindTakesItsValuesAndRefusesWithItsOneText) {
    for (const ValueCase& c : VALUE_CASES) {
        const OptionInfo& o = OptionById(c.option);
        SCOPED_TRACE(std::string(o.name) + " '" + c.text + "'");
        uint64_t number = 12345;
        std::string error;
        bool ok = ParseOptionValue(o, c.text, number, error);
        if (c.number == BAD) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, std::string(o.name) + ": " + KindError(o.kind, o, c.text));
        } else {
            EXPECT_TRUE(ok) << error;
            EXPECT_EQ(number, c.number);
        }
    }
}

// The INDEX operand of info and cat is read as --select's value is, with
// the same text minus the option's name.
TEST(FlashfsOptions, EntryIndexOperandIsAnEntryValue) {
    for (const char* text : {"0", "95", "0x5F", "010", "96", "-1", "", " 1", "x1"}) {
        SCOPED_TRACE(text);
        uint64_t byOption = 0;
        std::string optionError;
        bool optionOk = ParseOptionValue(OptionById(OPT_SELECT), text, byOption, optionError);
        int index = -1;
        std::string error;
        EXPECT_EQ(ParseEntryIndex(text, index, error), optionOk);
        if (optionOk)
            EXPECT_EQ((uint64_t)index, byOption);
        else
            EXPECT_EQ("--select: " + error, optionError);
    }
}

// Every option that takes a value says what it is, no flag claims one, and
// every count option's range is a range.
TEST(FlashfsOptions, TableGivesEveryValueAKind) {
    for (int n = 0; n < OPTION_TABLE_SIZE; ++n) {
        const OptionInfo& o = OPTIONS[n];
        SCOPED_TRACE(o.name);
        EXPECT_EQ(o.value == VALUE_NONE, o.kind == VALUE_KIND_NONE);
        EXPECT_EQ(o.kind == VALUE_KIND_COLOUR, o.value == VALUE_OPTIONAL);
        if (o.kind == VALUE_KIND_COUNT)
            EXPECT_LE(o.countMin, o.countMax);
        else
            EXPECT_EQ(o.countMax, 0u);
    }
}

// Through the binary: a bad value is refused by the parser, pointing at the
// command's help, before any image is opened (missing.img is not there) or
// the command runs (image would say it needs the Windows build).
TEST(FlashfsOptions, ParserRefusesBeforeTheCommandRuns) {
    const struct {
        const char* args;
        const char* says;
    } cases[] = {
        {"check missing.img --max 1000001",
         "flashfs: check: --max: '1000001' is no count 0..1000000 (flashfs check --help)\n"},
        {"info missing.img --sector 496",
         "flashfs: info: --sector: '496' is no sector 0..495 (flashfs info --help)\n"},
        {"image out.img --sectors 0",
         "flashfs: image: --sectors: '0' is no count 1..65536 (flashfs image --help)\n"},
        {"image out.img --retries=-1",
         "flashfs: image: --retries: '-1' is no count 0..1000000 (flashfs image --help)\n"},
        {"map missing.img --select 010x",
         "flashfs: map: --select: '010x' is no directory index 0..95 (flashfs map --help)\n"},
        {"ls missing.img --offset 0x8000000000000000",
         "flashfs: ls: --offset: '0x8000000000000000' is no byte count (decimal or 0x hex) "
         "(flashfs ls --help)\n"},
        {"--color=bright ls missing.img",
         "flashfs: ls: --color: 'bright' is none of auto, always, never (flashfs ls --help)\n"},
        // The operand is the command's to read, with the kind's text alone.
        {"cat missing.img 96", "flashfs: cat: '96' is no directory index 0..95\n"},
    };
    std::string dir = MakeTempDir("flashfs_options");
    ASSERT_FALSE(dir.empty());
    for (auto& c : cases) {
        SCOPED_TRACE(c.args);
        Invocation run;
        run.program = FLASHFS_EXE;
        run.args = SplitWords(c.args);
        Outcome r = RunProgram(dir, run);
        EXPECT_EQ(r.rc, EXIT_TROUBLE);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.says);
    }
    RemoveTree(dir);
}

}  // namespace
