/*
 * Holds the command line's two tables and the helpers that commands share. A COMMANDS row carries
 * an option mask, help text and the function to run; an OPTIONS row says how an option is spelled
 * and described, and the help functions join both into text. The other helpers mostly take a
 * parsed CommandLine: LoadImages checks the operands together, loads them and attaches rescue
 * maps, CheckSelection then looks at the loaded directory, and png and report open their output
 * only after that. Loaders and openers return false with a message in error, which callers pass to
 * Fail.
 */
#include "commands.h"

#include <cstdlib>
#include <cstring>

#include "console.h"
#include "platform.h"
#include "read_words.h"
#ifdef _WIN32
#include "device.h"
#endif

// Help lists options in the order of these rows. Each help text is split at its newlines by
// OptionLines, so a line has to be broken by hand to fit beside the option column. Two rows share
// the spelling --sectors: OPT_SECTORS is a count and belongs to image, OPT_SECTOR_LIST is a list
// and belongs to cat. The spelling alone therefore does not identify an option; the command's mask
// is needed too, and no command may have both bits.
const OptionInfo OPTIONS[] = {
    {OPT_FS_START, "--fs-start", nullptr, VALUE_REQUIRED, "ADDR",
     "device address of the master block, decimal or 0x\n"
     "hex (default 0)\n",
     false, VALUE_KIND_ADDRESS},
    {OPT_FS_END, "--fs-end", nullptr, VALUE_REQUIRED, "ADDR",
     "first address past the area (default: start + file\n"
     "size, or start + 496 sectors for a file of only 4096\n"
     "bytes); must lie above the start\n",
     false, VALUE_KIND_ADDRESS},
    {OPT_OFFSET, "--offset", nullptr, VALUE_REQUIRED, "BYTES",
     "where byte 0 of the area lies in the file, for a dump\n"
     "of the whole chip (default 0; scan finds it); the\n"
     "area alone is read, by default at most 496 sectors\n",
     false, VALUE_KIND_BYTES},
    {OPT_DEVICE, "--device", nullptr, VALUE_NONE, nullptr,
     "in place of an image: read the device through\n"
     "olvaneif.dll (Windows build)\n",
     false},
    {OPT_SELECT, "--select", nullptr, VALUE_REQUIRED, "INDEX",
     "directory index 0..95 of a live entry to select, as\n"
     "in the viewer's list\n",
     false, VALUE_KIND_ENTRY},
    {OPT_COLOR, "--color", nullptr, VALUE_OPTIONAL, "WHEN",
     "map and diff: auto (default: colour on a terminal,\n"
     "unless NO_COLOR is set or TERM is dumb), always\n"
     "(also plain --color), never; colour shows the\n"
     "viewer's 24-bit colours under the letters\n",
     true, VALUE_KIND_COLOUR},
    {OPT_RAW, "--raw", nullptr, VALUE_NONE, nullptr,
     "names as their stored bytes (default unless the\n"
     "locale is UTF-8: then converted from Shift-JIS)\n",
     false},
    {OPT_JSON, "--json", nullptr, VALUE_NONE, nullptr,
     "the report as one JSON object; of several images,\n"
     "one object a line (JSON Lines)\n",
     false},
    {OPT_BARE, "--bare", nullptr, VALUE_NONE, nullptr,
     "the map alone, 385 x 435 pixels exactly as the\n"
     "viewer draws it: no title, no legend\n",
     false},
    {OPT_QUIET, "--quiet", "-q", VALUE_NONE, nullptr,
     "nothing on standard output but the data asked for\n"
     "there (cat's bytes, report's page, png -): the\n"
     "exit code tells; errors still go to standard error\n",
     true},
    {OPT_ALL, "--all", nullptr, VALUE_NONE, nullptr,
     "also the entries not in use that still hold a name\n"
     "or a first sector (deleted: byte 0 is 0x00; erased:\n"
     "0xFF), with the rest of the name\n",
     false},
    {OPT_OUTPUT, "--output", "-o", VALUE_REQUIRED, "OUT",
     "write to OUT (replaced only once complete) instead\n"
     "of standard output\n",
     false, VALUE_KIND_PATH},
    {OPT_DELETED, "--deleted", nullptr, VALUE_NONE, nullptr,
     "also entries not in use, read along the FAT as it\n"
     "stands now, which may no longer be theirs\n",
     false},
    {OPT_FORCE, "--force", nullptr, VALUE_NONE, nullptr,
     "replace what is there already: files in DIR, an\n"
     "earlier image and its map (a symbolic link is\n"
     "replaced itself, never followed)\n",
     false},
    {OPT_SECTOR, "--sector", nullptr, VALUE_REQUIRED, "S",
     "explain the cell of sector S (0..495) instead of an\n"
     "entry; --select chooses the map's selection\n",
     false, VALUE_KIND_SECTOR},
    {OPT_MAX, "--max", nullptr, VALUE_REQUIRED, "N",
     "print at most N problems (the summary still counts\n"
     "them all; JSON always holds all)\n",
     false, VALUE_KIND_COUNT, 0, 1000000},
    {OPT_RETRIES, "--retries", nullptr, VALUE_REQUIRED, "N",
     "reads of a failing sector alone after its first\n"
     "failure, before it counts as unreadable (default 3)\n",
     false, VALUE_KIND_COUNT, 0, 1000000},
    {OPT_RESUME, "--resume", nullptr, VALUE_NONE, nullptr,
     "go on with OUT and OUT.map: read only what the map\n"
     "does not mark as read, updating both in place\n",
     false},
    {OPT_SECTORS, "--sectors", nullptr, VALUE_REQUIRED, "N",
     "sectors in the image (default 496; more for a\n"
     "larger area)\n",
     false, VALUE_KIND_COUNT, 1, IMAGE_SECTORS_MAX},
    {OPT_DATE, "--date", nullptr, VALUE_NONE, nullptr,
     "put the time of writing in the page (by default the\n"
     "same image always gives the same page)\n",
     false},
    {OPT_LIBRARY, "--library", nullptr, VALUE_REQUIRED, "PATH",
     "the device library to load in place of the\n"
     "olvaneif.dll beside flashfs.exe (Windows build)\n",
     false, VALUE_KIND_PATH},
    {OPT_MAP, "--map", nullptr, VALUE_REQUIRED, "FILE",
     "the image's rescue map (a ddrescue mapfile, as\n"
     "flashfs image writes): sectors it marks bad or never\n"
     "tried are shown as unread, never as content; by\n"
     "default IMAGE.map beside the image when it is safe\n"
     "to trust (see the manual); diff refuses it\n",
     false, VALUE_KIND_PATH},
    {OPT_SECTOR_LIST, "--sectors", nullptr, VALUE_REQUIRED, "LIST",
     "instead of INDEX: these sectors' bytes, in this\n"
     "order, such as 30-33,40 (0..495, ranges ascending,\n"
     "repeats allowed)\n",
     false, VALUE_KIND_SECTOR_LIST},
    {OPT_ORPHANS, "--orphans", nullptr, VALUE_NONE, nullptr,
     "also each orphan run (sectors on no live entry's\n"
     "chain) and the first sector of each unused entry\n"
     "whose chain was freed, as files of their own\n",
     false},
    {OPT_RECURSIVE, "--recursive", "-r", VALUE_NONE, nullptr,
     "a DIRECTORY given as an image: also the files in the\n"
     "directories below it (links to a directory are not\n"
     "followed)\n",
     false},
    {OPT_JOBS, "--jobs", "-j", VALUE_REQUIRED, "N",
     "read and hash in N threads (default: one a core)\n",
     false, VALUE_KIND_COUNT, 1, 1024},
    {OPT_EXPORT, "--export", nullptr, VALUE_REQUIRED, "DIR",
     "write the catalogue's tables into DIR as JSON Lines,\n"
     "TABLE.jsonl each, instead of adding dumps\n",
     false, VALUE_KIND_PATH},
    {OPT_HELP, "--help", "-h", VALUE_NONE, nullptr, "this help\n", true},
    {OPT_VERSION, "--version", nullptr, VALUE_NONE, nullptr, "the program's version\n", true},
};
// Computed from the array, so a new row needs no count changed by hand.
const int OPTION_TABLE_SIZE = sizeof OPTIONS / sizeof OPTIONS[0];

