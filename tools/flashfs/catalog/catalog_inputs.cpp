/*
 * Turns the operands of a run into a flat list of regular files, each with the size and time that
 * later tell whether it was read before. CollectInputs makes each operand absolute, then either
 * takes it as a file or hands it to Walk, which calls itself for each subdirectory. Both append to
 * the caller's files and problems, and an unreadable path costs one problem line without stopping
 * the rest.
 */
#include "catalog_inputs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "names.h"

// Works on the text alone: from /work, "x/../a//b/" becomes "/work/a/b". When the current
// directory cannot be read, a relative path stays relative.
std::string CataloguePath(const std::string& path) {
    std::filesystem::path p(path);
    if (p.is_relative()) {
        std::error_code ec;
        std::filesystem::path cwd = std::filesystem::current_path(ec);
        if (!ec)
            p = cwd / p;
    }
    std::string out = p.lexically_normal().string();
    // "dir/" and "dir" are one directory.
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

namespace {

bool Skipped(const struct stat& st, const std::vector<FileIdentity>& skip) {
    for (const FileIdentity& id : skip)
        if (id.volume == (uint64_t)st.st_dev && id.file == (uint64_t)st.st_ino)
            return true;
    return false;
}

// Seconds and nanoseconds joined in one count: 2 s and 5 ns give 2000000005.
SeenFile Seen(const std::string& path, const struct stat& st) {
    return {path, (uint64_t)st.st_size,
            (int64_t)st.st_mtim.tv_sec * 1000000000 + (int64_t)st.st_mtim.tv_nsec};
}

// Bounded: a walk that meets its own directory again (a bind mount) stops there.
void Walk(const std::string& dir, const std::vector<FileIdentity>& skip, int depth,
          std::vector<SeenFile>& files, std::vector<std::string>& problems) {
    if (depth > 64) {
        problems.push_back(EscapeForTerminal(dir) + ": more than 64 directories deep, not read");
        return;
    }
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        problems.push_back(EscapeForTerminal(dir) + ": " + strerror(errno));
        return;
    }
    // The names are gathered and the directory closed before any recursion, so a deep tree holds
    // one directory open at a time. The sort also serves the binary search below.
    std::vector<std::string> names;
    while (struct dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string path = dir == "/" ? "/" + name : dir + "/" + name;
        struct stat st;
        // lstat describes a link itself, so a link is neither a directory nor a regular file and
        // drops out below without a problem line.
        if (lstat(path.c_str(), &st) != 0) {
            problems.push_back(EscapeForTerminal(path) + ": " + strerror(errno));
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            Walk(path, skip, depth + 1, files, problems);
            continue;
        }
        if (!S_ISREG(st.st_mode) || Skipped(st, skip))
            continue;
        // "a.bin.map" is dropped only when "a.bin" is in the same listing; alone it is collected
        // like any file.
        const std::string mapSuffix = ".map";
        if (name.size() > mapSuffix.size() &&
            name.compare(name.size() - mapSuffix.size(), mapSuffix.size(), mapSuffix) == 0 &&
            std::binary_search(names.begin(), names.end(),
                               name.substr(0, name.size() - mapSuffix.size())))
            continue;
        files.push_back(Seen(path, st));
    }
}

}  // namespace

// Operands are not compared with each other, so a file reached twice is listed twice.
void CollectInputs(const std::vector<std::string>& operands, const std::vector<FileIdentity>& skip,
                   std::vector<SeenFile>& files, std::vector<std::string>& problems) {
    for (const std::string& operand : operands) {
        std::string path = CataloguePath(operand);
        struct stat st;
        // A file named on the command line is the user's choice: a link to it is followed.
        if (stat(path.c_str(), &st) != 0) {
            problems.push_back(EscapeForTerminal(operand) + ": " + strerror(errno));
            continue;
        }
        if (S_ISDIR(st.st_mode))
            Walk(path, skip, 0, files, problems);
        else if (!S_ISREG(st.st_mode))
            problems.push_back(EscapeForTerminal(operand) + ": not a regular file or a directory");
        else if (!Skipped(st, skip))
            files.push_back(Seen(path, st));
    }
}
