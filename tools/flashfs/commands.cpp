/*
 * Holds the option and command tables that drive both argument parsing and help, and the steps
 * commands share once their arguments are parsed. A command's row carries a bit mask of the
 * options it takes, its operand counts and the function to run. A command typically loads its
 * images, checks the selection against the loaded block, then asks for the name and colour modes;
 * a failure at any of these goes through Fail, whose result is the exit code.
 */
#include "commands.h"

#include <cstring>

#include "console.h"
#include "platform.h"
#ifdef _WIN32
#include "device.h"
#endif

// The order of rows is the order in every help text, and the first row is also what OptionById
// falls back on. The last field marks a global option, which needs no bit in a command's mask.
// Each help string needs at least one line of text, since OptionLines prints an option's name only
// along with a help line.
const OptionInfo OPTIONS[] = {
    {OPT_FS_START, "--fs-start", nullptr, VALUE_REQUIRED, "ADDR",
     "device address of the master block, decimal or 0x\n"
     "hex (default 0)\n",
     false},
    {OPT_FS_END, "--fs-end", nullptr, VALUE_REQUIRED, "ADDR",
     "first address past the area (default: start + file\n"
     "size, or start + 496 sectors for a file of only 4096\n"
     "bytes); must lie above the start\n",
     false},
    {OPT_DEVICE, "--device", nullptr, VALUE_NONE, nullptr,
     "in place of an image: read the device through\n"
     "olvaneif.dll (Windows build)\n",
     false},
    {OPT_SELECT, "--select", nullptr, VALUE_REQUIRED, "INDEX",
     "directory index 0..95 of a live entry to select, as\n"
     "in the viewer's list\n",
     false},
    {OPT_COLOR, "--color", nullptr, VALUE_OPTIONAL, "WHEN",
     "auto (default: colour on a terminal), always (also\n"
     "plain --color), never; colour shows the viewer's\n"
     "24-bit colours, otherwise letters\n",
     false},
    {OPT_RAW, "--raw", nullptr, VALUE_NONE, nullptr,
     "names as their stored bytes (default unless the\n"
     "locale is UTF-8: then converted from Shift-JIS)\n",
     false},
    {OPT_JSON, "--json", nullptr, VALUE_NONE, nullptr, "the report as one JSON object\n", false},
    {OPT_OUTPUT, "--output", "-o", VALUE_REQUIRED, "OUT",
     "write to OUT (replaced only once complete) instead\n"
     "of standard output\n",
     false},
    {OPT_DATE, "--date", nullptr, VALUE_NONE, nullptr,
     "put the time of writing in the page (by default the\n"
     "same image always gives the same page)\n",
     false},
    {OPT_HELP, "--help", "-h", VALUE_NONE, nullptr, "this help\n", true},
};
// Taken from the initializer, so a new row needs no count changed by hand.
const int OPTION_TABLE_SIZE = sizeof OPTIONS / sizeof OPTIONS[0];

namespace {

// What a command that can read either a file or the device takes. The png row lists its own bits
// instead, because it leaves out --device.
constexpr uint32_t IMAGE_OPTIONS =
    OptionBit(OPT_FS_START) | OptionBit(OPT_FS_END) | OptionBit(OPT_DEVICE);

}  // namespace

