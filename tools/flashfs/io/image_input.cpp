#include "image_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "names.h"
#include "numbers.h"

bool ParseAddress(const std::string& text, uint32_t& value) {
    uint64_t v = 0;
    if (!ParseUnsigned(text, 0xFFFFFFFFu, v))
        return false;
    value = static_cast<uint32_t>(v);
    return true;
}

bool ResolveArea(uint64_t fileSize, const RangeOptions& range, uint32_t& fsStart,
                 uint32_t& fsEnd, std::string& error) {
    // A file of only the master block stands for a full area of 496 sectors.
    uint64_t length = fileSize == (uint64_t)SECTOR_SIZE ? (uint64_t)SECTOR_SIZE * SECTOR_COUNT
                                                        : fileSize;
    uint64_t start = range.hasStart ? range.start : 0;
    uint64_t end = range.hasEnd ? range.end : start + length;
    // Past 4 GiB the end is the top of the address space, as on the device.
    if (end > 0xFFFFFFFFu)
        end = 0xFFFFFFFFu;
    if (end <= start && !range.hasEnd) {
        char text[160];
        snprintf(text, sizeof text,
                 "--fs-start 0x%08llX leaves no room for the area below 0xFFFFFFFF",
                 (unsigned long long)start);
        error = text;
        return false;
    }
    if (end <= start) {
        char text[160];
        snprintf(text, sizeof text,
                 "the area ends at 0x%08llX, not above its start 0x%08llX: --fs-end must lie "
                 "above --fs-start",
                 (unsigned long long)end, (unsigned long long)start);
        error = text;
        return false;
    }
    fsStart = static_cast<uint32_t>(start);
    fsEnd = static_cast<uint32_t>(end);
    return true;
}

