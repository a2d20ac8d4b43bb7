// flashfs: the checker's findings on damaged images, its walks against the
// viewer's map, the area's range, names, JSON, and the real binary's exit
// codes, errors and PNG.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#ifdef FLASHFS_HAVE_PNG
#include <png.h>
#endif

#include "chain_walk.h"
#include "documented_colours.h"
#include "check.h"
#include "check_words.h"
#include "cell_facts.h"
#include "cell_words.h"
#include "diff.h"
#include "diff_words.h"
#include "json_out.h"
#include "map_text.h"
#include "image_builder.h"
#include "sector_chains.h"
#include "image_input.h"
#include "map_picture.h"
#include "json_reader.h"
#include "map_pixels.h"
#include "text_font.h"
#include "names.h"
#include "sector_map.h"
#include "file_bytes.h"
#include "posix_process.h"
#include "refusal.h"

namespace {

// --- the checker ---

// A problem in one line with only the fields it sets, such as
// "loop-middle entry=3 sector=33 position=3 target=31@1".
std::string Summary(const Problem& p) {
    // The fields are written in one fixed order (entry, sector, position, target, value, owners,
    // entries, run), because the expected strings are compared whole. Changing the order or a
    // separator here means changing the strings of the case table with it.
    std::ostringstream out;
    out << ProblemKindName(p.kind);
    // A negative number means that the checker did not set the field. A plain duplicate-name
    // problem leaves its entry out, since its list of entries already holds them all:
    // "duplicate-name entries=0,3,9". The case-duplicate kind keeps both, as in
    // "case-duplicate-name entry=0 entries=0,3,9,10".
    if (p.entry >= 0 && p.kind != PROBLEM_DUPLICATE_NAME)
        out << " entry=" << p.entry;
    if (p.sector >= 0)
        out << " sector=" << p.sector;
    if (p.position >= 0)
        out << " position=" << p.position;
    // The target is the sector that a loop leads back to, and the number after "@" is its position
    // in the chain. For the chain 5 6 7 8 whose last sector links to 6 this gives "target=6@1".
    if (p.target >= 0)
        out << " target=" << p.target << "@" << p.targetPosition;
    // The value is chosen by kind and not by its sign or by being non-zero, because 0 is a real
    // FAT value that has to show: a block of zeroes gives "fat0-not-system sector=0 value=0".
    if (p.kind == PROBLEM_BAD_FIRST_SECTOR || p.kind == PROBLEM_BAD_LINK || p.kind == PROBLEM_ORPHAN ||
        p.kind == PROBLEM_FAT0_NOT_SYSTEM)
        out << " value=" << p.value;
    // Owners are written as entry@position, with a comma before all but the first. A sector that
    // is second in entry 0's chain and third in entry 1's reads "owners=0@1,1@2".
    if (!p.owners.empty()) {
        out << " owners=";
        for (size_t k = 0; k < p.owners.size(); ++k)
            out << (k ? "," : "") << p.owners[k].entry << "@" << p.owners[k].position;
    }
    if (!p.entries.empty()) {
        out << " entries=";
        for (size_t k = 0; k < p.entries.size(); ++k)
            out << (k ? "," : "") << p.entries[k];
    }
    // An orphan stands for a whole run of linked sectors and not for one sector. The expected
    // strings show that its sector is the run's first and its value the one stored in the run's
    // last: sectors 20, 21, 22 with 22 linking back to 21 give "sector=20 value=21 run=20,21,22".
    if (p.kind == PROBLEM_ORPHAN) {
        // The array is indexed by the run's end, so its order must follow the values of that
        // enumeration. "end" is a run that stops at FAT_END, "loop" one that returns into itself,
        // "joins" one that leads into another orphan run, and "away" one that leads elsewhere,
        // such as onto a live chain or to sector 0.
        static const char* const ends[] = {"end", "loop", "joins", "away"};
        out << " run=";
        for (size_t k = 0; k < p.sectors.size(); ++k)
            out << (k ? "," : "") << p.sectors[k];
        out << " then=" << ends[p.runEnd];
        // These are entries not in use whose first sector lies on the run, at its start or further
        // in. With the run 150,151,152, an old entry starting at 150 and another at 151 both show,
        // each with a "former=" of its own.
        for (int j : p.formerEntries)
            out << " former=" << j;
    }
    return out.str();
}

// One row of the checker's table. The same rows drive three tests: the checker called directly,
// the comparison of its walks with the map, and the binary's exit codes. A new row therefore has
// to hold in all three.
struct CheckCase {
    const char* what;
    // The text is read by the image builder, starting from a block of 0xFF bytes, so an
    // unmentioned FAT entry is free. Later lines overwrite earlier ones. This is how a row damages
    // a chain: `file 2 "A" 5 6 7` writes a sound chain, then `fat 7 5` replaces its end with a
    // link back to the start.
    const char* description;
    // A count and not the last sector's number: 10 puts sectors 0 to 9 inside the area and makes
    // sector 10 the first one beyond it. Chains can still be written past the area, since the FAT
    // covers all 496 sectors.
    int areaSectors;  // from sector 0 at address 0
    // One Summary string for each problem, in the order the checker reports them. An empty list
    // means a sound block.
    std::vector<std::string> expected;
};

// The table is built on the first call and returned by reference, so the tests that share it
// neither copy it nor depend on the order in which globals are set up.
const std::vector<CheckCase>& CheckCases() {
    // The descriptions are raw strings, so an escape such as \x00 reaches the image builder as
    // four characters and becomes a byte there. To follow a row, take the two chains in one loop:
    // entry 0 walks 1, 2, 3 and returns to 2, its position 1; entry 1 walks 7, 3, 2 and returns to
    // 3, also its position 1. Sector 2 is therefore owned as 0@1 and 1@2, and sector 3 as 0@2 and
    // 1@1.
    static const std::vector<CheckCase> cases = {
        {"sound: system, files, an empty file, invalid and free", R"(
            fat 0-1 system
            file 0 "A.TXT" 2 3 9 4
            file 1 "B.TXT" empty
            file 5 "C.TXT" 495
            fat 10 invalid
         )", 496, {}},
        {"erased: every byte 0xFF is one problem, not a clean bill", "", 496, {"blank"}},
        {"a directory and FAT erased but for FAT entry 0: sound", "fat 0 system", 496, {}},
        {"FAT entry 0 is not FAT_SYSTEM: its value is reported once, not also as an orphan", R"(
            fat 0 end
            file 0 "A" 5
         )", 496, {"fat0-not-system sector=0 value=61166"}},
        {"FAT entry 0 holds garbage: once, not also as a bad link", R"(
            fat 0 0x4000
         )", 496, {"fat0-not-system sector=0 value=16384"}},
        {"a chain runs through sector 0 with FAT entry 0 a link", R"(
            file 0 "A" 5 0 6
         )", 496, {"fat0-not-system sector=0 value=6", "into-master-block entry=0 sector=0 position=1"}},
        {"a chain into sector 0 marked system: the master block, not just a system sector", R"(
            fat 0-1 system
            file 0 "A" 5
            fat 5 0
         )", 496, {"into-master-block entry=0 sector=0 position=1"}},
        {"the first sector links to itself: a self-loop, not one to the start", R"(
            fat 0 system
            file 0 "A" 5
            fat 5 5
         )", 496, {"loop-self entry=0 sector=5 position=0 target=5@0"}},
        {"a later sector links to itself", R"(
            fat 0 system
            file 0 "A" 5 6 7
            fat 7 7
         )", 496, {"loop-self entry=0 sector=7 position=2 target=7@2"}},
        {"back to the start", R"(
            fat 0 system
            file 2 "A" 5 6 7
            fat 7 5
         )", 496, {"loop-start entry=2 sector=7 position=2 target=5@0"}},
        {"into the middle", R"(
            fat 0 system
            file 0 "A" 5 6 7 8
            fat 8 6
         )", 496, {"loop-middle entry=0 sector=8 position=3 target=6@1"}},
        {"two chains caught in one loop, each reported, the sectors shared", R"(
            fat 0 system
            file 0 "A" 1 2 3
            file 1 "B" 7 3
            fat 3 2
         )", 496,
         {"loop-middle entry=0 sector=3 position=2 target=2@1",
          "loop-middle entry=1 sector=2 position=2 target=3@1", "shared-sector sector=2 owners=0@1,1@2",
          "shared-sector sector=3 owners=0@2,1@1"}},
        {"first sectors outside 0..495: just past it, and the markers but FAT_END", R"(
            fat 0 system
            file 0 "A" empty
            first 0 496
            file 1 "B" empty
            first 1 0xFFFF
            file 2 "C" empty
            first 2 system
            file 3 "D" empty
            first 3 invalid
            file 4 "E" 495
         )", 496,
         {"bad-first-sector entry=0 value=496", "bad-first-sector entry=1 value=65535",
          "bad-first-sector entry=2 value=52428", "bad-first-sector entry=3 value=56797"}},
        {"a link just past 495 on a chain, and garbage in a sector no chain reaches", R"(
            fat 0 system
            file 0 "A" 5 6
            fat 6 496
            fat 9 0x8000
         )", 496, {"bad-link sector=6 value=496 owners=0@1", "bad-link sector=9 value=32768"}},
        {"runs into system, invalid and free sectors, also at position 0", R"(
            fat 0-1 system
            file 0 "A" 5
            fat 5 1
            file 1 "B" 7 8
            fat 8 invalid
            file 2 "C" 10
            fat 10 free
         )", 496,
         {"into-system entry=0 sector=1 position=1", "into-invalid entry=1 sector=8 position=1",
          "into-free entry=2 sector=10 position=0"}},
        {"beyond the area: once per chain, whatever the sectors past it hold", R"(
            fat 0 system
            file 0 "A" 5 20 21 22
            file 1 "B" 6 30
            fat 30 free
            file 2 "C" 11
         )", 10,
         {"beyond-area entry=0 sector=20 position=1", "beyond-area entry=1 sector=30 position=1",
          "beyond-area entry=2 sector=11 position=0"}},
        {"a chain that leaves the area and comes back into it", R"(
            fat 0 system
            file 0 "A" 5 20 6
            fat 6 free
         )", 10, {"beyond-area entry=0 sector=20 position=1", "into-free entry=0 sector=6 position=2"}},
        {"past the area, values no chain reads are not looked at", R"(
            fat 0 system
            fat 20 0x4000
            fat 21 5
            fat 22 end
         )", 10, {}},
        {"a bad value past the area that a chain reads", R"(
            fat 0 system
            file 0 "A" 5 20
            fat 20 0x4000
         )", 10, {"beyond-area entry=0 sector=20 position=1", "bad-link sector=20 value=16384 owners=0@1"}},
        {"a sector claimed by three chains, and chains that merge", R"(
            fat 0 system
            file 0 "A" 1 2 3
            file 1 "B" 7 2
            fat 2 3
            file 4 "C" 9 3
         )", 496,
         {"shared-sector sector=2 owners=0@1,1@1", "shared-sector sector=3 owners=0@2,1@2,4@1"}},
        {"two entries with the same first sector", R"(
            fat 0 system
            file 0 "A" 5 6
            file 1 "B" 5 6
         )", 496, {"shared-sector sector=5 owners=0@0,1@0", "shared-sector sector=6 owners=0@1,1@1"}},
        {"links and FAT_END on no chain: a deleted file, a lone end, an unreached loop", R"(
            fat 0 system
            file 0 "OLD" 5 6
            live 0 0x00
            fat 9 end
            fat 12 13
            fat 13 12
         )", 496,
         {"orphan sector=5 value=61166 run=5,6 then=end former=0",
          "orphan sector=9 value=61166 run=9 then=end", "orphan sector=12 value=12 run=12,13 then=loop"}},
        {"orphan runs: one feeding a loop, two merging, one leading onto a live chain", R"(
            fat 0 system
            fat 20 21
            fat 21 22
            fat 22 21
            fat 30 31
            fat 31 end
            fat 35 31
            file 1 "LIVE" 40 41
            fat 45 41
         )", 496,
         {"orphan sector=20 value=21 run=20,21,22 then=loop",
          "orphan sector=30 value=61166 run=30,31 then=end",
          "orphan sector=35 value=31 run=35 then=joins",
          "orphan sector=45 value=41 run=45 then=away"}},
        {"deleted and erased entries tied to the run their first sector lies on", R"(
            fat 0 system
            file 10 "OLD.BAK" 150 151 152
            live 10 0x00
            file 11 "OLDER" 151
            live 11 0xFF
            fat 151 152
            name 12 "\xff\xff"
            first 12 200
            fat 200 end
         )", 496,
         {"orphan sector=150 value=61166 run=150,151,152 then=end former=10 former=11",
          "orphan sector=200 value=61166 run=200 then=end former=12"}},
        {"an entry not in use marks nothing, whatever its first sector", R"(
            fat 0 system
            name 0 "\x00GONE"
            first 0 0x1234
            name 1 "\xffGONE"
            first 1 7
            fat 7 7
         )", 496, {"orphan sector=7 value=7 run=7 then=loop former=1"}},
        {"names: 26 bytes without 0x00 is cut; 25 and a 0x00 is sound", R"(
            fat 0 system
            name 0 "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
            first 0 end
            file 1 "ABCDEFGHIJKLMNOPQRSTUVWXY" empty
         )", 496, {"unterminated-name entry=0"}},
        {"the same name on three live entries; case and unused entries differ", R"(
            fat 0 system
            file 0 "SAME" empty
            file 3 "SAME" empty
            file 9 "SAME" empty
            file 10 "same" empty
            file 11 "OTHER" empty
            file 12 "OTHER" empty
            live 12 0x00
            file 13 "O" empty
         )", 496, {"duplicate-name entries=0,3,9", "case-duplicate-name entry=0 entries=0,3,9,10"}},
        {"two names the same after the cut at 26 bytes", R"(
            fat 0 system
            name 0 "ABCDEFGHIJKLMNOPQRSTUVWXYZ1"
            first 0 end
            name 1 "ABCDEFGHIJKLMNOPQRSTUVWXYZ2"
            first 1 end
         )", 496, {"unterminated-name entry=0", "unterminated-name entry=1", "duplicate-name entries=0,1"}},
    };
    return cases;
}

