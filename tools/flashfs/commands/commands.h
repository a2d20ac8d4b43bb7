// The command table: every command and every option in one place, read by
// the option parser, the help texts and the tests that hold the help and the
// man page to it. A command is one row here and one cmd_NAME.cpp with its
// run function.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image_input.h"
#include "image_map.h"
#include "names.h"
#include "numbers.h"
#include "recovery.h"
#include "safe_output.h"

// Exit codes of every command.
constexpr int EXIT_OK = 0;       // done; check found no problem; diff found no difference
constexpr int EXIT_FOUND = 1;    // check found problems; diff found differences
constexpr int EXIT_TROUBLE = 2;  // bad arguments, unusable input, a failed read or write

enum OptionId {
    OPT_FS_START,
    OPT_FS_END,
    OPT_OFFSET,
    OPT_DEVICE,
    OPT_SELECT,
    OPT_COLOR,
    OPT_RAW,
    OPT_JSON,
    OPT_BARE,
    OPT_ALL,
    OPT_OUTPUT,
    OPT_DELETED,
    OPT_FORCE,
    OPT_SECTOR,
    OPT_MAX,
    OPT_RETRIES,
    OPT_RESUME,
    OPT_SECTORS,
    OPT_DATE,
    OPT_LIBRARY,
    OPT_HELP,
    OPT_VERSION,
    OPT_QUIET,
    OPT_MAP,
    OPT_SECTOR_LIST,
    OPT_ORPHANS,
    OPT_RECURSIVE,
    OPT_JOBS,
    OPT_EXPORT,
    OPT_COUNT
};

// A command's options are bits of one uint32_t.
static_assert(OPT_COUNT <= 32, "more options than CommandInfo::options has bits");
constexpr uint32_t OptionBit(OptionId id) {
    return 1u << id;
}

enum OptionValue {
    VALUE_NONE,      // a flag
    VALUE_REQUIRED,  // "--name VALUE" or "--name=VALUE"
    VALUE_OPTIONAL,  // "--name" or "--name=VALUE"
};

// What an option's value is. The parser checks every value once, by its
// kind, and keeps the number; the commands read only checked values.
enum ValueKind {
    VALUE_KIND_NONE,     // a flag
    VALUE_KIND_ADDRESS,  // a device address, at most 0xFFFFFFFF
    VALUE_KIND_BYTES,    // a byte position in a file, below 2^63
    VALUE_KIND_SECTOR,   // a sector 0..495
    VALUE_KIND_ENTRY,    // a directory index 0..95
    VALUE_KIND_COUNT,    // a count from countMin to countMax
    VALUE_KIND_COLOUR,   // auto, always (also an empty value) or never: a ColourChoice
    VALUE_KIND_PATH,     // a file name, taken as it is
    VALUE_KIND_SECTOR_LIST,  // sectors and ascending ranges, "30-33,40": SectorSpans
};

struct OptionInfo {
    OptionId id;
    const char* name;       // "--select"
    const char* shortName;  // "-h", or nullptr
    OptionValue value;
    const char* valueName;  // "INDEX", or nullptr for a flag
    const char* help;       // one line or more, each ending in '\n'
    bool global;            // taken by every command, also before the command's name
    ValueKind kind = VALUE_KIND_NONE;
    uint64_t countMin = 0;  // VALUE_KIND_COUNT: the smallest and largest count taken
    uint64_t countMax = 0;
};

extern const OptionInfo OPTIONS[];
extern const int OPTION_TABLE_SIZE;

struct CommandLine;

// The builds a command works in: the others answer that it is not there.
constexpr unsigned BUILD_HOST = 1;
constexpr unsigned BUILD_WINDOWS = 2;

struct CommandInfo {
    const char* name;
    uint32_t options;     // OptionBit()s the command takes besides the global ones
    int minOperands;
    int maxOperands;       // -1: any number
    const char* synopsis;  // after "flashfs NAME ", such as "IMAGE [--select INDEX]"
    const char* summary;   // one line for the command list
    const char* help;      // what it does, a paragraph or two
    int (*run)(const CommandLine& cl);
    unsigned builds = BUILD_HOST | BUILD_WINDOWS;  // where it does its work
    // IMAGE...: the parser takes any number of operands and --recursive;
    // run hands its report on one image to ReportOnEachImage (batch.h).
    bool severalImages = false;
};

extern const CommandInfo COMMANDS[];
extern const int COMMAND_TABLE_SIZE;

