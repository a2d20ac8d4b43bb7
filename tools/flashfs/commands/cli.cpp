/*
 * Turns the argument vector into a CommandLine and runs the command it names. Global options
 * before the name are matched first, then the remaining arguments are sorted into operands and
 * options, whose values are kept as text. Only then are help and version answered, the values
 * converted and the operands counted, so help works even beside a bad value. The option and
 * command tables decide what is accepted. RunFlashfs sets the defaults and finishes standard
 * output, and a failure there replaces the command's result.
 */
#include "cli.h"

#include <cstring>
#include <string>

#include "commands.h"
#include "console.h"
#include "numbers.h"
#ifdef _WIN32
#include "device_library.h"
#endif

namespace {

// A plain --color is --color=always.
bool ParseColour(const std::string& when, uint64_t& number, std::string& error) {
    // MatchOption stores no value for a plain --color, so it arrives here as an empty string.
    if (when.empty() || when == "always")
        number = COLOUR_ALWAYS;
    else if (when == "auto")
        number = COLOUR_AUTO;
    else if (when == "never")
        number = COLOUR_NEVER;
    else {
        error = "'" + when + "' is none of auto, always, never";
        return false;
    }
    return true;
}

// With no command yet, only global options match.
bool Allowed(const CommandInfo* command, const OptionInfo& o) {
    return o.global || (command != nullptr && CommandTakesOption(*command, o.id));
}

// The option argv[k] names, if the command (or, before the command, the
// program) takes it; value set when given with it. For "--name VALUE" k
// moves on to the value.
enum Match { NOT_AN_OPTION, MATCHED, FAILED };

// k is a reference because a separate value uses up a second argument. An option the command does
// not take is passed over like an unknown one, so both end in NOT_AN_OPTION and the same message.
Match MatchOption(int argc, char** argv, int& k, const CommandInfo* command, CommandLine& cl,
                  std::string& error) {
    std::string arg = argv[k];
    for (int n = 0; n < OPTION_TABLE_SIZE; ++n) {
        const OptionInfo& o = OPTIONS[n];
        if (!Allowed(command, o))
            continue;
        std::string value;
        bool hasValue = false;
        if (arg == o.name || (o.shortName != nullptr && arg == o.shortName)) {
            if (o.value == VALUE_REQUIRED) {
                if (k + 1 >= argc) {
                    error = std::string(o.name) + " needs a value (" + o.name + " " + o.valueName +
                            ")";
                    return FAILED;
                }
                // The next argument is taken whatever it looks like, so "--output -" passes the
                // dash as the value.
                value = argv[++k];
                hasValue = true;
            }
        } else if (o.value != VALUE_NONE && arg.compare(0, strlen(o.name) + 1,
                                                        std::string(o.name) + "=") == 0) {
            // The comparison included the equals sign, so "--select=5" gives "5", while a longer
            // name that merely starts with "--select" does not match. An option that takes no
            // value never gets here, and "--json=x" is refused as unknown.
            value = arg.substr(strlen(o.name) + 1);
            hasValue = true;
        } else {
            continue;
        }
        // Only options that need a value are refused a second time; flags may be repeated.
        if (o.value == VALUE_REQUIRED && cl.given[o.id]) {
            error = std::string(o.name) + " given twice";
            return FAILED;
        }
        cl.given[o.id] = true;
        if (hasValue)
            cl.value[o.id] = value;
        // The device takes its place among the operands where the option stood, so in "diff
        // --device NEW" it is the OLD image.
        if (o.id == OPT_DEVICE)
            cl.operands.push_back({arg, true});
        return MATCHED;
    }
    return NOT_AN_OPTION;
}

bool ParseArguments(int argc, char** argv, int first, CommandLine& cl, std::string& error) {
    bool onlyOperands = false;
    for (int k = first; k < argc; ++k) {
        std::string arg = argv[k];
        // A lone "-" and an empty argument are operands, and so is everything after "--", which
        // lets a file name start with a dash.
        if (onlyOperands || arg == "-" || arg.empty() || arg[0] != '-') {
            cl.operands.push_back({arg, false});
            continue;
        }
        if (arg == "--") {
            onlyOperands = true;
            continue;
        }
        // May move k on to the option's value, which the loop's own step then skips.
        Match m = MatchOption(argc, argv, k, cl.command, cl, error);
        if (m == FAILED)
            return false;
        if (m == NOT_AN_OPTION) {
            error = "unknown option '" + arg + "'";
            return false;
        }
    }
    return true;
}

// Every value checked by its kind, then the parsed forms of the shared
// options.
bool InterpretOptions(CommandLine& cl, std::string& error) {
    for (int n = 0; n < OPTION_TABLE_SIZE; ++n) {
        const OptionInfo& o = OPTIONS[n];
        // Options not given keep the number 0, so their given flag must be asked before the number
        // is used.
        if (!cl.given[o.id])
            continue;
        // A list is kept whole; its number would be only its length.
        if (o.kind == VALUE_KIND_SECTOR_LIST) {
            if (!ParseSectorList(cl.value[o.id], cl.sectorList, error)) {
                error = std::string(o.name) + ": " + error;
                return false;
            }
            cl.number[o.id] = cl.sectorList.size();
        } else if (!ParseOptionValue(o, cl.value[o.id], cl.number[o.id], error)) {
            return false;
        }
    }
    // The numbers are copied even when the option is absent; the has flags say whether they count.
    // The narrowing loses nothing for VALUE_KIND_ADDRESS, which ParseValue limits to 32 bits.
    cl.range.hasStart = cl.given[OPT_FS_START];
    cl.range.start = (uint32_t)cl.number[OPT_FS_START];
    cl.range.hasEnd = cl.given[OPT_FS_END];
    cl.range.end = (uint32_t)cl.number[OPT_FS_END];
    cl.range.offset = cl.number[OPT_OFFSET];
    cl.range.hasOffset = cl.given[OPT_OFFSET];
    // Copied only when given, because the defaults set in RunFlashfs must survive: a plain 0 here
    // would select entry 0.
    if (cl.given[OPT_SELECT])
        cl.selected = (int)cl.number[OPT_SELECT];
    if (cl.given[OPT_COLOR])
        cl.colour = (ColourChoice)cl.number[OPT_COLOR];
    return true;
}

// The most operands a command takes, -1 for any number.
int MaxOperands(const CommandInfo& c) {
    return c.severalImages ? -1 : c.maxOperands;
}

// Gives "1 argument" for 1 and 1, "2 arguments" for 2 and 2, "1 to 2 arguments" for 1 and 2, and
// "1 or more arguments" when several images are allowed.
std::string OperandCountText(const CommandInfo& c) {
    std::string n = std::to_string(c.minOperands);
    if (MaxOperands(c) != c.minOperands)
        n += MaxOperands(c) < 0 ? " or more" : " to " + std::to_string(MaxOperands(c));
    return n + (c.minOperands == 1 && MaxOperands(c) == 1 ? " argument" : " arguments");
}

// -q, --version and --help, wherever they stood; true when the answer is
// already given (the help of command, or of the program without one).
bool AnswerGlobalOptions(const CommandLine& cl, const CommandInfo* command) {
    // Quiet only sets a mode and answers nothing, so the run goes on. Version is tested before
    // help and wins when both are given.
    if (cl.given[OPT_QUIET])
        SetQuiet(true);
    if (cl.given[OPT_VERSION]) {
        PrintOut(std::string("flashfs (tobrin) ") + ProgramVersion() + "\n");
        return true;
    }
    if (cl.given[OPT_HELP]) {
        PrintOut(command != nullptr ? CommandHelp(*command) : ProgramHelp());
        return true;
    }
    return false;
}

int RunCommandLine(int argc, char** argv, CommandLine& cl) {
    std::string error;
    // Global options may come before the command's name.
    int k = 1;
    // Stops at the first argument that is not an option; a lone "-" stops it too and is then taken
    // as the command's name.
    for (; k < argc && argv[k][0] == '-' && strcmp(argv[k], "-") != 0; ++k) {
        Match m = MatchOption(argc, argv, k, nullptr, cl, error);
        if (m == FAILED)
            return Fail(cl, error);
        if (m == NOT_AN_OPTION)
            return Fail(cl, std::string("unknown option '") + argv[k] + "' (flashfs --help)");
    }
    // Version is answered without looking at the rest. Help before a command name is left for
    // later, so "flashfs --help ls" shows the help of ls.
    if (k >= argc || cl.given[OPT_VERSION]) {
        if (AnswerGlobalOptions(cl, nullptr))
            return EXIT_OK;
        return Fail(cl, "no command given (flashfs --help lists them)");
    }
    std::string name = argv[k];
    if (name == "help") {
        if (k + 1 >= argc) {
            PrintOut(ProgramHelp());
            return EXIT_OK;
        }
        const CommandInfo* c = FindCommand(argv[k + 1]);
        if (c == nullptr)
            return Fail(cl, std::string("help: no command '") + argv[k + 1] + "' (flashfs --help lists them)");
        // In "flashfs help ls map" argc is 4 and k is 1, so the message counts 2 commands.
        if (k + 2 < argc)
            return Fail(cl, "help: takes one command, not " + std::to_string(argc - k - 1));
        PrintOut(CommandHelp(*c));
        return EXIT_OK;
    }
    // Set before the arguments are parsed, as ParseArguments needs it to know which options apply
    // and Fail uses its name.
    cl.command = FindCommand(name);
    if (cl.command == nullptr)
        return Fail(cl, "unknown command '" + name + "' (flashfs --help lists them)");
    if (!ParseArguments(argc, argv, k + 1, cl, error))
        return Fail(cl, error + " (flashfs " + cl.command->name + " --help)");
    // Comes after parsing, so the options work anywhere on the line, but before the values and the
    // operand count are checked, so "ls --help" needs no IMAGE.
    if (AnswerGlobalOptions(cl, cl.command))
        return EXIT_OK;
    if (!InterpretOptions(cl, error))
        return Fail(cl, error + " (flashfs " + cl.command->name + " --help)");
    const CommandInfo& c = *cl.command;
#ifdef _WIN32
    // Must come before the command runs, since that is when the device may be read.
    if (cl.given[OPT_LIBRARY])
        SetDeviceLibraryPath(cl.value[OPT_LIBRARY]);
#endif
    int n = (int)cl.operands.size();
    if (n < c.minOperands || (MaxOperands(c) >= 0 && n > MaxOperands(c)))
        return Fail(cl, "takes " + OperandCountText(c) + ", not " + std::to_string(n) +
                            " (flashfs " + c.name + " --help)");
    return c.run(cl);
}

}  // namespace

