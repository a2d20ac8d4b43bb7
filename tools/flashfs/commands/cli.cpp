#include "cli.h"

#include <cstring>
#include <string>

#include "commands.h"
#include "console.h"
#include "numbers.h"
#include "recovery_cli.h"

namespace {

bool Allowed(const CommandInfo* command, const OptionInfo& o) {
    return o.global || (command != nullptr && (command->options & OptionBit(o.id)) != 0);
}

// The option argv[k] names, if the command (or, before the command, the
// program) takes it; value set when given with it. For "--name VALUE" k
// moves on to the value.
enum Match { NOT_AN_OPTION, MATCHED, FAILED };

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
                value = argv[++k];
                hasValue = true;
            }
        } else if (o.value != VALUE_NONE && arg.compare(0, strlen(o.name) + 1,
                                                        std::string(o.name) + "=") == 0) {
            value = arg.substr(strlen(o.name) + 1);
            hasValue = true;
        } else {
            continue;
        }
        if (o.value == VALUE_REQUIRED && cl.given[o.id]) {
            error = std::string(o.name) + " given twice";
            return FAILED;
        }
        cl.given[o.id] = true;
        if (hasValue)
            cl.value[o.id] = value;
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
        if (onlyOperands || arg == "-" || arg.empty() || arg[0] != '-') {
            cl.operands.push_back({arg, false});
            continue;
        }
        if (arg == "--") {
            onlyOperands = true;
            continue;
        }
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

// The parsed forms of the shared options.
bool InterpretOptions(CommandLine& cl, std::string& error) {
    const OptionId addresses[] = {OPT_FS_START, OPT_FS_END};
    for (OptionId id : addresses) {
        if (!cl.given[id])
            continue;
        uint32_t& address = id == OPT_FS_START ? cl.range.start : cl.range.end;
        if (!ParseAddress(cl.value[id], address)) {
            error = std::string(OptionById(id).name) + ": '" + cl.value[id] +
                    "' is no address (decimal or 0x hex, at most 0xFFFFFFFF)";
            return false;
        }
        (id == OPT_FS_START ? cl.range.hasStart : cl.range.hasEnd) = true;
    }
    if (cl.given[OPT_OFFSET]) {
        uint64_t offset;
        if (!ParseUnsigned(cl.value[OPT_OFFSET], 0x7FFFFFFFFFFFFFFFull, offset)) {
            error = "--offset: '" + cl.value[OPT_OFFSET] + "' is no byte count (decimal or 0x hex)";
            return false;
        }
        cl.range.offset = offset;
    }
    if (cl.given[OPT_SELECT] && !ParseEntryIndex(cl.value[OPT_SELECT], cl.selected, error)) {
        error = "--select: " + error;
        return false;
    }
    if (cl.given[OPT_COLOR]) {
        const std::string& when = cl.value[OPT_COLOR];
        if (when.empty() || when == "always")
            cl.colour = COLOUR_ALWAYS;
        else if (when == "auto")
            cl.colour = COLOUR_AUTO;
        else if (when == "never")
            cl.colour = COLOUR_NEVER;
        else {
            error = "--color: '" + when + "' is none of auto, always, never";
            return false;
        }
    }
    return true;
}

std::string OperandCountText(const CommandInfo& c) {
    std::string n = std::to_string(c.minOperands);
    if (c.maxOperands != c.minOperands)
        n += c.maxOperands < 0 ? " or more" : " to " + std::to_string(c.maxOperands);
    return n + (c.minOperands == 1 && c.maxOperands == 1 ? " argument" : " arguments");
}

// -q, --version and --help, wherever they stood; true when the answer is
// already given (the help of command, or of the program without one).
bool AnswerGlobalOptions(const CommandLine& cl, const CommandInfo* command) {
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
    for (; k < argc && argv[k][0] == '-' && strcmp(argv[k], "-") != 0; ++k) {
        Match m = MatchOption(argc, argv, k, nullptr, cl, error);
        if (m == FAILED)
            return Fail(cl, error);
        if (m == NOT_AN_OPTION)
            return Fail(cl, std::string("unknown option '") + argv[k] + "' (flashfs --help)");
    }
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
        if (k + 2 < argc)
            return Fail(cl, "help: takes one command, not " + std::to_string(argc - k - 1));
        PrintOut(CommandHelp(*c));
        return EXIT_OK;
    }
    cl.command = FindCommand(name);
    if (cl.command == nullptr)
        return Fail(cl, "unknown command '" + name + "' (flashfs --help lists them)");
    if (!ParseArguments(argc, argv, k + 1, cl, error))
        return Fail(cl, error + " (flashfs " + cl.command->name + " --help)");
    if (AnswerGlobalOptions(cl, cl.command))
        return EXIT_OK;
    if (!InterpretOptions(cl, error))
        return Fail(cl, error + " (flashfs " + cl.command->name + " --help)");
    const CommandInfo& c = *cl.command;
    int n = (int)cl.operands.size();
    if (n < c.minOperands || (c.maxOperands >= 0 && n > c.maxOperands))
        return Fail(cl, "takes " + OperandCountText(c) + ", not " + std::to_string(n) +
                            " (flashfs " + c.name + " --help)");
    return c.run(cl);
}

}  // namespace

int RunFlashfs(int argc, char** argv) {
    CommandLine cl{};
    cl.selected = -1;
    cl.colour = COLOUR_AUTO;
    int result = RunCommandLine(argc, argv, cl);
    std::string why;
    if (!FinishOutput(why))
        return Fail(cl, "cannot write to standard output: " + why);
    return result;
}