// The two numbers after the option mask are the least and the most operands: diff has 2, 2 because
// it needs both OLD and NEW. --device counts as an operand too, as MatchOption adds one for it. A
// mask of 0, as for dump, still leaves the global options.
const CommandInfo COMMANDS[] = {
    {"ls", IMAGE_OPTIONS | OptionBit(OPT_RAW), 1, 1, "IMAGE", "the live directory entries",
     "One line per live directory entry: index, first sector ('-' for an empty\n"
     "file, 0xNNNN for a value that names no sector), chain length in sectors\n"
     "('!' after it when the chain does not end at FAT_END), name.\n",
     RunLs},
    {"map", IMAGE_OPTIONS | OptionBit(OPT_RAW) | OptionBit(OPT_SELECT) | OptionBit(OPT_COLOR), 1,
     1, "IMAGE", "the 16 x 31 sector map",
     "The viewer's grid of 16 x 31 sectors, row labels the row's first sector;\n"
     "then the selected file's sectors in chain order and a legend.\n",
     RunMap},
    {"check", IMAGE_OPTIONS | OptionBit(OPT_RAW) | OptionBit(OPT_JSON), 1, 1, "IMAGE",
     "a consistency report; exit 1 on problems",
     "A read-only consistency report, one line per problem with its entry or\n"
     "sector, then a summary line. Exit 0 when clean, 1 when problems were found,\n"
     "2 when the input is unusable.\n",
     RunCheck},
    {"diff", IMAGE_OPTIONS | OptionBit(OPT_RAW) | OptionBit(OPT_COLOR), 2, 2, "OLD NEW",
     "entries and sectors that changed; exit 1 on changes",
     "Directory entries and sectors whose state, owner or position changed from\n"
     "OLD to NEW, as a list and as a map. The range options apply to both\n"
     "images. Exit 0 when nothing changed, 1 when something did.\n",
     RunDiff},
    {"png", OptionBit(OPT_FS_START) | OptionBit(OPT_FS_END) | OptionBit(OPT_SELECT), 2, 2,
     "IMAGE OUT.png", "the map as the viewer draws it (host build)",
     "Writes the map as the viewer draws it: 385 x 435 pixels, the same cells,\n"
     "colours and white lines, the selected file's positions in its cells.\n",
     RunPng},
    {"dump", 0, 1, 1, "OUT", "save the device's master block (Windows build)",
     "Reads the master block from the device through olvaneif.dll, as the viewer\n"
     "does, and writes its 4096 bytes to OUT. Prints the device's range, to be\n"
     "given as --fs-start and --fs-end when reading OUT.\n",
     RunDump},
    {"report", IMAGE_OPTIONS | OptionBit(OPT_SELECT) | OptionBit(OPT_OUTPUT) | OptionBit(OPT_DATE),
     1, 1, "IMAGE", "the map, directory and check as one web page",
     "Writes one self-contained HTML page: the map in the viewer's geometry and\n"
     "colours, the directory (choosing a file selects it, as in the viewer), what\n"
     "is known of each sector, the problems check finds and a legend with counts.\n"
     "The page fetches nothing and works without script, apart from choosing.\n",
     RunReport},
};
const int COMMAND_TABLE_SIZE = sizeof COMMANDS / sizeof COMMANDS[0];

// Matches the whole name, with no abbreviations. The pointer is into the static table, so nobody
// frees it; nullptr means there is no such command, and callers test for it.
const CommandInfo* FindCommand(const std::string& name) {
    for (const CommandInfo& c : COMMANDS)
        if (name == c.name)
            return &c;
    return nullptr;
}

const OptionInfo& OptionById(OptionId id) {
    for (const OptionInfo& o : OPTIONS)
        if (o.id == id)
            return o;
    // An id without a row gets the first row, so the returned reference is valid for any id.
    return OPTIONS[0];
}

namespace {

// "  --select INDEX    help" with the help's further lines indented alike.
std::string OptionLines(const OptionInfo& o) {
    std::string head = "  ";
    if (o.shortName != nullptr)
        head += std::string(o.shortName) + ", ";
    head += o.name;
    if (o.value == VALUE_REQUIRED)
        head += std::string(" ") + o.valueName;
    else if (o.value == VALUE_OPTIONAL)
        head += std::string("[=") + o.valueName + "]";
    // The help text starts at this column. A head must leave two spaces before it, so heads of up
    // to 20 characters share a line with the text and longer ones get a line of their own. "
    // --fs-start ADDR" is 17 characters and is padded with 5 spaces.
    const size_t column = 22;
    std::string out;
    const char* line = o.help;
    bool first = true;
    while (*line != '\0') {
        const char* end = strchr(line, '\n');
        size_t n = end != nullptr ? (size_t)(end - line) : strlen(line);
        std::string lead = first ? head : "";
        if (lead.size() + 2 > column) {
            out += lead + "\n";
            lead.clear();
        }
        // Pads the first line's head and the empty lead of the further lines alike, which is what
        // lines the text up.
        lead.resize(column, ' ');
        out += lead + std::string(line, n) + "\n";
        first = false;
        // Steps over the newline only if there was one; a last line without it must stop on the
        // terminator, not past it.
        line += n + (end != nullptr ? 1 : 0);
    }
    return out;
}

}  // namespace