namespace {

// The masks are 32 bits wide and OPTIONS already has 29 rows, so an option whose bit lay above bit
// 31 could not be kept in them. These four options describe an image file; CheckImageOperands
// refuses the range ones when every operand is the device.
constexpr uint32_t FILE_OPTIONS =
    OptionBit(OPT_FS_START) | OptionBit(OPT_FS_END) | OptionBit(OPT_OFFSET) | OptionBit(OPT_MAP);
// Kept apart from IMAGE_OPTIONS because dump and image always read the device: they need --library
// but have no use for --device or a file's range.
constexpr uint32_t DEVICE_OPTIONS = OptionBit(OPT_LIBRARY);
// For commands whose input may be a file or the device. png takes FILE_OPTIONS alone, as it is
// built for the host only.
constexpr uint32_t IMAGE_OPTIONS = FILE_OPTIONS | OptionBit(OPT_DEVICE) | DEVICE_OPTIONS;

}  // namespace

// The order of the rows is the order in the program's help. The two numbers after the mask go with
// the operands the synopsis shows, as 1 and 2 for "IMAGE [INDEX]"; the last flag, severalImages,
// is what adds -r and the paragraph on several reports. The table names the run functions in every
// build, even of commands that build leaves out, so each must be defined everywhere. That is why
// RunPng and RunImage have a second body that only fails with a message.
const CommandInfo COMMANDS[] = {
    {"ls", IMAGE_OPTIONS | OptionBit(OPT_RAW) | OptionBit(OPT_ALL) | OptionBit(OPT_JSON), 1, 1,
     "IMAGE...", "the live directory entries",
     "One line per live directory entry: index, first sector ('-' for an empty\n"
     "file, 0xNNNN for a value that names no sector), chain length in sectors\n"
     "('!' after it when the chain does not end at FAT_END), name. With --all\n"
     "also the deleted and erased entries that still hold something, marked\n"
     "so, with the rest of their name (byte 0 is lost) and their chain as the\n"
     "FAT stands now.\n",
     RunLs, BUILD_HOST | BUILD_WINDOWS, true},
    {"map", IMAGE_OPTIONS | OptionBit(OPT_RAW) | OptionBit(OPT_SELECT) | OptionBit(OPT_COLOR) |
                OptionBit(OPT_JSON),
     1, 1, "IMAGE", "the 16 x 31 sector map",
     "The viewer's grid of 16 x 31 sectors, row labels the row's first sector;\n"
     "then the selected file's sectors in chain order and a legend. With --json,\n"
     "every cell in sector order, with its FAT value, as info --sector gives it.\n",
     RunMap},
    {"check", IMAGE_OPTIONS | OptionBit(OPT_RAW) | OptionBit(OPT_JSON) | OptionBit(OPT_MAX), 1, 1,
     "IMAGE...",
     "a consistency report; exit 1 on problems",
     "A read-only consistency report, one line per problem with its entry or\n"
     "sector, then a summary line. Exit 0 when clean, 1 when problems were found,\n"
     "2 when the input is unusable.\n",
     RunCheck, BUILD_HOST | BUILD_WINDOWS, true},
    {"diff", IMAGE_OPTIONS | OptionBit(OPT_RAW) | OptionBit(OPT_COLOR) | OptionBit(OPT_JSON), 2, 2,
     "OLD NEW", "what changed; exit 1 on changes",
     "Directory entries and sectors whose state, owner or position changed from\n"
     "OLD to NEW, as a list and as a map, then the files whose content and the\n"
     "sectors whose bytes changed, and a line saying what was compared; with\n"
     "--json as one JSON object. An image of the master block alone, or the\n"
     "device, is compared by its master block only. The range options apply to\n"
     "both images. Exit 0 when nothing changed, 1 when something did.\n",
     RunDiff},
    {"png", FILE_OPTIONS | OptionBit(OPT_SELECT) | OptionBit(OPT_BARE), 2, 2,
     "IMAGE OUT.png", "the map as the viewer draws it (host build)",
     "Writes the map as the viewer draws it, 385 x 435 pixels with the same\n"
     "cells, colours and white lines and the selected file's positions in its\n"
     "cells, under a title line (the image's name and range) and above a\n"
     "legend (each state's colour, word and number of cells). OUT.png is\n"
     "replaced only once written whole, and never when it is the image; '-'\n"
     "writes standard output.\n",
     RunPng, BUILD_HOST},
    {"dump", DEVICE_OPTIONS, 1, 1, "OUT", "save the device's master block (Windows build)",
     "Reads the master block from the device through olvaneif.dll, as the viewer\n"
     "does, and writes its 4096 bytes to OUT. Prints the device's range, to be\n"
     "given as --fs-start and --fs-end when reading OUT.\n",
     RunDump, BUILD_WINDOWS},
    {"info", IMAGE_OPTIONS | OptionBit(OPT_RAW) | OptionBit(OPT_JSON) | OptionBit(OPT_SECTOR) |
                 OptionBit(OPT_SELECT),
     1, 2, "IMAGE [INDEX]", "everything about one entry, or one cell",
     "Everything about directory entry INDEX: its 32 bytes in hex and as text,\n"
     "whether it is live, deleted or erased, its name and first sector, and its\n"
     "chain step by step: each sector, the FAT value read there, its state on\n"
     "the map (with this entry selected), the other entries whose chains reach\n"
     "it and the one that decides its cell; then why the walk stopped.\n"
     "With --sector S instead: that cell's address, FAT value, state, every\n"
     "entry reaching it and which decides it (the map as with --select, if given).\n"
     "INDEX goes with one IMAGE; --sector S with several.\n",
     RunInfo, BUILD_HOST | BUILD_WINDOWS, true},
    {"cat", IMAGE_OPTIONS | OptionBit(OPT_OUTPUT) | OptionBit(OPT_DELETED) | OptionBit(OPT_SECTOR_LIST),
     1, 2, "IMAGE INDEX", "a file's content, or raw sectors by number",
     "Writes the content of entry INDEX's file: its chain's sectors in chain\n"
     "order, 4096 bytes each. The format records no file length, so the last\n"
     "sector comes whole, with whatever follows the data in it. IMAGE must hold\n"
     "the whole area, not only the master block. A chain that breaks: what the\n"
     "walk reached is written, standard error says where and why, exit 1; so\n"
     "when its content stops before a sector that is not the file's, and when\n"
     "the image lacks a sector or its map marks one unread (filled with 0xFF).\n"
     "With --sectors LIST instead of INDEX: those sectors' bytes as they stand,\n"
     "sector 0 included. A sector past the area's end is refused (exit 2, nothing\n"
     "written); one the image lacks bytes of, or a rescue map marks unread, is\n"
     "filled with 0xFF and named on standard error, exit 1.\n",
     RunCat},
    {"extract", IMAGE_OPTIONS | OptionBit(OPT_DELETED) | OptionBit(OPT_FORCE) | OptionBit(OPT_ORPHANS),
     2, 2, "IMAGE DIR",
     "every file into DIR, with a manifest",
     "Writes every live file (with --deleted also the deleted and erased ones)\n"
     "into DIR, created if missing, and MANIFEST.tsv listing index, name bytes\n"
     "in hex, the file name written, sectors and how the chain ended. Names are\n"
     "made safe: converted from Shift-JIS, separators, controls and reserved\n"
     "names escaped, duplicates (also by case) suffixed with the entry index.\n"
     "Nothing in DIR is replaced without --force; nothing is written outside it.\n"
     "With --orphans also orphan-SSS (an orphan run from sector SSS, with\n"
     "-entry-JJ-NAME when unused entry JJ starts it) and freed-SSS-entry-JJ-NAME\n"
     "(the one sector left of an unused entry whose chain was freed).\n"
     "Exit 1 when some file could not be read whole (see the manifest).\n",
     RunExtract},
    {"image",
     DEVICE_OPTIONS | OptionBit(OPT_RETRIES) | OptionBit(OPT_RESUME) | OptionBit(OPT_SECTORS) |
         OptionBit(OPT_FORCE),
     1, 1, "OUT",
     "the device's whole area into an image and a map",
     "Reads the area from the device through olvaneif.dll into the raw image OUT\n"
     "(sector i at 4096 x i, 0xFF where nothing was read), which ends where the\n"
     "area does, so that read back it has the device's area; and writes OUT.map,\n"
     "a GNU ddrescue mapfile of what was read (+), unreadable (-) and never\n"
     "tried (?). Large reads while they succeed; a failed read is split down to\n"
     "sectors, each tried again before it is given up. An existing OUT is kept\n"
     "unless --resume goes on with it or --force replaces it.\n"
     "Ctrl+C stops with the image and map written so far. Exit 0 when every\n"
     "sector in the area was read, 1 when some were unreadable, 2 when the\n"
     "device or the files failed, or on Ctrl+C.\n",
     RunImage, BUILD_WINDOWS},
    {"report", IMAGE_OPTIONS | OptionBit(OPT_SELECT) | OptionBit(OPT_OUTPUT) | OptionBit(OPT_DATE),
     1, 1, "IMAGE", "the map, directory and check as one web page",
     "Writes one self-contained HTML page: the map in the viewer's geometry and\n"
     "colours, the directory (choosing a file selects it, as in the viewer), what\n"
     "is known of each sector, the problems check finds and a legend with counts.\n"
     "The page fetches nothing and works without script, apart from choosing.\n",
     RunReport},
    {"scan", OptionBit(OPT_JSON), 1, 1, "DUMP", "where a master block may begin in a larger dump",
     "Reads DUMP (a file, or '-' for standard input) through once and lists the\n"
     "offsets, at 4 KiB steps, where a plausible master block begins, best\n"
     "first, each with the facts that make it plausible: FAT entry 0 is\n"
     "FAT_SYSTEM, the FAT holds markers and sector numbers, the names are\n"
     "printable, the first sectors are file sectors, the chains end at FAT_END.\n"
     "Each offset is as --offset takes it. Plausible is not proven: check the\n"
     "area there. Exit 0 when one was found, 1 when none was.\n",
     RunScan},
    {"stat", IMAGE_OPTIONS | OptionBit(OPT_JSON), 1, 1, "IMAGE...",
     "a summary: sectors, entries, problems, digests",
     "A summary of the image: its length against the area's, the map's sectors\n"
     "by state, the directory entries by use, check's problems and warnings by\n"
     "kind, the SHA-256 of the master block, of the whole file (as read) and of\n"
     "the area, and, when a rescue map was read with the image, the sectors it\n"
     "says were never read. What is not known (the file's digest for the\n"
     "device, the area's for a short image) is said. Exit 0 whatever check\n"
     "finds; 2 when the input is unusable.\n",
     RunStat, BUILD_HOST | BUILD_WINDOWS, true},
    {"catalog", OptionBit(OPT_JOBS) | OptionBit(OPT_EXPORT), 1, -1, "DB IMAGE...",
     "every dump into a SQLite catalogue (host build)",
     "Adds each IMAGE, and every file under an IMAGE that is a directory, to\n"
     "the SQLite database DB (created if missing): one row per distinct dump\n"
     "by its SHA-256, each path it was seen under, its entries with the digest\n"
     "of the content cat gives, its problems in check's words and each\n"
     "sector's state. A file seen before (same path, size and time) is not\n"
     "read again, nor analysed again when its digest is there. Each dump goes\n"
     "in in one transaction; several runs may share DB. A file that is no dump\n"
     "is named on standard error and left out, and the exit is 2 at the end.\n"
     "With --export DIR the tables are written out as JSON Lines instead.\n",
     RunCatalog, BUILD_HOST},
};
// Follows the array in the same way as OPTION_TABLE_SIZE.
const int COMMAND_TABLE_SIZE = sizeof COMMANDS / sizeof COMMANDS[0];

