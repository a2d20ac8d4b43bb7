/*
 * Puts the problems a check found into text lines and JSON, together with the verdict and the
 * counts. Both forms share their parts: ProblemText gives the words of a text line and of the JSON
 * message, and ProblemKindName gives the kind in each. Verdict runs JudgeCheck for either form and
 * fills in a reason only for a block that is no master block. The list of problems is read but not
 * sorted or changed, so lines and JSON keep its order. An entry or sector below zero in a Problem
 * means that it has none.
 */
#include "check_words.h"

#include <algorithm>
#include <cstdio>

#include "cell_words.h"
#include "json_out.h"
#include "read_words.h"
#include "scan_words.h"
#include "recovery.h"

// These words are part of the JSON format, both as a problem's kind and as the keys of counts, so
// changing one changes what a reader of the JSON has to match.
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
    case PROBLEM_CONTROL_IN_NAME: return "control-in-name";
    case PROBLEM_INVALID_SHIFT_JIS: return "invalid-shift-jis";
    case PROBLEM_NAME_EDGE: return "edge-space-or-dot";
    case PROBLEM_RESERVED_NAME: return "reserved-device-name";
    case PROBLEM_SEPARATOR_IN_NAME: return "separator-in-name";
    case PROBLEM_CASE_DUPLICATE: return "case-duplicate-name";
    }
    return "?";
}

// Here inArea is the number of sectors in the area, against which odd is told; in CellFacts the
// same name is a yes or no.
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
    // Only numbers are put in here, which keeps the results well below 400 characters. Names and
    // lists have no such bound and are joined outside as std::string.
    char text[400];
    // All four numbers are passed whatever the format asks for, and snprintf ignores the spare
    // ones. A format that asks for more than four would read arguments that are not there.
    snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

std::string Hex16(uint16_t v) {
    return Format("0x%04llX", v);
}

// Keeps the order of steps. An empty list gives an empty string, so a caller that may have no
// steps tests for that before it builds a sentence around them.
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
    // A run of one sector is told by what the sector holds, a longer one as a path. Sector 40
    // holding FAT_END gives "sector 40: FAT_END, on no file's chain"; 40, 41 and 42 give "sectors
    // 40 -> 41 -> 42, then FAT_END, on no file's chain".
    if (p.sectors.size() == 1) {
        out = Format("sector %lld: ", p.sector) +
              (p.value == FAT_END ? std::string("FAT_END")
                                  : Format("link to sector %lld", p.value)) +
              (p.runEnd == RUN_JOINS ? " (of a run above)" : "") + ", on no file's chain";
    } else {
        out = "sectors";
        for (size_t k = 0; k < p.sectors.size(); ++k)
            out += Format(k ? " -> %lld" : " %lld", p.sectors[k]);
        // Except after FAT_END, p.value is the sector that the run's last link names. The words "a
        // run above" rely on that other run standing earlier in the list of problems.
        out += p.runEnd == RUN_FAT_END ? std::string(", then FAT_END")
               : p.runEnd == RUN_LOOPS ? Format(", then a link back to sector %lld", p.value)
               : p.runEnd == RUN_JOINS ? Format(", then a link to sector %lld of a run above", p.value)
                                       : Format(", then a link to sector %lld", p.value);
        out += ", on no file's chain";
    }
    // An unused entry need not start at p.sector. With p.sector 40, an entry whose first sector is
    // 40 "starts there", and one whose first sector is 41 "starts at sector 41".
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

// Only a warning is marked as such; an error has just the colon after its kind, as in "loop-self:
// ".
std::string ProblemLine(const MasterBlock& mb, const Problem& p, NameMode mode) {
    return std::string(ProblemKindName(p.kind)) + (ProblemIsWarning(p.kind) ? " (warning): " : ": ") +
           ProblemText(mb, p, mode);
}

