// The commands that take several images (severalImages in the table): one
// report per image in the order given, a directory standing for the
// regular files in it. With one image (not a directory) the output is the
// command's own, unchanged; with more each report is headed
// "==> IMAGE <==", and --json gives JSON Lines: the single image's object
// on one line, after "path" and "sha256".
#pragma once

#include <string>
#include <vector>

#include "commands.h"
#include "json_out.h"

// What a command made of one image.
struct ImageReport {
    std::string text;   // without --json
    JsonValue json;     // with --json: the object the command prints for one image
    std::string error;  // set when there is no report (the code is then EXIT_TROUBLE)
};

// What a command is given of one image: the master block and its range,
// with its map; when it asked for the whole image, also the bytes read (the
// whole file's, or with --offset the area's) and then the digest of every
// byte of the file (both empty for the device).
struct LoadedImage {
    AreaImage image;
    bool device = false;  // --device
    bool stream = false;  // "-", standard input
    bool whole = false;
    std::vector<unsigned char> bytes;
    std::string fileSha256;
};

// A command's report on one image it was given; returns its exit code.
using ReportOnImage = int (*)(const CommandLine& cl, const LoadedImage& in, ImageReport& report);

// Runs report on each of images (the first images.size() operands), a
// directory's files in its place, and prints the results; an image that
// cannot be read is told on standard error, and the others still run.
// Returns the worst exit code (EXIT_TROUBLE > EXIT_FOUND > EXIT_OK);
// EXIT_TROUBLE too when the directories held no image at all.
int ReportOnEachImage(const CommandLine& cl, const std::vector<Operand>& images,
                      ReportOnImage report, bool whole = false);
