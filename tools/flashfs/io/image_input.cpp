#include "image_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dump_scan.h"
#include "names.h"
#include "numbers.h"
#include "sha256.h"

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
    // A larger dump goes on past the area, so its end says nothing of the
    // area's; the 496 sectors are the most the file system can use.
    if (range.hasOffset && length > (uint64_t)SECTOR_SIZE * SECTOR_COUNT)
        length = (uint64_t)SECTOR_SIZE * SECTOR_COUNT;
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

// What a read keeps and digests besides the master block.
struct Keep {
    std::vector<unsigned char>* whole;  // null: the master block alone
    bool areaOnly;     // keep only the first limit bytes from the offset on
    uint64_t limit;    // with areaOnly
    Sha256* digest;    // of every byte of the file, or null
};

// How many bytes of the area a read with --offset keeps: the area's length
// when --fs-end gives it, else the 496 sectors that are the most a file
// system can use (ResolveArea caps the default area there). Never less
// than the master block, which is read whatever the area.
uint64_t AreaKeepLimit(const RangeOptions& range) {
    if (!range.hasEnd)
        return (uint64_t)SECTOR_SIZE * SECTOR_COUNT;
    uint64_t start = range.hasStart ? range.start : 0;
    uint64_t length = range.end > start ? range.end - start : 0;
    return std::max<uint64_t>(length, SECTOR_SIZE);
}

std::string TooLargeArea(const std::string& shown, uint64_t n) {
    return shown + ": the area holds " + std::to_string(n) + " bytes, more than " +
           std::to_string(IMAGE_MAX_BYTES) + ", larger than any image";
}