std::string ProblemText(const MasterBlock& mb, const Problem& p, NameMode mode) {
    // Empty when the problem belongs to no single entry, so a case can put it in front without a
    // test.
    std::string at = p.entry >= 0 ? EntryLabel(mb, p.entry, mode) + ": " : "";
    // Built before the kind is looked at, so for a kind without a sector or position it holds
    // numbers that mean nothing, and such a case must not use it.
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
    // When the area's end was only taken from the image's size, the chain may be right and the
    // image too short, so the line names that chance.
    case PROBLEM_BEYOND_AREA:
        return at + sector + " lies past the end of the area" +
               (p.endInferred ? std::string(", which with no --fs-end is taken to end where the "
                                            "image does: the dump may be short")
                              : std::string());
    case PROBLEM_INTO_SYSTEM:
        return at + sector + " is a system sector";
    case PROBLEM_INTO_INVALID:
        return at + sector + " is an invalid sector";
    case PROBLEM_INTO_FREE:
        return at + sector + " is a free sector";
    // The three loop kinds differ in where the link goes: to the sector itself, to the chain's
    // first sector, or to one between. Only the last needs the target's position, as the first
    // sector's is 0 and the sector's own is already given.
    case PROBLEM_LOOP_SELF:
        return at + sector + " links to itself";
    case PROBLEM_LOOP_START:
        return at + sector + Format(" links back to the first sector %lld", p.target);
    case PROBLEM_LOOP_MIDDLE:
        return at + sector +
               Format(" links back to sector %lld (position %lld)", p.target, p.targetPosition);
    // The entries have one name between them, so that of p.entry stands for all. Entries 2 and 5
    // give "entries 2, 5 share the name" and then the name.
    case PROBLEM_DUPLICATE_NAME: {
        std::string out = "entries";
        for (size_t k = 0; k < p.entries.size(); ++k)
            out += Format(k == 0 ? " %lld" : ", %lld", p.entries[k]);
        return out + " share the name " + DisplayName(EntryNameBytes(mb, p.entry), mode, true);
    }
    case PROBLEM_CONTROL_IN_NAME:
        return at + Format("byte %lld of the name is the control 0x%02llX, which a terminal or a "
                           "script may act on",
                           p.nameByte, p.value);
    case PROBLEM_INVALID_SHIFT_JIS:
        return at + Format("byte %lld of the name, 0x%02llX, starts no Shift-JIS character, so "
                           "the name has no text of its own",
                           p.nameByte, p.value);
    // nameByte 0 stands for the front of the name and any other value for its end, so a name of a
    // single space is told as beginning with it. A value other than a space is told as a dot.
    case PROBLEM_NAME_EDGE:
        return at + (p.nameByte == 0 ? "the name begins with " : "the name ends with ") +
               (p.value == ' ' ? "a space" : "a dot") +
               (p.nameByte == 0 ? ", which hides or loses it in many programs"
                                : ", which Windows drops from a file's name");
    case PROBLEM_RESERVED_NAME:
        return at + "the name is a Windows device's (CON, PRN, AUX, NUL, COM0-9, LPT0-9 and the "
                    "like, with any extension): Windows opens the device, not a file";
    case PROBLEM_SEPARATOR_IN_NAME:
        return at + Format("byte %lld of the name is a ", p.nameByte) +
               (p.value == '/' ? "slash" : "backslash") +
               ", a path separator: copied out, the name would name a folder";
    // The names differ here, so each is written out. The second loop goes in the same order as the
    // first, so the third name belongs to the third number.
    case PROBLEM_CASE_DUPLICATE: {
        std::string out = "entries";
        for (size_t k = 0; k < p.entries.size(); ++k)
            out += Format(k == 0 ? " %lld" : ", %lld", p.entries[k]);
        out += " have names that differ only in case:";
        for (size_t k = 0; k < p.entries.size(); ++k)
            out += std::string(k == 0 ? " " : ", ") +
                   DisplayName(EntryNameBytes(mb, p.entries[k]), mode, true);
        return out + "; one Windows folder holds only one of them";
    }
    case PROBLEM_BAD_LINK: {
        std::string out =
            Format("sector %lld: link ", p.sector) + Hex16(p.value) + " is no sector 0..495 and no marker";
        // Without owners there is no chain to name, and the sentence ends after the link's value.
        if (!p.owners.empty())
            out += "; the chain of " + StepsText(mb, p.owners, mode) + " breaks here";
        return out;
    }
    case PROBLEM_SHARED_SECTOR:
        return Format("sector %lld: on the chains of ", p.sector) + StepsText(mb, p.owners, mode);
    case PROBLEM_ORPHAN:
        return OrphanText(mb, p, mode);
    case PROBLEM_SHORT_IMAGE:
        // sector and lastSector bound the sectors that are not held in full: 490 and 490 give
        // "sector 490 is", 490 and 495 give "sectors 490..495 are".
        return Format("the image holds %lld bytes, the area %lld: ", (long long)p.imageBytes,
                      (long long)p.areaBytes) +
               (p.lastSector == p.sector ? Format("sector %lld is", p.sector)
                                         : Format("sectors %lld..%lld are", p.sector, p.lastSector)) +
               " not wholly in it, a short dump; cat and extract fill what is missing with 0xFF";
    case PROBLEM_PARTIAL_SECTOR:
        // The remainder by SECTOR_SIZE is how much of the last sector the image holds. When the
        // end was taken from the image, a dump that stopped early looks the same as an area that
        // ends there, so both readings are given; with a known end only the first is left.
        if (p.endInferred)
            return Format("sector %lld: the image ends %lld bytes into it and, with no --fs-end, "
                          "the area is taken to end there too; either the dump stopped partway "
                          "through a sector, or the device's area ends inside it (then give "
                          "--fs-end)",
                          p.sector, (long long)(p.imageBytes % SECTOR_SIZE));
        return Format("sector %lld: the image ends %lld bytes into it, inside the area, so the dump "
                      "stopped partway through a sector",
                      p.sector, (long long)(p.imageBytes % SECTOR_SIZE));
    case PROBLEM_TRAILING_BYTES:
        // An image of 1200 bytes and an area of 1000 give 200 bytes past the end. The subtraction
        // relies on imageBytes being the larger, as this kind implies.
        return Format("the image holds %lld bytes past the area's end (%lld bytes, the area %lld); "
                      "nothing reads them",
                      (long long)(p.imageBytes - p.areaBytes), (long long)p.imageBytes,
                      (long long)p.areaBytes);
    }
    // The kinds that ProblemKindName lists all return inside the switch; this is for a value
    // outside them, so that the function still returns a string.
    return at;
}