// The order of the problems is kept, so comparing the result with a row's list catches a problem
// that is missing, doubled or out of place.
std::vector<std::string> Summaries(const std::vector<Problem>& problems) {
    std::vector<std::string> out;
    for (const Problem& p : problems)
        out.push_back(Summary(p));
    return out;
}

// Turns a count of sectors into the exclusive end address of an area that starts at address 0: 10
// sectors end at 0xA000, all 496 at 0x1F0000. For an area that starts elsewhere the result would
// be its length and not its end.
uint32_t AreaEnd(int sectors) {
    return (uint32_t)sectors * SECTOR_SIZE;
}

TEST(FlashfsCheck, FindsEachProblemOnceWithItsEntryOrSector) {
    for (const CheckCase& c : CheckCases()) {
        SCOPED_TRACE(c.what);
        MasterBlock mb = BuildMasterBlock(c.description);
        // EXPECT lets the remaining rows run after a failure, and the trace names the row. The
        // range goes in as addresses, so the checker has to turn them into sector numbers itself.
        EXPECT_EQ(Summaries(CheckMasterBlock(mb, 0, AreaEnd(c.areaSectors))), c.expected);
    }
}

TEST(FlashfsCheck, ABlockOfZeroesIsFat0AndOrphansAndLooksLikeNoMasterBlock) {
    // No entry is live (byte 0 is 0x00) and every FAT entry links to sector 0,
    // which is no orphan: FAT entry 0 is reported for itself.
    MasterBlock mb = BuildMasterBlock("fill 0");
    std::vector<Problem> problems = CheckMasterBlock(mb, 0, AreaEnd(496));
    // 496 problems are one for FAT entry 0 and one for each of the sectors 1 to 495. The assertion
    // stops the test on another count, because the loop below uses the sector number as an index
    // into the list.
    ASSERT_EQ(problems.size(), (size_t)SECTOR_COUNT);
    EXPECT_EQ(Summary(problems[0]), "fat0-not-system sector=0 value=0");
    // Every sector here links to sector 0, which belongs to no orphan run, so no two of them join.
    // Each is a run of one that ends with "away".
    for (int s = 1; s < SECTOR_COUNT; ++s)
        EXPECT_EQ(Summary(problems[s]),
                  "orphan sector=" + std::to_string(s) + " value=0 run=" + std::to_string(s) + " then=away");
    // The verdict function fills these facts, and NoMasterBlockText then turns them into the
    // message. They are looked at only after the verdict has come out true.
    NoMasterBlockFacts facts;
    EXPECT_TRUE(LooksLikeNoMasterBlock(mb, 0, AreaEnd(496), problems, facts));
    EXPECT_EQ(facts.fat0, 0);
    EXPECT_EQ(facts.inArea, SECTOR_COUNT);
    std::string why = NoMasterBlockText(facts);
    EXPECT_NE(why.find("FAT entry 0 is 0x0000"), std::string::npos) << why;
    // Outside the area nothing counts.
    EXPECT_EQ(CheckMasterBlock(mb, 0, AreaEnd(100)).size(), 100u);
}

