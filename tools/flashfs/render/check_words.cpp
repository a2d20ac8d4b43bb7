#include "check_words.h"

#include <algorithm>
#include <cstdio>

#include "cell_words.h"
#include "json_out.h"
#include "recovery.h"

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
    case PROBLEM_SHORT_IMAGE: return "short-image";
    case PROBLEM_PARTIAL_SECTOR: return "partial-sector";
    case PROBLEM_TRAILING_BYTES: return "trailing-bytes";
    }
    return "?";
}

std::string NoMasterBlockText(const NoMasterBlockFacts& f) {
    char text[320];
    snprintf(text, sizeof text,
             "does not look like a master block: FAT entry 0 is 0x%04X, not FAT_SYSTEM, and %d of "
             "the area's %d sectors hold a value that is no link and no marker, or a link on no "
             "file's chain; is this an image of the area from its first byte?",
             (unsigned)f.fat0, f.odd, f.inArea);
    return text;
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

std::string StepsText(const MasterBlock& mb, const std::vector<ChainStep>& steps, NameMode mode) {
    std::string out;
    for (size_t k = 0; k < steps.size(); ++k) {
        if (k > 0)
            out += ", ";
        out += EntryLabel(mb, steps[k].entry, mode) + Format(" (position %lld)", steps[k].position);
    }
    return out;
}

// An orphan run: its sectors, what follows them, and the unused entries
// that start on it.
std::string OrphanText(const MasterBlock& mb, const Problem& p, NameMode mode) {
    std::string out;
    if (p.sectors.size() == 1) {
        out = Format("sector %lld: ", p.sector) +
              (p.value == FAT_END ? std::string("FAT_END")
                                  : Format("link to sector %lld", p.value)) +
              (p.runEnd == RUN_JOINS ? " (of a run above)" : "") + ", on no file's chain";
    } else {
        out = "sectors";
        for (size_t k = 0; k < p.sectors.size(); ++k)
            out += Format(k ? " -> %lld" : " %lld", p.sectors[k]);
        out += p.runEnd == RUN_FAT_END ? std::string(", then FAT_END")
               : p.runEnd == RUN_LOOPS ? Format(", then a link back to sector %lld", p.value)
               : p.runEnd == RUN_JOINS ? Format(", then a link to sector %lld of a run above", p.value)
                                       : Format(", then a link to sector %lld", p.value);
        out += ", on no file's chain";
    }
    for (int j : p.formerEntries) {
        uint16_t first = DirEntryFirstSector(mb, j);
        out += std::string("; ") + EntryUseWord(EntryUseOf(mb, j)) +
               Format(" entry %lld ", j) + DisplayName(ShownNameBytes(mb, j), mode, true) +
               (first == p.sector ? std::string(" starts there")
                                  : Format(" starts at sector %lld", first));
    }
    return out;
}

}  // namespace

std::string ProblemText(const MasterBlock& mb, const Problem& p, NameMode mode) {
    std::string at = p.entry >= 0 ? EntryLabel(mb, p.entry, mode) + ": " : "";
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
        return OrphanText(mb, p, mode);
    case PROBLEM_SHORT_IMAGE:
        return Format("the image holds %lld bytes, the area %lld: ", (long long)p.imageBytes,
                      (long long)p.areaBytes) +
               (p.lastSector == p.sector ? Format("sector %lld is", p.sector)
                                         : Format("sectors %lld..%lld are", p.sector, p.lastSector)) +
               " not wholly in it, a short dump; cat and extract fill what is missing with 0xFF";
    case PROBLEM_PARTIAL_SECTOR:
        return Format("sector %lld: the image ends %lld bytes into it, inside the area, so the dump "
                      "stopped partway through a sector",
                      p.sector, (long long)(p.imageBytes % SECTOR_SIZE));
    case PROBLEM_TRAILING_BYTES:
        return Format("the image holds %lld bytes past the area's end (%lld bytes, the area %lld); "
                      "nothing reads them",
                      (long long)(p.imageBytes - p.areaBytes), (long long)p.imageBytes,
                      (long long)p.areaBytes);
    }
    return at;
}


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
    for (int k = 0; k < PROBLEM_KIND_COUNT; ++k) {
        if (counts[k] == 0)
            continue;
        out += Format(first ? "%lld " : ", %lld ", counts[k]) + ProblemKindName((ProblemKind)k);
        first = false;
    }
    return out + ")";
}

// The verdict's word in JSON; why, for a block that is no master block.
std::string Verdict(const AreaImage& image, const std::vector<Problem>& problems, std::string& why) {
    NoMasterBlockFacts facts;
    CheckVerdict verdict = JudgeCheck(image, problems, facts);
    if (verdict == VERDICT_NOT_A_MASTER_BLOCK)
        why = NoMasterBlockText(facts);
    return CheckVerdictWord(verdict);
}

}  // namespace

const char* CheckVerdictWord(CheckVerdict verdict) {
    switch (verdict) {
    case VERDICT_BLANK: return "blank";
    case VERDICT_NOT_A_MASTER_BLOCK: return "not-a-master-block";
    case VERDICT_SOUND: return "sound";
    case VERDICT_PROBLEMS: break;
    }
    return "problems";
}

