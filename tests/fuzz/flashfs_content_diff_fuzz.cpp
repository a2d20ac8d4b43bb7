// flashfs diff on two whole images, short ones and the device included:
// the master blocks' compare and the bytes' (sectors and files' contents)
// go through the text, in both name modes, with colour and without, and the
// JSON; the text stays terminal-safe, the JSON one strict value (see
// flashfs_fuzz.h), and the content facts keep their own invariants.
//
// Input (content_diff_seeds.cpp writes seeds in it):
//   0..15  old length, new length, fsStart, fsEnd: little-endian 32-bit. A
//          length is taken modulo MAX_IMAGE + 1; one below 4096 stands for
//          the master block alone. fsEnd 0 means 496 sectors from fsStart.
//   16     flags: bit 0 old is the device, bit 1 new is; bits 2 and 3 give
//          old and new a rescue map; bits 4-7 choose its sectors' states
//   17..   the master block (up to 4096 bytes, the rest 0xFF), both images'
//   then   edits of 5 bytes: a little-endian 32-bit place (bit 31 set: in
//          the old image, else the new; the rest modulo its length) and the
//          byte to put there
// Past the master block both images hold the same pattern, so that they
// differ only where an edit (or a length) makes them.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "diff.h"
#include "diff_words.h"
#include "flashfs_fuzz.h"

