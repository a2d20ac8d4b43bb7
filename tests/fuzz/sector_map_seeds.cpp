// Writes the sector map fuzzer's seed corpus: sound and damaged master blocks
// from readable descriptions, each followed by its area and selection in the
// fuzzer's input layout; some by an image length too, which flashfs's
// fuzzers read (check's image length problems).
//
// Usage: sector_map_seeds DIR
#include <cstdint>
#include <cstdio>
#include <string>

#include "image_builder.h"

namespace {

constexpr uint32_t AREA_START = 0x00100000;
// The end is exclusive: 496 sectors of 4096 bytes are 0x1F0000 bytes, so the area stops just
// before 0x2F0000.
constexpr uint32_t AREA_END = AREA_START + SECTOR_SIZE * SECTOR_COUNT;

struct Seed {
    const char* name;
    const char* description;
    uint32_t fsStart;
    uint32_t fsEnd;
    int32_t selected;
    uint32_t imageBytes = 0;  // written only when not 0
};

// Names must be unique, since each one is a file name. In joined_chains entries 2 and 6 share
// sectors 3 and 4; the fuzzer expects the higher entry to win, so 6 holds them at positions 1 and
// 2 and the selected entry 2 keeps sectors 1 and 2. In cross_linked_loops entry 2 walks 10, 11, 4,
// 5 and back to 10, which leaves entry 1 only sector 3. The end of wrapped_area lies below its
// start: in 32-bit arithmetic 0x2000 - 0xFFFFF000 is 0x3000, three sectors.
const Seed SEEDS[] = {
    {"unread", "fill 0xFF", 0, 0, -1},
    {"all_free", "fill 0xFF", AREA_START, AREA_END, -1},
    {"all_zero", "fill 0x00", AREA_START, AREA_END, -1},
    {"all_zero_one_live", "fill 0x00\nlive 0 0x41", AREA_START, AREA_END, 0},
    {"fat_values", R"(
        fat 0 system
        fat 1 invalid
        fat 2 free
        fat 3 end
        fat 4 7
        fat 5 496
        fat 6 0x1234
     )", AREA_START, AREA_START + 100 * 4096 + 1, -1},
    {"three_sectors_selected", R"(
        file 3 "REPORT.TXT" 5 9 7
        file 4 "OTHER.BIN" 20 21
     )", AREA_START, AREA_END, 3},
    {"empty_file_selected", R"(
        file 3 "EMPTY" empty
        file 4 "OTHER.BIN" 20 21
     )", AREA_START, AREA_END, 3},
    {"joined_chains", R"(
        file 2 "A" 1 2 3 4
        file 6 "B" 10 3 4
     )", AREA_START, AREA_END, 2},
    {"dead_entries", R"(
        file 2 "GONE.TXT" 12 13 14
        live 2 0x00
        file 3 "ALSO.GONE" 15 16
        live 3 0xFF
        file 4 "KEPT" 17
        live 4 0xFE
     )", AREA_START, AREA_END, 2},
    {"chain_past_end", R"(
        fat 0-1 system
        file 1 "BIG.DAT" 2 40 495
     )", AREA_START, AREA_START + 3 * 4096, 1},
    {"wrapped_area", R"(
        fat 0-3 system
        file 1 "LOW.DAT" 1 2 3 300
     )", 0xFFFFF000u, 0x2000, 1},
    {"long_name", R"(
        name 5 "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"
        first 5 8
        fat 8 end
     )", AREA_START, AREA_END, 5},
    {"self_loop", "file 1 \"A\" 3 4 5\nfat 4 4", AREA_START, AREA_END, 1},
    {"loop_to_start", "file 1 \"A\" 3 4 5\nfat 5 3", AREA_START, AREA_END, 1},
    {"loop_into_middle", "file 1 \"A\" 3 4 5 6\nfat 6 4", AREA_START, AREA_END, 1},
    {"link_496", "file 1 \"A\" 3 4 5\nfat 4 496", AREA_START, AREA_END, 1},
    {"link_system", "file 1 \"A\" 3 4 5\nfat 4 system", AREA_START, AREA_END, 1},
    {"link_free", "file 1 \"A\" 3 4 5\nfat 4 free", AREA_START, AREA_END, 1},
    {"first_system", "file 1 \"A\" 3 4 5\nfirst 1 system", AREA_START, AREA_END, 1},
    {"first_496", "file 1 \"A\" 3 4 5\nfirst 1 496", AREA_START, AREA_END, 1},
    {"first_free", "file 1 \"A\" 3 4 5\nfirst 1 free", AREA_START, AREA_END, 1},
    {"cross_linked_loops", R"(
        file 1 "A" 3 4 5
        file 2 "B" 10 11
        fat 11 4
        fat 5 10
     )", AREA_START, AREA_END, 1},
    {"typical", R"(
        fat 0-3 system
        fat 150-151 invalid
        file 0 "SYSTEM.CFG" 4
        file 1 "BOOT.LOG" 5 6 7 8
        file 3 "PHOTO001.JPG" 11 12 13 14 15 16 17 18
        file 4 "PHOTO002.JPG" 25 26 27 90 91 92
        file 8 "VOICE02.WAV" 49 50 51 120 121 200 201
        file 11 "EMPTY.TXT" empty
        file 6 "OLD.LOG" 57 58 59
        live 6 0x00
     )", AREA_START, AREA_START + 480 * 4096, 4},
    // The image against the area: short (ending in part of a sector),
    // longer, a master block alone, and short past the 496 sectors only.
    {"short_image", "fat 0-3 system\nfile 1 \"A\" 4 5 200", AREA_START, AREA_END, 1,
     100 * 4096 + 5},
    {"trailing_bytes", "fat 0-3 system", AREA_START, AREA_START + 300 * 4096, -1, 496 * 4096},
    {"block_only_image", "fat 0-3 system", AREA_START, AREA_END, -1, 4096},
    {"short_past_fat", "fat 0-3 system", AREA_START, AREA_START + 600 * 4096, -1, 500 * 4096},
};

// Writes exactly four bytes at p, lowest first on any host, which the fuzzer's ReadU32LE undoes:
// 0x00100000 becomes 00 00 10 00.
void PutU32LE(unsigned char* p, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        p[k] = static_cast<unsigned char>(v >> (8 * k));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    for (const Seed& seed : SEEDS) {
        MasterBlock mb = BuildMasterBlock(seed.description);
        // The block is written whole, so this tail starts at byte 4096, where the fuzzer looks for
        // it. The fields are found by position alone and must keep this order.
        unsigned char tail[16];
        PutU32LE(tail, seed.fsStart);
        PutU32LE(tail + 4, seed.fsEnd);
        // A selection of -1 becomes 0xFFFFFFFF here and the fuzzer casts it back to -1, the same
        // as its default for a missing value.
        PutU32LE(tail + 8, static_cast<uint32_t>(seed.selected));
        PutU32LE(tail + 12, seed.imageBytes);
        // Without an image length the last four bytes are left out, not stored as 0. The sector
        // map fuzzer copies at most 12 tail bytes, so it reads both forms alike.
        size_t tailSize = seed.imageBytes ? 16 : 12;
        std::string path = std::string(argv[1]) + "/" + seed.name;
        // Binary mode matters: a platform that translates line ends would expand 0x0A bytes in the
        // block and shift the tail.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // A short write or failed close ends the run at this seed; those already written stay in
        // DIR.
        if (!f || std::fwrite(mb.bytes, 1, sizeof mb.bytes, f) != sizeof mb.bytes ||
            std::fwrite(tail, 1, tailSize, f) != tailSize || std::fclose(f) != 0) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
            return 1;
        }
    }
    return 0;
}
