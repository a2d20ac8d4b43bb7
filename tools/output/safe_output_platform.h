// What safe_output needs of the operating system; one file per platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "safe_output.h"

intptr_t StdoutHandle();
// Standard input's own file, whatever its name; false for none.
bool IdentifyStandardInput(FileIdentity& id);
// The path to write: target itself, or with OUTPUT_REPLACE the file a
// symbolic link names. Refuses what the mode does not allow to be replaced.
// A name of one of our own descriptors that is a pipe or a socket
// (/dev/stdout into a pipe) gives that descriptor as stream instead, to be
// written as standard output is; otherwise stream is -1.
bool ResolveTarget(const std::string& target, OutputMode mode, std::string& resolved,
                   intptr_t& stream, std::string& error);
// A new file, made exclusively, in the target's directory.
bool CreateTemporaryBeside(const std::string& target, std::string& temporary, intptr_t& handle,
                           std::string& error);
bool WriteAll(intptr_t handle, const void* data, size_t n, std::string& why);
// The temporary file from, open on handle, flushed to the disk and renamed
// to to; the handle is closed whatever happens. synced says whether the
// flush went through. With replace false, fails when something appeared at
// to meanwhile.
bool PutInPlace(intptr_t handle, const std::string& from, const std::string& to, bool replace,
                bool& synced, std::string& why);
void CloseAndRemove(intptr_t handle, const std::string& path);
// Async-signal-safe.
void RemoveFileNow(const char* path);
// Holds back (or lets through again) the signals that remove the pending
// outputs, while the list of them changes.
void HoldEndingSignals(bool hold);