// Names must match exactly, without abbreviations. InThisBuild is not asked here, so a command of
// another build is found as well, and its run function can then say which build it needs.
const CommandInfo* FindCommand(const std::string& name) {
    for (const CommandInfo& c : COMMANDS)
        if (name == c.name)
            return &c;
    // An unknown name gives null, which the caller has to test before using the result.
    return nullptr;
}

// --recursive is in no row's mask; it follows severalImages instead. So ls, check, info and stat
// take -r without naming it, while report does not. Code that tests the mask directly would miss
// this.
bool CommandTakesOption(const CommandInfo& command, OptionId id) {
    return (command.options & OptionBit(id)) != 0 || (id == OPT_RECURSIVE && command.severalImages);
}

// The reference is to a row of the static table, so it stays valid for the whole run.
const OptionInfo& OptionById(OptionId id) {
    for (const OptionInfo& o : OPTIONS)
        if (o.id == id)
            return o;
    // A reference must name something, so an id without a row yields the first one, --fs-start. An
    // OptionId added without its row would show up as that option.
    return OPTIONS[0];
}

namespace {

// "  --select INDEX    help" with the help's further lines indented alike.
std::string OptionLines(const OptionInfo& o) {
    // Builds the part left of the help text: short name if there is one, long name, then the
    // value. A required value follows a space, as in "-o, --output OUT"; an optional one is shown
    // as "--color[=WHEN]", since it is joined by an equals sign.
    std::string head = "  ";
    if (o.shortName != nullptr)
        head += std::string(o.shortName) + ", ";
    head += o.name;
    if (o.value == VALUE_REQUIRED)
        head += std::string(" ") + o.valueName;
    else if (o.value == VALUE_OPTIONAL)
        head += std::string("[=") + o.valueName + "]";
    // The help text starts at this column, counted from 0.
    const size_t column = 22;
    std::string out;
    const char* line = o.help;
    bool first = true;
    while (*line != '\0') {
        const char* end = strchr(line, '\n');
        // The last line may lack its newline; it then runs to the end of the string.
        size_t n = end != nullptr ? (size_t)(end - line) : strlen(line);
        std::string lead = first ? head : "";
        // At least two spaces must separate the option from its help. "  -o, --output OUT" is 18
        // characters, and 18 + 2 = 20 fits in 22, so the help begins on the same line. A head of
        // more than 20 characters goes on a line of its own, and lead is emptied so that the help
        // below it is still indented.
        if (lead.size() + 2 > column) {
            out += lead + "\n";
            lead.clear();
        }
        // Pads the head, or makes a full 22 spaces when lead is empty, as it is for each line
        // after the first.
        lead.resize(column, ' ');
        out += lead + std::string(line, n) + "\n";
        first = false;
        // The newline is stepped over only if there was one. Adding 1 without it would pass the
        // terminating zero and the loop would read beyond the string.
        line += n + (end != nullptr ? 1 : 0);
    }
    return out;
}

}  // namespace