// The verdict must not fire on a real block however damaged, and must on
// what is no master block at all.
TEST(FlashfsCheck, TellsNoMasterBlockFromADamagedOne) {
    // The rows come in close pairs. A block of zeroes gets the verdict, while the same block with
    // FAT entry 0 set to system does not, though its other 495 sectors stay orphans. Filling with
    // 0x41 makes each FAT value 0x4141, or 16705, which is neither a sector number nor a marker.
    // An erased block has a problem of its own, "blank", and must not get this verdict as well.
    const struct {
        const char* what;
        std::string description;
        bool verdict;
    } cases[] = {
        {"sound", "fat 0-3 system\nfile 0 \"A\" 4 5", false},
        // Every sector an orphan, but entry 0 says system: a damaged block.
        {"every link orphaned, FAT entry 0 system", "fill 0\nfat 0 system", false},
        {"FAT entry 0 wrong, a few orphans", "fat 0 free\nfat 10 11\nfat 11 end", false},
        {"all 0x00", "fill 0", true},
        {"bytes of no master block: every FAT value garbage", "fill 0x41", true},
        {"erased", "", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        MasterBlock mb = BuildMasterBlock(c.description);
        NoMasterBlockFacts facts;
        // The verdict works on the checker's findings as well as on the block, so both calls need
        // the same block and the same range.
        EXPECT_EQ(LooksLikeNoMasterBlock(mb, 0, AreaEnd(496), CheckMasterBlock(mb, 0, AreaEnd(496)), facts),
                  c.verdict);
    }
}

// The expected positions show that the chain runs downwards from sector 495, which puts sector s
// at position 495 - s. Sector 0 is last at position 495, and its link to 200 leads back to
// position 295. A walk that did not notice the repeat would not end, and one that stopped a step
// early would miss the link out of the last sector.
TEST(FlashfsCheck, ALongLoopEndsAndIsReportedOnce) {
    // All 496 sectors in one chain whose last links back into the middle.
    MasterBlock mb =
        BuildMasterBlock(ChainFile(0, "LONG", EverySector(-1, SECTOR_COUNT - 1)) + "fat 0 200");
    // The chain also runs through sector 0, the master block.
    EXPECT_EQ(Summaries(CheckMasterBlock(mb, 0, AreaEnd(496))),
              (std::vector<std::string>{"fat0-not-system sector=0 value=200",
                                        "into-master-block entry=0 sector=0 position=495",
                                        "loop-middle entry=0 sector=0 position=495 target=200@295"}));
}

// The walks of ls, check and diff must reach exactly the cells that the
// viewer's map shows as files, each at the position the map gives it.
TEST(FlashfsCheck, WalksAgreeWithTheViewersMap) {
    for (const CheckCase& c : CheckCases()) {
        SCOPED_TRACE(c.what);
        MasterBlock mb = BuildMasterBlock(c.description);
        // With -1 no entry is selected, so the cells of all chains have the state CELL_FILE. With
        // a selection, that entry's cells would carry another state, and the comparison below
        // would take them for no file at all.
        SectorMap map = BuildSectorMap(mb, 0, AreaEnd(c.areaSectors), -1);
        // The owners are found without regard to the area, while the map is given its end. The
        // rows whose chains run past sector 9 in a 10-sector area thus also demand that a file's
        // claim on a cell outweighs its lying outside the area.
        SectorOwners owners = FindSectorOwners(mb);
        for (int s = 0; s < SECTOR_COUNT; ++s) {
            SCOPED_TRACE("sector " + std::to_string(s));
            bool file = map.state[s] == CELL_FILE;
            // An owner of -1 means that no chain reaches the sector. This has to be an assertion,
            // since the owner is used below to list a chain, and -1 is no entry.
            ASSERT_EQ(owners.entry[s] >= 0, file);
            if (!file)
                continue;
            ChainList walk = ListEntryChain(mb, owners.entry[s]);
            // The length is checked first because the position is then used as an index. Where
            // chains share a sector, the owner and the map's position must come from the same
            // entry. In the row with two chains in one loop, sector 2 is 0@1 and 1@2; owner 0
            // paired with position 2 would find sector 3 and fail.
            ASSERT_LT(map.position[s], walk.end.length);
            EXPECT_EQ(walk.sectors[map.position[s]], s);
        }
    }
}

// --- the area's range ---

TEST(FlashfsArea, ParsesAddresses) {
    // The largest address, 0xFFFFFFFF, is accepted in both notations, and one more is refused
    // instead of wrapping round to 0. The whole text has to be a number: a sign, a space after it,
    // a stray letter or a bare "0x" makes it no address.
    const struct {
        const char* text;
        bool ok;
        uint32_t value;
    } cases[] = {
        {"0", true, 0},           {"4096", true, 4096},      {"0x1000", true, 0x1000},
        {"0X1f", true, 0x1F},     {"0xFFFFFFFF", true, 0xFFFFFFFFu},
        {"4294967295", true, 0xFFFFFFFFu},
        {"", false, 0},           {"0x", false, 0},          {"-1", false, 0},
        {"+1", false, 0},         {"1 ", false, 0},          {"4294967296", false, 0},
        {"0x100000000", false, 0}, {"12x", false, 0},        {"0x1g", false, 0},
    };
    for (auto& c : cases) {
        // The starting value is none of the expected ones, so a parser that returned true without
        // storing its result would fail. After a refusal the value is not looked at.
        uint32_t v = 12345;
        EXPECT_EQ(ParseAddress(c.text, v), c.ok) << "'" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(FlashfsArea, ResolvesTheRangeOrRefusesIt) {
    // The file sizes need 64 bits, as 10 GiB does not fit in 32. Being a constant, S also lets
    // products such as 496 * S go into the 32-bit fields of the rows, where a product too large
    // for them would not compile.
    const uint64_t S = SECTOR_SIZE;
    const struct {
        const char* what;
        uint64_t fileSize;
        // The values say in turn whether a start and an end were given, then the start and the
        // end, then the offset and whether one was given. Rows that stop after four values leave
        // the offset out.
        RangeOptions range;
        bool ok;
        // The end is exclusive, so 0x100000 to 0x100001 is an area of one byte. It is held at
        // 0xFFFFFFFF: a start of 0xFFFFF000 with two sectors would end at 0x100001000, which 32
        // bits cannot hold. That is also why a start of 0xFFFFFFFF leaves no area. A file of
        // exactly one sector stands for the master block alone, and its size is then not taken for
        // the area's.
        uint32_t start, end;
    } cases[] = {
        {"only the master block: all 496 sectors", S, {false, false, 0, 0}, true, 0, 496 * S},
        {"400 sectors", 400 * S, {false, false, 0, 0}, true, 0, 400 * S},
        {"a byte past the master block", S + 1, {false, false, 0, 0}, true, 0, S + 1},
        {"larger than the address space", 10ull << 30, {false, false, 0, 0}, true, 0, 0xFFFFFFFFu},
        {"a start moves the area", 400 * S, {true, false, 0x100000, 0}, true, 0x100000, 0x100000 + 400 * S},
        {"a start near the top: the end stops there", 2 * S, {true, false, 0xFFFFF000u, 0}, true,
         0xFFFFF000u, 0xFFFFFFFFu},
        {"an end alone", 400 * S, {false, true, 0, 0x10000}, true, 0, 0x10000},
        {"one byte of area", S, {true, true, 0x100000, 0x100001}, true, 0x100000, 0x100001},
        {"end equal to start", S, {true, true, 0x100000, 0x100000}, false, 0, 0},
        {"end below start", S, {true, true, 0x100000, 0x0FF000}, false, 0, 0},
        {"an end of 0", S, {false, true, 0, 0}, false, 0, 0},
        {"a start at the very top", S, {true, false, 0xFFFFFFFFu, 0}, false, 0, 0},
        // With --offset the file is a larger dump: its end says nothing of the area's.
        {"a dump at an offset: 496 sectors at most", 10ull << 30, {false, false, 0, 0, 0x1000, true},
         true, 0, 496 * S},
        {"a dump at an offset that ends first", 400 * S, {false, false, 0, 0, 0x1000, true}, true, 0,
         400 * S},
        {"at an offset, the master block alone", S, {false, false, 0, 0, 0x1000, true}, true, 0,
         496 * S},
        {"at an offset, a start moves the 496 sectors", 10ull << 30,
         {true, false, 0x100000, 0, 0, true}, true, 0x100000, 0x100000 + 496 * S},
        {"at an offset, an end past 496 sectors is as given", 10ull << 30,
         {false, true, 0, 0x10000000, 0x1000, true}, true, 0, 0x10000000},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both begin at 1, which no accepted row expects, so a call that reports success but
        // leaves one of them unset is noticed.
        uint32_t start = 1, end = 1;
        std::string error;
        // The expected outcome is asserted, since the two branches below check different things:
        // the range after success, the error text after a refusal.
        ASSERT_EQ(ResolveArea(c.fileSize, c.range, start, end, error), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(end, c.end);
        } else {
            // Only a --fs-end that was given is blamed.
            EXPECT_NE(error.find(c.range.hasEnd ? "--fs-end must lie above --fs-start"
                                                : "--fs-start 0xFFFFFFFF leaves no room"),
                      std::string::npos)
                << error;
        }
    }
}

// --- chain ends in words ---

// The kind of sector a chain runs into takes its article: "an invalid".
TEST(FlashfsWords, AChainRunningIntoASectorNamesItsKindWithItsArticle) {
    // The first two rows fail at the entry's first sector, where no link leads in, so the text
    // speaks of firstSector. In the last two the chain 4, 5 goes on to sector 6, and the text
    // names the sector holding the link, the sector reached and its position, 2. The last row
    // never mentions sector 6, which leaves it free.
    const struct {
        const char* description;
        const char* says;
    } cases[] = {
        {"fat 2 invalid\nfirst 0 2\nname 0 \"A\"",
         "firstSector 2 is an invalid sector (FAT_INVALID), not a file's"},
        {"fat 2 system\nfirst 0 2\nname 0 \"A\"",
         "firstSector 2 is a system sector (FAT_SYSTEM), not a file's"},
        {"file 0 \"A\" 4 5\nfat 5 6\nfat 6 invalid",
         "the link from sector 5 leads into sector 6 (position 2), an invalid sector (FAT_INVALID)"},
        {"file 0 \"A\" 4 5\nfat 5 6",
         "the link from sector 5 leads into sector 6 (position 2), a free sector (FAT_FREE)"},
    };
    for (auto& c : cases) {
        MasterBlock mb = BuildMasterBlock(c.description);
        ChainList chain = ListEntryChain(mb, 0);
        // The entry's first sector is passed along with the chain because a chain that fails at
        // once has no earlier sector that the text could name.
        EXPECT_EQ(ChainEndText(DescribeChainEnd(DirEntryFirstSector(mb, 0), chain)), c.says)
            << c.description;
    }
}

// --- names ---

TEST(FlashfsNames, ShowAsUtf8AsBytesAndAsJson) {
    // Raw mode escapes 0x80..0x9F as well, which an 8-bit terminal takes for
    // C1 controls, even where it is a Shift-JIS lead byte; CP932 (the
    // Windows console) keeps whole characters as their bytes.
    const struct {
        // Each row shows one name in four ways, so that the forms can be compared. The characters
        // of the name 0x90 0xDD 0x92 0xE8 come out whole as UTF-8 and as CP932 bytes. In raw mode
        // 0x90 and 0x92 are escaped, while 0xDD and 0xE8, outside 0x80..0x9F, stay as bytes.
        const char* what;
        // The bytes come from plain literals, so a row cannot hold a 0x00: the string would end
        // there. Some literals are split, as in "A\x80" "B", because a hex escape takes as many
        // hex digits as follow, and the B would become part of it.
        std::string bytes;
        const char* utf8;   // quoted
        std::string raw;    // quoted
        std::string cp932;  // quoted
        // JSON has no mode: the name is always converted from code page 932, and a byte that
        // starts no character becomes U+FFFD. That loses the byte, unlike the \x80 of the other
        // three forms.
        const char* json;
    } cases[] = {
        {"ASCII", "PLAIN.TXT", "\"PLAIN.TXT\"", "\"PLAIN.TXT\"", "\"PLAIN.TXT\"", "\"PLAIN.TXT\""},
        {"double-byte characters", "\x90\xdd\x92\xe8", "\"\u8a2d\u5b9a\"",
         "\"\\x90\xdd\\x92\xe8\"", "\"\x90\xdd\x92\xe8\"", "\"\\u8a2d\\u5b9a\""},
        {"half-width katakana", "\xb6\xc5", "\"\uff76\uff85\"", "\"\xb6\xc5\"", "\"\xb6\xc5\"",
         "\"\\uff76\\uff85\""},
        // The trail byte 0x5C of ソ is no backslash where the name is
        // converted; raw mode doubles it, as after the escaped lead byte a
        // lone one would begin an escape.
        {"a trail byte of 0x5C", "\x83\x5c", "\"\u30bd\"", "\"\\x83\\\\\"", "\"\x83\x5c\"",
         "\"\\u30bd\""},
        {"a byte that starts no character", "A\x80" "B", "\"A\\x80B\"", "\"A\\x80B\"",
         "\"A\\x80B\"", "\"A\\ufffdB\""},
        {"a lead byte cut off at the end", "AB\x90", "\"AB\\x90\"", "\"AB\\x90\"", "\"AB\\x90\"",
         "\"AB\\ufffd\""},
        {"control characters", "\x01X\x09\x7f", "\"\\x01X\\x09\\x7F\"", "\"\\x01X\\x09\\x7F\"",
         "\"\\x01X\\x09\\x7F\"", "\"\\u0001X\\u0009\\u007f\""},
        // CSI as one byte: "ESC [" to an 8-bit terminal.
        {"a C1 byte before a clear-screen", "\x9b" "2J", "\"\\x9B2J\"", "\"\\x9B2J\"",
         "\"\\x9B2J\"", "\"\\ufffd2J\""},
        {"quote and backslash", "Q\"\\", "\"Q\\\"\\\\\"", "\"Q\\\"\\\\\"", "\"Q\\\"\\\\\"",
         "\"Q\\\"\\\\\""},
        {"private use area", "\xf0\x40", "\"\ue000\"", "\"\xf0\x40\"", "\"\xf0\x40\"",
         "\"\\ue000\""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The last argument asks for quotes around the name. With them a double quote inside is
        // escaped too, so the end of the name cannot be mistaken.
        EXPECT_EQ(DisplayName(c.bytes, NAME_UTF8, true), c.utf8);
        EXPECT_EQ(DisplayName(c.bytes, NAME_RAW, true), c.raw);
        EXPECT_EQ(DisplayName(c.bytes, NAME_CP932, true), c.cp932);
        EXPECT_EQ(FormatJsonCompact(JsonNameText(c.bytes)), c.json);
    }
    // Unquoted, a quote is left alone; the backslash is escaped all the same.
    EXPECT_EQ(DisplayName("Q\"\\", NAME_UTF8, false), "Q\"\\\\");
}

// ls shows a name bare unless it would mislead: then in quotes, as GNU ls
// quotes. Each pair here differs by a byte that no line shows, or by an
// escape against the text of one; every mode must tell them apart.
TEST(FlashfsNames, ListedNamesQuoteOnlyWhatWouldMislead) {
    // Two things bring quotes here: an escape in the text, or a character that misleads when bare,
    // such as a space at either end or a quote. As the modes escape different bytes, one name can
    // be bare in one and quoted in another. The Japanese name is bare in UTF-8 and CP932 but
    // quoted in raw mode, where its lead bytes are escaped.
    const struct {
        const char* what;
        std::string bytes;
        std::string utf8;
        std::string raw;
        std::string cp932;
    } cases[] = {
        {"plain", "README.TXT", "README.TXT", "README.TXT", "README.TXT"},
        {"Japanese", "\x90\xdd\x92\xe8.DAT", "\u8a2d\u5b9a.DAT", "\"\\x90\xdd\\x92\xe8.DAT\"",
         "\x90\xdd\x92\xe8.DAT"},
        // ソ's trail byte 0x5C is no backslash where the name is converted.
        {"a trail byte of 0x5C", "\x83\x5c", "\u30bd", "\"\\x83\\\\\"", "\x83\x5c"},
        {"a space inside", "A B", "A B", "A B", "A B"},
        {"the byte 0x07", "a\x07", "\"a\\x07\"", "\"a\\x07\"", "\"a\\x07\""},
        {"the text \\x07", "a\\x07", "\"a\\\\x07\"", "\"a\\\\x07\"", "\"a\\\\x07\""},
        {"a trailing space", "trail ", "\"trail \"", "\"trail \"", "\"trail \""},
        {"no trailing space", "trail", "trail", "trail", "trail"},
        {"a leading space", " lead", "\" lead\"", "\" lead\"", "\" lead\""},
        {"an ideographic space at the end", "A\x81\x40", "\"A\u3000\"", "\"A\\x81@\"",
         "\"A\x81\x40\""},
        {"a double quote", "Q\"", "\"Q\\\"\"", "\"Q\\\"\"", "\"Q\\\"\""},
        {"a single quote", "it's", "\"it's\"", "\"it's\"", "\"it's\""},
        // A lead byte escaped in raw mode, then the text "\x07": without the
        // trail byte doubled this would read as the lead byte and 0x07.
        {"an escaped lead byte before \\x07", "\x83\\x07", "\u30bdx07", "\"\\x83\\\\x07\"",
         "\x83\\x07"},
        {"a lead byte and 0x07", "\x83\x07", "\"\\x83\\x07\"", "\"\\x83\\x07\"",
         "\"\\x83\\x07\""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ListedName(c.bytes, NAME_UTF8), c.utf8);
        EXPECT_EQ(ListedName(c.bytes, NAME_RAW), c.raw);
        EXPECT_EQ(ListedName(c.bytes, NAME_CP932), c.cp932);
    }
    // Distinct names show distinctly, in every mode and both forms.
    for (NameMode mode : {NAME_UTF8, NAME_RAW, NAME_CP932})
        for (auto& a : cases)
            for (auto& b : cases)
                if (a.bytes != b.bytes) {
                    // All ordered pairs of rows are compared within a mode. The byte 0x07 after an
                    // "a" shows as a\x07 in quotes, and the text \x07 after an "a" as a\\x07. If
                    // the backslash were not doubled, the two would look alike and this check
                    // would fail.
                    EXPECT_NE(ListedName(a.bytes, mode), ListedName(b.bytes, mode))
                        << a.what << " / " << b.what << " in mode " << mode;
                    EXPECT_NE(DisplayName(a.bytes, mode, true), DisplayName(b.bytes, mode, true))
                        << a.what << " / " << b.what << " in mode " << mode;
                }
}

// Paths and arguments from outside: no byte that a terminal takes for a
// control survives, in either character set, and the escapes can be told
// from the bytes (a backslash is doubled).
TEST(FlashfsNames, EscapeForTerminalLeavesNoControl) {
    // The rows differ in what the terminal would act on. A UTF-8 terminal decodes first, so 0xC2
    // 0x9B is a control there, while the letter U+30C7 is harmless although its bytes include 0x83
    // and 0x87. An 8-bit terminal sees single bytes, so that letter is escaped whole, all three
    // bytes of it. The byte 0xFF is invalid UTF-8 and escaped on the first, but is no control on
    // the second and stays.
    const struct {
        const char* what;
        std::string bytes;
        const char* utf8;   // on a UTF-8 terminal
        const char* eight;  // on an 8-bit terminal
    } cases[] = {
        {"plain", "demo.img", "demo.img", "demo.img"},
        {"a retitling sequence", "\x1b]0;owned\x07.img", "\\x1B]0;owned\\x07.img",
         "\\x1B]0;owned\\x07.img"},
        {"a forged line", "x.img: no problems\nok.img", "x.img: no problems\\x0Aok.img",
         "x.img: no problems\\x0Aok.img"},
        {"DEL and a backslash", "a\x7f\\b", "a\\x7F\\\\b", "a\\x7F\\\\b"},
        {"a C1 CSI byte alone", "a\x9b" "2J", "a\\x9B2J", "a\\x9B2J"},
        {"a C1 control as a UTF-8 character", "a\xc2\x9b" "2J", "a\\xC2\\x9B2J",
         "a\\xC2\\x9B2J"},
        // U+00E9 has no byte in 0x80..0x9F; U+30C7 (E3 83 87) has one.
        {"UTF-8 letters", "caf\xc3\xa9 \xe3\x83\x87", "caf\xc3\xa9 \xe3\x83\x87",
         "caf\xc3\xa9 \\xE3\\x83\\x87"},
        {"a byte that starts no character", "a\xff", "a\\xFF", "a\xff"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The second argument says whether the terminal reads UTF-8, the third whether a backslash
        // is doubled.
        EXPECT_EQ(EscapeForTerminalAs(c.bytes, true, true), c.utf8);
        EXPECT_EQ(EscapeForTerminalAs(c.bytes, false, true), c.eight);
    }
    // Without doubling, the text \x41 passes unchanged, and the byte 0x01 becomes an escape of the
    // same shape. The output is free of controls, but the reader can no longer tell an escape from
    // text.
    EXPECT_EQ(EscapeForTerminalAs("a\\x41\x01", false, false), "a\\x41\\x01");
    // The Windows console's code page 932: a path's characters whole, its
    // backslashes as they are, controls escaped.
    EXPECT_EQ(EscapeForCp932Console("C:\\\x83\x66\x81\x5b\x83\x5e\\a\x1b.img"),
              "C:\\\x83\x66\x81\x5b\x83\x5e\\a\\x1B.img");
    // 0x80 starts no character in code page 932. 0x9B could start one, but the "2" after it is no
    // trail byte, so the lead byte stands alone and is escaped while the digits and letters stay.
    EXPECT_EQ(EscapeForCp932Console("\x80\x9b" "2J"), "\\x80\\x9B2J");
}

// --- JSON ---

TEST(FlashfsJson, ReaderTellsValidFromInvalid) {
    // The other tests use this reader to judge the program's output, so it has to refuse near
    // misses: a comma before a closing bracket, a raw control byte, the escape \x41 that JSON does
    // not have, two values in a row and a misspelt word. A lenient reader would let all those
    // checks pass for nothing.
    EXPECT_TRUE(IsOneJsonValue("{\"a\": [1, {\"b\": \"\\u00e9\"}], \"c\": []}"));
    EXPECT_FALSE(IsOneJsonValue("{\"a\": [1,]}"));
    EXPECT_FALSE(IsOneJsonValue("{\"a\": \"\x01\"}"));
    EXPECT_FALSE(IsOneJsonValue("{\"a\": \"\\x41\"}"));
    EXPECT_FALSE(IsOneJsonValue("{} {}"));
    EXPECT_TRUE(IsOneJsonValue("[true, false, null]"));
    EXPECT_FALSE(IsOneJsonValue("[tru]"));
}

TEST(FlashfsJson, CheckReportIsValidAsciiJsonWhateverTheNamesHold) {
    // Every byte value 0x01..0xFF in names, each name live, all with the same
    // broken chain, so that every kind of problem carries names.
    std::string d = "fat 0 system\n";
    int j = 0;
    // Starting at 1 and stepping by 25 gives 11 names, the last with only the 5 bytes 251 to 255.
    // 25 bytes and a 0x00 fill the 26-byte name field, so none of these names is cut. None of them
    // begins with 0x00 or 0xFF either, which would make the entry one that is not in use.
    for (int b = 1; b < 256; b += 25, ++j) {
        std::string name;
        char hex[8];
        for (int k = b; k < b + 25 && k < 256; ++k) {
            // The name is written as escapes, two digits to a byte, because it goes into a
            // description in quotes: the bytes for a quote, a backslash or a line feed would break
            // that line if they stood there themselves.
            snprintf(hex, sizeof hex, "\\x%02x", k);
            name += hex;
        }
        d += "file " + std::to_string(j) + " \"" + name + "\" empty\n";
        // Each entry is first written as an empty file, then given the first sector 10 + j, and
        // that sector is linked to 50. All 11 chains therefore meet in sector 50, so the problem
        // of the shared sector carries all the names.
        d += "first " + std::to_string(j) + " " + std::to_string(10 + j) + "\n";
        d += "fat " + std::to_string(10 + j) + " 50\n";
    }
    // Sector 50 leads to sector 0, which ends all 11 chains in the master block. The other lines
    // add further kinds: a name without 0x00, a first sector of 0x1234 (4660, far past 495), a bad
    // link in sector 60 and a lone FAT_END in sector 61.
    d += "fat 50 0\nname 20 \"ABCDEFGHIJKLMNOPQRSTUVWXYZ\"\nfirst 20 0x1234\nfat 60 0x7777\nfat 61 end\n";
    AreaImage image;
    image.block = BuildMasterBlock(d);
    image.fsStart = 0;
    image.fsEnd = AreaEnd(400);
    image.label = "odd \"label\" \\ caf\xc3\xa9 \xff";
    std::vector<Problem> problems = CheckMasterBlock(image.block, image.fsStart, image.fsEnd);
    std::set<int> kinds;
    for (const Problem& p : problems)
        kinds.insert(p.kind);
    // This guards the fixture: if the description stopped producing several kinds of problem, the
    // checks below would still pass but prove little.
    EXPECT_GE(kinds.size(), 5u);
    std::string json = FormatCheckJson(image, problems);
    EXPECT_TRUE(IsOneJsonValue(json)) << json;
    // Everything in the output has to be a line feed or a byte from 0x20 to 0x7E. The assertion
    // stops at the first byte that is not, so one mistake does not give thousands of messages.
    for (unsigned char c : json)
        ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "byte " << (int)c;
    // The hostile names draw warnings, which are counted apart from the errors.
    int errors = ErrorCount(problems);
    // There has to be at least one warning, or the two counts could not show that warnings are
    // left out of the problem count. The text sought for each count includes what follows it, so 1
    // cannot match the beginning of 11.
    ASSERT_LT((size_t)errors, problems.size());
    EXPECT_NE(json.find("\"problem_count\": " + std::to_string(errors) + ",\n"), std::string::npos);
    EXPECT_NE(json.find("\"warning_count\": " + std::to_string(problems.size() - errors) + "\n"),
              std::string::npos);
    EXPECT_NE(json.find("caf\\u00e9 \\ufffd"), std::string::npos);
}

// The writer's layout, which every JSON output keeps: members of the top
// object one a line, a top-level list of objects one object a line, all
// deeper values on one line; strings pure ASCII.
TEST(FlashfsJson, WriterLaysOutAndEscapesAsTheOutputsDo) {
    // Members have to be written in the order in which they were added, not sorted, as the
    // expected text shows. Adding one in another place here changes the text below.
    JsonValue doc = JsonValue::object();
    doc["s"] = "tab\t nl\n del\x7f quote\" back\\ slash/ caf\xc3\xa9 \xf0\x9f\x98\x80";
    // Two kinds of broken UTF-8: 0xFF, which can stand nowhere, and 0xC3 at the very end, whose
    // second byte is missing. Each becomes one U+FFFD, and the B between them survives.
    doc["bad"] = "A\xff" "B\xc3";
    doc["n"] = -3;
    doc["u"] = 65535u;
    doc["t"] = true;
    doc["empty"] = JsonValue::array();
    doc["ints"] = {1, 2};
    doc["none"] = JsonValue::object();
    doc["rows"] = JsonValue::array();
    // This row holds an object inside a list inside an object. It must still take one line, since
    // only the top-level list spreads its objects over lines.
    doc["rows"].push_back({{"a", 1}, {"b", JsonValue::array({JsonValue{{"c", false}}})}});
    doc["rows"].push_back(JsonValue::object());
    // A list that holds anything but objects stays on one line.
    doc["mixed"] = JsonValue::array({JsonValue::object(), 1});
    const std::string expected =
        "{\n"
        "  \"s\": \"tab\\u0009 nl\\u000a del\\u007f quote\\\" back\\\\ slash/ caf\\u00e9 "
        "\\ud83d\\ude00\",\n"
        "  \"bad\": \"A\\ufffdB\\ufffd\",\n"
        "  \"n\": -3,\n"
        "  \"u\": 65535,\n"
        "  \"t\": true,\n"
        "  \"empty\": [],\n"
        "  \"ints\": [1, 2],\n"
        "  \"none\": {},\n"
        "  \"rows\": [\n"
        "    {\"a\": 1, \"b\": [{\"c\": false}]},\n"
        "    {}\n"
        "  ],\n"
        "  \"mixed\": [{}, 1]\n"
        "}\n";
    // The exact comparison fixes the layout, and the reader then confirms that the expected text
    // is itself valid JSON.
    std::string out = FormatJsonDocument(doc);
    EXPECT_EQ(out, expected);
    EXPECT_TRUE(IsOneJsonValue(out));
    // A name from the device: code page 932, a byte that starts no character as U+FFFD.
    JsonValue name = JsonValue::object();
    // The function adds two members. The readable name turns 0x80 into U+FFFD and so loses it,
    // while the hex form keeps the stored bytes: 90dd, 41, 80, 835c.
    AddJsonName(name, "\x90\xdd" "A\x80\x83\x5c");
    EXPECT_EQ(FormatJsonCompact(name),
              "{\"name\": \"\\u8a2dA\\ufffd\\u30bd\", \"name_hex\": \"90dd4180835c\"}");
}

// --- diff ---

// A change in one line: "entry 2 changed first sectors chain", or
// "sector 40 free -> file 5@0"; deciders and positions only where set.
std::string DiffSummary(const DiffFacts& facts) {
    // The result lists the entries first and then the sectors, a line each, and is empty when
    // nothing changed, which is what the rows without a change expect.
    std::string out;
    // Indexed by the kind of change, so the order must follow that enumeration's values.
    static const char* const kinds[] = {"added", "removed", "changed"};
    for (const EntryDiff& d : facts.entries) {
        out += "entry " + std::to_string(d.index) + " " + kinds[d.kind];
        // The flags appear in a fixed order, and "sectors" stands for a changed length. An entry
        // that was added or removed shows none of them in the expected lines.
        out += std::string(d.nameChanged ? " name" : "") + (d.firstChanged ? " first" : "") +
               (d.lengthChanged ? " sectors" : "") + (d.chainChanged ? " chain" : "") + "\n";
    }
    // A cell that a file has reached also has a decider, the entry that the map gave it to, and a
    // position. Free, unknown and invalid cells have none, so just their word is written.
    auto side = [](const DiffCellSide& c) {
        std::string out = CellWord(c.state);
        if (c.decider >= 0)
            out += " " + std::to_string(c.decider) + "@" + std::to_string(c.position);
        return out;
    };
    for (const SectorDiff& d : facts.sectors)
        out += "sector " + std::to_string(d.sector) + " " + side(d.was) + " -> " + side(d.now) + "\n";
    return out;
}

TEST(FlashfsDiff, TellsEachKindOfChange) {
    // Two files with known chains, 4 5 and 7 8 9, are enough to trace the rows by hand. Entry 1
    // and all sectors from 10 on are unused, so a row can add something there without touching the
    // rest.
    const std::string base = R"(
        sectors 400
        fat 0-3 system
        file 0 "A.TXT" 4 5
        file 2 "B.TXT" 7 8 9
    )";
    const struct {
        const char* what;
        // The lines come after the base and overwrite it. With `first 2 8`, entry 2 goes from 7,
        // 8, 9 to 8, 9: first sector, length and chain all change. Sector 7 keeps its link but no
        // file reaches it, so it turns unknown, and sectors 8 and 9 each move up one position.
        // With `fat 7 10` and `fat 10 9` the length stays 3, so just the chain is reported.
        const char* change;  // lines added to base for the new image
        // In the row with `fat 9 0x7777` the chain still covers 7, 8 and 9 at the same positions,
        // so no sector line is expected. The entry counts as changed all the same, because the way
        // its chain ends is part of the comparison.
        const char* expected;
    } cases[] = {
        {"nothing", "", ""},
        {"an entry not live in either image is no change", "name 30 \"\\x00GONE\"\nfirst 30 4\n",
         ""},
        {"an entry became live", "file 5 \"NEW\" 40",
         "entry 5 added\nsector 40 free -> file 5@0\n"},
        {"an entry stopped being live; its sectors keep their links", "live 2 0x00",
         "entry 2 removed\nsector 7 file 2@0 -> unknown\nsector 8 file 2@1 -> unknown\n"
         "sector 9 file 2@2 -> unknown\n"},
        {"renamed, same chain", "name 0 \"Z.TXT\"", "entry 0 changed name\n"},
        {"firstSector moved into its own chain", "first 2 8",
         "entry 2 changed first sectors chain\nsector 7 file 2@0 -> unknown\n"
         "sector 8 file 2@1 -> file 2@0\nsector 9 file 2@2 -> file 2@1\n"},
        {"the same length through another sector", "fat 7 10\nfat 10 9",
         "entry 2 changed chain\nsector 8 file 2@1 -> unknown\nsector 10 free -> file 2@1\n"},
        {"the same length, but no longer ending at FAT_END", "fat 9 0x7777",
         "entry 2 changed sectors chain\n"},
        {"a sector's state alone", "fat 100 invalid", "sector 100 free -> invalid\n"},
    };
    AreaImage was{BuildMasterBlock(base), 0, AreaEnd(400), "old.img"};
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        AreaImage now{BuildMasterBlock(base + c.change), 0, AreaEnd(400), "new.img"};
        DiffFacts facts = CompareImages(was, now);
        EXPECT_EQ(DiffSummary(facts), c.expected);
        std::string json = FormatDiffJson(was, now, facts);
        EXPECT_TRUE(IsOneJsonValue(json)) << json;
        // CompareImages looks at the master blocks alone. As CompareContents is not called here,
        // the JSON has to say that no content was compared, even when the entries and sectors are
        // the same.
        EXPECT_NE(json.find("\"entries_changed\": " + std::to_string(facts.entries.size()) +
                            ",\n  \"sectors_changed\": " + std::to_string(facts.sectors.size()) +
                            ",\n  \"content\": {\"compared\": false"),
                  std::string::npos)
            << json;
    }
}

// The device gives the master block alone: the line says so, once, and
// the bytes the image file holds are not compared with anything.
TEST(FlashfsDiff, TheDeviceIsComparedByItsMasterBlockAlone) {
    const std::string description = "sectors 20\nfile 0 \"A.TXT\" 4\npattern 4\n";
    std::vector<unsigned char> bytes = BuildImageOrThrow(description);
    AreaImage file{BuildMasterBlock(description), 0, AreaEnd(20), "a.img"};
    // The device side is a copy of the file side with another label, so the blocks are the same
    // and anything in the output comes from how the two sources are handled.
    AreaImage device = file;
    device.label = "device";
    const char* const notCompared =
        "compared: the master blocks only; the sectors' bytes were not compared: ";
    // Both orders and the pair of two devices are tried, since a single side without sector bytes
    // is enough to rule out the comparison.
    const struct {
        bool oldIsDevice, newIsDevice;
        std::string line;
    } cases[] = {
        {false, true, notCompared + std::string("--device gives only the master block\n")},
        {true, false, notCompared + std::string("--device gives only the master block\n")},
        {true, true, notCompared + std::string("--device gives only the master block\n")},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.oldIsDevice) + std::to_string(c.newIsDevice));
        const AreaImage& was = c.oldIsDevice ? device : file;
        const AreaImage& now = c.newIsDevice ? device : file;
        DiffFacts facts = CompareImages(was, now);
        // The content result is stored into the facts after CompareImages, because both formatters
        // read it from there. A device side passes no bytes together with a flag that says why, so
        // that the output can give the device as the reason.
        facts.content = CompareContents(was, c.oldIsDevice ? std::vector<unsigned char>() : bytes,
                                        c.oldIsDevice, now,
                                        c.newIsDevice ? std::vector<unsigned char>() : bytes,
                                        c.newIsDevice);
        // Content that could not be compared is no difference. The text says so in its last line
        // instead, after "no differences".
        EXPECT_FALSE(AnyDifference(facts));
        EXPECT_EQ(FormatDiffText(was, now, facts, NAME_RAW, false), "no differences\n" + c.line);
        std::string json = FormatDiffJson(was, now, facts);
        EXPECT_TRUE(IsOneJsonValue(json)) << json;
        EXPECT_NE(json.find("\"compared\": false"), std::string::npos) << json;
        EXPECT_NE(json.find("{\"source\": \"device\", \"bytes\": 4096, \"sectors\": 1}"),
                  std::string::npos)
            << json;
    }
}

// --- the real binary ---

class FlashfsCli : public ::testing::Test {
protected:
    // The directory is made once and shared by all tests of this class, so files that one test
    // leaves behind are there for the next. Each test writes the images it needs itself and does
    // not rely on the order of the tests.
    static void SetUpTestSuite() {
        dir = MakeTempDir("flashfs_test");
        ASSERT_FALSE(dir.empty());
    }
    static void TearDownTestSuite() { EXPECT_TRUE(RemoveTree(dir)); }

    static std::string Path(const std::string& name) { return dir + "/" + name; }

    // Returns the bare name and not the full path, because the program runs inside the directory
    // and its messages then show the same short name. A failed write is an EXPECT, since gtest's
    // ASSERT cannot be used in a function that returns a value. Writing a name again replaces the
    // image.
    static std::string Image(const std::string& name, const std::string& description) {
        EXPECT_TRUE(WriteFileBytes(Path(name), BuildImageOrThrow(description))) << "fixture not written: " << name;
        return name;
    }

    // Runs flashfs in the test's directory; args are words split at spaces.
    static Outcome Flashfs(const std::string& args, const char* locale = "C.UTF-8") {
        Invocation run;
        run.program = FLASHFS_EXE;
        // Arguments are split at spaces without regard to quotes, so no file name or value in
        // these tests can contain one. An empty string runs the program without arguments.
        run.args = SplitWords(args);
        // The locale is set for each run, as it decides whether names are shown as UTF-8 or as
        // their stored bytes. Without it the results would depend on the machine that runs the
        // tests.
        run.env = {std::string("LC_ALL=") + locale};
        return RunProgram(dir, run);
    }

    // It has to be static: gtest makes a new fixture object for each test, and the suite's set-up
    // and tear-down run without an object.
    static std::string dir;
};

std::string FlashfsCli::dir;

// A small sound image that several tests build on by adding lines. Entry 1 is left unused, which
// the refusal of `--select 1` relies on, and the name of entry 2 is Japanese. The string is raw,
// so the image builder decodes its escapes.
const char* const SOUND = R"(
    sectors 400
    fat 0-3 system
    file 0 "README.TXT" 4 5
    file 2 "\x90\xdd\x92\xe8.DAT" 7 8 9
    file 3 "EMPTY" empty
)";

