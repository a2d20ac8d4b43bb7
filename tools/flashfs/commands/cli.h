// flashfs's command line: global options, the command's name, its options
// and operands, then the command's run function from the table.
#pragma once

#include "commands.h"

// The whole program: returns the exit code; a failed write to standard
// output is reported once, whichever command made it.
int RunFlashfs(int argc, char** argv);

// Checks text as a value of kind (a COUNT from countMin to countMax):
// true with number set (a ColourChoice for a colour, 0 for a path), or
// false with the kind's one error text, "'TEXT' is no ...".
bool ParseValue(ValueKind kind, const std::string& text, uint64_t countMin, uint64_t countMax,
                uint64_t& number, std::string& error);

// A --sectors LIST: comma-separated sectors S or ranges A-B (A <= B),
// each 0..495, decimal or 0x hex, kept in order with any repeats. False
// with one error text for anything else: an empty item, a sign, a space.
bool ParseSectorList(const std::string& text, std::vector<SectorSpan>& list, std::string& error);

// The same for option o's value; the error begins with the option's name.
bool ParseOptionValue(const OptionInfo& o, const std::string& text, uint64_t& number,
                      std::string& error);