// On Windows the row's build bits decide alone. On the host, png and catalog must also have been
// compiled in, which their FLASHFS_HAVE_ macros tell. ProgramHelp uses the answer to leave out
// commands that could only fail.
bool InThisBuild(const CommandInfo& command) {
#ifdef _WIN32
    return (command.builds & BUILD_WINDOWS) != 0;
#else
    bool host = (command.builds & BUILD_HOST) != 0;
#ifndef FLASHFS_HAVE_PNG
    // The command is recognised by its run function rather than its name, so renaming it in the
    // table does not upset this test.
    host = host && command.run != RunPng;
#endif
#ifndef FLASHFS_HAVE_CATALOG
    host = host && command.run != RunCatalog;
#endif
    return host;
#endif
}

namespace {

// A global option that some commands name as their own (--color) matters
// only to them; the others (--help, -q) to every command.
bool NamedByACommand(OptionId id) {
    // Goes over the whole table, including commands that are not in this build.
    for (const CommandInfo& c : COMMANDS)
        if (CommandTakesOption(c, id))
            return true;
    return false;
}

}  // namespace

// Works for any row, whether or not this build has the command. The command's own help comes
// first, then the text common to commands that take several images, then its options.
std::string CommandHelp(const CommandInfo& command) {
    std::string out = std::string("usage: flashfs ") + command.name + " " + command.synopsis +
                      " [OPTIONS]\n\n" + command.help;
    if (command.severalImages)
        out +=
            "Several images, or a DIRECTORY of them (its regular files in byte order\n"
            "of their names), give one report each in turn, headed \"==> IMAGE <==\";\n"
            "with --json one object a line (JSON Lines) with \"path\" and \"sha256\".\n"
            "The exit code is the worst of theirs.\n";
    out += "\noptions:\n";
    // For check, --color is left out: it is global, but map and diff name it and check does not.
    // --help is global and named by no command, so it is shown for all of them. For map, --color
    // passes the first test already.
    for (const OptionInfo& o : OPTIONS)
        if (CommandTakesOption(command, o.id) || (o.global && !NamedByACommand(o.id)))
            out += OptionLines(o);
    return out;
}

