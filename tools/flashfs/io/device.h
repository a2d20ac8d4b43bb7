// The master block read from the device through olvaneif.dll, with the same
// four calls in the same order as the viewer's reload (Windows build only).
#pragma once

#include <string>

#include "area_image.h"

// ismInit, ismGetVersion(&info, 0), ismReadMem(block, fsStart, 4096), and
// ismExit on every path, also after a failed ismInit. Returns false with a
// one-line message naming the call that failed.
bool ReadDeviceImage(AreaImage& image, std::string& error);
