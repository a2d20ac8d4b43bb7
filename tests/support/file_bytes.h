// Whole files read and written in one call, for host and Windows tests alike.
#pragma once

#include <string>
#include <vector>

#include "master_block.h"

// Each false when the file could not be written whole.
bool WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);
bool WriteText(const std::string& path, const std::string& text);

// The whole file, "" when it cannot be read.
std::string ReadFileText(const std::string& path);
// Its lines without their "\n"; a last line without one counts too.
std::vector<std::string> ReadLines(const std::string& path);

// The master block at the start of an image.
MasterBlock FirstBlock(const std::vector<unsigned char>& image);
