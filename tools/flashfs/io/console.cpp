#include "console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>

#include "console_colour.h"
#include "win_error.h"
#endif

#include "names.h"

namespace {

// The first failed write to standard output, so that it is reported once.
bool g_stdoutFailed = false;
std::string g_stdoutWhy;
// -q was given: normal output is dropped.
bool g_quiet = false;

void NoteFailure(const std::string& why) {
    if (!g_stdoutFailed) {
        g_stdoutFailed = true;
        g_stdoutWhy = why;
    }
}

void NoteErrno() {
    NoteFailure(errno != 0 ? strerror(errno) : "write error");
}

#ifdef _WIN32
// A console is written through the console API: the C runtime's multibyte
// path fails on the first Shift-JIS character, and a console that does not
// interpret escape sequences shows them as text. So the text is converted
// from code page 932 (the device's names; our own texts are ASCII) to
// UTF-16, and our colour escapes become the console's attributes. A pipe or
// a file gets the bytes unchanged.
struct ConsoleStream {
    bool checked = false;
    bool console = false;
    WORD attributes = 0;  // as the console had them before we wrote
};
ConsoleStream g_consoles[2];  // standard output, standard error

ConsoleStream& ConsoleOf(DWORD which, HANDLE h) {
    ConsoleStream& c = g_consoles[which == STD_OUTPUT_HANDLE ? 0 : 1];
    if (!c.checked) {
        c.checked = true;
        DWORD mode = 0;
        CONSOLE_SCREEN_BUFFER_INFO info;
        c.console = h != INVALID_HANDLE_VALUE && h != NULL && GetConsoleMode(h, &mode) != 0;
        if (c.console && GetConsoleScreenBufferInfo(h, &info))
            c.attributes = info.wAttributes;
        else
            c.attributes = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
    }
    return c;
}

bool WriteWide(HANDLE h, const std::string& text) {
    if (text.empty())
        return true;
    int n = MultiByteToWideChar(932, 0, text.data(), (int)text.size(), nullptr, 0);
    std::wstring wide(n > 0 ? n : 0, L'\0');
    if (n <= 0 || MultiByteToWideChar(932, 0, text.data(), (int)text.size(), &wide[0], n) != n)
        return false;
    for (size_t done = 0; done < wide.size();) {
        DWORD wrote = 0;
        DWORD chunk = (DWORD)(wide.size() - done < 8192 ? wide.size() - done : 8192);
        if (!WriteConsoleW(h, wide.data() + done, chunk, &wrote, nullptr) || wrote == 0)
            return false;
        done += wrote;
    }
    return true;
}

// Writes text to a console; false with why when a call failed.
bool WriteToConsole(HANDLE h, const ConsoleStream& c, const std::string& text, std::string& why) {
    WORD now = c.attributes;
    for (const ConsolePiece& p : SplitColourEscapes(text)) {
        if (!p.text.empty()) {
            if (!WriteWide(h, p.text)) {
                why = LastErrorText();
                return false;
            }
            continue;
        }
        if (p.reset)
            now = c.attributes;
        if (p.background >= 0)
            now = (WORD)((now & ~0xF0) | (p.background << 4));
        if (p.foreground >= 0)
            now = (WORD)((now & ~0x0F) | p.foreground);
        SetConsoleTextAttribute(h, now);
    }
    // Whatever the text left, the console gets its own colours back.
    if (now != c.attributes)
        SetConsoleTextAttribute(h, c.attributes);
    return true;
}

// True when the stream is a console and text went there (or failed there).
bool ToConsole(DWORD which, const std::string& text, bool& ok, std::string& why) {
    HANDLE h = GetStdHandle(which);
    const ConsoleStream& c = ConsoleOf(which, h);
    if (!c.console)
        return false;
    fflush(which == STD_OUTPUT_HANDLE ? stdout : stderr);
    ok = WriteToConsole(h, c, text, why);
    return true;
}
#endif

}  // namespace

void SetQuiet(bool quiet) {
    g_quiet = quiet;
}

bool Quiet() {
    return g_quiet;
}

bool PrintOut(const std::string& text) {
    if (g_stdoutFailed)
        return false;
    if (g_quiet)
        return true;
#ifdef _WIN32
    bool ok = true;
    std::string why;
    if (ToConsole(STD_OUTPUT_HANDLE, text, ok, why)) {
        if (!ok)
            NoteFailure(why);
        return ok;
    }
#endif
    // Flushed at once, so that a failure shows at the write that made it.
    if (fwrite(text.data(), 1, text.size(), stdout) != text.size() || fflush(stdout) != 0) {
        NoteErrno();
        return false;
    }
    return true;
}

bool FinishOutput(std::string& why) {
    if (!g_stdoutFailed && (fflush(stdout) != 0 || ferror(stdout) != 0))
        NoteErrno();
    if (g_stdoutFailed)
        why = g_stdoutWhy;
    return !g_stdoutFailed;
}

void PrintError(const std::string& prefix, const std::string& message) {
    // Messages quote paths and arguments; whatever a caller left unescaped,
    // no control reaches the terminal and the message stays one line.
    std::string line = "flashfs: " + (prefix.empty() ? "" : prefix + ": ") + message;
    line = EscapeControls(line) + "\n";
#ifdef _WIN32
    bool ok = true;
    std::string why;
    if (ToConsole(STD_ERROR_HANDLE, line, ok, why))
        return;
#endif
    fputs(line.c_str(), stderr);
    fflush(stderr);
}

bool StreamIsConsole(bool errorStream) {
#ifdef _WIN32
    DWORD which = errorStream ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    return ConsoleOf(which, GetStdHandle(which)).console;
#else
    (void)errorStream;
    return false;
#endif
}
