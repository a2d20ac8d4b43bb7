// The text Windows gives for the calling thread's last error, for messages
// of every tool that writes through the Win32 API.
#pragma once

#include <string>

// GetLastError()'s message without its trailing full stop and line break,
// or "error N" when the system has none.
std::string LastErrorText();
