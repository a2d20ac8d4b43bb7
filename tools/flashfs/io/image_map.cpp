#include "image_map.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <vector>

#include "image_input.h"
#include "image_read.h"
#include "names.h"
#include "rescue_map.h"

namespace {

SectorRead ReadOf(char state) {
    return state == SECTOR_READ ? SECTOR_BYTES_READ
           : state == SECTOR_BAD ? SECTOR_BYTES_BAD
                                 : SECTOR_BYTES_NOT_TRIED;
}

// The blocks from offset on, their positions made relative to it, so that
// sector s starts at 4096 * s as SectorStateFromMap counts.
std::vector<MapBlock> FromOffset(const std::vector<MapBlock>& blocks, uint64_t offset) {
    std::vector<MapBlock> out;
    for (const MapBlock& b : blocks) {
        if (b.pos + b.size <= offset)
            continue;
        uint64_t from = b.pos > offset ? b.pos : offset;
        out.push_back({from - offset, b.pos + b.size - from, b.status});
    }
    return out;
}

void CloseFd(int fd) {
#ifdef _WIN32
    _close(fd);
#else
    close(fd);
#endif
}

// The open file through to its end, refused past RESCUE_MAP_MAX.
bool ReadAll(int fd, const std::string& shown, std::string& text, std::string& error) {
    text.clear();
    unsigned char buffer[65536];
    for (;;) {
        long long got = ReadSome(fd, buffer, sizeof buffer);
        if (got < 0) {
            error = shown + ": cannot read: " + strerror(errno);
            return false;
        }
        if (got == 0)
            return true;
        text.append(reinterpret_cast<const char*>(buffer), (size_t)got);
        if (text.size() > RESCUE_MAP_MAX) {
            error = shown + ": more than " + std::to_string(RESCUE_MAP_MAX) +
                    " bytes, larger than any map of an image";
            return false;
        }
    }
}

// --map FILE, taken as asked: links followed, a pipe read through.
bool ReadGivenMap(const std::string& path, std::string& text, std::string& error) {
    const std::string shown = EscapeForTerminal(path);
#ifdef _WIN32
    int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY);
#else
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
    if (fd < 0) {
        error = shown + ": cannot open the map: " + strerror(errno);
        return false;
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (!ok)
        error = shown + ": cannot read: " + strerror(errno);
    else if (S_ISDIR(st.st_mode)) {
        error = shown + ": is a directory, not a map";
        ok = false;
    }
    ok = ok && ReadAll(fd, shown, text, error);
    CloseFd(fd);
    return ok;
}

#ifdef _WIN32

// Windows files have no owner and mode bits of this kind: a found map is
// taken unless it is a link or no plain file.
bool ReadFoundMap(const std::string& imagePath, const std::string& path, bool& found,
                  std::string& text, std::string& why, std::string& error) {
    (void)imagePath;
    found = false;
    DWORD a = GetFileAttributesA(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
        return true;
    found = true;
    if ((a & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        why = "it is a link";
        return true;
    }
    if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        why = "it is not a regular file";
        return true;
    }
    return ReadGivenMap(path, text, error);
}

#else

// Why a found map may not be trusted, or "" when it may.
std::string Distrust(const struct stat& map, const struct stat& image) {
    if (S_ISLNK(map.st_mode))
        return "it is a symbolic link";
    if (!S_ISREG(map.st_mode))
        return "it is not a regular file";
    if (map.st_uid != image.st_uid && map.st_uid != geteuid())
        return "it is owned by user " + std::to_string(map.st_uid) +
               ", neither the image's owner nor you";
    if ((map.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return std::string("it is writable by ") +
               ((map.st_mode & S_IWOTH) != 0 ? "others" : "its group");
    return "";
}

// found is false when there is no such file; why is set when there is one
// but it is not to be trusted.
bool ReadFoundMap(const std::string& imagePath, const std::string& path, bool& found,
                  std::string& text, std::string& why, std::string& error) {
    found = false;
    struct stat image, seen;
    if (stat(imagePath.c_str(), &image) != 0 || !S_ISREG(image.st_mode))
        return true;
    if (lstat(path.c_str(), &seen) != 0)
        return true;
    found = true;
    why = Distrust(seen, image);
    if (!why.empty())
        return true;
    // Opened without following a link and without waiting on a FIFO, then
    // judged again as opened: it may have been swapped since the look.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = std::string("it cannot be opened: ") + strerror(errno);
        return true;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino)
        why = "it changed while it was being opened";
    else
        why = Distrust(st, image);
    bool ok = why.empty() ? ReadAll(fd, EscapeForTerminal(path), text, error) : true;
    close(fd);
    return ok;
}

#endif

}  // namespace

bool ApplyRescueMap(const std::string& text, uint64_t fileBytes, uint64_t offset,
                    AreaImage& image, std::string& error) {
    std::vector<MapBlock> blocks;
    if (!ParseRescueMap(text, fileBytes, blocks, error))
        return false;
    std::vector<MapBlock> area = FromOffset(blocks, offset);
    uint64_t held = fileBytes > offset ? fileBytes - offset : 0;
    image.reads.assign(SECTOR_COUNT, SECTOR_BYTES_NOT_TRIED);
    for (int s = 0; s < SECTOR_COUNT; ++s) {
        uint32_t inArea = SectorBytesInArea(image.fsStart, image.fsEnd, s);
        uint64_t end = (uint64_t)s * SECTOR_SIZE + (inArea == 0 ? SECTOR_SIZE : inArea);
        // The map says nothing of bytes the image does not hold: none were read.
        if (end <= held)
            image.reads[s] = ReadOf(SectorStateFromMap(area, s, inArea));
    }
    return true;
}

bool ReadImageMap(const std::string& imagePath, const std::string& mapPath, uint64_t offset,
                  AreaImage& image, MapReading& reading, std::string& error) {
    reading = MapReading{};
    std::string path = mapPath;
    if (path.empty()) {
        if (imagePath == "-")
            return true;
        path = imagePath + ".map";
        bool found = false;
        std::string why;
        if (!ReadFoundMap(imagePath, path, found, reading.text, why, error))
            return false;
        if (!found)
            return true;
        if (!why.empty()) {
            reading.ignored = true;
            reading.note = EscapeForTerminal(path) + ": not read, " + why +
                           "; the image is shown without a map (--map " +
                           EscapeForTerminal(path) + " takes it as it is)";
            return true;
        }
        reading.note = "reading the map " + EscapeForTerminal(path) + " found beside the image";
    } else if (!ReadGivenMap(path, reading.text, error)) {
        return false;
    }
    std::string why;
    if (!ApplyRescueMap(reading.text, offset + image.imageBytes, offset, image, why)) {
        error = EscapeForTerminal(path) + ": " + why + "; the map does not fit " +
                EscapeForTerminal(image.label) + ", so it is not used";
        image.reads.clear();
        return false;
    }
    reading.path = path;
    image.mapLabel = path;
    return true;
}
