#include "files.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

std::string TempPath(const std::string& prefix, const std::string& tag) {
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    return std::string(dir) + prefix + "-" + std::to_string(GetCurrentProcessId()) + "-" + tag;
}

bool WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == NULL)
        return false;
    bool whole = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && whole;
}

bool WriteText(const std::string& path, const std::string& text) {
    return WriteFileBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

bool WriteTextAtomically(const std::string& path, const std::string& text) {
    std::string temp = path + ".new";
    return WriteText(temp, text) &&
           MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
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