namespace {

// "(1 loop-self, 2 orphan)": the kinds of one severity, in the order of the table.
std::string KindsText(const int counts[PROBLEM_KIND_COUNT], bool warnings) {
    // The caller must know that some kind of this severity was counted: with none, the opening
    // bracket is not written and a lone ")" comes back. ProblemCountsText calls this only for a
    // total that is not zero.
    std::string out;
    for (int k = 0; k < PROBLEM_KIND_COUNT; ++k) {
        if (counts[k] == 0 || ProblemIsWarning((ProblemKind)k) != warnings)
            continue;
        out += Format(out.empty() ? " (%lld " : ", %lld ", counts[k]) + ProblemKindName((ProblemKind)k);
    }
    return out + ")";
}

std::string CountsText(const std::vector<Problem>& problems) {
    // Indexed by kind, so a kind has to lie in 0..PROBLEM_KIND_COUNT - 1.
    int counts[PROBLEM_KIND_COUNT] = {};
    for (const Problem& p : problems)
        ++counts[p.kind];
    return ProblemCountsText(counts);
}

// The verdict's word in JSON; why, for a block that is no master block.
std::string Verdict(const AreaImage& image, const std::vector<Problem>& problems, std::string& why) {
    // why is written only for VERDICT_NOT_A_MASTER_BLOCK and otherwise left as it came, so a
    // caller passes an empty string and can test it afterwards. JudgeCheck has to run first, as it
    // fills the facts that the sentence is made from.
    NoMasterBlockFacts facts;
    CheckVerdict verdict = JudgeCheck(image, problems, facts);
    if (verdict == VERDICT_NOT_A_MASTER_BLOCK)
        why = NoMasterBlockText(facts);
    return CheckVerdictName(verdict);
}

}  // namespace

