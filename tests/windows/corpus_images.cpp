#include "corpus_images.h"

#include "sector_chains.h"

namespace {

// xorshift32: small, and the same sequence on every platform.
uint32_t Next(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

std::string Number(uint32_t v) {
    return std::to_string(v);
}

// "file 0 "ALL" 0 1 2 .. 495", the last linking back to the first: one loop
// through every sector.
std::string LoopThroughEverySector() {
    return ChainFile(0, "ALL", EverySector()) + "fat 495 0\n";
}

DamagedImage Case(const char* name, const std::string& description, int select,
                  std::vector<KnownCell> known = {}) {
    DamagedImage d;
    d.name = name;
    d.description = description;
    d.fsStart = CORPUS_FS_START;
    d.fsEnd = CORPUS_FS_START + WHOLE_MAP;
    d.readFails = false;
    d.select = select;
    d.known = known;
    return d;
}

DamagedImage InRange(DamagedImage d, uint32_t fsStart, uint32_t fsEnd) {
    d.fsStart = fsStart;
    d.fsEnd = fsEnd;
    return d;
}

}  // namespace

std::string RandomBytesDescription(uint32_t seed) {
    uint32_t state = seed;
    std::string d = "fill 0x00\n";
    for (int offset = 0; offset < SECTOR_SIZE; offset += 64) {
        d += "byte " + Number(offset);
        for (int k = 0; k < 64; ++k)
            d += " " + Number(Next(state) & 0xFF);
        d += "\n";
    }
    return d;
}

// Every entry live with a printable name and a chain that starts somewhere
// in the map; every FAT entry a link into the map, with a few ends: loops,
// shared tails and chains that run into each other everywhere.
std::string RandomChainsDescription(uint32_t seed) {
    uint32_t state = seed;
    std::string d;
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
        std::string name;
        int length = 1 + Next(state) % 25;
        for (int k = 0; k < length; ++k) {
            char c = (char)('!' + Next(state) % 90);
            // Quotes and backslashes would need escapes.
            name += c == '"' || c == '\\' ? '_' : c;
        }
        d += "file " + Number(j) + " \"" + name + "\" empty\n";
        d += "first " + Number(j) + " " + Number(Next(state) % SECTOR_COUNT) + "\n";
    }
    for (int i = 0; i < SECTOR_COUNT; ++i) {
        uint32_t v = Next(state) % (SECTOR_COUNT + 24);
        d += "fat " + Number(i) + " " + (v >= SECTOR_COUNT ? std::string("end") : Number(v)) + "\n";
    }
    return d;
}

