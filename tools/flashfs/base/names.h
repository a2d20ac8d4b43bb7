// File names as the device stores them: 8-bit Shift-JIS (code page 932)
// bytes, shown as UTF-8, as the bytes themselves, or as JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "master_block.h"

enum NameMode {
    NAME_RAW,    // the bytes as stored, by request or on a locale that is not UTF-8
    NAME_UTF8,   // converted from code page 932
    NAME_CP932,  // the bytes for a console in code page 932 (the Windows build)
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

// Appends code point cp (below 0x110000) encoded as UTF-8.
void AppendUtf8(std::string& out, uint32_t cp);

// Length of the UTF-8 sequence at s[k] (k < s.size()) and its code point
// in cp; 0 when the bytes there form no character.
int Utf8Sequence(const std::string& s, size_t k, uint32_t& cp);

// Entry j's name, cut as the viewer cuts it.
std::string EntryNameBytes(const MasterBlock& mb, int entry);

// A name for a line of text output; nothing in it is a control to the
// terminal. Raw: every byte below 0x20, 0x7F and 0x80..0x9F (which an 8-bit
// terminal takes for C1 controls) shows as \xNN, all others as stored.
// UTF-8: control characters and bytes that start no character show as
// \xNN, a backslash as \\. CP932: the bytes of each character of code page
// 932 as stored, \xNN for controls and bytes that start no character.
// A backslash shows as \\ in every mode (raw: every byte 0x5C; CP932: a
// 0x5C that is a character of its own), so no name shows as another's
// escape. Quoted: between double quotes, a quote as \".
std::string DisplayName(const std::string& bytes, NameMode mode, bool quoted);

// A name where it stands alone on a line (ls): as DisplayName, quoted only
// when it would otherwise mislead, as GNU ls quotes: it is empty, begins or
// ends with a space (ASCII or ideographic), holds an escape or a backslash,
// or holds a quote (" or '). Every other name shows bare.
std::string ListedName(const std::string& bytes, NameMode mode);

// The bytes as lower-case hex, two digits a byte.
std::string HexBytes(const std::string& bytes);

// A JSON string (with its quotes) for text that should be UTF-8, pure
// ASCII: \uXXXX (lower-case hex, a surrogate pair above U+FFFF) for
// everything outside 0x20..0x7E but a quote and a backslash; invalid bytes
// become U+FFFD. render/json_out.h prints every string through here.
std::string JsonUtf8(const std::string& text);

// Whether text output should convert names: the locale's character set is UTF-8.
bool LocaleIsUtf8();

// Text from outside (a path, an argument) made safe to print: every C0
// control, DEL and C1 control shows as \xNN and a backslash as \\, so
// nothing printed drives the terminal and the bytes can be told back. On a
// UTF-8 locale a valid character passes whole (C1 controls are characters
// U+0080..U+009F there, and bytes that form no character are escaped);
// otherwise every byte 0x80..0x9F is escaped, which an 8-bit terminal takes
// for a control, with the rest of a UTF-8 character it belongs to. In the
// Windows build a backslash stands for itself: it separates a path's parts
// there, and Windows names hold no control characters to be told from.
std::string EscapeForTerminal(const std::string& bytes);

// The same with the terminal's character set given; with backslash false a
// backslash is left alone, for text already escaped once (error messages).
std::string EscapeForTerminalAs(const std::string& bytes, bool utf8, bool backslash);

// For a console in code page 932 (the Windows build): each character of
// the code page as its bytes, controls and bytes that start no character as
// \xNN; a backslash (a path's separator there) is left alone.
std::string EscapeForCp932Console(const std::string& bytes);

// Whether Windows takes a name with this stem (the name up to its first dot)
// for a device, whatever follows: CON, PRN, AUX, NUL, CONIN$, CONOUT$,
// COM0..COM9 and LPT0..LPT9, also with the superscript digits 1, 2 and 3
// (in UTF-8), in any case, spaces at its end aside. One list for the names
// extract will not make and the ones check warns of.
bool IsWindowsDeviceStem(std::string stem);

// The last guard before a line goes to a terminal, for text that may hold
// escapes already (so a backslash is left alone): EscapeForTerminalAs for
// the locale, or EscapeForCp932Console in the Windows build.
std::string EscapeControls(const std::string& text);
