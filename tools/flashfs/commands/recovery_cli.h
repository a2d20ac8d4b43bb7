// What info, cat and extract share on the command line.
#pragma once

#include <string>

#include "commands.h"

// An INDEX operand: a directory index 0..95, checked as --select's value is.
bool ParseEntryIndex(const std::string& text, int& index, std::string& error);

// Entry j may be read: live, or with --deleted allowed, not blank.
bool CheckReadableEntry(const MasterBlock& mb, int j, bool deletedAllowed, std::string& error);