std::string FormatCheckText(const AreaImage& image, const std::vector<Problem>& problems,
                            NameMode mode, int maxLines) {
    std::string label = EscapeForTerminal(image.label);
    std::string why, out;
    if (Verdict(image, problems, why) == "not-a-master-block")
        out += label + ": " + why + "\n";
    size_t shown = maxLines < 0 ? problems.size() : std::min(problems.size(), (size_t)maxLines);
    for (size_t k = 0; k < shown; ++k)
        out += std::string(ProblemKindName(problems[k].kind)) + ": " +
               ProblemText(image.block, problems[k], mode) + "\n";
    if (shown < problems.size())
        out += Format("... %lld more not shown (--max %lld)\n", (long long)(problems.size() - shown),
                      (long long)maxLines);
    return out + label + ": " + CountsText(problems) + "\n";
}

namespace {

JsonValue StepsValue(const std::vector<ChainStep>& steps) {
    JsonValue out = JsonValue::array();
    for (const ChainStep& step : steps)
        out.push_back({{"entry", step.entry}, {"position", step.position}});
    return out;
}

JsonValue IntsValue(const std::vector<int>& values) {
    JsonValue out = JsonValue::array();
    for (int v : values)
        out.push_back(v);
    return out;
}

// An orphan run's former entries: the unused entries that start on it.
JsonValue FormerEntriesValue(const MasterBlock& mb, const std::vector<int>& entries) {
    JsonValue out = JsonValue::array();
    for (int j : entries) {
        JsonValue e = JsonValue::object();
        e["entry"] = j;
        e["use"] = EntryUseWord(EntryUseOf(mb, j));
        AddJsonName(e, ShownNameBytes(mb, j));
        e["first_sector"] = DirEntryFirstSector(mb, j);
        out.push_back(e);
    }
    return out;
}

// The fields that only some kinds have, in the order the format gives them.
void AddKindFields(JsonValue& v, const MasterBlock& mb, const Problem& p) {
    if (p.kind == PROBLEM_BAD_FIRST_SECTOR || p.kind == PROBLEM_BAD_LINK ||
        p.kind == PROBLEM_ORPHAN || p.kind == PROBLEM_FAT0_NOT_SYSTEM)
        v["value"] = p.value;
    if (p.kind == PROBLEM_BAD_LINK || p.kind == PROBLEM_SHARED_SECTOR)
        v["owners"] = StepsValue(p.owners);
    if (p.kind == PROBLEM_ORPHAN) {
        static const char* const ends[] = {"end", "loop", "joins", "links-away"};
        v["sectors"] = IntsValue(p.sectors);
        v["run_end"] = ends[p.runEnd];
        v["former_entries"] = FormerEntriesValue(mb, p.formerEntries);
    }
    if (p.kind == PROBLEM_SHORT_IMAGE || p.kind == PROBLEM_PARTIAL_SECTOR ||
        p.kind == PROBLEM_TRAILING_BYTES) {
        v["image_bytes"] = p.imageBytes;
        v["area_bytes"] = p.areaBytes;
    }
    if (p.kind == PROBLEM_SHORT_IMAGE)
        v["last_sector"] = p.lastSector;
    if (p.kind == PROBLEM_DUPLICATE_NAME) {
        v["entries"] = IntsValue(p.entries);
        AddJsonName(v, EntryNameBytes(mb, p.entry));
    }
}

JsonValue ProblemValue(const MasterBlock& mb, const Problem& p) {
    JsonValue v = JsonValue::object();
    v["kind"] = ProblemKindName(p.kind);
    if (p.entry >= 0 && p.kind != PROBLEM_DUPLICATE_NAME) {
        v["entry"] = p.entry;
        AddJsonName(v, EntryNameBytes(mb, p.entry));
    }
    if (p.sector >= 0)
        v["sector"] = p.sector;
    if (p.position >= 0)
        v["position"] = p.position;
    if (p.target >= 0) {
        v["target"] = p.target;
        v["target_position"] = p.targetPosition;
    }
    AddKindFields(v, mb, p);
    // The text line's words, without the kind; names in UTF-8.
    v["message"] = ProblemText(mb, p, NAME_UTF8);
    return v;
}

}  // namespace

std::string FormatCheckJson(const AreaImage& image, const std::vector<Problem>& problems) {
    std::string why;
    std::string verdict = Verdict(image, problems, why);
    JsonValue doc = JsonHeaderValue(image, "flashfs-check/1");
    doc["verdict"] = verdict;
    if (!why.empty())
        doc["verdict_message"] = why;
    JsonValue list = JsonValue::array();
    int counts[PROBLEM_KIND_COUNT] = {};
    for (const Problem& p : problems) {
        list.push_back(ProblemValue(image.block, p));
        ++counts[p.kind];
    }
    doc["problems"] = list;
    JsonValue byKind = JsonValue::object();
    for (int k = 0; k < PROBLEM_KIND_COUNT; ++k)
        if (counts[k] > 0)
            byKind[ProblemKindName((ProblemKind)k)] = counts[k];
    doc["counts"] = byKind;
    doc["problem_count"] = problems.size();
    return FormatJsonDocument(doc);
}
