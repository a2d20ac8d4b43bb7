// Files the tests hand to the simulator and the tools, in the temporary
// directory.
#pragma once

#include <string>

#include "file_bytes.h"

// A path in the temporary directory, unique to this process: PREFIX-PID-TAG.
std::string TempPath(const std::string& prefix, const std::string& tag);

// Written whole under another name, then moved into place, so a reader never
// sees half of it (the simulator reads its control file at any ismInit).
bool WriteTextAtomically(const std::string& path, const std::string& text);
