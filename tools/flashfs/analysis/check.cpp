#include "check.h"

#include <algorithm>

#include "chain_walk.h"
#include "name_checks.h"
#include "names.h"
#include "recovery.h"
#include "vocabulary.h"

bool ProblemIsWarning(ProblemKind kind) {
    switch (kind) {
    case PROBLEM_CONTROL_IN_NAME:
    case PROBLEM_INVALID_SHIFT_JIS:
    case PROBLEM_NAME_EDGE:
    case PROBLEM_RESERVED_NAME:
    case PROBLEM_SEPARATOR_IN_NAME:
    case PROBLEM_CASE_DUPLICATE:
        return true;
    case PROBLEM_BLANK:
    case PROBLEM_FAT0_NOT_SYSTEM:
    case PROBLEM_UNTERMINATED_NAME:
    case PROBLEM_BAD_FIRST_SECTOR:
    case PROBLEM_BEYOND_AREA:
    case PROBLEM_INTO_SYSTEM:
    case PROBLEM_INTO_INVALID:
    case PROBLEM_INTO_FREE:
    case PROBLEM_INTO_MASTER_BLOCK:
    case PROBLEM_LOOP_SELF:
    case PROBLEM_LOOP_START:
    case PROBLEM_LOOP_MIDDLE:
    case PROBLEM_DUPLICATE_NAME:
    case PROBLEM_BAD_LINK:
    case PROBLEM_SHARED_SECTOR:
    case PROBLEM_ORPHAN:
    case PROBLEM_SHORT_IMAGE:
    case PROBLEM_PARTIAL_SECTOR:
    case PROBLEM_TRAILING_BYTES:
        break;
    }
    return false;
}

int ErrorCount(const std::vector<Problem>& problems) {
    int n = 0;
    for (const Problem& p : problems)
        n += ProblemIsWarning(p.kind) ? 0 : 1;
    return n;
}