// Reads a stream through to its end, keeping the master block at offset
// and what keep asks for. Without areaOnly the stream is refused past
// IMAGE_MAX_BYTES; with it only the bytes kept count, so memory stays
// bounded whatever the stream's length.
bool ReadStream(const Source& src, const std::string& shown, uint64_t offset, MasterBlock& mb,
                const Keep& keep, uint64_t& size, std::string& error) {
    // One a thread: the catalogue reads dumps in several at once.
    static thread_local unsigned char buffer[65536];
    uint64_t at = 0;
    for (;;) {
        long long got = ReadSome(src.fd, buffer, sizeof buffer);
        if (got < 0) {
            error = shown + ": cannot read: " + strerror(errno);
            return false;
        }
        if (got == 0)
            break;
        if (keep.digest != nullptr)
            Sha256Add(*keep.digest, buffer, (size_t)got);
        // The part of this buffer that falls in [offset, offset + 4096).
        uint64_t from = at > offset ? at : offset;
        uint64_t to = at + got < offset + SECTOR_SIZE ? at + got : offset + SECTOR_SIZE;
        if (from < to)
            memcpy(mb.bytes + (from - offset), buffer + (from - at), to - from);
        if (keep.whole != nullptr && at + got > offset) {
            uint64_t skip = at < offset ? offset - at : 0;
            uint64_t end = (uint64_t)got;
            if (keep.areaOnly) {
                uint64_t room = keep.limit - std::min<uint64_t>(keep.limit, keep.whole->size());
                end = std::min<uint64_t>(end, skip + room);
                if (skip < end && keep.whole->size() + (end - skip) > IMAGE_MAX_BYTES) {
                    error = TooLargeArea(shown, keep.whole->size() + (end - skip));
                    return false;
                }
            }
            if (skip < end)
                keep.whole->insert(keep.whole->end(), buffer + skip, buffer + end);
        }
        at += got;
        if (!keep.areaOnly && at > IMAGE_MAX_BYTES) {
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

// Every byte of a regular file into the digest, in chunks, exactly as read:
// a file that changes length meanwhile is refused rather than digested
// wrongly.
bool DigestInPlace(const Source& src, const std::string& shown, Sha256& digest,
                   std::string& error) {
    static thread_local unsigned char buffer[1 << 20];
#ifdef _WIN32
    if (_lseeki64(src.fd, 0, SEEK_SET) < 0) {
#else
    if (lseek(src.fd, 0, SEEK_SET) < 0) {
#endif
        error = shown + ": cannot read: " + strerror(errno);
        return false;
    }
    uint64_t total = 0;
    for (;;) {
        long long got = ReadSome(src.fd, buffer, sizeof buffer);
        if (got < 0) {
            error = shown + ": cannot read: " + strerror(errno);
            return false;
        }
        if (got == 0)
            break;
        Sha256Add(digest, buffer, (size_t)got);
        total += (uint64_t)got;
    }
    if (total != src.size) {
        error = shown + ": changed while it was read (" + std::to_string(src.size) + " bytes, then " +
                std::to_string(total) + ")";
        return false;
    }
    return true;
}

// LoadImageFile and LoadImageWhole: keep.whole is null for the master block alone.
bool LoadImage(const std::string& path, const RangeOptions& range, AreaImage& image,
               const Keep& keep, std::string& error) {
    const std::string shown = path == "-" ? std::string("standard input") : EscapeForTerminal(path);
    Source src;
    bool ok = OpenSource(path, shown, src, error);
    uint64_t size = 0;
    std::vector<unsigned char>* whole = keep.whole;
    if (whole != nullptr)
        whole->clear();
    if (ok && src.regular) {
        size = src.size;
        if (size < range.offset + SECTOR_SIZE) {
            // Too short: told below.
        } else if (whole == nullptr) {
            ok = ReadInPlace(src, shown, range.offset, image.block.bytes, SECTOR_SIZE, error);
        } else if (!keep.areaOnly && size - range.offset > IMAGE_MAX_BYTES) {
            error = shown + ": more than " + std::to_string(IMAGE_MAX_BYTES) +
                    " bytes from the offset on, larger than any image";
            ok = false;
        } else {
            uint64_t n = size - range.offset;
            if (keep.areaOnly)
                n = std::min(n, keep.limit);
            if (n > IMAGE_MAX_BYTES) {
                error = TooLargeArea(shown, n);
                ok = false;
            } else {
                whole->resize(static_cast<size_t>(n));
                ok = ReadInPlace(src, shown, range.offset, whole->data(), whole->size(), error);
            }
            if (ok && whole->size() >= (size_t)SECTOR_SIZE)
                memcpy(image.block.bytes, whole->data(), SECTOR_SIZE);
        }
        if (ok && keep.digest != nullptr)
            ok = DigestInPlace(src, shown, *keep.digest, error);
    } else if (ok) {
        ok = ReadStream(src, shown, range.offset, image.block, keep, size, error);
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
    image.atOffset = range.hasOffset;
    image.offset = range.offset;
    if (!ResolveArea(size - range.offset, range, image.fsStart, image.fsEnd, error))
        return false;
    // The end was only inferred when the area stops exactly where the file does.
    image.endFromLength = !range.hasEnd && image.imageBytes != (uint64_t)SECTOR_SIZE &&
                          (uint64_t)(image.fsEnd - image.fsStart) == image.imageBytes;
    return true;
}

Keep WholeKeep(const RangeOptions& range, std::vector<unsigned char>& bytes, Sha256* digest) {
    return Keep{&bytes, range.hasOffset, AreaKeepLimit(range), digest};
}

}  // namespace

bool LoadImageFile(const std::string& path, const RangeOptions& range, AreaImage& image,
                   std::string& error) {
    // With --offset a stream of any length is read: only the master block is kept.
    return LoadImage(path, range, image, Keep{nullptr, range.hasOffset, 0, nullptr}, error);
}

bool LoadImageWhole(const std::string& path, const RangeOptions& range, AreaImage& image,
                    std::vector<unsigned char>& bytes, std::string& error) {
    return LoadImage(path, range, image, WholeKeep(range, bytes, nullptr), error);
}

bool LoadImageWholeDigested(const std::string& path, const RangeOptions& range, AreaImage& image,
                            std::vector<unsigned char>& bytes, std::string& fileSha256,
                            std::string& error) {
    Sha256 digest;
    Sha256Begin(digest);
    if (!LoadImage(path, range, image, WholeKeep(range, bytes, &digest), error))
        return false;
    fileSha256 = Sha256End(digest);
    return true;
}

bool ScanDump(const std::string& path, ScanSummary& summary, std::string& error) {
    const std::string shown = path == "-" ? std::string("standard input") : EscapeForTerminal(path);
    summary = ScanSummary{};
    Source src;
    if (!OpenSource(path, shown, src, error))
        return false;
#if !defined(_WIN32) && defined(POSIX_FADV_SEQUENTIAL)
    if (src.regular)
        posix_fadvise(src.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    // A whole number of blocks, so every block at a 4 KiB step lies in one
    // chunk; a stream's short reads are gathered until the chunk is full.
    constexpr size_t CHUNK = 4u << 20;
    std::vector<unsigned char> buffer(CHUNK);
    bool ok = true;
    for (bool more = true; more && ok;) {
        size_t have = 0;
        while (have < CHUNK) {
            long long got = ReadSome(src.fd, buffer.data() + have, CHUNK - have);
            if (got < 0) {
                error = shown + ": cannot read: " + strerror(errno);
                ok = false;
                break;
            }
            if (got == 0) {
                more = false;
                break;
            }
            have += static_cast<size_t>(got);
        }
        for (size_t k = 0; ok && k + SECTOR_SIZE <= have; k += SECTOR_SIZE) {
            ++summary.blocks;
            if (MayBeMasterBlock(buffer.data() + k))
                AddScannedBlock(summary, ScoreBlock(buffer.data() + k, summary.dumpBytes + k));
        }
        summary.dumpBytes += have;
    }
    if (src.opened)
#ifdef _WIN32
        _close(src.fd);
#else
        close(src.fd);
#endif
    return ok;
}
