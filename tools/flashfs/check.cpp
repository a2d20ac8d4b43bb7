/*
 * Finds what is inconsistent in a master block and puts it into words, as text or JSON.
 * CheckMasterBlock walks each live entry's chain and notes which entries reach each sector; those
 * notes then decide shared sectors, broken links and orphans, and OrphanRuns joins the orphans
 * into runs. The verdict is drawn from the finished problem list, so it must be asked for after
 * the check and with the same block. Both formatters take their sentences from ProblemText, so the
 * two outputs agree in wording.
 */
#include "check.h"

#include <algorithm>
#include <cstdio>

#include "chain_walk.h"
#include "cell_facts.h"
#include "recovery.h"

namespace {

// Here -1 means that a field does not apply, and FormatCheckJson leaves out a sector, position or
// target that is negative. The value has no such mark, as 0 is a real link, so it is written
// according to the kind instead.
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
    // An empty walk has two causes: a first sector of FAT_END, which is an empty file and no
    // problem, or a first value that names no sector.
    if (walk.end.length == 0) {
        if (first != FAT_END) {
            Problem p = NewProblem(PROBLEM_BAD_FIRST_SECTOR, j, -1);
            p.value = first;
            problems.push_back(p);
        }
        return;
    }
    // Never reset, so a chain gets at most one beyond-area problem. In an area of 480 sectors, the
    // chain 10 -> 490 -> 491 is reported once, for sector 490 at position 1. Sectors inside the
    // area are still tested if the chain comes back.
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
        // The sector's own entry is what tells its kind: a link may lead to a sector that is
        // itself marked system, invalid or free.
        uint16_t v = FatEntry(mb, s);
        ProblemKind kind;
        // Sector 0 holds the master block itself, whatever its FAT entry says.
        if (s == 0)
            kind = PROBLEM_INTO_MASTER_BLOCK;
        else if (v == FAT_SYSTEM)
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
    // A walk ends on a sector number only when it has already been there, so this is a loop. With
    // 5 -> 9 -> 12 -> 9, last is 12, target 9 and targetPosition 1: a loop to the middle. The self
    // test comes first because a one-sector chain linking to itself also has targetPosition 0.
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
    // Links from other orphans only. A sector linking to itself is not counted, so with no other
    // orphan leading to it, it still qualifies as a head in the first pass.
    int linkedFrom[SECTOR_COUNT] = {};
    for (int s = 0; s < SECTOR_COUNT; ++s) {
        uint16_t v = FatEntry(mb, s);
        if (orphan[s] && IsSectorIndex(v) && orphan[v] && v != s)
            ++linkedFrom[v];
    }
    // The index in runs of the run a sector belongs to, or -1. It keeps a sector out of a second
    // run and later tells a loop from a join.
    int runOf[SECTOR_COUNT];
    for (int& r : runOf)
        r = -1;
    std::vector<Problem> runs;
    // The id is the index that push_back will give this run, so nothing else may be added to runs
    // during the walk. Each sector is marked before its link is looked at, so that a self-link is
    // seen as leading into the same run.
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
            // The order of the tests matters: v must be known to be a sector before it indexes
            // orphan or runOf. For orphans 20 -> 21 -> 22 -> 21 the run loops with value 21; if
            // orphan 30 also links to 22, its run is just 30 and joins the first.
            p.runEnd = v == FAT_END                          ? RUN_FAT_END
                       : !IsSectorIndex(v) || !orphan[v]     ? RUN_LINKS_AWAY
                       : runOf[v] == id                      ? RUN_LOOPS
                                                             : RUN_JOINS;
            break;
        }
        runs.push_back(p);
    };
    // Heads first, so that a run begins at its true start and not halfway along.
    for (int s = 0; s < SECTOR_COUNT; ++s)
        if (orphan[s] && runOf[s] < 0 && linkedFrom[s] == 0)
            walk(s);
    // What is left has another orphan leading to it everywhere, so it forms closed loops: 40 -> 41
    // -> 40 becomes one run from 40.
    for (int s = 0; s < SECTOR_COUNT; ++s)
        if (orphan[s] && runOf[s] < 0)
            walk(s);
    // An old entry whose first sector lies on a run is most likely the file it was.
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
        if (EntryUseOf(mb, j) != ENTRY_DELETED && EntryUseOf(mb, j) != ENTRY_ERASED)
            continue;
        uint16_t first = DirEntryFirstSector(mb, j);
        // The first sector may lie anywhere on the run, not just at its head, and several old
        // entries may be tied to the same run; they are listed by index.
        if (IsSectorIndex(first) && runOf[first] >= 0)
            runs[runOf[first]].formerEntries.push_back(j);
    }
    return runs;
}

}  // namespace

