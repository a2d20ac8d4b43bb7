// File names for extracted files, made from entry names, which are
// untrusted bytes: a name written into a directory must stay in it and
// mean the same on POSIX and Windows file systems.
#pragma once

#include <string>
#include <vector>

// One entry's name as a single safe path component, in UTF-8: characters
// that decode as Shift-JIS are converted; bytes that start no character,
// control characters, the separators and wildcards / \ : * ? " < > |,
// '%' and '~' become %XX (so no name can match a Windows 8.3 alias), as
// do trailing dots and spaces, which Windows strips. A Windows device name
// (CON, NUL, COM1, ... also with an extension) gets a leading '_'. Never
// empty, "." or "..". lostFirstByte: the bytes are an unused entry's rest
// of name, shown after a '_' for the lost byte 0.
// In the Windows build a character the ANSI code page cannot hold exactly
// (no best fit: that would turn a full-width solidus into '/'), or only
// with a byte 0x5C, becomes %XX too, since files are made through the ANSI
// functions.
std::string SafeFileName(const std::string& nameBytes, bool lostFirstByte);

// A name SafeFileName made, as the file functions take it: the same bytes
// on POSIX, the ANSI code page's on Windows.
std::string NativeFileName(const std::string& utf8);

// The key under which two names are the same file on a case-insensitive
// file system (NTFS, APFS): ASCII, full-width Latin, Greek, Cyrillic and
// Roman numerals folded to lower case.
std::string FoldedName(const std::string& utf8);

// Safe, distinct names for the entries in order: a name equal to an
// earlier one or to a reserved one (both folded) gets "-INDEX" before its
// extension, again if needed.
struct NamedEntry {
    int index;
    std::string nameBytes;
    bool lostFirstByte;
};
std::vector<std::string> AssignFileNames(const std::vector<NamedEntry>& entries,
                                         const std::vector<std::string>& reserved);