TEST_F(FlashfsCli, RefusesBadInputWithOneLineAndExitCode2) {
    Image("sound.img", SOUND);
    // 4095 bytes is one less than a master block, the largest size that must be refused for being
    // too short.
    ASSERT_TRUE(WriteFileBytes(Path("short.img"), std::vector<unsigned char>(4095, 0xFF)));
    ASSERT_TRUE(WriteFileBytes(Path("empty.img"), {}));
    // The directory serves several rows: map refuses it as being no image, ls looks inside and
    // finds none, and png is given a path below it whose parent does not exist.
    ASSERT_EQ(mkdir(Path("adir").c_str(), 0755), 0);
    // The rows run from the command's name through the number of arguments and the files to the
    // options' values. An option's value can follow after a space or an equals sign, and one row
    // mixes the two to show that a repeat is noticed either way.
    const struct {
        const char* args;
        const char* says;
    } cases[] = {
        {"", "no command given"},
        {"frob sound.img", "unknown command 'frob'"},
        {"ls", "takes 1 or more arguments, not 0"},
        {"map sound.img sound.img", "takes 1 argument, not 2"},
        {"diff sound.img", "takes 2 arguments, not 1"},
        {"ls missing.img", "missing.img: cannot open"},
        {"check short.img", "short.img: 4095 bytes, shorter than a master block"},
        {"check empty.img", "empty.img: 0 bytes"},
        {"map adir", "adir: is a directory, not an image"},
        {"ls adir", "adir: no image in it"},
        {"diff sound.img missing.img", "missing.img: cannot open"},
        {"ls sound.img --fs-start 0x2000 --fs-end 0x1000", "--fs-end must lie above --fs-start"},
        {"ls sound.img --fs-start 0x1000 --fs-end 0x1000", "--fs-end must lie above --fs-start"},
        {"ls sound.img --fs-end 0", "--fs-end must lie above --fs-start"},
        {"ls sound.img --fs-start 12x", "--fs-start: '12x' is no address"},
        {"ls sound.img --fs-end 0x100000000", "--fs-end: '0x100000000' is no address"},
        {"ls sound.img --fs-start 1 --fs-start=2", "--fs-start given twice"},
        {"ls sound.img --fs-end", "--fs-end needs a value (--fs-end ADDR)"},
        {"cat sound.img 0 --json", "unknown option '--json'"},
        {"check sound.img --jsn", "unknown option '--jsn'"},
        {"check sound.img --select 0", "unknown option '--select'"},
        {"map sound.img --select 96", "--select: '96' is no directory index 0..95"},
        {"map sound.img --select x", "--select: 'x' is no directory index"},
        {"map sound.img --select 1", "--select: entry 1 is not in use"},
        {"map sound.img --color=sometimes", "--color: 'sometimes' is none of auto, always, never"},
        {"png sound.img", "takes 2 arguments, not 1"},
#ifdef FLASHFS_HAVE_PNG
        {"png sound.img adir/no/such.png", "adir/no/such.png: cannot create"},
#else
        {"png sound.img out.png", "png is not in this build"},
#endif
        {"ls --device", "--device needs the Windows build"},
        {"dump out.bin", "dump needs the Windows build"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.args);
        ExpectRefusal(Flashfs(c.args), c.says);
    }
}