const CommandInfo* FindCommand(const std::string& name);

// The command takes the option besides the global ones: its row names it,
// or it comes with several images (--recursive).
bool CommandTakesOption(const CommandInfo& command, OptionId id);

// The command works in this build (png also needs libpng).
bool InThisBuild(const CommandInfo& command);
const OptionInfo& OptionById(OptionId id);

enum ColourChoice { COLOUR_AUTO, COLOUR_ALWAYS, COLOUR_NEVER };

// The most sectors an image may have: as many as IMAGE_MAX_BYTES holds.
constexpr uint64_t IMAGE_SECTORS_MAX = IMAGE_MAX_BYTES / SECTOR_SIZE;

struct Operand {
    std::string text;
    bool device;  // --device in place of an image
};

// A parsed command line. given[] and value[] hold every option as given;
// number[] the checked value of each one given with a number (a COUNT, an
// ADDRESS...) or a colour choice. The options several commands share are
// also kept in their parsed form.
struct CommandLine {
    const CommandInfo* command;
    std::vector<Operand> operands;
    bool given[OPT_COUNT];
    std::string value[OPT_COUNT];
    uint64_t number[OPT_COUNT];
    RangeOptions range;
    int selected;  // -1 when not given
    ColourChoice colour;
    std::vector<SectorSpan> sectorList;  // --sectors LIST (cat), in the order given
};

// The usage and help of one command, and the list of all of them.
std::string CommandHelp(const CommandInfo& command);
std::string ProgramHelp();

// --- what the run functions share ---

// Prints "flashfs: COMMAND: MESSAGE" on standard error and returns EXIT_TROUBLE.
int Fail(const CommandLine& cl, const std::string& message);

// Opens operand k as the output of a command that writes bytes
// (safe_output.h), every other file operand counting as an input. "-" is
// standard output, refused when it is a terminal: binary bytes there would
// drive it.
bool OpenCommandOutput(const CommandLine& cl, int k, OutputFile& out, std::string& error);

// The same for an output given by an option (-o OUT): every file operand
// is an input.
bool OpenOptionOutput(const CommandLine& cl, const std::string& target, OutputFile& out,
                      std::string& error, OutputMode mode = OUTPUT_REPLACE);

// Loads the first count operands as images (files or --device) with the
// command line's range. With whole, a file's every byte of the area goes to
// whole[k] (LoadImageWhole); the device's stays empty.
bool LoadImages(const CommandLine& cl, int count, AreaImage images[], std::string& error,
                std::vector<unsigned char> whole[] = nullptr);

// The rescue map of an operand's image (loaded already): --map, or
// IMAGE.map beside it (image_map.h). Says on standard error which map was
// found (not with -q) or why one was left alone. Refuses an image whose
// master block the map says is unread: nothing in it can be analysed.
bool AttachImageMap(const CommandLine& cl, const Operand& operand, AreaImage& image,
                    std::string& error, MapReading* reading = nullptr);

// What LoadImages asks of the first count operands together, before any is read.
bool CheckImageOperands(const CommandLine& cl, int count, std::string& error);

// One image (a file, which may have been found in a directory, or --device)
// with the command line's range: the master block alone, and its map.
bool LoadImageOperand(const CommandLine& cl, const Operand& operand, AreaImage& image,
                      std::string& error);

// The selected entry, when given, must be one the viewer could list.
bool CheckSelection(const CommandLine& cl, const AreaImage& image, std::string& error);

NameMode ChosenNameMode(const CommandLine& cl);
bool ChosenColour(const CommandLine& cl);

// --color=auto: colour on a terminal, unless NO_COLOR is set and not empty
// or TERM is "dumb" (either may be null: not set).
bool AutoColour(bool terminal, const char* noColor, const char* term);

// The project's version, from the top CMakeLists.txt.
const char* ProgramVersion();

// The run functions, one file each.
int RunLs(const CommandLine& cl);
int RunMap(const CommandLine& cl);
int RunCheck(const CommandLine& cl);
int RunDiff(const CommandLine& cl);
int RunPng(const CommandLine& cl);
int RunDump(const CommandLine& cl);
int RunInfo(const CommandLine& cl);
int RunCat(const CommandLine& cl);
int RunExtract(const CommandLine& cl);
int RunImage(const CommandLine& cl);
int RunReport(const CommandLine& cl);
int RunScan(const CommandLine& cl);
int RunStat(const CommandLine& cl);
int RunCatalog(const CommandLine& cl);
