// The whole image of the area, for the commands that read what the files
// hold (cat, extract) rather than only the master block.
#pragma once

#include <string>
#include <vector>

#include "commands.h"
#include "image_input.h"

// The command line's first operand as a whole-area image. Refuses the
// device and a file of only the master block, which hold no file content.
bool LoadWholeImage(const CommandLine& cl, AreaImage& image, std::vector<unsigned char>& bytes,
                    std::string& error);