TEST_F(FlashfsCli, HelpForEveryCommand) {
    for (const char* command : {"ls", "map", "check", "diff", "png", "dump", "info", "cat", "extract"}) {
        SCOPED_TRACE(command);
        Outcome r = Flashfs(std::string(command) + " --help");
        EXPECT_EQ(r.rc, 0);
        // Searching backwards from position 0 can only match at the very start, so this tests that
        // the output begins with the usage line.
        EXPECT_EQ(r.out.rfind(std::string("usage: flashfs ") + command, 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
    // The commands are searched for as they stand in the list, with a line break and two spaces
    // before and a space after. A word in the running text, or a longer command that begins the
    // same way, therefore does not count.
    Outcome r = Flashfs("--help");
    EXPECT_EQ(r.rc, 0);
    // The host build's list names what it has: no device commands.
    for (const char* command : {"ls", "map", "check", "diff", "info", "cat", "extract", "report"})
        EXPECT_NE(r.out.find(std::string("\n  ") + command + " "), std::string::npos) << command;
    for (const char* command : {"dump", "image"})
        EXPECT_EQ(r.out.find(std::string("\n  ") + command + " "), std::string::npos) << command;
    EXPECT_NE(r.out.find("'man flashfs' has it all"), std::string::npos);
}

// Each image of the checker's table through the binary: exit 1 exactly when
// problems were found, and as many as the checker finds in-process.
TEST_F(FlashfsCli, CheckExitCodeAndCountForEveryKindOfProblem) {
    // The files are named by number, because the row titles contain spaces and colons, and the
    // argument splitting would break them apart.
    int k = 0;
    for (const CheckCase& c : CheckCases()) {
        SCOPED_TRACE(c.what);
        // The image as long as the area, so that its length adds no problem of its own.
        std::string name = "case" + std::to_string(k++) + ".img";
        std::vector<unsigned char> bytes = BuildImageOrThrow(c.description);
        if (bytes.size() > AreaEnd(c.areaSectors))
            bytes.resize(AreaEnd(c.areaSectors));
        ASSERT_TRUE(WriteFileBytes(Path(name), bytes));
        char end[32];
        // The end is given explicitly, so the binary checks the same area as the in-process test:
        // 0xA000 for the rows of 10 sectors, 0x1F0000 for 496.
        snprintf(end, sizeof end, "0x%X", AreaEnd(c.areaSectors));
        Outcome r = Flashfs("check " + name + " --fs-end " + end);
        // Warnings neither fail the check nor count as its problems.
        size_t errors = 0;
        // The expected strings hold a kind as text, so the kind is found again by comparing the
        // part before the first space with each kind's name. "blank" has no space and is compared
        // whole. Whole words are compared, so "duplicate-name" does not match
        // "case-duplicate-name".
        for (const std::string& e : c.expected) {
            bool warning = false;
            for (int kind = 0; kind < PROBLEM_KIND_COUNT; ++kind)
                if (e.compare(0, e.find(' '), ProblemKindName((ProblemKind)kind)) == 0)
                    warning = ProblemIsWarning((ProblemKind)kind);
            errors += warning ? 0 : 1;
        }
        // A row with warnings alone must exit with 0 and say "no problems", like a sound image.
        EXPECT_EQ(r.rc, errors == 0 ? 0 : 1) << r.out << r.err;
        // The singular is checked too. The opening bracket is part of the text sought, because
        // after problems the count is followed by more in brackets, while "no problems" stands
        // without any.
        std::string last = errors == 0 ? "no problems"
                                       : std::to_string(errors) + (errors == 1 ? " problem (" : " problems (");
        EXPECT_NE(r.out.find(name + ": " + last), std::string::npos) << r.out;
        Outcome json = Flashfs("check " + name + " --json --fs-end " + end);
        // The choice of output format must not change the exit code, so the run with JSON is held
        // to the same result.
        EXPECT_EQ(json.rc, r.rc);
        EXPECT_TRUE(IsOneJsonValue(json.out)) << json.out;
    }
}

TEST_F(FlashfsCli, DiffExitCodes) {
    Image("a.img", SOUND);
    Image("b.img", std::string(SOUND) + "\nfile 5 \"NEW\" 40\n");
    Outcome same = Flashfs("diff a.img a.img");
    EXPECT_EQ(same.rc, 0);
    // The comparison of bytes begins at sector 1, because sector 0 is the master block and is
    // compared by its meaning. Sector 399 is the last of 400.
    EXPECT_EQ(same.out, "no differences\ncompared: the master blocks, the files' contents and the "
                        "bytes of sectors 1-399 (both images hold 400 sectors)\n");
    Outcome changed = Flashfs("diff a.img b.img");
    EXPECT_EQ(changed.rc, 1);
    EXPECT_NE(changed.out.find("entry 5 added: \"NEW\", first 40, 1 sector\n"), std::string::npos)
        << changed.out;
    EXPECT_NE(changed.out.find("sector 40: free -> file (entry 5 \"NEW\", position 0)\n"),
              std::string::npos);
    // Each file's area is its own size: past the shorter one, free becomes invalid.
    Image("short.img", std::string(SOUND) + "\nsectors 300\n");
    // The second `sectors` line replaces the first, which leaves 300 sectors. Sectors 300 to 399
    // are free in the old image and outside the area in the new, so exactly 100 change, and no
    // entry does, as the files end at sector 9.
    Outcome shorter = Flashfs("diff a.img short.img");
    EXPECT_EQ(shorter.rc, 1);
    EXPECT_NE(shorter.out.find("sector 300: free -> invalid\n"), std::string::npos) << shorter.out;
    EXPECT_NE(shorter.out.find("0 entries and 100 sectors changed\n"), std::string::npos);
    // Given a range, both files take it.
    EXPECT_EQ(Flashfs("diff a.img short.img --fs-end 0x1000").rc, 0);

    // --json: the same exit codes, and the changes as one value.
    Outcome sameJson = Flashfs("diff a.img a.img --json");
    EXPECT_EQ(sameJson.rc, 0);
    EXPECT_TRUE(IsOneJsonValue(sameJson.out)) << sameJson.out;
    EXPECT_NE(sameJson.out.find("\"entries\": [],\n  \"sectors\": [],\n"), std::string::npos)
        << sameJson.out;
    Outcome json = Flashfs("diff a.img b.img --json");
    EXPECT_EQ(json.rc, 1);
    EXPECT_TRUE(IsOneJsonValue(json.out)) << json.out;
    // The format's name has to be the first member, so a reader can recognise the output from its
    // first lines.
    EXPECT_EQ(json.out.rfind("{\n  \"format\": \"flashfs-diff/1\",\n", 0), 0u) << json.out;
    EXPECT_NE(json.out.find("    {\"index\": 5, \"change\": \"added\", \"new\": {\"name\": \"NEW\", "
                            "\"name_hex\": \"4e4557\", \"first_sector\": 40"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("    {\"sector\": 40, \"old\": {\"state\": \"free\"}, \"new\": "
                            "{\"state\": \"file\", \"decider\": 5, \"position\": 0}}"),
              std::string::npos)
        << json.out;
}

// The bytes past the master block: a change there alone is a difference,
// and the last line says what was compared, never more than was.
TEST_F(FlashfsCli, DiffComparesTheSectorsBytesAndTheFilesContents) {
    // Kept apart from the pattern line below because some rows cut the new image down to its
    // master block, and that image has no sectors 4 and 5 to fill.
    const std::string block = R"(
        sectors 20
        fat 0-3 system
        file 0 "A.TXT" 4 5
        file 1 "B.TXT" 7
    )";
    const std::string base = block + "pattern 4-5\n";
    const std::string all =
        "compared: the master blocks, the files' contents and the bytes of sectors 1-19 (both "
        "images hold 20 sectors)\n";
    const struct {
        const char* what;
        // With `data 5 "x"` the change lies in the second sector of A.TXT, so the contents first
        // differ at byte 4096 of the file. When B.TXT grows from sector 7 to 7 and 8, no sector's
        // bytes change, and the first difference is the old end, byte 4096 again.
        const char* change;  // lines added to base for the new image
        // 0x14000 is 20 sectors. The shorter images need it: without it their area would shrink
        // with the file, and the sectors past its end would count as changed.
        const char* options;
        // Content that could not be compared does not raise the exit code. In the row with `size
        // 0x6800` the image holds 6 sectors and 2048 bytes, so just sectors 1 to 5 are compared
        // and B.TXT in sector 7 cannot be, yet the code is 0.
        int rc;
        // The whole output; "..." first: how it ends; empty: not checked here
        // (the diff golden has such a case).
        std::string out;
        // A part of the JSON and not the whole, so that a row can show what matters to it: the
        // list of sectors, one file's numbers, or the reason why nothing was compared.
        const char* json;  // a part of the "content" value
    } cases[] = {
        {"the same bytes", "", "", 0, "no differences\n" + all,
         "\"compared\": true, \"old\": {\"source\": \"image\", \"bytes\": 81920, \"sectors\": 20}"},
        {"a byte inside a live file", "data 5 \"x\"", "", 1,
         "the master blocks: no differences\n"
         "entry 0 \"A.TXT\" content changed from byte 4096 on: 8192 bytes in both\n"
         "sector 5: bytes changed\n1 file's content and 1 sector's bytes changed\n" + all,
         "\"sectors\": [5], \"files\": [{\"index\": 0, \"name\": \"A.TXT\", \"name_hex\": "
         "\"412e545854\", \"old_bytes\": 8192, \"new_bytes\": 8192, \"first_difference\": 4096}]"},
        {"a free sector", "data 12 \"x\"", "", 1,
         "the master blocks: no differences\nsector 12: bytes changed\n"
         "0 files' contents and 1 sector's bytes changed\n" + all,
         "\"sectors\": [12], \"files\": []"},
        {"a file that grew into a sector of the same bytes", "file 1 \"B.TXT\" 7 8", "", 1,
         "", "\"files\": [{\"index\": 1, \"name\": \"B.TXT\", \"name_hex\": \"422e545854\", "
             "\"old_bytes\": 4096, \"new_bytes\": 8192, \"first_difference\": 4096}]"},
        {"a shorter new image, its area kept", "size 0x6800", "--fs-end 0x14000", 0,
         "no differences\nentry 1 \"B.TXT\" content not compared: sector 7 lies past the new "
         "image's end\ncompared: the master blocks, the files' contents and the bytes of "
         "sectors 1-5 (the old image holds 20 sectors, the new 6 sectors and 2048 bytes; only "
         "the sectors both hold whole)\n",
         "\"sectors_compared\": 5, \"sectors\": [], \"files\": [], \"files_not_compared\": "
         "[{\"index\": 1, \"name\": \"B.TXT\", \"name_hex\": \"422e545854\", \"short_image\": "
         "\"new\", \"sector\": 7}]"},
        {"a master block alone, the same", "size 4096", "--fs-end 0x14000", 0,
         "no differences\ncompared: the master blocks only; the sectors' bytes were not "
         "compared: new.img holds only the master block\n",
         "\"compared\": false, \"old\": {\"source\": \"image\", \"bytes\": 81920, \"sectors\": "
         "20}, \"new\": {\"source\": \"master_block\", \"bytes\": 4096, \"sectors\": 1}, "
         "\"sectors_compared\": 0"},
        {"a master block alone, changed", "name 1 \"C.TXT\"\nsize 4096", "--fs-end 0x14000", 1,
         "...\n1 entry and 0 sectors changed\n\ncompared: the master blocks only; the "
         "sectors' bytes were not compared: new.img holds only the master block\n",
         "\"compared\": false"},
    };
    Image("old.img", base);
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Picks the base without the pattern for the rows that end at 4096 bytes. The old image
        // keeps its pattern, which does not matter, as no sector bytes are compared there.
        bool blockOnly = strstr(c.change, "size 4096") != nullptr;
        Image("new.img", (blockOnly ? block : base) + c.change);
        std::string args = std::string("diff old.img new.img ") + c.options;
        Outcome r = Flashfs(args);
        EXPECT_EQ(r.rc, c.rc) << r.out << r.err;
        if (c.out.rfind("...", 0) == 0) {
            std::string tail = c.out.substr(3);
            // Taking the smaller of the two sizes keeps the start from going below 0 when the
            // output is shorter than the expected ending. The whole output is then compared and
            // the test fails with a readable message, not an exception.
            EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), tail.size())), tail);
        } else if (!c.out.empty()) {
            EXPECT_EQ(r.out, c.out);
        }
        Outcome json = Flashfs(args + " --json");
        EXPECT_EQ(json.rc, c.rc);
        EXPECT_TRUE(IsOneJsonValue(json.out)) << json.out;
        EXPECT_NE(json.out.find("  \"content\": {"), std::string::npos) << json.out;
        EXPECT_NE(json.out.find(c.json), std::string::npos) << json.out;
    }
}

