// What check warns of in a live entry's name: bytes the device stores
// happily but that a Windows folder, a shell or a terminal takes for
// something else. The device itself never minds, so these are warnings.
#pragma once

#include <string>
#include <vector>

#include "check.h"

// One finding in one name.
struct NameFinding {
    ProblemKind kind;  // one of the name warnings
    int at;            // the first offending byte's offset in the name, or -1 for the whole name
    int byte;          // that byte, or -1
};

// The warnings of one name's bytes (as EntryNameBytes cuts them), at most
// one per kind, in the order of the kinds.
std::vector<NameFinding> FindNameFlaws(const std::string& name);

// The name with ASCII letters in upper case and every other character,
// double-byte ones included, as stored: two names with the same key differ
// at most in the case of their ASCII letters.
std::string CaseFoldedName(const std::string& name);
