// File names as the device stores them: 8-bit Shift-JIS (code page 932)
// bytes, shown as UTF-8, as the bytes themselves, or as JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "master_block.h"

enum NameMode {
    NAME_RAW,   // the bytes as stored (for a Shift-JIS console, or by request)
    NAME_UTF8,  // converted from code page 932
};

// One character of a name, or one byte that starts none.
struct NameUnit {
    bool valid;
    uint32_t codePoint;  // when valid
    unsigned char bytes[2];
    int length;          // 1 or 2 bytes of the name
};

// Splits bytes into characters of code page 932 (platform's converter).
std::vector<NameUnit> DecodeCp932(const unsigned char* bytes, int length);

// Entry j's name, cut as the viewer cuts it.
std::string EntryNameBytes(const MasterBlock& mb, int entry);

// A name for a line of text output. Bytes that would break the line (control
// characters) and bytes that start no character show as \xNN; in UTF-8 a
// backslash shows as \\. Quoted: between double quotes, a quote as \".
std::string DisplayName(const std::string& bytes, NameMode mode, bool quoted);

// A JSON string (with its quotes), pure ASCII: \uXXXX for everything else;
// a byte that starts no character becomes U+FFFD.
std::string JsonName(const std::string& bytes);

// The bytes as lower-case hex, two digits a byte.
std::string HexBytes(const std::string& bytes);

// A JSON string for text that should be UTF-8 (a path): invalid bytes become U+FFFD.
std::string JsonUtf8(const std::string& text);

// Whether text output should convert names: the locale's character set is UTF-8.
bool LocaleIsUtf8();

// Text from outside (a path, an argument) made safe to print: every C0
// control, DEL and C1 control shows as \xNN and a backslash as \\, so
// nothing printed drives the terminal and the bytes can be told back. On a
// UTF-8 locale a valid character passes whole (C1 controls are characters
// U+0080..U+009F there, and bytes that form no character are escaped);
// otherwise every byte 0x80..0x9F is escaped, which an 8-bit terminal takes
// for a control, with the rest of a UTF-8 character it belongs to.
std::string EscapeForTerminal(const std::string& bytes);

// The same with the terminal's character set given; with backslash false a
// backslash is left alone, for text already escaped once (error messages).
std::string EscapeForTerminalAs(const std::string& bytes, bool utf8, bool backslash);