// Only commands of this build are listed, so the text differs between Windows and host. It closes
// with the global options, --color among them, because no single command is being described here.
std::string ProgramHelp() {
    std::string out =
        "usage: flashfs COMMAND [OPTIONS] ARGUMENTS\n"
        "\n"
        "Reads the master block of an Olvane flash file-system area from an image\n"
        "file (its first 4096 bytes are the master block) and shows it.\n"
        "\n"
        "commands:\n";
    for (const CommandInfo& c : COMMANDS) {
        if (!InThisBuild(c))
            continue;
        std::string head = std::string("  ") + c.name + " " + c.synopsis;
        // The same layout as in OptionLines with a wider column. "  ls IMAGE..." is 13 characters
        // and is padded to 32; a head of more than 30 puts the summary on the next line, behind 32
        // spaces.
        if (head.size() + 2 > 32)
            head += "\n" + std::string(32, ' ');
        else
            head.resize(32, ' ');
        out += head + c.summary + "\n";
    }
    out +=
        "\n"
        "IMAGE is a file, '-' for standard input, or --device (Windows build: the\n"
        "device through olvaneif.dll). --fs-start ADDR and --fs-end ADDR (decimal\n"
        "or 0x hex) set the area's range; by default it starts at 0 and is as long\n"
        "as the file, or 496 sectors when the file holds only the master block.\n"
        "--offset BYTES reads the area from inside a larger dump (scan finds it).\n"
        "ls, check and info --sector take several IMAGEs, or directories of them\n"
        "(-r: below too).\n"
        "\n"
        "global options, before or after the command:\n";
    // Unlike CommandHelp, this asks for the global flag alone.
    for (const OptionInfo& o : OPTIONS)
        if (o.global)
            out += OptionLines(o);
    out +=
        "\n"
        "'flashfs help COMMAND' or 'flashfs COMMAND --help' tells more. Exit codes:\n"
        "0 done (clean, same), 1 problems or differences found, 2 bad arguments,\n"
#ifdef _WIN32
        "an unusable input or a failed write. README-Windows.txt, beside\n"
        "flashfs.exe in the zip, tells how to try it with the simulator.\n";
#else
        "an unusable input or a failed write. 'man flashfs' has it all.\n";
#endif
    return out;
}