std::vector<Problem> CheckMasterBlock(const MasterBlock& mb, uint32_t fsStart, uint32_t fsEnd) {
    std::vector<Problem> problems;
    // An erased block gives no other problem; saying so plainly beats "no problems".
    if (IsErased(mb)) {
        problems.push_back(NewProblem(PROBLEM_BLANK, -1, -1));
        return problems;
    }
    // For each sector, the entries whose chains reach it and at which position, in entry order.
    // Complete only after the loop over entries below, so the orphan and sector tests must follow
    // it.
    std::vector<ChainStep> steps[SECTOR_COUNT];
    // Filled for live entries only; the duplicate search tests for a live entry before it compares
    // names.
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
        // A name that fills the whole field had no terminator to end it.
        if ((int)names[j].size() == DE_NAME_MAX)
            problems.push_back(NewProblem(PROBLEM_UNTERMINATED_NAME, j, -1));
        // A walk visits a sector once at most, so two steps on one sector always mean two
        // different entries.
        ChainList walk = ListEntryChain(mb, j);
        for (int k = 0; k < walk.end.length; ++k)
            steps[walk.sectors[k]].push_back({j, k});
        CheckChain(mb, fsStart, fsEnd, j, walk, problems);
    }

    // Entries already listed under an earlier one. If 3, 7 and 9 share a name, the group is
    // reported once, at 3, and 7 and 9 open none of their own. Names are compared byte for byte as
    // stored.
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

    bool orphan[SECTOR_COUNT];
    for (int s = 0; s < SECTOR_COUNT; ++s) {
        uint16_t v = FatEntry(mb, s);
        // An orphan looks used, with a link or FAT_END, yet no live chain reaches it. Markers for
        // system, invalid and free do not count, nor do bad values, which are reported as bad
        // links. Sector 0 is left out when its entry has already been reported.
        orphan[s] = SectorInArea(fsStart, fsEnd, s) && steps[s].empty() &&
                    (IsSectorIndex(v) || v == FAT_END) && !(s == 0 && fat0Wrong);
    }
    // Run ends are settled before the sort. Heads of the first pass are taken in rising order, so
    // a run that joins another has the higher head and stays below it, which keeps the words "of a
    // run above" true. The sort only moves the closed loops into place.
    std::vector<Problem> runs = OrphanRuns(mb, orphan);
    size_t nextRun = 0;
    // Runs in the order of their first sector; each starts at a distinct sector.
    std::sort(runs.begin(), runs.end(),
              [](const Problem& a, const Problem& b) { return a.sector < b.sector; });

    // Merges the sector problems in sector order; for one sector a bad link comes first, then
    // sharing, then the run that starts there.
    for (int s = 0; s < SECTOR_COUNT; ++s) {
        uint16_t v = FatEntry(mb, s);
        bool inArea = SectorInArea(fsStart, fsEnd, s);
        // Past the area a sector's FAT entry means nothing, unless a chain reads it.
        bool read = inArea && !(s == 0 && fat0Wrong);
        // A bad value outside the area is reported only if a chain reads it, and so is that of
        // sector 0 when its own problem already stands for it.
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
    return problems;
}

