// A summary of one image: its length against the area's, its sectors by
// state, its directory entries by use, its problems by kind, its digests
// and what a rescue map says was never read. One struct from one call, for
// stat and for anything that files images away.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "area_image.h"
#include "check.h"
#include "sector_map.h"
#include "vocabulary.h"

// Where the bytes came from, which decides what a digest is of.
enum ImageSource {
    SOURCE_FILE,    // a file read in place
    SOURCE_STREAM,  // standard input or a pipe: what it gave, once
    SOURCE_DEVICE,  // the device: the master block alone
};

// Why a digest is or is not known.
enum DigestState {
    DIGEST_KNOWN,
    DIGEST_NO_FILE,     // the device: there is no file
    DIGEST_NOT_HELD,    // the bytes were not all kept (only the area of a larger file)
    DIGEST_BLOCK_ONLY,  // the file holds the master block alone, which stands for the area
    DIGEST_SHORT,       // the file ends before the area does
};

struct Digest {
    DigestState state = DIGEST_NO_FILE;
    std::string sha256;  // 64 lower-case hex digits when known
};

struct ImageSummary {
    ImageSource source = SOURCE_FILE;
    uint32_t fsStart = 0;
    uint32_t fsEnd = 0;
    uint64_t offset = 0;      // where the area starts in the file
    uint64_t imageBytes = 0;  // the file's length from offset on; 0 for the device
    uint64_t areaBytes = 0;   // fsEnd - fsStart
    int sectorsInArea = 0;    // of the 496 that the master block maps

    int cells[CELL_STATE_COUNT] = {};  // the map's sectors by state, nothing selected
    int entries[ENTRY_USE_COUNT] = {};

    CheckVerdict verdict = VERDICT_SOUND;
    int problems[PROBLEM_KIND_COUNT] = {};  // image length and master block, by kind
    int errorCount = 0;
    int warningCount = 0;

    Digest masterBlock;  // always known
    Digest file;         // the bytes from offset to the file's end, as read; or the whole file's
    bool fileWhole = false;  // file is the digest of every byte of the file, from byte 0
    Digest area;         // the area's bytes as the image holds them

    // From a rescue map; both empty, and haveMap false, without one. Only
    // sectors in the area.
    bool haveMap = false;
    std::vector<int> notTried;
    std::vector<int> bad;
};

// bytes: the image from offset on as read (LoadImageWhole), or null for
// the device. The image's own facts come from image; reads and mapLabel
// say whether a map was read with it.
// fileSha256, when given, is the digest of the whole file as it was read
// (a reader that keeps only the area of a larger dump digests it on the way).
ImageSummary SummarizeImage(const AreaImage& image, const std::vector<unsigned char>* bytes,
                            ImageSource source, uint64_t offset,
                            const std::string& fileSha256 = std::string());