// On failure the error says what was wrong with the text but not which option it came from;
// ParseOptionValue puts the name in front. The count limits matter only to VALUE_KIND_COUNT.
bool ParseValue(ValueKind kind, const std::string& text, uint64_t countMin, uint64_t countMax,
                uint64_t& number, std::string& error) {
    std::string quoted = "'" + text + "'";
    switch (kind) {
    // Any text passes here; a path is used from the stored value, and its number means nothing.
    case VALUE_KIND_NONE:
    case VALUE_KIND_PATH:
        number = 0;
        return true;
    case VALUE_KIND_ADDRESS:
        if (ParseUnsigned(text, 0xFFFFFFFFu, number))
            return true;
        error = quoted + " is no address (decimal or 0x hex, at most 0xFFFFFFFF)";
        return false;
    case VALUE_KIND_BYTES:
        if (ParseUnsigned(text, 0x7FFFFFFFFFFFFFFFull, number))
            return true;
        error = quoted + " is no byte count (decimal or 0x hex)";
        return false;
    case VALUE_KIND_SECTOR:
        if (ParseUnsigned(text, SECTOR_COUNT - 1, number))
            return true;
        error = quoted + " is no sector 0.." + std::to_string(SECTOR_COUNT - 1);
        return false;
    case VALUE_KIND_ENTRY:
        if (ParseUnsigned(text, DIR_ENTRY_COUNT - 1, number))
            return true;
        error = quoted + " is no directory index 0.." + std::to_string(DIR_ENTRY_COUNT - 1);
        return false;
    case VALUE_KIND_COUNT:
        if (ParseUnsigned(text, countMax, number) && number >= countMin)
            return true;
        error = quoted + " is no count " + std::to_string(countMin) + ".." +
                std::to_string(countMax);
        return false;
    case VALUE_KIND_COLOUR:
        return ParseColour(text, number, error);
    // Parsed only to check it and count its items; the spans are dropped, so a caller that needs
    // them uses ParseSectorList, as InterpretOptions does.
    case VALUE_KIND_SECTOR_LIST: {
        std::vector<SectorSpan> list;
        if (!ParseSectorList(text, list, error))
            return false;
        number = list.size();
        return true;
    }
    }
    return false;
}

