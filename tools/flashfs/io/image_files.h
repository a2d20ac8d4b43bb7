// The files a run over several images reads: what a directory given as an
// image holds, and the digest of an image file.
#pragma once

#include <string>
#include <vector>

// What a directory's entry is to a run over its images.
enum FoundKind {
    FOUND_IMAGE,             // a regular file, or a link to one: read as an image
    FOUND_DIRECTORY,         // a directory, left out without --recursive
    FOUND_LINKED_DIRECTORY,  // a link to a directory: never followed
    FOUND_OTHER,             // a FIFO, a socket, a device, a link to nothing
    FOUND_TOO_DEEP,          // a directory deeper than DIRECTORY_DEPTH_MAX
    FOUND_LOOP,              // a directory that is one of its own parents (a bind mount)
    FOUND_UNREADABLE,        // a directory that could not be listed; error says why
};

struct FoundFile {
    std::string path;   // the directory as given, a separator, the names below it
    FoundKind kind;
    std::string error;  // FOUND_UNREADABLE only, the path escaped for a terminal
};

// How many directories deep --recursive goes below the one given.
constexpr int DIRECTORY_DEPTH_MAX = 64;

// Whether path names a directory, a link to one included (an operand is
// taken as the user names it).
bool IsDirectoryPath(const std::string& path);

// Whether anything, a link to nothing included, is there under path.
bool PathExists(const std::string& path);

// The entries of directory dir but "." and "..", in byte order of their
// names, each with what it is; with recursive, a directory's own entries
// follow it in its place, the same way, while links are never followed into
// a directory. A directory that cannot be listed (dir itself too) is one
// FOUND_UNREADABLE entry.
std::vector<FoundFile> ListDirectory(const std::string& dir, bool recursive);

// A path as JSON takes it, in UTF-8: the Windows build's paths are in the
// ANSI code page (932 on a Japanese system) and are converted; the host's
// are taken as they are.
std::string PathAsUtf8(const std::string& path);

enum DigestResult {
    DIGEST_DONE,        // hex holds the digest
    DIGEST_NOT_A_FILE,  // standard input, a pipe, a device: not read, so not hashed
    DIGEST_FAILED,      // error says why
};

// The SHA-256 of every byte of the regular file at path, as 64 lower-case
// hex digits. Anything else is not read here: a stream's bytes can be read
// only once, and they are the image's. error has the path escaped for a
// terminal.
DigestResult FileSha256(const std::string& path, std::string& hex, std::string& error);