namespace {

// 64 sectors and a part: files and sectors enough to compare, small
// enough for thousands of runs a second.
constexpr size_t MAX_IMAGE = 64 * SECTOR_SIZE + 100;
constexpr size_t HEADER = 17;
constexpr size_t EDIT = 5;

uint32_t U32At(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// An image's bytes from the master block on; empty for the block alone.
std::vector<unsigned char> ImageBytes(const MasterBlock& block, uint32_t given) {
    size_t length = given % (MAX_IMAGE + 1);
    if (length < (size_t)SECTOR_SIZE)
        return {};
    // Byte j of sector s is 7 * s + j (mod 256): each sector a window of one
    // ramp, copied whole so that the fill costs next to nothing per run.
    static const std::array<unsigned char, SECTOR_SIZE + 256> ramp = [] {
        std::array<unsigned char, SECTOR_SIZE + 256> r{};
        for (size_t k = 0; k < r.size(); ++k)
            r[k] = static_cast<unsigned char>(k);
        return r;
    }();
    std::vector<unsigned char> bytes(length);
    std::memcpy(bytes.data(), block.bytes, SECTOR_SIZE);
    for (size_t at = SECTOR_SIZE; at < length; at += SECTOR_SIZE)
        std::memcpy(bytes.data() + at, ramp.data() + (7 * (at / SECTOR_SIZE)) % 256,
                    std::min<size_t>(SECTOR_SIZE, length - at));
    return bytes;
}

void RequireContentFacts(const DiffFacts& diff, const std::vector<unsigned char>& oldBytes,
                         const std::vector<unsigned char>& newBytes) {
    const ContentFacts& c = diff.content;
    const std::string none;
    Require(c.compared == (c.oldSource == CONTENT_WHOLE && c.newSource == CONTENT_WHOLE),
            "compared, but not both whole images", none);
    Require(c.compared || (c.sectors.empty() && c.files.empty() && c.notCompared.empty()),
            "differences found in bytes that were not compared", none);
    Require(c.comparedSectors <= std::min(c.oldSectors, c.newSectors),
            "compared more sectors than an image holds", none);
    for (size_t k = 0; k < c.sectors.size(); ++k) {
        int s = c.sectors[k];
        Require(s >= 1 && s < c.comparedSectors && (k == 0 || c.sectors[k - 1] < s),
                "changed sectors not in order, or past those compared", none);
        Require(std::memcmp(SectorInImage(oldBytes, s), SectorInImage(newBytes, s),
                            SECTOR_SIZE) != 0,
                "a sector listed as changed holds the same bytes", none);
    }
    for (size_t k = 0; k < c.files.size(); ++k) {
        const FileContentDiff& f = c.files[k];
        Require(f.index >= 0 && f.index < DIR_ENTRY_COUNT && (k == 0 || c.files[k - 1].index < f.index),
                "changed files not by index", none);
        Require(f.oldBytes % SECTOR_SIZE == 0 && f.newBytes % SECTOR_SIZE == 0,
                "a file's content is not whole sectors", none);
        Require(f.firstDifference <= std::min(f.oldBytes, f.newBytes),
                "a file's first difference lies past the shorter content", none);
        Require(f.oldBytes != f.newBytes || f.firstDifference < f.oldBytes,
                "a file of the same length listed as changed with no byte differing", none);
    }
    for (const FileNotCompared& f : c.notCompared)
        Require(f.index >= 0 && f.index < DIR_ENTRY_COUNT && f.sector >= 0 && f.sector < SECTOR_COUNT,
                "a file not compared names no entry or no sector", none);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t head[HEADER] = {};
    std::memcpy(head, data, std::min(size, HEADER));
    AreaImage oldImage{};
    std::memset(oldImage.block.bytes, 0xFF, SECTOR_SIZE);
    if (size > HEADER)
        std::memcpy(oldImage.block.bytes, data + HEADER, std::min<size_t>(size - HEADER, SECTOR_SIZE));
    oldImage.fsStart = U32At(head + 8);
    uint32_t fsEnd = U32At(head + 12);
    oldImage.fsEnd = fsEnd == 0 ? oldImage.fsStart + SECTOR_SIZE * SECTOR_COUNT : fsEnd;
    if (oldImage.fsEnd <= oldImage.fsStart)
        oldImage.fsEnd = oldImage.fsStart + 1;  // flashfs refuses an empty area
    // A label as hostile as a name.
    oldImage.label = std::string(reinterpret_cast<const char*>(oldImage.block.bytes), 24);
    AreaImage newImage = oldImage;

    uint8_t flags = head[16];
    bool oldDevice = flags & 1, newDevice = flags & 2;
    std::vector<unsigned char> oldBytes, newBytes;
    if (!oldDevice)
        oldBytes = ImageBytes(oldImage.block, U32At(head));
    if (!newDevice)
        newBytes = ImageBytes(newImage.block, U32At(head + 4));

    // The edits; one in an image of the master block alone (or the device)
    // changes its block.
    for (size_t at = HEADER + SECTOR_SIZE; at + EDIT <= size; at += EDIT) {
        uint32_t place = U32At(data + at);
        bool inOld = place & 0x80000000u;
        std::vector<unsigned char>& bytes = inOld ? oldBytes : newBytes;
        MasterBlock& block = inOld ? oldImage.block : newImage.block;
        size_t length = bytes.empty() ? SECTOR_SIZE : bytes.size();
        size_t k = (place & 0x7FFFFFFFu) % length;
        if (k < (size_t)SECTOR_SIZE)
            block.bytes[k] = data[at + 4];
        if (!bytes.empty())
            bytes[k] = data[at + 4];
    }
    for (int side = 0; side < 2; ++side) {
        AreaImage& image = side ? newImage : oldImage;
        const std::vector<unsigned char>& bytes = side ? newBytes : oldBytes;
        bool device = side ? newDevice : oldDevice;
        image.imageBytes = device ? 0 : bytes.empty() ? SECTOR_SIZE : bytes.size();
        if (flags & (4 << side)) {
            image.mapLabel = image.label + ".map";
            image.reads.resize(SECTOR_COUNT);
            for (int s = 0; s < SECTOR_COUNT; ++s)
                image.reads[s] = static_cast<SectorRead>((s * (flags >> 4 | 1) + s / 7) % 3);
        }
    }

    DiffFacts diff = CompareImages(oldImage, newImage);
    diff.content = CompareContents(oldImage, oldBytes, oldDevice, newImage, newBytes, newDevice);
    RequireContentFacts(diff, oldBytes, newBytes);
    if (!oldDevice && !newDevice && oldBytes == newBytes && oldBytes.size() > (size_t)SECTOR_SIZE &&
        (flags & 12) == 0)
        Require(!AnyDifference(diff), "two images of the same bytes differ", "");
    for (NameMode mode : {NAME_RAW, NAME_UTF8}) {
        UseNameMode(mode);
        RequireTerminalSafe(FormatDiffText(oldImage, newImage, diff, mode, false), mode, "diff");
        RequireTerminalSafe(FormatDiffText(oldImage, newImage, diff, mode, true), mode,
                            "diff in colour", true);
    }
    RequireJson(FormatDiffJson(oldImage, newImage, diff), "diff --json is not one JSON value");
    return 0;
}
