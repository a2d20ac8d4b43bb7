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

// A command's report on one image it was given; returns its exit code.
using ReportOnImage = int (*)(const CommandLine& cl, const AreaImage& image, ImageReport& report);

// Runs report on each of images (the first images.size() operands), a
// directory's files in its place, and prints the results; an image that
// cannot be read is told on standard error, and the others still run.
// Returns the worst exit code (EXIT_TROUBLE > EXIT_FOUND > EXIT_OK);
// EXIT_TROUBLE too when the directories held no image at all.
int ReportOnEachImage(const CommandLine& cl, const std::vector<Operand>& images,
                      ReportOnImage report);