namespace {

Problem NewProblem(ProblemKind kind, int entry, int sector) {
    Problem p;
    p.kind = kind;
    p.entry = entry;
    p.sector = sector;
    p.position = -1;
    p.target = -1;
    p.targetPosition = -1;
    p.value = 0;
    p.runEnd = RUN_FAT_END;
    p.imageBytes = 0;
    p.areaBytes = 0;
    p.lastSector = -1;
    p.endInferred = false;
    p.nameByte = -1;
    return p;
}

// Neither a link nor one of the four markers.
bool IsBadValue(uint16_t v) {
    return ClassifyFatValue(v) == FAT_VALUE_NO_SECTOR;
}

// What a chain ran into where it left the sound path, sector by sector.
void CheckChain(const MasterBlock& mb, uint32_t fsStart, uint32_t fsEnd, int j,
                const ChainList& walk, std::vector<Problem>& problems) {
    uint16_t first = DirEntryFirstSector(mb, j);
    if (walk.end.length == 0) {
        if (first != FAT_END) {
            Problem p = NewProblem(PROBLEM_BAD_FIRST_SECTOR, j, -1);
            p.value = first;
            problems.push_back(p);
        }
        return;
    }
    bool leftArea = false;
    for (int k = 0; k < walk.end.length; ++k) {
        int s = walk.sectors[k];
        if (!SectorInArea(fsStart, fsEnd, s)) {
            // Once past the end, the sectors after it are past it for the same reason.
            if (!leftArea) {
                Problem p = NewProblem(PROBLEM_BEYOND_AREA, j, s);
                p.position = k;
                problems.push_back(p);
            }
            leftArea = true;
            continue;
        }
        FatValueKind value = ClassifyFatValue(FatEntry(mb, s));
        ProblemKind kind;
        // Sector 0 holds the master block itself, whatever its FAT entry says.
        if (s == 0)
            kind = PROBLEM_INTO_MASTER_BLOCK;
        else if (value == FAT_VALUE_SYSTEM)
            kind = PROBLEM_INTO_SYSTEM;
        else if (value == FAT_VALUE_INVALID)
            kind = PROBLEM_INTO_INVALID;
        else if (value == FAT_VALUE_FREE)
            kind = PROBLEM_INTO_FREE;
        else
            continue;
        // A marker is no link, so this is the chain's last sector.
        Problem p = NewProblem(kind, j, s);
        p.position = k;
        problems.push_back(p);
    }
    if (IsSectorIndex(walk.end.value)) {
        int last = walk.sectors[walk.end.length - 1];
        int target = walk.end.value;
        int targetPosition = ChainPosition(walk, walk.end.value);
        ProblemKind kind = target == last ? PROBLEM_LOOP_SELF
                           : targetPosition == 0 ? PROBLEM_LOOP_START
                                                 : PROBLEM_LOOP_MIDDLE;
        Problem p = NewProblem(kind, j, last);
        p.position = walk.end.length - 1;
        p.target = target;
        p.targetPosition = targetPosition;
        problems.push_back(p);
    }
    // A bad value that ends the walk is the sector's problem, reported below.
}

bool IsErased(const MasterBlock& mb) {
    for (unsigned char b : mb.bytes)
        if (b != 0xFF)
            return false;
    return true;
}

// Orphan sectors gathered into runs along their links, so that a deleted
// file shows as one run that its old entry can be tied to. A run starts at
// an orphan no other orphan links to, in sector order, and follows links
// while they lead to orphans not yet in a run; orphans left over lie on
// loops, each run starting at its lowest sector.
std::vector<Problem> OrphanRuns(const MasterBlock& mb, const bool orphan[SECTOR_COUNT]) {
    int linkedFrom[SECTOR_COUNT] = {};
    for (int s = 0; s < SECTOR_COUNT; ++s) {
        uint16_t v = FatEntry(mb, s);
        if (orphan[s] && IsSectorIndex(v) && orphan[v] && v != s)
            ++linkedFrom[v];
    }
    int runOf[SECTOR_COUNT];
    for (int& r : runOf)
        r = -1;
    std::vector<Problem> runs;
    auto walk = [&](int head) {
        int id = (int)runs.size();
        Problem p = NewProblem(PROBLEM_ORPHAN, -1, head);
        int s = head;
        for (;;) {
            runOf[s] = id;
            p.sectors.push_back(s);
            uint16_t v = FatEntry(mb, s);
            if (IsSectorIndex(v) && orphan[v] && runOf[v] < 0) {
                s = v;
                continue;
            }
            p.value = v;
            p.runEnd = v == FAT_END                          ? RUN_FAT_END
                       : !IsSectorIndex(v) || !orphan[v]     ? RUN_LINKS_AWAY
                       : runOf[v] == id                      ? RUN_LOOPS
                                                             : RUN_JOINS;
            break;
        }
        runs.push_back(p);
    };
    for (int s = 0; s < SECTOR_COUNT; ++s)
        if (orphan[s] && runOf[s] < 0 && linkedFrom[s] == 0)
            walk(s);
    for (int s = 0; s < SECTOR_COUNT; ++s)
        if (orphan[s] && runOf[s] < 0)
            walk(s);
    // An old entry whose first sector lies on a run is most likely the file it was.
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
        if (EntryUseOf(mb, j) != ENTRY_DELETED && EntryUseOf(mb, j) != ENTRY_ERASED)
            continue;
        uint16_t first = DirEntryFirstSector(mb, j);
        if (IsSectorIndex(first) && runOf[first] >= 0)
            runs[runOf[first]].formerEntries.push_back(j);
    }
    return runs;
}

// Two or more live entries of one name, by the first of them.
void CheckDuplicateNames(const MasterBlock& mb, const std::string names[DIR_ENTRY_COUNT],
                         std::vector<Problem>& problems) {
    bool grouped[DIR_ENTRY_COUNT] = {};
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
        if (!DirEntryIsLive(mb, j) || grouped[j])
            continue;
        Problem p = NewProblem(PROBLEM_DUPLICATE_NAME, j, -1);
        p.entries.push_back(j);
        for (int k = j + 1; k < DIR_ENTRY_COUNT; ++k) {
            if (DirEntryIsLive(mb, k) && names[k] == names[j]) {
                grouped[k] = true;
                p.entries.push_back(k);
            }
        }
        if (p.entries.size() > 1)
            problems.push_back(p);
    }
}

