// Writes the rescue map fuzzer's seed corpus: maps as flashfs image writes
// them and as ddrescue may, each after its image size in the fuzzer's input
// layout.
//
// Usage: rescue_map_seeds DIR
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "rescue_map.h"

namespace {

struct Seed {
    const char* name;
    uint64_t imageSize;
    std::string text;
};

// Takes one state and one byte count per sector, matched by index, so both lists need the same
// length. MapBlocks turns them into blocks and ClipBlocks ends those at the image's length: for
// written_short_end that is 2 * 4096 + 100 = 8292, inside the third sector.
std::string Written(const std::vector<char>& states, const std::vector<uint32_t>& areaBytes,
                    uint64_t length) {
    MapHeader header{"1.0", "flashfs image --device out.img", "2026-12-24 14:06:02",
                     "2026-12-24 14:07:40", "Interrupted by user", 0x3000, false};
    return FormatRescueMap(header, ClipBlocks(MapBlocks(states, areaBytes), length));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    // Each name becomes a file name under DIR, so of two equal names only the later seed would
    // remain.
    const Seed seeds[] = {
        {"written", 5 * 4096,
         Written({'+', '+', '-', '?', '+'}, {4096, 4096, 4096, 4096, 4096}, 5 * 4096)},
        // The area ends 100 bytes into the last sector.
        {"written_short_end", 2 * 4096 + 100, Written({'+', '-', '+'}, {4096, 4096, 100}, 2 * 4096 + 100)},
        {"ddrescue", 0x10000,
         "# Mapfile. Created by GNU ddrescue version 1.27\n"
         "# current_pos  current_status  current_pass\n"
         "0x00004000     /               3\n"
         "#      pos        size  status\n"
         "0x00000000  0x00002000  +\n"
         "0x00002000  0x00001000  *\n"
         "0x00003000  0x00001000  /\n"
         "0x00004000  0x0000C000  -\n"},
        {"decimal_comments", 12288,
         "# a map by hand\n"
         "0 F # old status line without a pass\n"
         "\n"
         "0\t4096\t+   # first\n"
         "4096 8192 ?\r\n"},
    };
    for (const Seed& seed : seeds) {
        std::string path = std::string(argv[1]) + "/" + seed.name;
        unsigned char size[8];
        // Least significant byte first whatever the host's order, because the fuzzer rebuilds the
        // size that way: 0x10000 becomes 00 00 01 00 and four more zero bytes.
        for (int k = 0; k < 8; ++k)
            size[k] = static_cast<unsigned char>(seed.imageSize >> (8 * k));
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // The short-circuit keeps a null f away from fwrite. The result of fclose counts too,
        // since buffered bytes may reach the disk only then.
        if (!f || std::fwrite(size, 1, sizeof size, f) != sizeof size ||
            std::fwrite(seed.text.data(), 1, seed.text.size(), f) != seed.text.size() ||
            std::fclose(f) != 0) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
            return 1;
        }
    }
    return 0;
}