// Spans keep the order of the text and are neither sorted nor merged, so overlaps and repeats
// stay. After a failure the list still holds the items before the bad one.
bool ParseSectorList(const std::string& text, std::vector<SectorSpan>& list,
                     std::string& error) {
    list.clear();
    const std::string max = std::to_string(SECTOR_COUNT - 1);
    const std::string whole = "'" + text + "'";
    size_t at = 0;
    for (;;) {
        size_t comma = text.find(',', at);
        std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        size_t dash = item.find('-');
        // Without a dash the whole item is the first number and serves as the last too: "3,30-33"
        // gives the spans 3 to 3 and 30 to 33.
        std::string a = item.substr(0, dash);
        std::string b = dash == std::string::npos ? a : item.substr(dash + 1);
        uint64_t first = 0, last = 0;
        // An empty item is refused, which catches "3,,5" and a trailing comma. The messages single
        // out the item only when it is not the whole text.
        if (item.empty() || !ParseUnsigned(a, SECTOR_COUNT - 1, first) ||
            !ParseUnsigned(b, SECTOR_COUNT - 1, last)) {
            error = whole + (item != text ? ": '" + item + "'" : "") + " is no sector 0.." + max +
                    ", nor a range of them such as 30-33";
            return false;
        }
        // Told apart from a bad number so that the message can offer the range turned round:
        // "33-30" suggests 30-33.
        if (last < first) {
            error = whole + (item != text ? ": the range '" + item + "'" : "") +
                    " runs backwards; give " + std::to_string(last) + "-" + std::to_string(first);
            return false;
        }
        list.push_back({(int)first, (int)last});
        if (comma == std::string::npos)
            return true;
        at = comma + 1;
    }
}

bool ParseOptionValue(const OptionInfo& o, const std::string& text, uint64_t& number,
                      std::string& error) {
    if (ParseValue(o.kind, text, o.countMin, o.countMax, number, error))
        return true;
    error = std::string(o.name) + ": " + error;
    return false;
}

int RunFlashfs(int argc, char** argv) {
    CommandLine cl{};
    // Zero is a valid directory index, so the zeroed structure needs -1 here to mean that nothing
    // is selected.
    cl.selected = -1;
    cl.colour = COLOUR_AUTO;
    int result = RunCommandLine(argc, argv, cl);
    std::string why;
    // Runs after every outcome, help included. A report that could not be written must not end
    // with the exit code of one that was.
    if (!FinishOutput(why))
        return Fail(cl, "cannot write to standard output: " + why);
    return result;
}
