// Writes the whole-image diff fuzzer's seed corpus in its input layout (see
// flashfs_content_diff_fuzz.cpp): a master block from a readable
// description, the two images' lengths, the area, flags and a few edits.
//
// Usage: content_diff_seeds DIR
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image_builder.h"

namespace {

// Each row of a table becomes one file in DIR, named after the row. The row's description is built
// into a master block, and the numbers around it are serialized at the fixed offsets the fuzzer
// reads. Rows run in table order, and the first failed write ends the run with files already
// written left in place.
constexpr uint32_t AREA_START = 0x00100000;
constexpr uint32_t IN_OLD = 0x80000000u;
constexpr uint32_t S = SECTOR_SIZE;

struct Edit {
    // An offset below S falls in the master block, so it alters that image's directory or links
    // instead of file contents.
    uint32_t place;  // IN_OLD | offset, or the new image's offset
    uint8_t value;
};

struct Seed {
    const char* name;
    const char* description;
    uint32_t oldLength, newLength;
    uint32_t fsStart, fsEnd;  // fsEnd 0: 496 sectors
    uint8_t flags;
    std::vector<Edit> edits;
};

// FAR.DAT's sector 300 lies past the end of a 64-sector image, and EVENT.LOG's chain goes out of
// order through sector 40.
const char* const FILES = R"(
    fat 0-3 system
    fat 30-31 invalid
    file 0 "README.TXT" 4 5
    file 1 "EVENT.LOG" 10 11 40 12
    file 2 "EMPTY" empty
    file 3 "FAR.DAT" 20 300
    file 5 "GONE.TXT" 50 51
    live 5 0x00
)";

// Lengths stay at or below 64 * S, so the fuzzer's modulo leaves them unchanged. An edit must
// differ from the fill pattern to count: at 11 * S + 100 the pattern holds 7 * 11 + 100 = 177, and
// 0x41 replaces it.
const Seed SEEDS[] = {
    {"same", FILES, 64 * S, 64 * S, AREA_START, 0, 0, {}},
    {"file_byte_changed", FILES, 64 * S, 64 * S, AREA_START, 0, 0, {{11 * S + 100, 0x41}}},
    {"free_sector_written", FILES, 64 * S, 64 * S, AREA_START, 0, 0, {{60 * S, 0x00}}},
    {"new_shorter", FILES, 64 * S, 11 * S + 100, AREA_START, 0, 0, {}},
    {"old_partial_sector", FILES, 40 * S + 7, 64 * S, AREA_START, 0, 0, {}},
    {"old_block_only", FILES, S, 64 * S, AREA_START, 0, 0, {}},
    {"new_is_device", FILES, 64 * S, 64 * S, AREA_START, 0, 2, {}},
    {"entry_renamed_and_chain_moved", FILES, 64 * S, 64 * S, AREA_START, 0, 0,
     // Entry 0's name, and its second sector's link now to sector 6.
     {{32 + 1, 'X'}, {3104 + 2 * 4, 6}, {3104 + 2 * 6, 0xEE}, {3104 + 2 * 6 + 1, 0xEE}}},
    {"old_edited", FILES, 64 * S, 64 * S, AREA_START, 0, 0, {{IN_OLD | (4 * S + 9), 0x00}}},
    {"small_area", FILES, 64 * S, 64 * S, AREA_START, AREA_START + 11 * S + 50, 0, {}},
    {"with_maps", FILES, 64 * S, 64 * S, AREA_START, 0, 4 | 8 | 0x50, {{5 * S, 1}}},
    {"blank", "fill 0xFF", 20 * S, 20 * S, AREA_START, 0, 0, {{2 * S, 0}}},
};

// Shifting fixes the byte order whatever the host's: 0x00100000 goes out as 00 00 10 00.
void PutU32LE(std::vector<unsigned char>& out, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<unsigned char>(v >> (8 * k)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    for (const Seed& seed : SEEDS) {
        MasterBlock mb = BuildMasterBlock(seed.description);
        std::vector<unsigned char> input;
        PutU32LE(input, seed.oldLength);
        PutU32LE(input, seed.newLength);
        PutU32LE(input, seed.fsStart);
        PutU32LE(input, seed.fsEnd);
        input.push_back(seed.flags);
        // The block goes in whole, since the fuzzer looks for edits only from offset 17 +
        // SECTOR_SIZE.
        input.insert(input.end(), mb.bytes, mb.bytes + SECTOR_SIZE);
        for (const Edit& e : seed.edits) {
            PutU32LE(input, e.place);
            input.push_back(e.value);
        }
        std::string path = std::string(argv[1]) + "/" + seed.name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // fclose is checked too, because buffered bytes may only fail to reach the disk there.
        if (!f || std::fwrite(input.data(), 1, input.size(), f) != input.size() ||
            std::fclose(f) != 0) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
            return 1;
        }
    }
    return 0;
}