// Needs the problems CheckMasterBlock gave for this same block and area, since the orphans are
// counted from them. The text in why is set only when the answer is true.
bool LooksLikeNoMasterBlock(const MasterBlock& mb, uint32_t fsStart, uint32_t fsEnd,
                            const std::vector<Problem>& problems, std::string& why) {
    uint16_t v0 = FatEntry(mb, 0);
    if (v0 == FAT_SYSTEM)
        return false;
    // Bad values and orphans cannot overlap, as an orphan holds a link or FAT_END, so no sector is
    // counted twice and odd never exceeds inArea.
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
    char text[320];
    snprintf(text, sizeof text,
             "does not look like a master block: FAT entry 0 is 0x%04X, not FAT_SYSTEM, and %d of "
             "the area's %d sectors hold a value that is no link and no marker, or a link on no "
             "file's chain; is this an image of the area from its first byte?",
             (unsigned)v0, odd, inArea);
    why = text;
    return true;
}

// These words open the text lines and serve as the kind values and count keys in the JSON, so
// changing one changes what readers of either output must match.
const char* ProblemKindName(ProblemKind kind) {
    switch (kind) {
    case PROBLEM_BLANK: return "blank";
    case PROBLEM_FAT0_NOT_SYSTEM: return "fat0-not-system";
    case PROBLEM_INTO_MASTER_BLOCK: return "into-master-block";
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
    // A result is cut at 159 characters, so only short pieces with numbers pass through here;
    // names are added by concatenation. Unused arguments default to 0 and are ignored by the
    // format.
    char text[160];
    snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

std::string Hex16(uint16_t v) {
    return Format("0x%04llX", v);
}

// Gives, for example, entry 3 "NAME" (position 4), entry 7 "OTHER" (position 0), in the order of
// the steps.
std::string StepsText(const MasterBlock& mb, const std::vector<ChainStep>& steps, NameMode mode) {
    std::string out;
    for (size_t k = 0; k < steps.size(); ++k) {
        if (k > 0)
            out += ", ";
        out += EntryLabel(mb, steps[k].entry, mode) + Format(" (position %lld)", steps[k].position);
    }
    return out;
}

// The problem's line without its kind.
std::string ProblemText(const MasterBlock& mb, const Problem& p, NameMode mode) {
    std::string at = p.entry >= 0 ? EntryLabel(mb, p.entry, mode) + ": " : "";
    // Built for every kind, but used only by those from CheckChain that set both a sector and a
    // position; for others it would show -1.
    std::string sector = Format("sector %lld (position %lld)", p.sector, p.position);
    switch (p.kind) {
    case PROBLEM_BLANK:
        return "every byte of the master block is 0xFF: erased flash, no file system written";
    case PROBLEM_FAT0_NOT_SYSTEM:
        return "sector 0: FAT entry 0 is " + FatValueText(p.value) +
               ", not FAT_SYSTEM, but sector 0 is the master block itself";
    case PROBLEM_INTO_MASTER_BLOCK:
        return at + sector + " is the master block itself";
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
    // All entries of the group have the same name bytes, so the first one's name speaks for them.
    case PROBLEM_DUPLICATE_NAME: {
        std::string out = "entries";
        for (size_t k = 0; k < p.entries.size(); ++k)
            out += Format(k == 0 ? " %lld" : ", %lld", p.entries[k]);
        return out + " share the name " + DisplayName(EntryNameBytes(mb, p.entry), mode, true);
    }
    case PROBLEM_BAD_LINK: {
        std::string out =
            Format("sector %lld: link ", p.sector) + Hex16(p.value) + " is no sector 0..495 and no marker";
        // Without owners no chain reads the sector, and the sentence ends after the bad value.
        if (!p.owners.empty())
            out += "; the chain of " + StepsText(mb, p.owners, mode) + " breaks here";
        return out;
    }
    case PROBLEM_SHARED_SECTOR:
        return Format("sector %lld: on the chains of ", p.sector) + StepsText(mb, p.owners, mode);
    case PROBLEM_ORPHAN: {
        std::string out;
        // A lone orphan is told by its value: "sector 40: link to sector 12 (of a run above), on
        // no file's chain". A self-link needs no special words, as both numbers are then the same.
        if (p.sectors.size() == 1) {
            out = Format("sector %lld: ", p.sector) +
                  (p.value == FAT_END ? std::string("FAT_END")
                                      : Format("link to sector %lld", p.value)) +
                  (p.runEnd == RUN_JOINS ? " (of a run above)" : "") + ", on no file's chain";
        } else {
            // Three linked orphans give "sectors 20 -> 21 -> 22, then FAT_END, on no file's
            // chain".
            out = "sectors";
            for (size_t k = 0; k < p.sectors.size(); ++k)
                out += Format(k ? " -> %lld" : " %lld", p.sectors[k]);
            out += p.runEnd == RUN_FAT_END ? std::string(", then FAT_END")
                   : p.runEnd == RUN_LOOPS ? Format(", then a link back to sector %lld", p.value)
                   : p.runEnd == RUN_JOINS ? Format(", then a link to sector %lld of a run above", p.value)
                                           : Format(", then a link to sector %lld", p.value);
            out += ", on no file's chain";
        }
        // The start is spelled out only when the old entry begins further along the run than its
        // head.
        for (int j : p.formerEntries) {
            uint16_t first = DirEntryFirstSector(mb, j);
            out += std::string("; ") + EntryUseWord(EntryUseOf(mb, j)) +
                   Format(" entry %lld ", j) + DisplayName(ShownNameBytes(mb, j), mode, true) +
                   (first == p.sector ? std::string(" starts there")
                                      : Format(" starts at sector %lld", first));
        }
        return out;
    }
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

// Starts with a comma, so it must follow another field of the same object. The hex gives the
// name's bytes beside the decoded form.
std::string JsonEntryFields(const MasterBlock& mb, int j) {
    std::string name = EntryNameBytes(mb, j);
    return Format(", \"entry\": %lld, \"name\": ", j) + JsonName(name) + ", \"name_hex\": \"" +
           HexBytes(name) + "\"";
}

}  // namespace

namespace {

// "3 problems (1 loop-self, 2 orphan)", kinds in the order of the table.
std::string CountsText(const std::vector<Problem>& problems) {
    if (problems.empty())
        return "no problems";
    int counts[PROBLEM_KIND_COUNT] = {};
    for (const Problem& p : problems)
        ++counts[p.kind];
    std::string out = Format(problems.size() == 1 ? "%lld problem (" : "%lld problems (",
                             (long long)problems.size());
    bool first = true;
    // Goes by kind number, not by order of appearance, so equal sets of problems give the same
    // line.
    for (int k = 0; k < PROBLEM_KIND_COUNT; ++k) {
        if (counts[k] == 0)
            continue;
        out += Format(first ? "%lld " : ", %lld ", counts[k]) + ProblemKindName((ProblemKind)k);
        first = false;
    }
    return out + ")";
}

// The blank case is tested first, so an erased block is never called something else. Only
// "not-a-master-block" fills why, and FormatCheckJson relies on that to decide whether to write a
// message.
std::string Verdict(const AreaImage& image, const std::vector<Problem>& problems, std::string& why) {
    if (problems.size() == 1 && problems[0].kind == PROBLEM_BLANK)
        return "blank";
    if (LooksLikeNoMasterBlock(image.block, image.fsStart, image.fsEnd, problems, why))
        return "not-a-master-block";
    return problems.empty() ? "sound" : "problems";
}

}  // namespace

std::string FormatCheckText(const AreaImage& image, const std::vector<Problem>& problems,
                            NameMode mode, int maxLines) {
    std::string label = EscapeForTerminal(image.label);
    std::string why, out;
    if (Verdict(image, problems, why) == "not-a-master-block")
        out += label + ": " + why + "\n";
    // A negative maxLines shows everything, and 0 shows only the closing count. With 10 problems
    // and a limit of 3, the note says 7 more are not shown.
    size_t shown = maxLines < 0 ? problems.size() : std::min(problems.size(), (size_t)maxLines);
    for (size_t k = 0; k < shown; ++k)
        out += std::string(ProblemKindName(problems[k].kind)) + ": " +
               ProblemText(image.block, problems[k], mode) + "\n";
    if (shown < problems.size())
        out += Format("... %lld more not shown (--max %lld)\n", (long long)(problems.size() - shown),
                      (long long)maxLines);
    // Counts the whole list, including the lines held back by the limit.
    return out + label + ": " + CountsText(problems) + "\n";
}

std::string FormatCheckJson(const AreaImage& image, const std::vector<Problem>& problems) {
    std::string why;
    std::string verdict = Verdict(image, problems, why);
    // The header opens the object and ends in a comma, so fields can follow directly.
    std::string out = JsonHeader(image, "flashfs-check/1");
    out += "  \"verdict\": \"" + verdict + "\",\n";
    if (!why.empty())
        out += "  \"verdict_message\": " + JsonUtf8(why) + ",\n";
    out += "  \"problems\": [";
    for (size_t k = 0; k < problems.size(); ++k) {
        const Problem& p = problems[k];
        out += k == 0 ? "\n" : ",\n";
        out += std::string("    {\"kind\": \"") + ProblemKindName(p.kind) + "\"";
        // For a duplicate name, entry is only the first of the group; the full list and the name
        // are written further down.
        if (p.entry >= 0 && p.kind != PROBLEM_DUPLICATE_NAME)
            out += JsonEntryFields(image.block, p.entry);
        if (p.sector >= 0)
            out += Format(", \"sector\": %lld", p.sector);
        if (p.position >= 0)
            out += Format(", \"position\": %lld", p.position);
        if (p.target >= 0)
            out += Format(", \"target\": %lld, \"target_position\": %lld", p.target, p.targetPosition);
        // Chosen by kind, because 0 is a valid value here: an orphan may link to sector 0.
        if (p.kind == PROBLEM_BAD_FIRST_SECTOR || p.kind == PROBLEM_BAD_LINK ||
            p.kind == PROBLEM_ORPHAN || p.kind == PROBLEM_FAT0_NOT_SYSTEM)
            out += Format(", \"value\": %lld", p.value);
        if (p.kind == PROBLEM_BAD_LINK || p.kind == PROBLEM_SHARED_SECTOR)
            out += ", \"owners\": " + JsonSteps(p.owners);
        if (p.kind == PROBLEM_ORPHAN) {
            out += ", \"sectors\": [";
            for (size_t e = 0; e < p.sectors.size(); ++e)
                out += Format(e == 0 ? "%lld" : ", %lld", p.sectors[e]);
            // Indexed by runEnd, so the words must stay in the order of that enumeration and a new
            // run end needs a word here.
            static const char* const ends[] = {"end", "loop", "joins", "links-away"};
            out += std::string("], \"run_end\": \"") + ends[p.runEnd] + "\", \"former_entries\": [";
            for (size_t e = 0; e < p.formerEntries.size(); ++e) {
                int j = p.formerEntries[e];
                std::string name = ShownNameBytes(image.block, j);
                out += Format(e == 0 ? "{\"entry\": %lld" : ", {\"entry\": %lld", j) +
                       ", \"use\": \"" + EntryUseWord(EntryUseOf(image.block, j)) + "\", \"name\": " +
                       JsonName(name) + ", \"name_hex\": \"" + HexBytes(name) + "\"" +
                       Format(", \"first_sector\": %lld}", DirEntryFirstSector(image.block, j));
            }
            out += "]";
        }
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
    // With no problems the bracket closes on the same line, giving an empty array.
    out += problems.empty() ? "],\n" : "\n  ],\n";
    int counts[PROBLEM_KIND_COUNT] = {};
    for (const Problem& p : problems)
        ++counts[p.kind];
    out += "  \"counts\": {";
    bool first = true;
    for (int k = 0; k < PROBLEM_KIND_COUNT; ++k) {
        // Kinds that did not occur are left out, so a reader must take a missing key as 0.
        if (counts[k] == 0)
            continue;
        out += std::string(first ? "\"" : ", \"") + ProblemKindName((ProblemKind)k) + "\": " +
               std::to_string(counts[k]);
        first = false;
    }
    out += "},\n";
    // The last field, so it has no comma after it and closes the object; its number is the sum of
    // the counts above.
    out += Format("  \"problem_count\": %lld\n}\n", (long long)problems.size());
    return out;
}
