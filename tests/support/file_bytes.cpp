/*
 * Moves whole files between disk and memory in binary mode, so line ends and zero bytes pass
 * unchanged on every platform. WriteText goes through WriteFileBytes, and ReadLines cuts up what
 * ReadFileText returns, so an unreadable file gives no lines.
 */
#include "file_bytes.h"

#include <cstdio>
#include <cstring>

bool WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == NULL)
        return false;
    // fwrite wants a real pointer even for no bytes.
    bool whole = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose writes out what stdio still buffers, so a full disk may show only here. It stands
    // before whole so that the file is closed after a short write too.
    return fclose(f) == 0 && whole;
}

bool WriteText(const std::string& path, const std::string& text) {
    return WriteFileBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

std::string ReadFileText(const std::string& path) {
    std::string text;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == NULL)
        return text;
    char buf[16384];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;)
        text.append(buf, n);
    fclose(f);
    return text;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::string text = ReadFileText(path);
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    // "a\nb" leaves start at 2 of 3 and adds "b"; "a\n" leaves it at 2 of 2 and adds no empty
    // line.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

MasterBlock FirstBlock(const std::vector<unsigned char>& image) {
    MasterBlock mb;
    memset(mb.bytes, 0xFF, sizeof mb.bytes);
    memcpy(mb.bytes, image.data(), image.size() < sizeof mb.bytes ? image.size() : sizeof mb.bytes);
    return mb;
}
