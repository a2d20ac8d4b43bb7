// Files the tests hand to the simulator and the tools, in the temporary
// directory.
#pragma once

#include <string>
#include <vector>

#include "master_block.h"

// A path in the temporary directory, unique to this process: PREFIX-PID-TAG.
std::string TempPath(const std::string& prefix, const std::string& tag);

// Each false when the file could not be written whole.
bool WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);
bool WriteText(const std::string& path, const std::string& text);
// Written whole under another name, then moved into place, so a reader never
// sees half of it (the simulator reads its control file at any ismInit).
bool WriteTextAtomically(const std::string& path, const std::string& text);

// The whole file, "" when it cannot be read.
std::string ReadFileText(const std::string& path);
// Its lines without their "\n"; a last line without one counts too.
std::vector<std::string> ReadLines(const std::string& path);

// The master block at the start of an image.
MasterBlock FirstBlock(const std::vector<unsigned char>& image);
