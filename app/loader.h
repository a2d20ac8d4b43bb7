// Brings the state in line with the device: clear, read, list, repaint.
#pragma once

#include <cstdint>

// Empties the file list (once it exists), fills the master block with 0xFF
// and clears the selection. The device information is left as it is.
void ResetState();

// Adds one item per live entry of g_masterBlock to the file list, in
// directory order, each holding its directory index.
void ListLiveEntries();

// One whole reload through the device library. 0 when the block was read and
// listed; -1 after a failure, which leaves the state cleared and warns the user.
int32_t ReloadMasterBlock();
