#include "check.h"

#include <cstdio>

#include "chain_walk.h"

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
    return p;
}

bool IsMarker(uint16_t v) {
    return v == FAT_SYSTEM || v == FAT_INVALID || v == FAT_END || v == FAT_FREE;
}

// Neither a link nor one of the four markers.
bool IsBadValue(uint16_t v) {
    return !IsSectorIndex(v) && !IsMarker(v);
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
        uint16_t v = FatEntry(mb, s);
        ProblemKind kind;
        if (v == FAT_SYSTEM)
            kind = PROBLEM_INTO_SYSTEM;
        else if (v == FAT_INVALID)
            kind = PROBLEM_INTO_INVALID;
        else if (v == FAT_FREE)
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
        int targetPosition = 0;
        while (walk.sectors[targetPosition] != target)
            ++targetPosition;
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

}  // namespace

std::vector<Problem> CheckMasterBlock(const MasterBlock& mb, uint32_t fsStart, uint32_t fsEnd) {
    std::vector<Problem> problems;
    std::vector<ChainStep> steps[SECTOR_COUNT];
    std::string names[DIR_ENTRY_COUNT];

    for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
        if (!DirEntryIsLive(mb, j))
            continue;
        names[j] = EntryNameBytes(mb, j);
        if ((int)names[j].size() == DE_NAME_MAX)
            problems.push_back(NewProblem(PROBLEM_UNTERMINATED_NAME, j, -1));
        ChainList walk = ListEntryChain(mb, j);
        for (int k = 0; k < walk.end.length; ++k)
            steps[walk.sectors[k]].push_back({j, k});
        CheckChain(mb, fsStart, fsEnd, j, walk, problems);
    }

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

    for (int s = 0; s < SECTOR_COUNT; ++s) {
        uint16_t v = FatEntry(mb, s);
        bool inArea = SectorInArea(fsStart, fsEnd, s);
        // Past the area a sector's FAT entry means nothing, unless a chain reads it.
        if (IsBadValue(v) && (inArea || !steps[s].empty())) {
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
        if (inArea && steps[s].empty() && (IsSectorIndex(v) || v == FAT_END)) {
            Problem p = NewProblem(PROBLEM_ORPHAN, -1, s);
            p.value = v;
            problems.push_back(p);
        }
    }
    return problems;
}

const char* ProblemKindName(ProblemKind kind) {
    switch (kind) {
    case PROBLEM_UNTERMINATED_NAME: return "unterminated-name";
    case PROBLEM_BAD_FIRST_SECTOR: return "bad-first-sector";
    case PROBLEM_BEYOND_AREA: return "beyond-area";
    case PROBLEM_INTO_SYSTEM: return "into-system";
    case PROBLEM_INTO_INVALID: return "into-invalid";
    case PROBLEM_INTO_FREE: return "into-free";
    case PROBLEM_LOOP_SELF: return "loop-self";
    case PROBLEM_LOOP_START: return "loop-start";
    case PROBLEM_LOOP_MIDDLE: return "loop-middle";
    case PROBLEM_DUPLICATE_NAME: return "duplicate-name";
    case PROBLEM_BAD_LINK: return "bad-link";
    case PROBLEM_SHARED_SECTOR: return "shared-sector";
    case PROBLEM_ORPHAN: return "orphan";
    }
    return "?";
}