TEST_F(FlashfsCli, NamesAreUtf8OnAUtf8LocaleAndTheStoredBytesOtherwise) {
    Image("names.img", SOUND);
    // Raw, the lead bytes 0x90 and 0x92 show escaped: 8-bit terminals take
    // them for controls.
    const std::string sjis = "\\x90\xdd\\x92\xe8.DAT", utf8 = "\u8a2d\u5b9a.DAT";
    // The rows cover the three ways to the stored bytes or away from them: the locale alone, --raw
    // against a UTF-8 locale, and the plain C locale without an option. For ls the name is sought
    // without quotes, which also matches where ls puts quotes around it; for map the quotes are
    // part of the text.
    const struct {
        const char* args;
        const char* locale;
        std::string name;
    } cases[] = {
        {"ls names.img", "C.UTF-8", utf8},
        {"ls names.img --raw", "C.UTF-8", sjis},
        {"ls names.img", "C", sjis},
        {"map names.img --select 2", "C.UTF-8", "\"" + utf8 + "\""},
        {"map names.img --select 2 --raw", "C.UTF-8", "\"" + sjis + "\""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.args) + " in " + c.locale);
        Outcome r = Flashfs(c.args, c.locale);
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_NE(r.out.find(c.name), std::string::npos) << r.out;
    }
}