// FormatCheckText compares this word with "not-a-master-block" as text, so that word has to change
// in both places together.
const char* CheckVerdictName(CheckVerdict verdict) {
    switch (verdict) {
    case VERDICT_BLANK: return "blank";
    case VERDICT_NOT_A_MASTER_BLOCK: return "not-a-master-block";
    case VERDICT_SOUND: return "sound";
    case VERDICT_PROBLEMS: break;
    }
    return "problems";
}

// Only errors choose between "no problems" and a number. One loop-self and two orphan, taken as
// errors, give "3 problems (1 loop-self, 2 orphan)"; warnings alone give "no problems; 1 warning"
// and their kinds.
std::string ProblemCountsText(const int counts[PROBLEM_KIND_COUNT]) {
    long long errors = 0, warnings = 0;
    // The conditional yields the variable itself, not a copy, so += adds to the total that the
    // kind belongs to.
    for (int k = 0; k < PROBLEM_KIND_COUNT; ++k)
        (ProblemIsWarning((ProblemKind)k) ? warnings : errors) += counts[k];
    std::string out = errors == 0 ? "no problems"
                                  : Format(errors == 1 ? "%lld problem" : "%lld problems", errors) +
                                        KindsText(counts, false);
    if (warnings > 0)
        out += Format(warnings == 1 ? "; %lld warning" : "; %lld warnings", warnings) +
               KindsText(counts, true);
    return out;
}

std::string FormatCheckText(const AreaImage& image, const std::vector<Problem>& problems,
                            NameMode mode, int maxLines) {
    // Escaped once, then used in front of the lines about the image as a whole; the problems' own
    // lines do not carry the label.
    std::string label = EscapeForTerminal(image.label);
    std::string why, out;
    if (image.atOffset)
        out += label + ": " + DumpAreaText(image) + "\n";
    if (!image.mapLabel.empty())
        out += label + ": " + MapSummaryText(image) + "\n";
    if (Verdict(image, problems, why) == "not-a-master-block")
        out += label + ": " + why + "\n";
    // A negative maxLines shows all lines and 0 shows none; std::min keeps the loop inside the
    // vector. Ten problems with maxLines 3 give three lines and then "... 7 more not shown (--max
    // 3)".
    size_t shown = maxLines < 0 ? problems.size() : std::min(problems.size(), (size_t)maxLines);
    for (size_t k = 0; k < shown; ++k)
        out += ProblemLine(image.block, problems[k], mode) + "\n";
    if (shown < problems.size())
        out += Format("... %lld more not shown (--max %lld)\n", (long long)(problems.size() - shown),
                      (long long)maxLines);
    // Counts the whole list and not just the lines shown, so the summary does not depend on
    // maxLines.
    return out + label + ": " + CountsText(problems) + "\n";
}

namespace {

JsonValue StepsValue(const std::vector<ChainStep>& steps) {
    // Made an array from the start, so that no steps give an empty array.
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
        // Given even when it equals p.sector, the case that the text line shortens to "starts
        // there".
        e["first_sector"] = DirEntryFirstSector(mb, j);
        out.push_back(e);
    }
    return out;
}