namespace {

// Numbers go in as long long, so every conversion is %lld, %llu or %llX.
std::string Format(const char* format, long long a = 0, long long b = 0, long long c = 0,
                   long long d = 0) {
    char text[160];
    snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

std::string Hex16(uint16_t v) {
    return Format("0x%04llX", v);
}

// "entry 3 "NAME"", with the name as the chosen mode shows it.
std::string EntryText(const MasterBlock& mb, int j, NameMode mode) {
    return Format("entry %lld ", j) + DisplayName(EntryNameBytes(mb, j), mode, true);
}

std::string StepsText(const MasterBlock& mb, const std::vector<ChainStep>& steps, NameMode mode) {
    std::string out;
    for (size_t k = 0; k < steps.size(); ++k) {
        if (k > 0)
            out += ", ";
        out += EntryText(mb, steps[k].entry, mode) + Format(" (position %lld)", steps[k].position);
    }
    return out;
}

// The problem's line without its kind.
std::string ProblemText(const MasterBlock& mb, const Problem& p, NameMode mode) {
    std::string at = p.entry >= 0 ? EntryText(mb, p.entry, mode) + ": " : "";
    std::string sector = Format("sector %lld (position %lld)", p.sector, p.position);
    switch (p.kind) {
    case PROBLEM_UNTERMINATED_NAME:
        return at + "the name has no 0x00 byte in bytes 0..25, so it is cut to 26 bytes";
    case PROBLEM_BAD_FIRST_SECTOR:
        return at + "first sector " + Hex16(p.value) + " is neither FAT_END nor a sector 0..495";
    case PROBLEM_BEYOND_AREA:
        return at + sector + " lies past the end of the area";
    case PROBLEM_INTO_SYSTEM:
        return at + sector + " is a system sector";
    case PROBLEM_INTO_INVALID:
        return at + sector + " is an invalid sector";
    case PROBLEM_INTO_FREE:
        return at + sector + " is a free sector";
    case PROBLEM_LOOP_SELF:
        return at + sector + " links to itself";
    case PROBLEM_LOOP_START:
        return at + sector + Format(" links back to the first sector %lld", p.target);
    case PROBLEM_LOOP_MIDDLE:
        return at + sector +
               Format(" links back to sector %lld (position %lld)", p.target, p.targetPosition);
    case PROBLEM_DUPLICATE_NAME: {
        std::string out = "entries";
        for (size_t k = 0; k < p.entries.size(); ++k)
            out += Format(k == 0 ? " %lld" : ", %lld", p.entries[k]);
        return out + " share the name " + DisplayName(EntryNameBytes(mb, p.entry), mode, true);
    }
    case PROBLEM_BAD_LINK: {
        std::string out =
            Format("sector %lld: link ", p.sector) + Hex16(p.value) + " is no sector 0..495 and no marker";
        if (!p.owners.empty())
            out += "; the chain of " + StepsText(mb, p.owners, mode) + " breaks here";
        return out;
    }
    case PROBLEM_SHARED_SECTOR:
        return Format("sector %lld: on the chains of ", p.sector) + StepsText(mb, p.owners, mode);
    case PROBLEM_ORPHAN:
        if (p.value == FAT_END)
            return Format("sector %lld: FAT_END, on no file's chain", p.sector);
        return Format("sector %lld: link to sector %lld, on no file's chain", p.sector, p.value);
    }
    return at;
}

std::string JsonSteps(const std::vector<ChainStep>& steps) {
    std::string out = "[";
    for (size_t k = 0; k < steps.size(); ++k)
        out += Format(k == 0 ? "{\"entry\": %lld, \"position\": %lld}"
                             : ", {\"entry\": %lld, \"position\": %lld}",
                      steps[k].entry, steps[k].position);
    return out + "]";
}

std::string JsonEntryFields(const MasterBlock& mb, int j) {
    std::string name = EntryNameBytes(mb, j);
    return Format(", \"entry\": %lld, \"name\": ", j) + JsonName(name) + ", \"name_hex\": \"" +
           HexBytes(name) + "\"";
}

}  // namespace

std::string FormatCheckText(const AreaImage& image, const std::vector<Problem>& problems,
                            NameMode mode) {
    std::string out;
    for (const Problem& p : problems)
        out += std::string(ProblemKindName(p.kind)) + ": " + ProblemText(image.block, p, mode) + "\n";
    out += EscapeForTerminal(image.label) + ": ";
    if (problems.empty())
        out += "no problems\n";
    else
        out += Format(problems.size() == 1 ? "%lld problem\n" : "%lld problems\n", (long long)problems.size());
    return out;
}

std::string FormatCheckJson(const AreaImage& image, const std::vector<Problem>& problems) {
    std::string out = "{\n  \"image\": " + JsonUtf8(image.label) + ",\n";
    out += Format("  \"fs_start\": %llu,\n  \"fs_end\": %llu,\n", (long long)image.fsStart, (long long)image.fsEnd);
    out += "  \"problems\": [";
    for (size_t k = 0; k < problems.size(); ++k) {
        const Problem& p = problems[k];
        out += k == 0 ? "\n" : ",\n";
        out += std::string("    {\"kind\": \"") + ProblemKindName(p.kind) + "\"";
        if (p.entry >= 0 && p.kind != PROBLEM_DUPLICATE_NAME)
            out += JsonEntryFields(image.block, p.entry);
        if (p.sector >= 0)
            out += Format(", \"sector\": %lld", p.sector);
        if (p.position >= 0)
            out += Format(", \"position\": %lld", p.position);
        if (p.target >= 0)
            out += Format(", \"target\": %lld, \"target_position\": %lld", p.target, p.targetPosition);
        if (p.kind == PROBLEM_BAD_FIRST_SECTOR || p.kind == PROBLEM_BAD_LINK ||
            p.kind == PROBLEM_ORPHAN)
            out += Format(", \"value\": %lld", p.value);
        if (p.kind == PROBLEM_BAD_LINK || p.kind == PROBLEM_SHARED_SECTOR)
            out += ", \"owners\": " + JsonSteps(p.owners);
        if (p.kind == PROBLEM_DUPLICATE_NAME) {
            std::string name = EntryNameBytes(image.block, p.entry);
            out += ", \"entries\": [";
            for (size_t e = 0; e < p.entries.size(); ++e)
                out += Format(e == 0 ? "%lld" : ", %lld", p.entries[e]);
            out += "], \"name\": " + JsonName(name) + ", \"name_hex\": \"" + HexBytes(name) + "\"";
        }
        // The text line's words, without the kind; names in UTF-8, escaped.
        out += ", \"message\": " + JsonUtf8(ProblemText(image.block, p, NAME_UTF8)) + "}";
    }
    out += problems.empty() ? "],\n" : "\n  ],\n";
    out += Format("  \"problem_count\": %lld\n}\n", (long long)problems.size());
    return out;
}
