/*
 * Parses the arguments into one CommandLine, checks it against the command's row in COMMANDS, then
 * loads the images and runs the command. RunFlashfs drives this in a fixed order: find the row,
 * parse the options, answer --help, check the operand count, and only then call RunCommand, which
 * indexes the operands without checking again. The helpers return false and leave a message in a
 * string; their callers pass it to Fail, which prints it and supplies the exit code. Report text
 * is built whole in memory and written once, so input that fails to load leaves standard output
 * empty.
 */
#include "cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "check.h"
#include "diff.h"
#include "image_input.h"
#include "listing.h"
#include "map_pixels.h"
#include "map_text.h"
#include "names.h"
#include "platform.h"
#ifdef _WIN32
#include "device.h"
#endif
#ifdef FLASHFS_HAVE_PNG
#include "png_out.h"
#endif

namespace {

// Which options a command takes.
enum OptionBits : unsigned {
    // Each value is a separate bit, so a command's row can combine them with | and ParseOptions
    // can test them one at a time.
    OPT_RANGE = 1,    // --fs-start, --fs-end
    OPT_RAW = 2,      // --raw
    OPT_SELECT = 4,   // --select
    OPT_COLOR = 8,    // --color
    OPT_JSON = 16,    // --json
    OPT_DEVICE = 32,  // --device in place of an image
};

// COLOUR_AUTO stays undecided until ChosenColour asks whether standard output is a colour
// terminal.
enum ColourChoice { COLOUR_AUTO, COLOUR_ALWAYS, COLOUR_NEVER };

// One row per command. The same row decides what the parser accepts, how many operands are
// required and which help is printed.
struct CommandInfo {
    const char* name;
    unsigned options;
    // The exact count, neither minimum nor maximum; a --device counts as one operand.
    int operands;
    const char* help;
};

const char USAGE[] =
    "usage: flashfs COMMAND [OPTIONS] ARGUMENTS\n"
    "\n"
    "Reads the master block of an Olvane flash file-system area from an image\n"
    "file (its first 4096 bytes are the master block) and shows it.\n"
    "\n"
    "commands:\n"
    "  ls IMAGE                      the live directory entries\n"
    "  map IMAGE [--select INDEX]    the 16 x 31 sector map\n"
    "  check IMAGE [--json]          a consistency report; exit 1 on problems\n"
    "  diff OLD NEW                  entries and sectors that changed; exit 1 on changes\n"
    "  png IMAGE OUT.png [--select INDEX]\n"
    "                                the map as the viewer draws it (host build)\n"
    "  dump OUT                      save the device's master block (Windows build)\n"
    "\n"
    "IMAGE options: --fs-start ADDR, --fs-end ADDR (decimal or 0x hex) set the\n"
    "area's range; by default it starts at 0 and is as long as the file, or 496\n"
    "sectors when the file holds only the master block. In the Windows build\n"
    "--device in place of IMAGE reads the device through olvaneif.dll.\n"
    "\n"
    "Each command takes --help. Exit codes: 0 done (clean, same), 1 problems or\n"
    "differences found, 2 bad arguments or unusable input.\n";

// Appended to the help of each command that has OPT_RANGE, so the rows of COMMANDS don't repeat
// it.
const char RANGE_HELP[] =
    "  --fs-start ADDR   device address of the master block (default 0)\n"
    "  --fs-end ADDR     first address past the area (default: start + file size,\n"
    "                    or start + 496 sectors for a file of only 4096 bytes);\n"
    "                    must lie above the start\n";

// RunCommand picks the work by comparing these names again, so a new row also needs a branch
// there. Its last branch takes whatever name is left, which is png.
const CommandInfo COMMANDS[] = {
    {"ls", OPT_RANGE | OPT_RAW | OPT_DEVICE, 1,
     "usage: flashfs ls IMAGE [--raw] [--fs-start ADDR] [--fs-end ADDR]\n"
     "\n"
     "One line per live directory entry: index, first sector ('-' for an empty\n"
     "file, 0xNNNN for a value that names no sector), chain length in sectors\n"
     "('!' after it when the chain does not end at FAT_END), name.\n"
     "\n"
     "  --raw             names as their stored bytes (default on a UTF-8 locale:\n"
     "                    converted from Shift-JIS to UTF-8)\n"},
    {"map", OPT_RANGE | OPT_RAW | OPT_SELECT | OPT_COLOR | OPT_DEVICE, 1,
     "usage: flashfs map IMAGE [--select INDEX] [--color[=WHEN]] [--raw]\n"
     "                   [--fs-start ADDR] [--fs-end ADDR]\n"
     "\n"
     "The viewer's grid of 16 x 31 sectors, row labels the row's first sector;\n"
     "then the selected file's sectors in chain order and a legend.\n"
     "\n"
     "  --select INDEX    directory index 0..95 of a live entry to select\n"
     "  --color[=WHEN]    auto (default: colour on a terminal), always, never;\n"
     "                    colour shows the viewer's 24-bit colours, otherwise letters\n"
     "  --raw             names as their stored bytes\n"},
    {"check", OPT_RANGE | OPT_RAW | OPT_JSON | OPT_DEVICE, 1,
     "usage: flashfs check IMAGE [--json] [--raw] [--fs-start ADDR] [--fs-end ADDR]\n"
     "\n"
     "A read-only consistency report, one line per problem with its entry or\n"
     "sector, then a summary line. Exit 0 when clean, 1 when problems were found,\n"
     "2 when the input is unusable.\n"
     "\n"
     "  --json            the report as one JSON object\n"
     "  --raw             names as their stored bytes\n"},
    {"diff", OPT_RANGE | OPT_RAW | OPT_COLOR | OPT_DEVICE, 2,
     "usage: flashfs diff OLD NEW [--color[=WHEN]] [--raw] [--fs-start ADDR]\n"
     "                    [--fs-end ADDR]\n"
     "\n"
     "Directory entries and sectors whose state, owner or position changed from\n"
     "OLD to NEW, as a list and as a map. The range options apply to both\n"
     "images. Exit 0 when nothing changed, 1 when something did.\n"},
    {"png", OPT_RANGE | OPT_SELECT, 2,
     "usage: flashfs png IMAGE OUT.png [--select INDEX] [--fs-start ADDR]\n"
     "                   [--fs-end ADDR]\n"
     "\n"
     "Writes the map as the viewer draws it: 385 x 435 pixels, the same cells,\n"
     "colours and white lines, the selected file's positions in its cells.\n"
     "\n"
     "  --select INDEX    directory index 0..95 of a live entry to select\n"},
    {"dump", 0, 1,
     "usage: flashfs dump OUT\n"
     "\n"
     "Reads the master block from the device through olvaneif.dll, as the viewer\n"
     "does, and writes its 4096 bytes to OUT. Prints the device's range, to be\n"
     "given as --fs-start and --fs-end when reading OUT.\n"},
};

// An operand keeps its place on the command line, so "diff --device NEW" compares the device as
// OLD with the file NEW.
struct Operand {
    std::string text;
    // Kept apart from the text because a file may itself be called --device: after "--" that word
    // is stored with device false.
    bool device;
};

struct CommandLine {
    // Points into COMMANDS; null until the command's name has been found there.
    const CommandInfo* command;
    std::vector<Operand> operands;
    RangeOptions range;
    bool raw;
    bool json;
    bool help;
    int selected;  // -1 when not given
    ColourChoice colour;
};

// Returns the exit code so that callers can write "return Fail(...)". An empty command name drops
// its own ": " as well, for errors that come before a command is known.
int Fail(const char* command, const std::string& message) {
    fprintf(stderr, "flashfs: %s%s%s\n", command, *command ? ": " : "", message.c_str());
    return EXIT_TROUBLE;
}

// VALUE_MISSING is separate from NO_MATCH so that "--select" as the last argument is reported as
// lacking its index, not as an unknown option.
enum OptionMatch { NO_MATCH, VALUE_GIVEN, VALUE_MISSING };

// Matches "--name VALUE" or "--name=VALUE" at argv[k]; for the first form k
// moves on to the value.
OptionMatch MatchValueOption(int argc, char** argv, int& k, const std::string& name,
                             std::string& value) {
    std::string arg = argv[k];
    if (arg == name) {
        // k is left alone here, so it never runs past argv.
        if (k + 1 >= argc)
            return VALUE_MISSING;
        // The next argument is taken whatever it looks like, even when it starts with '-'; whether
        // it makes sense is left to the caller's parsing.
        value = argv[++k];
        return VALUE_GIVEN;
    }
    // Comparing the '=' too keeps a longer option with the same beginning from matching. With
    // "--select=5" the first 9 characters are compared and the value is "5"; "--select=" gives an
    // empty value.
    if (arg.compare(0, name.size() + 1, name + "=") == 0) {
        value = arg.substr(name.size() + 1);
        return VALUE_GIVEN;
    }
    return NO_MATCH;
}

// The error string must be empty on entry, since its being empty is the result. A separate flag
// records that the option was given because 0 is a valid address and could not serve as "not set".
bool SetAddress(const std::string& name, OptionMatch match, const std::string& value, bool& has,
                uint32_t& address, std::string& error) {
    if (match == VALUE_MISSING)
        error = name + " needs an address";
    else if (has)
        error = name + " given twice";
    else if (!ParseAddress(value, address))
        error = name + ": '" + value + "' is no address (decimal or 0x hex, at most 0xFFFFFFFF)";
    else
        has = true;
    return error.empty();
}

bool SetSelection(OptionMatch match, const std::string& value, int& selected, std::string& error) {
    // The range is tested while the value is still unsigned. Cast to int first, 0xFFFFFFFF would
    // turn into -1 and pass for "not given".
    uint32_t index;
    if (match == VALUE_MISSING)
        error = "--select needs a directory index";
    else if (selected >= 0)
        error = "--select given twice";
    else if (!ParseAddress(value, index) || index >= (uint32_t)DIR_ENTRY_COUNT)
        error = "--select: '" + value + "' is no directory index 0..95";
    else
        selected = (int)index;
    return error.empty();
}

// Returns false with the message for a bad command line.
bool ParseOptions(int argc, char** argv, int first, CommandLine& cl, std::string& error) {
    const unsigned allowed = cl.command->options;
    // Set by "--"; from then on arguments that start with '-' are operands too.
    bool onlyOperands = false;
    for (int k = first; k < argc; ++k) {
        std::string arg = argv[k];
        // A lone "-" and an empty argument count as operands. The empty test must come before
        // arg[0] is looked at.
        if (onlyOperands || arg == "-" || arg.empty() || arg[0] != '-') {
            cl.operands.push_back({arg, false});
            continue;
        }
        if (arg == "--") {
            onlyOperands = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on after --help, so a bad option later on the line is still an error.
            cl.help = true;
            continue;
        }
        std::string value;
        // Assigned only when the command allows the option; the && keeps the bodies below from
        // reading it otherwise.
        OptionMatch m;
        if ((allowed & OPT_RANGE) != 0 &&
            (m = MatchValueOption(argc, argv, k, "--fs-start", value)) != NO_MATCH) {
            if (!SetAddress("--fs-start", m, value, cl.range.hasStart, cl.range.start, error))
                return false;
            continue;
        }
        if ((allowed & OPT_RANGE) != 0 &&
            (m = MatchValueOption(argc, argv, k, "--fs-end", value)) != NO_MATCH) {
            if (!SetAddress("--fs-end", m, value, cl.range.hasEnd, cl.range.end, error))
                return false;
            continue;
        }
        if ((allowed & OPT_SELECT) != 0 &&
            (m = MatchValueOption(argc, argv, k, "--select", value)) != NO_MATCH) {
            if (!SetSelection(m, value, cl.selected, error))
                return false;
            continue;
        }
        if ((allowed & OPT_COLOR) != 0 && (arg == "--color" || arg.compare(0, 8, "--color=") == 0)) {
            // A bare --color means always and does not take the next argument: in "--color never"
            // the word "never" becomes an operand. When the option is repeated, the last one
            // counts.
            std::string when = arg == "--color" ? "always" : arg.substr(8);
            if (when == "auto")
                cl.colour = COLOUR_AUTO;
            else if (when == "always")
                cl.colour = COLOUR_ALWAYS;
            else if (when == "never")
                cl.colour = COLOUR_NEVER;
            else {
                error = "--color: '" + when + "' is none of auto, always, never";
                return false;
            }
            continue;
        }
        if ((allowed & OPT_RAW) != 0 && arg == "--raw") {
            cl.raw = true;
            continue;
        }
        if ((allowed & OPT_JSON) != 0 && arg == "--json") {
            cl.json = true;
            continue;
        }
        if ((allowed & OPT_DEVICE) != 0 && arg == "--device") {
            cl.operands.push_back({arg, true});
            continue;
        }
        // An option that exists but is not in this command's mask also ends up here, such as
        // --json given to ls.
        error = "unknown option '" + arg + "'";
        return false;
    }
    return true;
}

// True for empty text as well, since 0 of 0 bytes are written. Success may only mean that the text
// is buffered; RunFlashfs flushes to find out.
bool WriteOut(const std::string& text) {
    return fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

// Reads one image, from a file or the device.
bool LoadOperand(const Operand& operand, const RangeOptions& range, AreaImage& image,
                 std::string& error) {
    if (!operand.device)
        return LoadImageFile(operand.text, range, image, error);
#ifdef _WIN32
    // The range options are not passed on, as the device supplies its own range.
    return ReadDeviceImage(image, error);
#else
    error = "--device needs the Windows build, which reads the device through olvaneif.dll";
    return false;
#endif
}

NameMode ChosenNameMode(const CommandLine& cl) {
    // The || binds tighter than the ?:, so either --raw or a locale other than UTF-8 selects raw
    // names.
    return cl.raw || !LocaleIsUtf8() ? NAME_RAW : NAME_UTF8;
}

bool ChosenColour(const CommandLine& cl) {
    return cl.colour == COLOUR_ALWAYS || (cl.colour == COLOUR_AUTO && StdoutIsColourTerminal());
}

// The selected entry must be one the viewer could list.
bool CheckSelection(const CommandLine& cl, const AreaImage& image, std::string& error) {
    // With no selection, -1 passes at once. Any other value was limited to 0..95 by SetSelection,
    // so it is a valid directory index.
    if (cl.selected >= 0 && !DirEntryIsLive(image.block, cl.selected)) {
        error = "--select: entry " + std::to_string(cl.selected) + " is not in use";
        return false;
    }
    return true;
}

#ifdef _WIN32
int RunDump(const CommandLine& cl) {
    AreaImage image;
    std::string error;
    // The device is read before OUT is opened, so a failed read does not empty an existing file.
    if (!ReadDeviceImage(image, error))
        return Fail("dump", error);
    const std::string& path = cl.operands[0].text;
    // Binary mode, because text mode on Windows would write each 0x0A byte as two bytes.
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return Fail("dump", path + ": cannot create: " + strerror(errno));
    // The outcome is kept rather than acted on, so that the file is closed on either path.
    bool written = fwrite(image.block.bytes, 1, SECTOR_SIZE, f) == (size_t)SECTOR_SIZE;
    // fclose comes first in the condition so that it always runs: it can report a write that fails
    // only on flushing, and Windows does not delete a file that is still open here.
    if (fclose(f) != 0 || !written) {
        // Half a master block would pass for a damaged one.
        remove(path.c_str());
        return Fail("dump", path + ": cannot write the master block");
    }
    char text[200];
    snprintf(text, sizeof text,
             "%s: the master block, 4096 bytes; the device's area is --fs-start 0x%08lX "
             "--fs-end 0x%08lX\n",
             path.c_str(), (unsigned long)image.fsStart, (unsigned long)image.fsEnd);
    return WriteOut(text) ? EXIT_OK : EXIT_TROUBLE;
}
#endif

int RunCommand(const CommandLine& cl) {
    const char* name = cl.command->name;
    std::string error;
    // Handled before the image loading below, because dump's operand is a file to write, not an
    // image to read.
    if (strcmp(name, "dump") == 0) {
#ifdef _WIN32
        return RunDump(cl);
#else
        return Fail(name, "dump needs the Windows build, which reads the device through olvaneif.dll");
#endif
    }
#ifndef FLASHFS_HAVE_PNG
    if (strcmp(name, "png") == 0)
        return Fail(name, "png is not in this build (it needs libpng)");
#endif

    // The images the command reads, in operand order.
    int images = strcmp(name, "diff") == 0 ? 2 : 1;
    bool anyFile = false;
    for (int k = 0; k < images; ++k)
        anyFile = anyFile || !cl.operands[k].device;
    // One file is enough for the range to have a use: diff of a file and the device accepts it and
    // applies it to the file.
    if ((cl.range.hasStart || cl.range.hasEnd) && !anyFile)
        return Fail(name, "--fs-start and --fs-end set an image file's range; the device gives its own");
    AreaImage image[2];
    for (int k = 0; k < images; ++k)
        if (!LoadOperand(cl.operands[k], cl.range, image[k], error))
            return Fail(name, error);
    // Tested against the first image; commands without --select still hold -1 here and pass.
    if (!CheckSelection(cl, image[0], error))
        return Fail(name, error);

    const NameMode mode = ChosenNameMode(cl);
    int result = EXIT_OK;
    std::string out;
    if (strcmp(name, "ls") == 0) {
        out = FormatListing(image[0], mode);
    } else if (strcmp(name, "map") == 0) {
        out = FormatMap(image[0], cl.selected, mode, ChosenColour(cl));
    } else if (strcmp(name, "check") == 0) {
        std::vector<Problem> problems =
            CheckMasterBlock(image[0].block, image[0].fsStart, image[0].fsEnd);
        // The JSON form takes no name mode, so --raw has no effect on it.
        out = cl.json ? FormatCheckJson(image[0], problems) : FormatCheckText(image[0], problems, mode);
        result = problems.empty() ? EXIT_OK : EXIT_FOUND;
    } else if (strcmp(name, "diff") == 0) {
        DiffResult diff = DiffImages(image[0], image[1], mode, ChosenColour(cl));
        out = diff.text;
        result = diff.entriesChanged + diff.sectorsChanged == 0 ? EXIT_OK : EXIT_FOUND;
    } else {
#ifdef FLASHFS_HAVE_PNG
        // Only png reaches this branch, and its result goes to the file. The text stays empty, so
        // nothing is printed on success.
        SectorMap map = BuildSectorMap(image[0].block, image[0].fsStart, image[0].fsEnd, cl.selected);
        if (!WritePngFile(cl.operands[1].text, RenderMapPixels(map), MAP_WIDTH,
                          MAP_HEIGHT, error))
            return Fail(name, error);
#endif
    }
    if (!WriteOut(out))
        return Fail(name, "cannot write to standard output");
    return result;
}

}  // namespace

int RunFlashfs(int argc, char** argv) {
    if (argc < 2)
        return Fail("", "no command given (flashfs --help lists them)");
    std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        fputs(USAGE, stdout);
        return EXIT_OK;
    }
    CommandLine cl{};
    // Zero-initialising has left this at 0, which is a valid directory index, so "not given" has
    // to be set explicitly.
    cl.selected = -1;
    cl.colour = COLOUR_AUTO;
    for (const CommandInfo& info : COMMANDS)
        if (command == info.name)
            cl.command = &info;
    if (cl.command == nullptr)
        return Fail("", "unknown command '" + command + "' (flashfs --help lists them)");
    std::string error;
    if (!ParseOptions(argc, argv, 2, cl, error))
        return Fail(cl.command->name, error + " (flashfs " + cl.command->name + " --help)");
    // Comes before the operand count is checked, so "flashfs ls --help" works without an image.
    if (cl.help) {
        fputs(cl.command->help, stdout);
        if ((cl.command->options & OPT_RANGE) != 0)
            fputs(RANGE_HELP, stdout);
        if ((cl.command->options & OPT_DEVICE) != 0)
            fputs("  --device          in place of an image: read the device through olvaneif.dll\n"
                  "                    (Windows build)\n",
                  stdout);
        return EXIT_OK;
    }
    // RunCommand and RunDump rely on this check when they index the operands.
    if ((int)cl.operands.size() != cl.command->operands) {
        return Fail(cl.command->name, "takes " + std::to_string(cl.command->operands) +
                                       (cl.command->operands == 1 ? " argument" : " arguments") +
                                       ", not " + std::to_string(cl.operands.size()) +
                                       " (flashfs " + cl.command->name + " --help)");
    }
    int result = RunCommand(cl);
    // Buffered output can fail as late as this, on a full disk for instance. The failure then
    // replaces the command's own result, so a caller does not take a cut-off report for a complete
    // one.
    if (fflush(stdout) != 0 || ferror(stdout))
        return Fail(cl.command->name, "cannot write to standard output");
    return result;
}