std::string CommandHelp(const CommandInfo& command) {
    std::string out = std::string("usage: flashfs ") + command.name + " " + command.synopsis +
                      " [OPTIONS]\n\n" + command.help + "\noptions:\n";
    for (const OptionInfo& o : OPTIONS)
        if ((command.options & OptionBit(o.id)) != 0 || o.global)
            out += OptionLines(o);
    return out;
}

std::string ProgramHelp() {
    std::string out =
        "usage: flashfs COMMAND [OPTIONS] ARGUMENTS\n"
        "\n"
        "Reads the master block of an Olvane flash file-system area from an image\n"
        "file (its first 4096 bytes are the master block) and shows it.\n"
        "\n"
        "commands:\n";
    for (const CommandInfo& c : COMMANDS) {
        std::string head = std::string("  ") + c.name + " " + c.synopsis;
        // The same layout as in OptionLines with a wider column: a head of up to 30 characters is
        // padded to 32, a longer one puts its summary on the next line. "  png IMAGE OUT.png" is
        // 19 characters and gets 13 spaces.
        if (head.size() + 2 > 32)
            head += "\n" + std::string(32, ' ');
        else
            head.resize(32, ' ');
        out += head + c.summary + "\n";
    }
    out +=
        "\n"
        "IMAGE options: --fs-start ADDR, --fs-end ADDR (decimal or 0x hex) set the\n"
        "area's range; by default it starts at 0 and is as long as the file, or 496\n"
        "sectors when the file holds only the master block. In the Windows build\n"
        "--device in place of IMAGE reads the device through olvaneif.dll.\n"
        "\n"
        "Each command takes --help. Exit codes: 0 done (clean, same), 1 problems or\n"
        "differences found, 2 bad arguments or unusable input.\n";
    return out;
}

// Returns the exit code as well as printing, so that a caller can end with "return Fail(...)". The
// command is still null while the options before its name are parsed, and the message then goes
// out under an empty name.
int Fail(const CommandLine& cl, const std::string& message) {
    PrintError(cl.command != nullptr ? cl.command->name : "", message);
    return EXIT_TROUBLE;
}

namespace {

// The range reaches only the file branch; a device image gets its range from the device. That is
// why LoadImages refuses range options when no operand is a file.
bool LoadOperand(const Operand& operand, const RangeOptions& range, AreaImage& image,
                 std::string& error) {
    if (!operand.device)
        return LoadImageFile(operand.text, range, image, error);
#ifdef _WIN32
    return ReadDeviceImage(image, error);
#else
    error = "--device needs the Windows build, which reads the device through olvaneif.dll";
    return false;
#endif
}

}  // namespace

// Loads the first count operands into images, which must have room for them. The operands must
// exist: RunCommandLine has checked their number against the command's row before it runs the
// command. Loading stops at the first failure, with the earlier images already filled in.
bool LoadImages(const CommandLine& cl, int count, AreaImage images[], std::string& error) {
    bool anyFile = false;
    for (int k = 0; k < count; ++k)
        anyFile = anyFile || !cl.operands[k].device;
    // One file among the operands is enough to allow the options, so a diff of a file against the
    // device may set the file's range.
    if ((cl.range.hasStart || cl.range.hasEnd) && !anyFile) {
        error = "--fs-start and --fs-end set an image file's range; the device gives its own";
        return false;
    }
    for (int k = 0; k < count; ++k)
        if (!LoadOperand(cl.operands[k], cl.range, images[k], error))
            return false;
    return true;
}

// Call it after LoadImages, since it looks the entry up in the loaded block. A negative selection
// means none was asked for and passes.
bool CheckSelection(const CommandLine& cl, const AreaImage& image, std::string& error) {
    if (cl.selected >= 0 && !DirEntryIsLive(image.block, cl.selected)) {
        error = "--select: entry " + std::to_string(cl.selected) + " is not in use";
        return false;
    }
    return true;
}

NameMode ChosenNameMode(const CommandLine& cl) {
    // The "or" binds before the "?:", so either --raw or a locale other than UTF-8 gives the
    // stored bytes.
    return cl.given[OPT_RAW] || !LocaleIsUtf8() ? NAME_RAW : NAME_UTF8;
}

bool ChosenColour(const CommandLine& cl) {
    // The terminal is asked about only for the automatic choice; always and never hold wherever
    // the output goes.
    return cl.colour == COLOUR_ALWAYS || (cl.colour == COLOUR_AUTO && StdoutIsColourTerminal());
}
