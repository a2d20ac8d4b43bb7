// Standard output and standard error of flashfs: text goes out through
// here, so that a failed write is noticed once and reported once, and
// nothing from outside reaches the terminal as a control.
#pragma once

#include <string>

// Writes text to standard output; false once a write has failed, after
// which nothing more is written.
bool PrintOut(const std::string& text);

// -q: from now on PrintOut writes nothing (and succeeds).
void SetQuiet(bool quiet);
bool Quiet();

// Flushes standard output. False, with why, when any write to it failed.
bool FinishOutput(std::string& why);

// "flashfs: PREFIX: MESSAGE" (or "flashfs: MESSAGE" for an empty prefix) on
// standard error, one line; controls in the message are escaped.
void PrintError(const std::string& prefix, const std::string& message);

// Windows: the standard stream is a console, which this file writes through
// the console API (text converted from code page 932, colour escapes turned
// into attributes). False on other platforms.
bool StreamIsConsole(bool errorStream);