// Returns the exit code so that a command can report and leave in one statement. cl.command may
// still be null, when the arguments failed before a command was recognised; the message then goes
// out with an empty name.
int Fail(const CommandLine& cl, const std::string& message) {
    PrintError(cl.command != nullptr ? cl.command->name : "", message);
    return EXIT_TROUBLE;
}

namespace {

// With whole given, a file's bytes are handed back beside the image, for callers that cannot read
// the input again. The device branch does not touch whole, so it keeps what the caller had in it.
// In a host build a device operand fails here with the reason.
bool LoadOperand(const Operand& operand, const RangeOptions& range, AreaImage& image,
                 std::vector<unsigned char>* whole, std::string& error) {
    if (!operand.device)
        return whole ? LoadImageWhole(operand.text, range, image, *whole, error)
                     : LoadImageFile(operand.text, range, image, error);
#ifdef _WIN32
    return ReadDeviceImage(image, error);
#else
    error = "--device needs the Windows build, which reads the device through olvaneif.dll";
    return false;
#endif
}

}  // namespace

// Checks that need the operands side by side, made before any of them is read. It looks at the
// first count operands only, and there must be at least that many; later ones may be an INDEX or
// an output.
bool CheckImageOperands(const CommandLine& cl, int count, std::string& error) {
    bool anyFile = false;
    for (int k = 0; k < count; ++k)
        anyFile = anyFile || !cl.operands[k].device;
    // One file among the operands is enough for the range options to have a meaning. So diff of a
    // file against the device accepts --fs-start, whereas a command given only the device refuses
    // it.
    if ((cl.range.hasStart || cl.range.hasEnd || cl.given[OPT_OFFSET]) && !anyFile) {
        error = "--fs-start, --fs-end and --offset set an image file's range; the device gives its own";
        return false;
    }
    // One map cannot describe two images, so the option is refused rather than applied to the
    // first or to both.
    if (cl.given[OPT_MAP] && count > 1) {
        error = "--map is one image's map; with several images each one's IMAGE.map beside it "
                "is read";
        return false;
    }
    // Compares each operand with those before it. A second "-" would find standard input already
    // used up by the first.
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < k; ++i)
            if (!cl.operands[k].device && cl.operands[k].text == "-" && cl.operands[i].text == "-") {
                error = "standard input can be read only once; give it as one of the images";
                return false;
            }
    return true;
}