// The fields that only some kinds have, in the order the format gives them.
void AddKindFields(JsonValue& v, const MasterBlock& mb, const Problem& p) {
    // These four kinds get "value" here and the four kinds about a byte of the name get it at the
    // end. The two lists do not overlap, so neither overwrites the other.
    if (p.kind == PROBLEM_BAD_FIRST_SECTOR || p.kind == PROBLEM_BAD_LINK ||
        p.kind == PROBLEM_ORPHAN || p.kind == PROBLEM_FAT0_NOT_SYSTEM)
        v["value"] = p.value;
    if (p.kind == PROBLEM_BAD_LINK || p.kind == PROBLEM_SHARED_SECTOR)
        v["owners"] = StepsValue(p.owners);
    if (p.kind == PROBLEM_ORPHAN) {
        // p.runEnd is used as an index into these words, so they must stand in the order of its
        // enum, and a new way for a run to end needs a word here.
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
    // Depends on the flag and not on the kind. When the end was not inferred, the key is left out
    // rather than set to false.
    if (p.endInferred)
        v["area_end_from_file"] = true;
    // ProblemValue gives these two kinds no "entry" and no name, since several entries are
    // concerned, so both are made up for here. For names that differ in case this is only the
    // spelling of p.entry; the message has them all.
    if (p.kind == PROBLEM_DUPLICATE_NAME || p.kind == PROBLEM_CASE_DUPLICATE) {
        v["entries"] = IntsValue(p.entries);
        AddJsonName(v, EntryNameBytes(mb, p.entry));
    }
    if (p.kind == PROBLEM_CONTROL_IN_NAME || p.kind == PROBLEM_INVALID_SHIFT_JIS ||
        p.kind == PROBLEM_NAME_EDGE || p.kind == PROBLEM_SEPARATOR_IN_NAME) {
        v["name_byte"] = p.nameByte;
        v["value"] = p.value;
    }
}

// Adds the common fields first, then those of the kind, then the message. A field that does not
// apply is left out, so a reader of the JSON must look for a key before using it.
JsonValue ProblemValue(const AreaImage& image, const Problem& p) {
    const MasterBlock& mb = image.block;
    JsonValue v = JsonValue::object();
    v["kind"] = ProblemKindName(p.kind);
    // Only warnings say so: every other problem is an error, as before there were warnings.
    if (ProblemIsWarning(p.kind))
        v["severity"] = "warning";
    if (p.entry >= 0 && p.kind != PROBLEM_DUPLICATE_NAME && p.kind != PROBLEM_CASE_DUPLICATE) {
        v["entry"] = p.entry;
        AddJsonName(v, EntryNameBytes(mb, p.entry));
    }
    // Zero is a real sector, as it is a real entry and position, so these tests ask for >= 0 and
    // not for a value other than 0.
    if (p.sector >= 0) {
        v["sector"] = p.sector;
        AddJsonRead(v, image, p.sector);
    }
    if (p.position >= 0)
        v["position"] = p.position;
    // targetPosition has no test of its own: whoever sets a target must set its position too.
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

JsonValue CheckJsonValue(const AreaImage& image, const std::vector<Problem>& problems) {
    std::string why;
    std::string verdict = Verdict(image, problems, why);
    JsonValue doc = JsonHeaderValue(image, "flashfs-check/1");
    doc["verdict"] = verdict;
    // why is filled only for a block that is no master block, so the key comes with that verdict
    // alone.
    if (!why.empty())
        doc["verdict_message"] = why;
    JsonValue list = JsonValue::array();
    int counts[PROBLEM_KIND_COUNT] = {};
    for (const Problem& p : problems) {
        list.push_back(ProblemValue(image, p));
        ++counts[p.kind];
    }
    doc["problems"] = list;
    JsonValue byKind = JsonValue::object();
    // Follows the order of the enum, not that of the list, and leaves out kinds that were not
    // found. Warnings are counted here beside errors.
    for (int k = 0; k < PROBLEM_KIND_COUNT; ++k)
        if (counts[k] > 0)
            byKind[ProblemKindName((ProblemKind)k)] = counts[k];
    doc["counts"] = byKind;
    // The number leaves out warnings although "problems" lists them: five problems of which two
    // are warnings give problem_count 3 and warning_count 2. Without warnings the second key is
    // absent.
    int errors = ErrorCount(problems);
    doc["problem_count"] = errors;
    if ((size_t)errors < problems.size())
        doc["warning_count"] = problems.size() - errors;
    return doc;
}

std::string FormatCheckJson(const AreaImage& image, const std::vector<Problem>& problems) {
    return FormatJsonDocument(CheckJsonValue(image, problems));
}
