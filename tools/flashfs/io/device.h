// The device through olvaneif.dll, in one session of the viewer's own call
// order (device_session.h), with flashfs's messages (Windows build only).
#pragma once

#include <functional>
#include <string>

#include "area_image.h"
#include "master_block.h"

// Binds olvaneif.dll and runs one device session around work, which runs
// only with the connection open and info filled. False with a one-line
// message: the library's, the failed ismInit's or ismGetVersion's, or the
// one work left when it returned false.
bool WithDevice(DeviceInfo& info, const std::function<bool(std::string& error)>& work,
                std::string& error);

// ismInit, ismGetVersion(&info, 0), ismReadMem(block, fsStart, 4096), and
// ismExit on every path, also after a failed ismInit. Returns false with a
// one-line message naming the call that failed.
bool ReadDeviceImage(AreaImage& image, std::string& error);