// Loads one operand without the checks of CheckImageOperands, which the caller has to have made
// over all its operands. The map is attached second because it is read against the loaded image.
bool LoadImageOperand(const CommandLine& cl, const Operand& operand, AreaImage& image,
                      std::string& error) {
    return LoadOperand(operand, cl.range, image, nullptr, error) &&
           AttachImageMap(cl, operand, image, error);
}

// images must have room for count elements, and so must whole when it is given. It stops at the
// first operand that fails; the elements before it stay filled, so a caller should use none of
// them after false.
bool LoadImages(const CommandLine& cl, int count, AreaImage images[], std::string& error,
                std::vector<unsigned char> whole[]) {
    // Comes first so that two "-" operands are refused before standard input is consumed.
    if (!CheckImageOperands(cl, count, error))
        return false;
    for (int k = 0; k < count; ++k)
        if (!LoadOperand(cl.operands[k], cl.range, images[k], whole ? &whole[k] : nullptr, error) ||
            !AttachImageMap(cl, cl.operands[k], images[k], error))
            return false;
    return true;
}

// Call this once the image is loaded. A true result does not mean a map was found: the device has
// none, and a file without one is accepted if ReadImageMap accepts it. The optional reading gives
// the caller the map's path and text, which report uses for the map's digest.
bool AttachImageMap(const CommandLine& cl, const Operand& operand, AreaImage& image,
                    std::string& error, MapReading* reading) {
    // The device has no file beside which a map could lie, so nothing is looked for, and only an
    // explicit --map is an error.
    if (operand.device) {
        if (!cl.given[OPT_MAP])
            return true;
        error = "--map goes with an image file; the device gives no map";
        return false;
    }
    // Stands in when the caller does not want the reading, so the code below can use r either way.
    MapReading found;
    MapReading& r = reading != nullptr ? *reading : found;
    if (!ReadImageMap(operand.text, cl.given[OPT_MAP] ? cl.value[OPT_MAP] : "", cl.range.offset,
                      image, r, error))
        return false;
    // Which map was found is chatter; a map left alone is a warning.
    if (!r.note.empty() && (r.ignored || !Quiet()))
        PrintError(cl.command->name, r.note);
    // Sector 0 is the master block, which holds the FAT and the directory. If the map says it was
    // not read, each fact shown would be drawn from filler bytes, so the image is refused as a
    // whole. Other unread sectors do not stop the load.
    if (SectorUnread(image, 0)) {
        error = EscapeForTerminal(image.label) + ": " + UnreadMasterBlockText(image);
        return false;
    }
    return true;
}