namespace {

// Where the bytes come from: an open file and whether it can be read in place.
struct Source {
    int fd;
    bool regular;
    uint64_t size;  // regular files only
    bool opened;    // closed again when done (not standard input)
};

bool OpenSource(const std::string& path, const std::string& shown, Source& src,
                std::string& error) {
    src = Source{};
    if (path == "-") {
        src.fd = 0;
#ifdef _WIN32
        _setmode(0, _O_BINARY);
#endif
    } else {
#ifdef _WIN32
        src.fd = _open(path.c_str(), _O_RDONLY | _O_BINARY);
#else
        // O_NONBLOCK so that a FIFO without a writer does not hold the open;
        // cleared below, so that reads wait for data as usual.
        src.fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
#endif
        if (src.fd < 0) {
            error = shown + ": cannot open: " + strerror(errno);
            return false;
        }
        src.opened = true;
#ifndef _WIN32
        int flags = fcntl(src.fd, F_GETFL);
        if (flags >= 0)
            fcntl(src.fd, F_SETFL, flags & ~O_NONBLOCK);
#endif
    }
#ifdef _WIN32
    bool terminal = _isatty(src.fd) != 0;
#else
    bool terminal = isatty(src.fd) != 0;
#endif
    if (terminal) {
        // Reading an image typed in would only wait.
        error = shown + ": is a terminal; give a file, or pipe the image in";
        return false;
    }
    struct stat st;
    if (fstat(src.fd, &st) != 0) {
        error = shown + ": cannot read: " + strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = shown + ": is a directory, not an image";
        return false;
    }
    src.regular = S_ISREG(st.st_mode);
    src.size = src.regular ? static_cast<uint64_t>(st.st_size) : 0;
    return true;
}

// read() that retries an interrupted call; -1 on an error.
long long ReadSome(int fd, unsigned char* buffer, size_t n) {
    for (;;) {
#ifdef _WIN32
        long long got = _read(fd, buffer, static_cast<unsigned>(n));
#else
        long long got = read(fd, buffer, n);
#endif
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// Reads a stream through to its end, keeping the master block at offset
// and, when whole is given, every byte from offset on.
bool ReadStream(const Source& src, const std::string& shown, uint64_t offset, MasterBlock& mb,
                std::vector<unsigned char>* whole, uint64_t& size, std::string& error) {
    static unsigned char buffer[65536];
    uint64_t at = 0;
    for (;;) {
        long long got = ReadSome(src.fd, buffer, sizeof buffer);
        if (got < 0) {
            error = shown + ": cannot read: " + strerror(errno);
            return false;
        }
        if (got == 0)
            break;
        // The part of this buffer that falls in [offset, offset + 4096).
        uint64_t from = at > offset ? at : offset;
        uint64_t to = at + got < offset + SECTOR_SIZE ? at + got : offset + SECTOR_SIZE;
        if (from < to)
            memcpy(mb.bytes + (from - offset), buffer + (from - at), to - from);
        if (whole != nullptr && at + got > offset) {
            uint64_t skip = at < offset ? offset - at : 0;
            whole->insert(whole->end(), buffer + skip, buffer + got);
        }
        at += got;
        if (at > IMAGE_MAX_BYTES) {
            error = shown + ": more than " + std::to_string(IMAGE_MAX_BYTES) +
                    " bytes from a stream, more than any image (a device or a file that never ends?)";
            return false;
        }
    }
    size = at;
    return true;
}

// Reads n bytes from offset on into out (fewer when the file is shorter).
bool ReadInPlace(const Source& src, const std::string& shown, uint64_t offset, unsigned char* out,
                 size_t n, std::string& error) {
    size_t done = 0;
#ifdef _WIN32
    if (_lseeki64(src.fd, static_cast<long long>(offset), SEEK_SET) < 0) {
#else
    if (lseek(src.fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
#endif
        error = shown + ": cannot read: " + strerror(errno);
        return false;
    }
    while (done < n) {
        long long got = ReadSome(src.fd, out + done, n - done);
        if (got < 0) {
            error = shown + ": cannot read: " + strerror(errno);
            return false;
        }
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return true;
}

// LoadImageFile and LoadImageWhole: whole is null for the master block alone.
bool LoadImage(const std::string& path, const RangeOptions& range, AreaImage& image,
               std::vector<unsigned char>* whole, std::string& error) {
    const std::string shown = path == "-" ? std::string("standard input") : EscapeForTerminal(path);
    Source src;
    bool ok = OpenSource(path, shown, src, error);
    uint64_t size = 0;
    if (whole != nullptr)
        whole->clear();
    if (ok && src.regular) {
        size = src.size;
        if (size < range.offset + SECTOR_SIZE) {
            // Too short: told below.
        } else if (whole == nullptr) {
            ok = ReadInPlace(src, shown, range.offset, image.block.bytes, SECTOR_SIZE, error);
        } else if (size - range.offset > IMAGE_MAX_BYTES) {
            error = shown + ": more than " + std::to_string(IMAGE_MAX_BYTES) +
                    " bytes from the offset on, larger than any image";
            ok = false;
        } else {
            whole->resize(static_cast<size_t>(size - range.offset));
            ok = ReadInPlace(src, shown, range.offset, whole->data(), whole->size(), error);
            if (ok && whole->size() >= (size_t)SECTOR_SIZE)
                memcpy(image.block.bytes, whole->data(), SECTOR_SIZE);
        }
    } else if (ok) {
        ok = ReadStream(src, shown, range.offset, image.block, whole, size, error);
    }
    if (src.opened)
#ifdef _WIN32
        _close(src.fd);
#else
        close(src.fd);
#endif
    if (!ok)
        return false;
    if (size < range.offset + SECTOR_SIZE) {
        if (range.offset == 0)
            error = shown + ": " + std::to_string(size) + " bytes, shorter than a master block (" +
                    std::to_string(SECTOR_SIZE) + " bytes)";
        else
            error = shown + ": " + std::to_string(size) + " bytes, no master block at --offset " +
                    std::to_string(range.offset) + " (it needs " + std::to_string(SECTOR_SIZE) +
                    " bytes there)";
        return false;
    }
    image.label = path;
    image.imageBytes = size - range.offset;
    image.endFromLength = !range.hasEnd && image.imageBytes != (uint64_t)SECTOR_SIZE;
    return ResolveArea(size - range.offset, range, image.fsStart, image.fsEnd, error);
}

}  // namespace

bool LoadImageFile(const std::string& path, const RangeOptions& range, AreaImage& image,
                   std::string& error) {
    return LoadImage(path, range, image, nullptr, error);
}

bool LoadImageWhole(const std::string& path, const RangeOptions& range, AreaImage& image,
                    std::vector<unsigned char>& bytes, std::string& error) {
    return LoadImage(path, range, image, &bytes, error);
}