// Live names that differ only in ASCII case, by the first of them: one
// Windows folder cannot hold them all. Names equal byte for byte are
// duplicates already, so a group counts only when its names differ.
void CheckCaseDuplicates(const MasterBlock& mb, const std::string names[DIR_ENTRY_COUNT],
                         std::vector<Problem>& problems) {
    std::string keys[DIR_ENTRY_COUNT];
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j)
        if (DirEntryIsLive(mb, j))
            keys[j] = CaseFoldedName(names[j]);
    bool grouped[DIR_ENTRY_COUNT] = {};
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
        if (!DirEntryIsLive(mb, j) || grouped[j])
            continue;
        Problem p = NewProblem(PROBLEM_CASE_DUPLICATE, j, -1);
        p.entries.push_back(j);
        bool differ = false;
        for (int k = j + 1; k < DIR_ENTRY_COUNT; ++k) {
            if (DirEntryIsLive(mb, k) && keys[k] == keys[j]) {
                grouped[k] = true;
                p.entries.push_back(k);
                differ = differ || names[k] != names[j];
            }
        }
        if (differ)
            problems.push_back(p);
    }
}

// Sector by sector: bad values, sectors on several chains, and the orphan
// runs at their first sector. steps[s] lists the chains through sector s.
void CheckSectors(const MasterBlock& mb, uint32_t fsStart, uint32_t fsEnd, bool fat0Wrong,
                  const std::vector<ChainStep> steps[SECTOR_COUNT], std::vector<Problem>& problems) {
    bool orphan[SECTOR_COUNT];
    for (int s = 0; s < SECTOR_COUNT; ++s) {
        FatValueKind v = ClassifyFatValue(FatEntry(mb, s));
        orphan[s] = SectorInArea(fsStart, fsEnd, s) && steps[s].empty() &&
                    (v == FAT_VALUE_LINK || v == FAT_VALUE_END) && !(s == 0 && fat0Wrong);
    }
    std::vector<Problem> runs = OrphanRuns(mb, orphan);
    size_t nextRun = 0;
    // Runs in the order of their first sector; each starts at a distinct sector.
    std::sort(runs.begin(), runs.end(),
              [](const Problem& a, const Problem& b) { return a.sector < b.sector; });

    for (int s = 0; s < SECTOR_COUNT; ++s) {
        uint16_t v = FatEntry(mb, s);
        bool inArea = SectorInArea(fsStart, fsEnd, s);
        // Past the area a sector's FAT entry means nothing, unless a chain reads it.
        bool read = inArea && !(s == 0 && fat0Wrong);
        if (IsBadValue(v) && (read || !steps[s].empty())) {
            Problem p = NewProblem(PROBLEM_BAD_LINK, -1, s);
            p.value = v;
            p.owners = steps[s];
            problems.push_back(p);
        }
        if (steps[s].size() > 1) {
            Problem p = NewProblem(PROBLEM_SHARED_SECTOR, -1, s);
            p.owners = steps[s];
            problems.push_back(p);
        }
        while (nextRun < runs.size() && runs[nextRun].sector == s)
            problems.push_back(runs[nextRun++]);
    }
}

}  // namespace

std::vector<Problem> CheckMasterBlock(const MasterBlock& mb, uint32_t fsStart, uint32_t fsEnd) {
    std::vector<Problem> problems;
    // An erased block gives no other problem; saying so plainly beats "no problems".
    if (IsErased(mb)) {
        problems.push_back(NewProblem(PROBLEM_BLANK, -1, -1));
        return problems;
    }
    std::vector<ChainStep> steps[SECTOR_COUNT];
    std::string names[DIR_ENTRY_COUNT];
    // Sector 0 is the master block, so its FAT entry must say system; when
    // it does not, that one problem stands for sector 0's value.
    bool fat0Wrong = FatEntry(mb, 0) != FAT_SYSTEM;
    if (fat0Wrong) {
        Problem p = NewProblem(PROBLEM_FAT0_NOT_SYSTEM, -1, 0);
        p.value = FatEntry(mb, 0);
        problems.push_back(p);
    }

    for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
        if (!DirEntryIsLive(mb, j))
            continue;
        names[j] = EntryNameBytes(mb, j);
        if ((int)names[j].size() == DE_NAME_MAX)
            problems.push_back(NewProblem(PROBLEM_UNTERMINATED_NAME, j, -1));
        for (const NameFinding& f : FindNameFlaws(names[j])) {
            Problem p = NewProblem(f.kind, j, -1);
            p.nameByte = f.at;
            p.value = f.byte < 0 ? 0 : (uint16_t)f.byte;
            problems.push_back(p);
        }
        ChainList walk = ListEntryChain(mb, j);
        for (int k = 0; k < walk.end.length; ++k)
            steps[walk.sectors[k]].push_back({j, k});
        CheckChain(mb, fsStart, fsEnd, j, walk, problems);
    }
    CheckDuplicateNames(mb, names, problems);
    CheckCaseDuplicates(mb, names, problems);
    CheckSectors(mb, fsStart, fsEnd, fat0Wrong, steps, problems);
    return problems;
}