TEST_F(FlashfsCli, MapLettersWhenNotATerminalAndColourOnRequest) {
    Image("map.img", SOUND);
    // The program's output is captured and so is no terminal, which makes the default choose
    // letters without any escape sequence.
    Outcome letters = Flashfs("map map.img");
    EXPECT_EQ(letters.rc, 0);
    EXPECT_EQ(letters.out.find('\x1b'), std::string::npos);
    // The first row shows sectors 0 to 15: four system sectors, the file in 4 and 5, a free
    // sector, the file in 7 to 9, then free ones. The row's number is that of its first sector.
    EXPECT_NE(letters.out.find("   0  Y Y Y Y F F - F F F - - - - - -\n"), std::string::npos)
        << letters.out;
    // This sequence sets a 24-bit background colour, and 192, 255, 192 is the light green of a
    // system cell.
    Outcome colour = Flashfs("map map.img --color");
    EXPECT_NE(colour.out.find("\x1b[48;2;192;255;192m"), std::string::npos);
    EXPECT_EQ(Flashfs("map map.img --color=never").out, letters.out);
}

// map --json: every cell in order, with the selection's numbers, and each
// cell as info --sector gives it; colour never reaches the JSON.
TEST_F(FlashfsCli, MapJsonGivesEveryCellWithItsFatValueAndTheSelection) {
    Image("map_json.img", SOUND);
    // Colour is asked for on purpose, so that the check for escape characters below means
    // something even though the output is no terminal.
    Outcome selected = Flashfs("map map_json.img --select 2 --json --color=always");
    ASSERT_EQ(selected.rc, 0) << selected.err;
    EXPECT_EQ(selected.out.find('\x1b'), std::string::npos);
    JsonValue doc = JsonValue::parse(selected.out);
    EXPECT_EQ(doc["format"], "flashfs-map/1");
    EXPECT_EQ(doc["map_selected"], 2);
    // The size is asserted before any cell is looked up by number. The loop after it shows that
    // index and sector agree, which the table below needs.
    ASSERT_EQ(doc["cells"].size(), 496u);
    EXPECT_EQ(doc["cell_count"], 496);
    for (int s = 0; s < 496; ++s)
        ASSERT_EQ(doc["cells"][s]["sector"], s);
    // The FAT text is a decimal number for a link and the marker's name otherwise. Sector 400
    // shows that the two columns are independent: its FAT entry is free like that of 399, but its
    // state is that of a cell outside the area.
    struct Cell {
        int sector;
        const char* fatText;
        const char* state;
        int position;  // -1: none given
    };
    // Worked out from SOUND by hand: system 0-3, README.TXT on 4 and 5,
    // the selected file on 7, 8, 9, the area's 400 sectors.
    const Cell cells[] = {
        {0, "FAT_SYSTEM", "system", -1}, {3, "FAT_SYSTEM", "system", -1},
        {4, "5", "file", 0},             {5, "FAT_END", "file", 1},
        {6, "FAT_FREE", "free", -1},     {7, "8", "selected", 0},
        {8, "9", "selected", 1},         {9, "FAT_END", "selected", 2},
        {399, "FAT_FREE", "free", -1},   {400, "FAT_FREE", "outside the area", -1},
    };
    for (const Cell& c : cells) {
        const JsonValue& cell = doc["cells"][c.sector];
        EXPECT_EQ(cell["fat_text"], c.fatText) << c.sector;
        EXPECT_EQ(cell["state"], c.state) << c.sector;
        // Cells that belong to no file have no position at all, so its presence is tested first
        // and -1 stands for its absence.
        EXPECT_EQ(cell.contains("map_position") ? (int)cell["map_position"] : -1, c.position)
            << c.sector;
    }
    Outcome info = Flashfs("info map_json.img --sector 8 --select 2 --json");
    ASSERT_EQ(info.rc, 0) << info.err;
    // The whole objects are compared, so a member that one command writes and the other does not
    // is a failure too. Both runs have the same selection, since the cell's state depends on it.
    EXPECT_EQ(doc["cells"][8], JsonValue::parse(info.out)["cell"]);

    JsonValue plain = JsonValue::parse(Flashfs("map map_json.img --json").out);
    // Without a selection the member is left out, and the same sector 8 is "file" instead of
    // "selected".
    EXPECT_FALSE(plain.contains("map_selected"));
    EXPECT_EQ(plain["cells"][8]["state"], "file");
}

#ifdef FLASHFS_HAVE_PNG
// Decodes a PNG file into RGB bytes with libpng.
bool ReadPng(const std::string& path, int& width, int& height, std::vector<unsigned char>& rgb) {
    // libpng's simplified interface wants the structure zeroed and its version set before the
    // first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // The format is set between reading the header and reading the pixels, which makes libpng
    // convert whatever the file holds to three bytes a pixel. It has to come before the size is
    // computed, as that macro depends on the format.
    image.format = PNG_FORMAT_RGB;
    width = image.width;
    height = image.height;
    rgb.assign(PNG_IMAGE_SIZE(image), 0);
    // A row stride of 0 means rows without padding, so the pixel at (x, y) starts at (y * width +
    // x) * 3, as the tests below assume.
    return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

TEST_F(FlashfsCli, PngHoldsExactlyTheRenderedMap) {
    const std::string damaged = R"(
        fat 0-1 system
        file 1 "LOOPED" 3 4 5 6
        fat 6 4
        file 2 "LATER" 5 100 101
        fat 30 end
        fat 40 invalid
    )";
    // One chain through all the sectors, selected in its row, so every cell carries a number and
    // all of 0 to 495 are drawn.
    const std::string all = ChainFile(0, "ALL", EverySector(7));
    const struct {
        const char* what;
        std::string description;
        const char* options;
        // This and the selection repeat what the options say, because the expected picture is
        // rendered in the test while the program gets the options. 0x64000 is 100 sectors.
        uint32_t fsEnd;
        int selected;
    } cases[] = {
        {"damaged, nothing selected", damaged, "", 496 * 4096, -1},
        {"damaged, a looped file selected", damaged, "--select 1", 496 * 4096, 1},
        {"every number 0..495", all, "--select 0", 496 * 4096, 0},
        {"an area of 100 sectors", damaged, "--select 2 --fs-end 0x64000", 100 * 4096, 2},
    };
    int k = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = Image("png" + std::to_string(k) + ".img", c.description);
        std::string out = "out" + std::to_string(k++) + ".png";
        Outcome r = Flashfs("png --bare " + name + " " + out + " " + c.options);
        ASSERT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.out, "");
        int width = 0, height = 0;
        std::vector<unsigned char> rgb;
        ASSERT_TRUE(ReadPng(Path(out), width, height, rgb));
        // The size is asserted first, since the pixel lookups below compute their offsets from it
        // and would read outside the buffer for a smaller picture.
        ASSERT_EQ(width, MAP_WIDTH);
        ASSERT_EQ(height, MAP_HEIGHT);
        MasterBlock mb = BuildMasterBlock(c.description);
        // The expected pixels come from the same renderer that the program uses. This shows that
        // the options, the area and the PNG encoding are right, but not that the drawing is.
        std::vector<unsigned char> want = RenderMapPixels(BuildSectorMap(mb, 0, c.fsEnd, c.selected));
        // Compared as one condition, so that a failure does not try to print some 500,000 bytes.
        EXPECT_TRUE(rgb == want);

        // What the viewer's geometry fixes, whatever the renderer does: the
        // white lines and corners, and black only inside numbered cells.
        auto at = [&](int x, int y) {
            const unsigned char* p = &rgb[(y * width + x) * 3];
            // Packed with red highest, as in 0xRRGGBB. The later tests pack the other way round,
            // to compare with COLORREF values.
            return (p[0] << 16) | (p[1] << 8) | p[2];
        };
        // The cells repeat every 24 pixels across and 14 down, with a white line before each and
        // one after the last. 16 columns and 31 rows give 385 x 435 pixels, so (384, 434) is the
        // last corner, and x = 24 and y = 14 lie on inner lines.
        EXPECT_EQ(at(0, 0), 0xFFFFFF);
        EXPECT_EQ(at(384, 434), 0xFFFFFF);
        EXPECT_EQ(at(24, 7), 0xFFFFFF);
        EXPECT_EQ(at(7, 14), 0xFFFFFF);
        // Numbers are drawn in a selected file's cells and are the one thing in black, so without
        // a selection there must be no black pixel at all.
        int black = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                black += at(x, y) == 0;
        EXPECT_EQ(black > 0, c.selected >= 0);
    }
    // Sector 0 is system: light green from (1, 1) to (23, 13).
    int width, height;
    std::vector<unsigned char> rgb;
    // out0.png is left over from the first row of the table, where nothing is selected.
    ASSERT_TRUE(ReadPng(Path("out0.png"), width, height, rgb));
    for (int x : {1, 23})
        for (int y : {1, 13}) {
            const unsigned char* p = &rgb[(y * width + x) * 3];
            EXPECT_EQ(p[0] << 16 | p[1] << 8 | p[2], 0xC0FFC0) << x << "," << y;
        }
}

// The ten digits as the PNG's built-in font draws them, the test's own copy
// written out by hand (one banner, a row of every digit per line), never
// read from map_pixels.cpp: a PNG that draws the wrong digit, or the right
// one in the wrong place, cannot agree with it. '#' is ink; 5 x 9 each.
const char* const DIGIT_BANNER[9] = {
    // 0     1     2     3     4     5     6     7     8     9
    ".###. .##.. .###. .###. ...#. ##### ..##. ##### .###. .###.",
    "#...# #.#.. #...# #...# ..##. #.... .#... ....# #...# #...#",
    "#...# ..#.. ....# ....# .#.#. #.... #.... ...#. #...# #...#",
    "#...# ..#.. ....# ....# #..#. ####. ####. ...#. #...# #...#",
    "#.#.# ..#.. ...#. ..##. #..#. ....# #...# ..#.. .###. #...#",
    "#...# ..#.. ..#.. ....# ##### ....# #...# ..#.. #...# .####",
    "#...# ..#.. .#... ....# ...#. ....# #...# .#... #...# ....#",
    "#...# ..#.. #.... #...# ...#. #...# #...# .#... #...# ...#.",
    ".###. ##### ##### .###. ...#. .###. .###. .#... .###. .##..",
};