namespace {

// Operand k (or none, for -1) is the output; the other files are inputs.
bool OpenOutputBeside(const CommandLine& cl, const std::string& target, int k, OutputFile& out,
                      std::string& error, OutputMode mode) {
    // Asked before anything is opened. Only "-" can mean the terminal here, and the advice differs
    // because an option's output is changed with -o and an operand's by naming another file.
    if (target == "-" && StdoutIsTerminal()) {
        error = k < 0 ? "standard output is a terminal; give a file with -o FILE, or a pipe or a "
                        "redirection"
                      : "standard output is a terminal; give a file, or '-' with a pipe or a "
                        "redirection";
        return false;
    }
    // Handed to OpenOutput so that it knows which files are being read. Operand k has to be left
    // out, or the output would be listed as an input of its own; with k = -1 no index matches and
    // all the file operands are listed.
    std::vector<std::string> inputs;
    for (size_t i = 0; i < cl.operands.size(); ++i)
        if (!cl.operands[i].device && (int)i != k)
            inputs.push_back(cl.operands[i].text);
    return OpenOutput(target, inputs, out, error, mode);
}

}  // namespace

// For an output given as an operand: k is its position counted from 0, so png passes 1 for
// OUT.png. It must be a valid index into the operands.
bool OpenCommandOutput(const CommandLine& cl, int k, OutputFile& out, std::string& error) {
    return OpenOutputBeside(cl, cl.operands[k].text, k, out, error, OUTPUT_REPLACE);
}

// For an output given by an option or by default, as report does with "-" when -o is absent.
bool OpenOptionOutput(const CommandLine& cl, const std::string& target, OutputFile& out,
                      std::string& error, OutputMode mode) {
    return OpenOutputBeside(cl, target, -1, out, error, mode);
}

// Needs a loaded image, since whether an entry is live is read from its directory. A negative
// cl.selected means nothing is selected and passes without a look at the block.
bool CheckSelection(const CommandLine& cl, const AreaImage& image, std::string& error) {
    if (cl.selected >= 0 && !DirEntryIsLive(image.block, cl.selected)) {
        error = "--select: entry " + std::to_string(cl.selected) + " is not in use";
        return false;
    }
    return true;
}

// The first rule that applies wins: --raw, then a UTF-8 locale, then the platform's own default.
// --raw therefore holds even where the locale could show converted names.
NameMode ChosenNameMode(const CommandLine& cl) {
    if (cl.given[OPT_RAW])
        return NAME_RAW;
    if (LocaleIsUtf8())
        return NAME_UTF8;
#ifdef _WIN32
    // The console shows the bytes in its code page, 932 on a Japanese system.
    return NAME_CP932;
#else
    return NAME_RAW;
#endif
}

// Takes the environment's values as arguments, so the rule depends on nothing else. An empty
// NO_COLOR counts as not set, and a missing TERM does not refuse colour: with NO_COLOR=1 the
// answer is false, with TERM=dumb as well.
bool AutoColour(bool terminal, const char* noColor, const char* term) {
    bool refused = (noColor != nullptr && noColor[0] != '\0') ||
                   (term != nullptr && strcmp(term, "dumb") == 0);
    return terminal && !refused;
}

// --color with always or never settles it without looking at the environment or the terminal. For
// auto, true is passed as the terminal argument because the real question is asked after the &&,
// and only if the environment did not refuse.
bool ChosenColour(const CommandLine& cl) {
    if (cl.colour != COLOUR_AUTO)
        return cl.colour == COLOUR_ALWAYS;
    // The environment first: on Windows asking about the console switches it.
    return AutoColour(true, getenv("NO_COLOR"), getenv("TERM")) && StdoutIsColourTerminal();
}

// The same macro that the image command writes into its map's header, so both name one version.
const char* ProgramVersion() {
    return TOBRIN_VERSION;
}