std::vector<Problem> CheckImageLength(const AreaImage& image) {
    std::vector<Problem> problems;
    uint64_t have = image.imageBytes;
    uint64_t area = (uint64_t)image.fsEnd - image.fsStart;
    if (have <= (uint64_t)SECTOR_SIZE)
        return problems;
    auto add = [&](ProblemKind kind, int sector) {
        Problem p = NewProblem(kind, -1, sector);
        p.imageBytes = have;
        p.areaBytes = area;
        problems.push_back(p);
        return &problems.back();
    };
    if (have == area) {
        // An area taken from the file's length ends inside a sector only when
        // the dump stopped partway or the device's area really ends there;
        // nothing in the file tells which, so it is said, not assumed.
        if (image.endFromLength && have % SECTOR_SIZE != 0 && have / SECTOR_SIZE < SECTOR_COUNT)
            add(PROBLEM_PARTIAL_SECTOR, (int)(have / SECTOR_SIZE))->endInferred = true;
        return problems;
    }
    if (have > area) {
        // A larger dump read at an offset holds more than the area by nature.
        if (!image.atOffset)
            add(PROBLEM_TRAILING_BYTES, -1);
        return problems;
    }
    // Only the 496 sectors of the file system count; an area longer than
    // those lacks nothing the image could hold.
    uint64_t first = have / SECTOR_SIZE;
    uint64_t last = std::min<uint64_t>((area - 1) / SECTOR_SIZE, SECTOR_COUNT - 1);
    if (first > last)
        return problems;
    add(PROBLEM_SHORT_IMAGE, (int)first)->lastSector = (int)last;
    if (have % SECTOR_SIZE != 0)
        add(PROBLEM_PARTIAL_SECTOR, (int)first);
    return problems;
}

std::vector<Problem> CheckImage(const AreaImage& image) {
    std::vector<Problem> problems = CheckImageLength(image);
    std::vector<Problem> block = CheckMasterBlock(image.block, image.fsStart, image.fsEnd);
    for (Problem& p : block)
        if (p.kind == PROBLEM_BEYOND_AREA && image.endFromLength)
            p.endInferred = true;
    problems.insert(problems.end(), block.begin(), block.end());
    return problems;
}

bool LooksLikeNoMasterBlock(const MasterBlock& mb, uint32_t fsStart, uint32_t fsEnd,
                            const std::vector<Problem>& problems, NoMasterBlockFacts& facts) {
    uint16_t v0 = FatEntry(mb, 0);
    if (v0 == FAT_SYSTEM)
        return false;
    int inArea = 0, odd = 0;
    for (int s = 0; s < SECTOR_COUNT; ++s)
        if (SectorInArea(fsStart, fsEnd, s)) {
            ++inArea;
            odd += IsBadValue(FatEntry(mb, s)) ? 1 : 0;
        }
    for (const Problem& p : problems)
        if (p.kind == PROBLEM_ORPHAN)
            odd += (int)p.sectors.size();
    // A real block, however damaged, keeps most of its FAT sound: a deleted
    // file or a few bad links are far from half the area.
    if (2 * odd <= inArea)
        return false;
    facts = {v0, odd, inArea};
    return true;
}

CheckVerdict JudgeCheck(const AreaImage& image, const std::vector<Problem>& problems,
                        NoMasterBlockFacts& facts) {
    facts = {};
    if (problems.size() == 1 && problems[0].kind == PROBLEM_BLANK)
        return VERDICT_BLANK;
    if (LooksLikeNoMasterBlock(image.block, image.fsStart, image.fsEnd, problems, facts))
        return VERDICT_NOT_A_MASTER_BLOCK;
    return ErrorCount(problems) == 0 ? VERDICT_SOUND : VERDICT_PROBLEMS;
}
