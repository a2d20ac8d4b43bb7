// What safe_output needs of the operating system; one file per platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "safe_output.h"

intptr_t StdoutHandle();
// The path to write: target itself, or with OUTPUT_REPLACE the file a
// symbolic link names. Refuses what the mode does not allow to be replaced.
bool ResolveTarget(const std::string& target, OutputMode mode, std::string& resolved,
                   std::string& error);
// A new file, made exclusively, in the target's directory.
bool CreateTemporaryBeside(const std::string& target, std::string& temporary, intptr_t& handle,
                           std::string& error);
bool WriteAll(intptr_t handle, const void* data, size_t n, std::string& why);
bool SyncAndClose(intptr_t handle, std::string& why);
// With replace false, fails when something appeared at to meanwhile.
bool RenameOver(const std::string& from, const std::string& to, bool replace, std::string& why);
void CloseAndRemove(intptr_t handle, const std::string& path);
// Async-signal-safe.
void RemoveFileNow(const char* path);
