// Writing an output file without ever destroying an input or leaving half a
// file behind: the bytes go to a new temporary file beside the target, which
// is renamed over the target only once everything was written. The target
// must not be the same file as any input (compared by identity, so another
// name, a hard link or a symbolic link to an input is refused too), and an
// existing target must be a regular file, so a device node or a FIFO given
// as an output is left alone. A symbolic link as the target is followed, so
// the link stays and the file it names is replaced, unless another user put
// it in a shared directory (sticky and world-writable; POSIX), where it is
// refused as the kernel's protected_symlinks would. The new file gets the
// permission bits of an existing target of ours, never set-user-ID, and a
// fresh file's mode over another user's file. "-" is standard output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Which file a path names, as the file system tells it: device and inode, or
// on Windows the volume serial number and the file index.
struct FileIdentity {
    uint64_t volume;
    uint64_t file;
};

// False when the path names nothing that can be opened.
bool IdentifyFile(const std::string& path, FileIdentity& id);
// An input as the tools name it: "-" is standard input, by its own identity
// (a redirection from the output is caught as the output's own name is).
bool IdentifyInput(const std::string& input, FileIdentity& id);

enum OutputMode {
    OUTPUT_REPLACE,          // replace a regular file; follow a symbolic link to it
    OUTPUT_NEW_ONLY,         // refuse anything already there, link or not
    OUTPUT_REPLACE_NO_LINK,  // replace whatever name is there, a symbolic link itself
                             // rather than what it names (for writing into a directory
                             // someone else may have planted links in)
};

struct OutputFile {
    std::string target;     // the path to write, after following a symbolic link
    std::string temporary;  // where the bytes go until committed; empty for "-"
    intptr_t handle;        // a file descriptor, or a Windows HANDLE
    bool toStdout;
    OutputMode mode;
    bool failed;            // a write failed; the commit will refuse
    std::string error;      // the first failure, one line
};

// Refuses (false, with a one-line message that names the path) an output
// that is an input, an existing target that is not a regular file, or a
// temporary file that cannot be made.
bool OpenOutput(const std::string& target, const std::vector<std::string>& inputs,
                OutputFile& out, std::string& error, OutputMode mode = OUTPUT_REPLACE);

// Writes all n bytes or marks the output failed.
bool WriteOutput(OutputFile& out, const void* data, size_t n);

// Flushes the temporary file to disk, closes it and renames it over the
// target (with OUTPUT_NEW_ONLY: puts it in place only if the name is still free). On any failure the temporary file is removed, the target is left as
// it was, and the message says what failed.
bool CommitOutput(OutputFile& out, std::string& error);

// Gives up: closes and removes the temporary file; the target is untouched.
void AbandonOutput(OutputFile& out);

// Removes every temporary file still open. Safe in a signal handler or a
// console control handler: it only removes files.
void RemovePendingOutputs();

// Ctrl+C, a hang-up or a termination removes the temporary files and ends
// the program with exit code 2; every other signal that ends a program by
// default (SIGQUIT, SIGUSR1, SIGALRM, ...) removes them and then ends it as
// the signal would. Past the file size limit a write fails instead of
// ending the program (SIGXFSZ is ignored). A command with a shutdown of its own (one
// holding the device) installs its own handler after this one.
void RemovePendingOutputsOnInterrupt();
