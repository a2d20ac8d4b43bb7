// olvaneif.dll bound when a command first needs the device rather than when
// flashfs.exe starts, so that the program runs, and reads image files, on a
// machine without the vendor's library (Windows build only). The four calls
// of olvaneif.h are defined here and forward to the library.
#pragma once

#include <string>

// --library PATH: the library to load instead of the one beside flashfs.exe.
void SetDeviceLibraryPath(const std::string& path);

// Loads olvaneif.dll by its full path, never by the usual search (which
// takes the working folder too), and finds its four calls, once per process. False with a one-line message when the
// library or one of its calls is missing; the calls then fail as a device
// that does not answer would.
bool BindDeviceLibrary(std::string& error);
