// An RGB buffer as a PNG with libpng (host build only), written into an
// output opened with safe_output.h, so a failed write leaves the target as
// it was.
#pragma once

#include <string>
#include <vector>

#include "safe_output.h"

// rgb holds width * height pixels, top row first, 3 bytes each. False when
// libpng fails or a write fails (the output is then marked failed, and
// CommitOutput reports why).
bool WritePng(OutputFile& out, const std::vector<unsigned char>& rgb, int width, int height);
