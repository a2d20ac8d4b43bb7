// mkimage DESCRIPTION OUT: writes the area image that a description builds.
#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "image_builder.h"
#include "names.h"
#include "numbers.h"
#include "safe_output.h"

namespace {

// One line; paths and the description's own text are shown escaped, so no
// control reaches the terminal.
int Fail(const std::string& message) {
    std::string line = EscapeControls("mkimage: " + message);
    fprintf(stderr, "%s\n", line.c_str());
    return 2;
}

// A description is text of a few lines; anything past the largest image is
// no description.
bool ReadDescription(const char* path, std::string& text, std::string& error) {
    struct stat st;
    if (stat(path, &st) != 0) {
        error = std::string(path) + ": " + strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = std::string(path) + ": is a directory, not a description";
        return false;
    }
#ifdef _WIN32
    int fd = open(path, O_RDONLY | O_BINARY);
#else
    // O_NONBLOCK so that a FIFO without a writer does not hold the open;
    // cleared at once, so that reads wait for data as usual.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
#endif
    if (fd < 0) {
        error = std::string(path) + ": " + strerror(errno);
        return false;
    }
#ifndef _WIN32
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
#endif
    char buffer[65536];
    long long n;
    while ((n = read(fd, buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::string(path) + ": cannot read: " + strerror(errno);
            close(fd);
            return false;
        }
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > IMAGE_MAX_BYTES) {
            close(fd);
            error = std::string(path) + ": too large for a description";
            return false;
        }
    }
    close(fd);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    setlocale(LC_CTYPE, "");
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        bool ok = printf("mkimage (tobrin) %s\n", TOBRIN_VERSION) > 0;
        return fflush(stdout) == 0 && ok ? 0 : 2;
    }
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        bool ok = fputs("usage: mkimage DESCRIPTION OUT\n"
                        "Writes the area image a description builds (see mkimage(1));\n"
                        "OUT is replaced only once the image is written whole.\n",
                        stdout) >= 0;
        return fflush(stdout) == 0 && ok ? 0 : 2;
    }
    if (argc != 3) {
        fprintf(stderr, "usage: mkimage DESCRIPTION OUT\n");
        return 2;
    }
    std::string description, error;
    if (!ReadDescription(argv[1], description, error))
        return Fail(error);
    std::vector<unsigned char> image;
    if (!BuildImage(description, image, error))
        return Fail(std::string(argv[1]) + ": " + error);
    RemovePendingOutputsOnInterrupt();
    OutputFile out;
    // The description is a file by that name, "-" too, not standard input.
    std::string input = strcmp(argv[1], "-") == 0 ? std::string("./-") : std::string(argv[1]);
    if (!OpenOutput(argv[2], {input}, out, error))
        return Fail(error);
    WriteOutput(out, image.data(), image.size());
    if (!CommitOutput(out, error))
        return Fail(error);
    return 0;
}