// What cell `sector` of a --bare PNG must hold when it is a selected cell
// numbered `number`: its 23 x 13 fill in light cyan with the digits in black.
// Worked by hand from the map's geometry: the text is centred on the
// cell's x = 24c + 12, 7 pixels a digit, each digit's ink one pixel into its
// advance and two below the cell's top; so the first digit's ink begins 9,
// 5 or 2 pixels into the fill for one, two or three digits.
std::vector<std::string> ExpectedNumberedCell(int number) {
    std::string digits = std::to_string(number);
    // Indexed by the number of digits, so the first value is unused and a number of four digits
    // would run past the end. For 2 digits the text is 14 wide and begins 7 left of the centre, at
    // 5; the ink is one pixel further in, and the fill starts one pixel into the cell, which
    // leaves 5. For 1 and 3 digits, half of 7 and 21 is rounded down to 3 and 10, which gives 9
    // and 2.
    const int firstInk[] = {0, 9, 5, 2};
    std::vector<std::string> rows(13, std::string(23, 'c'));
    // A glyph in the banner is 5 wide with a space after it, so digit d begins at column 6d, while
    // the digits on the map are 7 apart. For 47 the 4 is copied from column 24 to 5 and the 7 from
    // column 42 to 12, both starting in row 2.
    for (size_t k = 0; k < digits.size(); ++k)
        for (int row = 0; row < 9; ++row)
            for (int col = 0; col < 5; ++col)
                if (DIGIT_BANNER[row][(digits[k] - '0') * 6 + col] == '#')
                    rows[2 + row][firstInk[digits.size()] + 7 * k + col] = '#';
    return rows;
}

TEST_F(FlashfsCli, PngDrawsEachCellsOwnNumberInTheDocumentedColours) {
    // Entry 0's chain runs through every sector in order, so cell i is
    // numbered i; entry 1 makes the other file cells.
    const std::string description = ChainFile(0, "ALL", EverySector());
    Image("digits.img", description);
    Outcome r = Flashfs("png --bare digits.img digits.png --select 0");
    ASSERT_EQ(r.rc, 0) << r.err;
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(ReadPng(Path("digits.png"), width, height, rgb));
    // The size is written as numbers here and not with the program's constants, so that a change
    // of the map's geometry is noticed.
    ASSERT_EQ(width, 385);
    ASSERT_EQ(height, 435);
    // The buffer and the width are captured by reference, so after each later ReadPng this reads
    // the new picture.
    auto at = [&](int x, int y) {
        const unsigned char* p = &rgb[(y * width + x) * 3];
        return (uint32_t)(p[0] | (p[1] << 8) | (p[2] << 16));  // as a COLORREF
    };
    auto cellAsText = [&](int sector) {
        // The 1 steps over the white line at the cell's left and top. Sector 47 is in column 15 of
        // row 2, so its fill begins at (361, 29).
        int left = 24 * (sector % 16) + 1, top = 14 * (sector / 16) + 1;
        std::vector<std::string> rows;
        for (int y = top; y < top + 13; ++y) {
            std::string row;
            for (int x = left; x < left + 23; ++x) {
                uint32_t c = at(x, y);
                // Any colour other than black or the selected fill becomes "?", which no expected
                // cell contains, so a wrong shade fails as surely as a wrong digit.
                row += c == 0 ? '#' : c == DOCUMENTED_CELL_COLOURS[CELL_FILE_SELECTED] ? 'c' : '?';
            }
            rows.push_back(row);
        }
        return rows;
    };
    // The choice covers all ten digits, numbers of one, two and three digits, repeated digits, and
    // the first and the last cell.
    for (int sector : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 47, 100, 123, 386, 495}) {
        SCOPED_TRACE("sector " + std::to_string(sector));
        std::vector<std::string> got = cellAsText(sector), want = ExpectedNumberedCell(sector);
        // The rows are joined into one text, so that a failure prints both cells as small
        // pictures.
        std::string gotText, wantText;
        for (int k = 0; k < 13; ++k) {
            gotText += got[k] + "\n";
            wantText += want[k] + "\n";
        }
        EXPECT_EQ(gotText, wantText);
    }

    // Every other state's cell in the colour the documentation gives it
    // (error is never given; its colour is checked in the legend below).
    const std::string states = R"(
        sectors 400
        fat 0-3 system
        fat 5 end
        file 1 "A" 10 11
        fat 20 invalid
    )";
    Image("states.img", states);
    ASSERT_EQ(Flashfs("png --bare states.img states.png").rc, 0);
    ASSERT_TRUE(ReadPng(Path("states.png"), width, height, rgb));
    // Sector 5 holds FAT_END but no file reaches it, which makes it unknown. Sectors 400 and 495
    // were never written to; they are invalid because the image has just 400 sectors.
    const struct {
        int sector;
        int state;
    } cells[] = {
        {0, CELL_SYSTEM}, {3, CELL_SYSTEM},  {4, CELL_FREE},      {5, CELL_UNKNOWN},
        {10, CELL_FILE},  {11, CELL_FILE},   {20, CELL_INVALID},  {400, CELL_INVALID},
        {495, CELL_INVALID},
    };
    for (auto& c : cells) {
        // The centre of the cell, clear of the white lines. Nothing is selected in this picture,
        // so no digit can lie there.
        int x = 24 * (c.sector % 16) + 12, y = 14 * (c.sector / 16) + 7;
        EXPECT_EQ(at(x, y), DOCUMENTED_CELL_COLOURS[c.state]) << "sector " << c.sector;
    }

    // The legend's swatches, error's included.
    Image("legend-colours.img", states);
    // Without --bare the picture has a legend, which gives a swatch to every state, including the
    // one that no cell of these images has.
    ASSERT_EQ(Flashfs("png legend-colours.img legend-colours.png").rc, 0);
    ASSERT_TRUE(ReadPng(Path("legend-colours.png"), width, height, rgb));
    for (int state = 0; state < CELL_STATE_COUNT; ++state) {
        LegendSlot slot = LegendSlotOf(state);
        EXPECT_EQ(at(slot.left + LEGEND_SWATCH_SIZE / 2, slot.top + LEGEND_SWATCH_SIZE / 2),
                  DOCUMENTED_CELL_COLOURS[state])
            << state;
    }
}

// Without --bare: the title line, the viewer's map unchanged below it, and
// the legend with each state's colour.
TEST_F(FlashfsCli, PngByDefaultAddsATitleAndALegendAroundTheSameMap) {
    const std::string description = std::string(SOUND) + "\nfat 30 end\nfat 40 invalid\n";
    Image("legend.img", description);
    Outcome r = Flashfs("png legend.img legend.png --select 2");
    ASSERT_EQ(r.rc, 0) << r.err;
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(ReadPng(Path("legend.png"), width, height, rgb));
    ASSERT_EQ(width, PICTURE_WIDTH);
    ASSERT_EQ(height, PICTURE_HEIGHT);
    MasterBlock mb = BuildMasterBlock(description);
    // The area's end is written out as 400 sectors, the size that SOUND gives the image, while the
    // program works it out from the file.
    std::vector<unsigned char> map = RenderMapPixels(BuildSectorMap(mb, 0, 400 * 4096, 2));
    // The map is compared as one block of bytes that starts below the title's rows. This works
    // only while the picture is exactly as wide as the map; a margin at the side would shift each
    // row.
    EXPECT_TRUE(std::equal(map.begin(), map.end(),
                           rgb.begin() + (size_t)PICTURE_TITLE_HEIGHT * width * 3));
    auto at = [&](int x, int y) {
        const unsigned char* p = &rgb[(y * width + x) * 3];
        return (uint32_t)(p[0] | (p[1] << 8) | (p[2] << 16));  // as a COLORREF
    };
    for (int state = 0; state < CELL_STATE_COUNT; ++state) {
        LegendSlot slot = LegendSlotOf(state);
        // The program's own colour table is used here, so this shows that the legend agrees with
        // the map. Whether the table agrees with the documentation is tested separately with
        // DOCUMENTED_CELL_COLOURS.
        EXPECT_EQ(at(slot.left + LEGEND_SWATCH_SIZE / 2, slot.top + LEGEND_SWATCH_SIZE / 2),
                  g_cellColors[state])
            << state;
    }
    // Ink in the title strip and beside each swatch: the words are drawn.
    auto inkIn = [&](int left, int top, int right, int bottom) {
        // Counts black pixels, with the right and bottom edges excluded. It shows that something
        // was written, not that the words are right.
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                n += at(x, y) == 0;
        return n;
    };
    EXPECT_GT(inkIn(0, 0, width, PICTURE_TITLE_HEIGHT), 50);
    for (int state = 0; state < CELL_STATE_COUNT; ++state) {
        LegendSlot slot = LegendSlotOf(state);
        // The area begins to the right of the swatch and stops 4 pixels short of the column's
        // width, so neither the swatch nor the next column can supply the ink.
        EXPECT_GT(inkIn(slot.left + LEGEND_SWATCH_SIZE, slot.top,
                        slot.left + LEGEND_COLUMN_WIDTH - 4, slot.top + LEGEND_ROW_HEIGHT),
                  20)
            << state;
    }
    // The counts are part of the legend: one more invalid sector changes it.
    Image("legend2.img", description + "fat 41 invalid\n");
    ASSERT_EQ(Flashfs("png legend2.img legend2.png --select 2").rc, 0);
    std::vector<unsigned char> other;
    ASSERT_TRUE(ReadPng(Path("legend2.png"), width, height, other));
    // Changing sector 41 changes its cell on the map as well. Comparing from the first row below
    // the map leaves that out, so a difference can only come from the legend.
    size_t legendStart = (size_t)(PICTURE_TITLE_HEIGHT + MAP_HEIGHT) * width * 3;
    EXPECT_FALSE(std::equal(rgb.begin() + legendStart, rgb.end(), other.begin() + legendStart));
}
#endif

TEST(FlashfsPicture, TitleIsPrintableAsciiAndFitsTheWidth) {
    // Bytes outside printable ASCII are escaped even where they form valid UTF-8, because the
    // picture's font has no other glyphs, and a backslash is doubled. A path that is too long
    // loses its beginning: the third row keeps 28 of its 100 letters and the file's name, which
    // with the dots and the range makes 63 characters.
    const struct {
        std::string name;
        std::string title;
    } cases[] = {
        {"demo.img", "demo.img  0x00100000-0x00290000"},
        {"\x1b]0;x\x07\\caf\xc3\xa9", "\\x1B]0;x\\x07\\\\caf\\xC3\\xA9  0x00100000-0x00290000"},
        {std::string(100, 'd') + "/last.img",
         "..." + std::string(28, 'd') + "/last.img  0x00100000-0x00290000"},
    };
    for (auto& c : cases) {
        std::string title = PictureTitle(c.name, 0x00100000, 0x00290000);
        EXPECT_EQ(title, c.title);
        // The width is checked apart from the text, so that a wider font or a narrower picture is
        // noticed even when the expected strings stay the same.
        EXPECT_LE((int)title.size() * TEXT_ADVANCE, PICTURE_WIDTH - 6);
    }
}

// Each printable character has a glyph of its own, with ink unless it is a
// space; nothing else draws.
TEST(FlashfsPicture, FontHasADistinctGlyphForEveryPrintableCharacter) {
    std::set<std::string> shapes;
    // 0x20 to 0x7E, 95 characters in all. Each glyph is turned into a string of its pixels, so
    // that shapes can be compared and kept in a set.
    for (int c = 0x20; c < 0x7F; ++c) {
        std::string shape;
        for (int row = 0; row < TEXT_GLYPH_HEIGHT; ++row)
            for (int col = 0; col < TEXT_GLYPH_WIDTH; ++col)
                shape += TextGlyphInk((char)c, col, row) ? '#' : '.';
        EXPECT_EQ(shape.find('#') == std::string::npos, c == ' ') << (char)c;
        // Inserting reports false for a shape that is already there. This catches a glyph copied
        // to a second character, and also look-alikes such as O and 0 that a reader could not tell
        // apart.
        EXPECT_TRUE(shapes.insert(shape).second) << "the same glyph again: " << (char)c;
    }
    // Values on both sides of the printable range. Where char is signed, 0x9B and 0xFF arrive as
    // negative numbers, so a test against the upper end alone would let them through to the glyph
    // table.
    for (int c : {0x00, 0x1B, 0x7F, 0x9B, 0xFF})
        for (int row = 0; row < TEXT_GLYPH_HEIGHT; ++row)
            for (int col = 0; col < TEXT_GLYPH_WIDTH; ++col)
                EXPECT_FALSE(TextGlyphInk((char)c, col, row));
}

}  // namespace
