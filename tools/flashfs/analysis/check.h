// The consistency check: every problem of a master block with the sector or
// entry it concerns. Read only; each problem is reported once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "area_image.h"

enum ProblemKind {
    PROBLEM_BLANK,              // every byte of the master block is 0xFF: nothing written
    PROBLEM_FAT0_NOT_SYSTEM,    // FAT entry 0, the master block's own, is not FAT_SYSTEM
    PROBLEM_UNTERMINATED_NAME,  // a live entry's name has no 0x00 in bytes 0..25
    PROBLEM_BAD_FIRST_SECTOR,   // firstSector is neither FAT_END nor 0..495
    PROBLEM_BEYOND_AREA,        // the chain reaches a sector past the area's end (first one)
    PROBLEM_INTO_SYSTEM,        // the chain reaches an in-area sector marked system
    PROBLEM_INTO_INVALID,       // ... marked invalid
    PROBLEM_INTO_FREE,          // ... marked free
    PROBLEM_INTO_MASTER_BLOCK,  // the chain runs through sector 0, the master block
    PROBLEM_LOOP_SELF,          // a sector of the chain links to itself
    PROBLEM_LOOP_START,         // a sector links back to the chain's first sector
    PROBLEM_LOOP_MIDDLE,        // a sector links back to a later sector of the chain
    PROBLEM_DUPLICATE_NAME,     // two or more live entries with the same name
    PROBLEM_BAD_LINK,           // a FAT value that is no link and no marker
    PROBLEM_SHARED_SECTOR,      // a sector on the chains of several entries
    PROBLEM_ORPHAN,             // a run of in-area sectors with links or FAT_END on no chain
    PROBLEM_SHORT_IMAGE,        // the area holds bytes the image does not: a short dump
    PROBLEM_PARTIAL_SECTOR,     // the image ends inside a sector the area holds whole
    PROBLEM_TRAILING_BYTES,     // the image goes on past the area's end
    // Warnings: a live entry's name that a Windows folder or a terminal
    // takes for something else.
    PROBLEM_CONTROL_IN_NAME,    // a byte below 0x20, or 0x7F
    PROBLEM_INVALID_SHIFT_JIS,  // bytes that are no character of code page 932
    PROBLEM_NAME_EDGE,          // begins or ends with a space or a dot
    PROBLEM_RESERVED_NAME,      // a Windows device name such as CON or LPT1, also with an extension
    PROBLEM_SEPARATOR_IN_NAME,  // a '/' or a '\\' of its own (not a double-byte character's trail byte)
    PROBLEM_CASE_DUPLICATE,     // two or more live names that differ only in ASCII case
};
constexpr int PROBLEM_KIND_COUNT = PROBLEM_CASE_DUPLICATE + 1;

struct ChainStep {
    int entry;
    int position;
};

struct Problem {
    ProblemKind kind;
    int entry;                      // -1 for a sector's problem
    int sector;                     // -1 for an entry's problem without a sector
    int position;                   // of sector in entry's chain, or -1
    int target;                     // loops: the sector linked back to
    int targetPosition;             // loops: its position in the chain
    uint16_t value;                 // bad first sector, bad link, orphan: the value; name warnings: the byte
    std::vector<ChainStep> owners;  // bad link, shared sector: the chains through it
    std::vector<int> entries;       // duplicate names, case duplicates: all the entries
    std::vector<int> sectors;       // orphan: the run in link order, from sector
    int runEnd;                     // orphan: what follows the run (see OrphanRunEnd)
    std::vector<int> formerEntries; // orphan: unused entries whose firstSector is on the run
    uint64_t imageBytes;            // image length problems: the image's length
    uint64_t areaBytes;             // ... and the area's
    int lastSector;                 // short image: the last sector the image lacks bytes of
    bool endInferred;               // partial sector: the area's end was taken from the file's
    int nameByte;                   // name warnings: offset in the name of the byte in value, or -1
};

// A warning does not make a check fail: the block is sound, but a name in
// it may not survive being copied out. Every other kind is an error.
bool ProblemIsWarning(ProblemKind kind);

// The problems that are errors, not warnings.
int ErrorCount(const std::vector<Problem>& problems);

// What an orphan run's last sector holds.
enum OrphanRunEnd {
    RUN_FAT_END,      // FAT_END
    RUN_LOOPS,        // a link back into the run
    RUN_JOINS,        // a link into a run listed before
    RUN_LINKS_AWAY,   // a link to a sector that is no orphan (on a chain, a marker, outside)
};

// Problems in a fixed order: an erased block alone; else FAT entry 0,
// entries 0..95 (each: its name, then its chain in chain order), duplicate
// names and then case-only duplicates by their first entry, then sectors
// 0..495 (orphan runs at their first sector).
std::vector<Problem> CheckMasterBlock(const MasterBlock& mb, uint32_t fsStart, uint32_t fsEnd);

// Whether the image file is as long as the area: a short dump, a dump cut
// inside a sector, bytes past the area's end. None for the device or a
// file of only the master block, which stands for the area by itself. A
// dump read at an offset may go on past the area: no problem there.
std::vector<Problem> CheckImageLength(const AreaImage& image);

// Everything the check says of an image: its length first, since a short
// dump explains the problems after it, then the master block's. Where the
// area's end was only taken from the file's length, a chain past it is
// marked endInferred: the dump may be short rather than the chain wrong.
std::vector<Problem> CheckImage(const AreaImage& image);

// A block that is no master block at all (all 0x00, random bytes, the wrong
// offset) gives hundreds of problems that hide the one that matters. True,
// with the facts, when FAT entry 0 is not FAT_SYSTEM and most sectors of
// the area hold a value that is no link and no marker or a link on no chain.
struct NoMasterBlockFacts {
    uint16_t fat0;  // FAT entry 0
    int odd;        // sectors whose value is no link and no marker, or a link on no chain
    int inArea;     // sectors in the area
};
bool LooksLikeNoMasterBlock(const MasterBlock& mb, uint32_t fsStart, uint32_t fsEnd,
                            const std::vector<Problem>& problems, NoMasterBlockFacts& facts);

// What the check says of the block as a whole.
enum CheckVerdict {
    VERDICT_SOUND,               // no problems, or warnings only
    VERDICT_PROBLEMS,            // problems of a master block
    VERDICT_BLANK,               // an erased block: nothing was written
    VERDICT_NOT_A_MASTER_BLOCK,  // facts say why
};
CheckVerdict JudgeCheck(const AreaImage& image, const std::vector<Problem>& problems,
                        NoMasterBlockFacts& facts);