std::vector<DamagedImage> DamagedCorpus() {
    std::vector<DamagedImage> corpus;

    // Loops of every shape.
    corpus.push_back(Case("SelfLoop", R"(fat 0 system
        file 0 "SELF" 5
        fat 5 5)", 0, {{5, CELL_FILE_SELECTED, 0}, {6, CELL_FREE}, {0, CELL_SYSTEM}}));
    corpus.push_back(Case("TwoSectorLoop", R"(file 0 "PAIR" 6 7
        fat 7 6)", 0, {{6, CELL_FILE_SELECTED, 0}, {7, CELL_FILE_SELECTED, 1}, {8, CELL_FREE}}));
    corpus.push_back(Case("LoopBackToTheFirstSector", R"(file 1 "RING" 10 11 12 13 14
        fat 14 10)", 1, {{10, CELL_FILE_SELECTED, 0}, {14, CELL_FILE_SELECTED, 4}, {15, CELL_FREE}}));
    corpus.push_back(Case("LoopIntoTheMiddle", R"(file 2 "RHO" 20 21 22 23 24
        fat 24 22)", 2, {{20, CELL_FILE_SELECTED, 0}, {24, CELL_FILE_SELECTED, 4}}));
    corpus.push_back(Case("LoopThroughEverySector", LoopThroughEverySector(), 0,
                          {{0, CELL_FILE_SELECTED, 0}, {1, CELL_FILE_SELECTED, 1}, {58, CELL_FILE_SELECTED, 58},
                           {495, CELL_FILE_SELECTED, 495}}));
    // Two files whose chains end in the same loop; the later entry owns it.
    corpus.push_back(Case("TwoFilesIntoOneLoop", R"(file 0 "A" 30 31 32
        file 1 "B" 40 41
        fat 32 30
        fat 41 31)", 0, {{30, CELL_FILE}, {31, CELL_FILE}, {40, CELL_FILE}, {33, CELL_FREE}}));

    // Links and first sectors that name no sector.
    corpus.push_back(Case("LinksPastTheMap", R"(file 0 "L496" 50 51
        fat 51 496
        file 1 "L7FFF" 52
        fat 52 0x7FFF
        file 2 "LCCCB" 53
        fat 53 0xCCCB
        file 3 "LFFFE" 54
        fat 54 0xFFFE
        file 4 "LEEEF" 55
        fat 55 0xEEEF)", 0,
        {{50, CELL_FILE_SELECTED, 0}, {51, CELL_FILE_SELECTED, 1}, {52, CELL_FILE}, {55, CELL_FILE},
         {56, CELL_FREE}}));
    corpus.push_back(Case("FirstSectorOutOfRange", R"(file 0 "F496" empty
        first 0 496
        file 1 "FFFFF" empty
        first 1 free
        file 2 "FSYSTEM" empty
        first 2 system
        file 3 "FINVALID" empty
        first 3 invalid
        file 4 "F8000" empty
        first 4 0x8000
        file 5 "LAST" 495)", 0, {{495, CELL_FILE}, {0, CELL_FREE}}));

    // Cross-linked chains: B joins A's tail, and the later entry wins it.
    corpus.push_back(Case("CrossLinkedTails", R"(file 0 "A" 60 61 62 63
        file 1 "B" 70 71
        fat 71 62)", 0,
        {{60, CELL_FILE_SELECTED, 0}, {61, CELL_FILE_SELECTED, 1}, {62, CELL_FILE}, {63, CELL_FILE},
         {70, CELL_FILE}, {71, CELL_FILE}}));

    // Names with no 0x00 byte in their entry. The first runs into its own
    // firstSector ("01", no sector); the second holds exactly the 26 bytes
    // before firstSector; the third, written over the erased 0xFF bytes,
    // runs on to them; the fourth ends on the first byte of a double-byte
    // character.
    DamagedImage names = Case("NamesWithoutAZeroByte", R"(name 0 "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"
        name 1 "NAME-OF-EXACTLY-26-BYTES!!"
        first 1 80
        fat 80 end
        name 2 "SHORT"
        name 3 "DOUBLE-BYTE-AT-THE-END-\x83\x81\x83\x82"
        first 3 end)", 1, {{80, CELL_FILE_SELECTED, 0}});
    names.names = {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "NAME-OF-EXACTLY-26-BYTES!!",
                   "SHORT\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
                   "\xFF\xFF\xFF\xFF",
                   "DOUBLE-BYTE-AT-THE-END-\x83\x81\x83"};
    corpus.push_back(names);

    // Whole blocks of one byte, and of noise.
    corpus.push_back(Case("AllZero", "fill 0x00", -1, {{0, CELL_UNKNOWN}, {495, CELL_UNKNOWN}}));
    corpus.push_back(Case("AllErased", "", -1, {{0, CELL_FREE}, {495, CELL_FREE}}));
    corpus.push_back(Case("RandomBytes1", RandomBytesDescription(1), 7));
    corpus.push_back(Case("RandomBytes2", RandomBytesDescription(0xC0FFEE), 40));
    corpus.push_back(Case("RandomBytes3", RandomBytesDescription(20030819), 95));
    corpus.push_back(Case("RandomChains1", RandomChainsDescription(5), 3));
    corpus.push_back(Case("RandomChains2", RandomChainsDescription(77), 95));

    // Ranges near the top of the address space. Sector 16 wraps to address
    // 0, which lies below fsEnd again, so only sectors 8..15 lie outside.
    const char* wrapping = R"(fat 0 system
        file 0 "WRAP" 9 10 17
        fat 20 invalid)";
    corpus.push_back(InRange(Case("RangeWhoseEndWraps", wrapping, 0,
                                  {{7, CELL_FREE}, {8, CELL_INVALID}, {9, CELL_FILE_SELECTED, 0},
                                   {11, CELL_INVALID}, {15, CELL_INVALID}, {16, CELL_FREE},
                                   {17, CELL_FILE_SELECTED, 2}, {20, CELL_INVALID}, {21, CELL_FREE}}),
                             0xFFFF0000u, 0xFFFF8000u));
    corpus.push_back(InRange(Case("RangeUpToTheTop", wrapping, 0,
                                  {{8, CELL_FREE}, {15, CELL_FREE}, {495, CELL_FREE}}),
                             0xFFFF0000u, 0xFFFFFFFFu));
    corpus.push_back(InRange(Case("AreaOfOneSector", R"(fat 0 system
        file 0 "OUTSIDE" 100 101)", 0,
                                  {{0, CELL_SYSTEM}, {1, CELL_INVALID}, {100, CELL_FILE_SELECTED, 0}}),
                             CORPUS_FS_START, CORPUS_FS_START + SECTOR_SIZE));
    // An end that wrapped below the start: the device will not read there.
    DamagedImage below = InRange(Case("EndBelowTheStart", wrapping, -1,
                                      {{15, CELL_INVALID}, {16, CELL_FREE}, {23, CELL_FREE},
                                       {24, CELL_INVALID}}),
                                 0xFFFF0000u, 0x00008000u);
    below.readFails = true;
    corpus.push_back(below);
    return corpus;
}
