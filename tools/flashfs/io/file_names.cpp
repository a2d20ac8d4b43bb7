#include "file_names.h"

#include <cstdio>
#include <cstring>
#include <set>

#include "names.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

void AppendEscape(std::string& out, unsigned char b) {
    char text[8];
    snprintf(text, sizeof text, "%%%02X", b);
    out += text;
}

// Whether the ANSI code page holds the character exactly, both ways.
bool InAnsiCodePage(uint32_t cp) {
#ifdef _WIN32
    if (cp < 0x80)
        return true;
    wchar_t wide[2];
    int n = 1;
    if (cp < 0x10000) {
        wide[0] = (wchar_t)cp;
    } else {
        wide[0] = (wchar_t)(0xD800 + ((cp - 0x10000) >> 10));
        wide[1] = (wchar_t)(0xDC00 + ((cp - 0x10000) & 0x3FF));
        n = 2;
    }
    char bytes[8];
    BOOL usedDefault = FALSE;
    int m = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, n, bytes, sizeof bytes, nullptr,
                                &usedDefault);
    if (m <= 0 || usedDefault)
        return false;
    // A trail byte 0x5C (ソ, 表 in code page 932) reads as a backslash to
    // any code that splits paths byte by byte, safe_output's among them.
    for (int k = 0; k < m; ++k)
        if (bytes[k] == '\\')
            return false;
    wchar_t back[4];
    int k = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, m, back, 4);
    return k == n && back[0] == wide[0] && (n == 1 || back[1] == wide[1]);
#else
    (void)cp;
    return true;
#endif
}

bool Passes(uint32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0))
        return false;
    if (cp < 0x80)
        return strchr("/\\:*?\"<>|%~", (int)cp) == nullptr;
    return InAnsiCodePage(cp);
}

uint32_t Fold(uint32_t c) {
    if (c >= 'A' && c <= 'Z')
        return c + 0x20;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 0x20;
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return c + 0x20;
    if (c >= 0x410 && c <= 0x42F)
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    if (c >= 0x2160 && c <= 0x216F)
        return c + 0x10;
    if (c >= 0xFF21 && c <= 0xFF3A)
        return c + 0x20;
    return c;
}

}  // namespace

std::string SafeFileName(const std::string& nameBytes, bool lostFirstByte) {
    std::string out = lostFirstByte ? "_" : "";
    std::vector<NameUnit> units = DecodeCp932(
        reinterpret_cast<const unsigned char*>(nameBytes.data()), (int)nameBytes.size());
    for (const NameUnit& u : units) {
        if (u.valid && Passes(u.codePoint))
            AppendUtf8(out, u.codePoint);
        else
            for (int k = 0; k < u.length; ++k)
                AppendEscape(out, u.bytes[k]);
    }
    if (out.empty())
        return "_";
    // Windows drops trailing dots and spaces, which would make "A." the
    // file "A"; this also turns "." and ".." into names of their own.
    size_t keep = out.size();
    while (keep > 0 && (out[keep - 1] == '.' || out[keep - 1] == ' '))
        --keep;
    std::string tail;
    for (size_t k = keep; k < out.size(); ++k)
        AppendEscape(tail, (unsigned char)out[k]);
    out = out.substr(0, keep) + tail;
    if (IsWindowsDeviceStem(out.substr(0, out.find('.'))))
        out = "_" + out;
    return out;
}

std::string NativeFileName(const std::string& utf8) {
#ifdef _WIN32
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), nullptr, 0);
    std::wstring wide(n > 0 ? n : 0, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), &wide[0], n);
    int m = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), n, nullptr, 0, nullptr,
                                nullptr);
    std::string out(m > 0 ? m : 0, '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), n, &out[0], m, nullptr, nullptr);
    return out;
#else
    return utf8;
#endif
}

std::string FoldedName(const std::string& utf8) {
    std::string out;
    for (size_t k = 0; k < utf8.size();) {
        uint32_t c;
        int n = Utf8Sequence(utf8, k, c);
        // A byte that starts no character is kept as it is.
        if (n == 0) {
            out += utf8[k++];
            continue;
        }
        AppendUtf8(out, Fold(c));
        k += n;
    }
    return out;
}

std::vector<std::string> AssignFileNames(const std::vector<NamedEntry>& entries,
                                         const std::vector<std::string>& reserved) {
    std::set<std::string> taken;
    for (const std::string& r : reserved)
        taken.insert(FoldedName(r));
    std::vector<std::string> names;
    for (const NamedEntry& e : entries) {
        std::string name = SafeFileName(e.nameBytes, e.lostFirstByte);
        // The extension stays last, so the file still opens as what it is.
        size_t dot = name.rfind('.');
        if (dot == 0 || dot == std::string::npos)
            dot = name.size();
        std::string stem = name.substr(0, dot), extension = name.substr(dot);
        // Each try is longer than the last, so at most one per name taken.
        while (taken.count(FoldedName(name)) != 0) {
            stem += "-" + std::to_string(e.index);
            name = stem + extension;
        }
        taken.insert(FoldedName(name));
        names.push_back(name);
    }
    return names;
}
