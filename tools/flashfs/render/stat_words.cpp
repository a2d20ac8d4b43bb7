/*
 * Words one image summary twice, as aligned terminal text and as JSON, from facts gathered
 * beforehand; no image byte is read and no digest computed here. Both outputs draw the length's
 * class from FitOf and the digests' remarks from FileNote and AreaNote, so a change in those shows
 * in both. The image supplies the labels and the summary the counts, states and digests, so the
 * two arguments must describe the same read.
 */
#include "stat_words.h"

#include <cstdio>

#include "check_words.h"
#include "json_out.h"
#include "names.h"
#include "vocabulary.h"

namespace {

// Callers cast 64-bit unsigned sizes to long long, so a value must stay below 2^63 to print as
// itself.
std::string Num(long long v) {
    return std::to_string(v);
}

// Pads to eight digits, so 0x1000 prints as "0x00001000" and the two ends of the area line up
// digit for digit.
std::string Hex32(uint32_t v) {
    char text[16];
    snprintf(text, sizeof text, "0x%08X", (unsigned)v);
    return text;
}

// How the image's length stands to the area's.
enum LengthFit { FIT_DEVICE, FIT_WHOLE, FIT_BLOCK_ONLY, FIT_SHORT, FIT_LONGER };

// The order of the tests decides the class. The device comes first because it has no file length
// to compare. Equality comes before the master block test, so an area of just one sector counts as
// whole; the master block test comes before the last one, which would call such a file short.
LengthFit FitOf(const ImageSummary& s) {
    if (s.source == SOURCE_DEVICE)
        return FIT_DEVICE;
    if (s.imageBytes == s.areaBytes)
        return FIT_WHOLE;
    // A file of the master block alone stands for its area, as every command reads it.
    if (s.imageBytes == (uint64_t)SECTOR_SIZE)
        return FIT_BLOCK_ONLY;
    return s.imageBytes < s.areaBytes ? FIT_SHORT : FIT_LONGER;
}

// These words go into the JSON as image_length, so changing one changes what readers of the format
// must match. "?" is reached only by a value outside the enum.
const char* FitName(LengthFit fit) {
    switch (fit) {
    case FIT_DEVICE: return "device";
    case FIT_WHOLE: return "whole-area";
    case FIT_BLOCK_ONLY: return "master-block-only";
    case FIT_SHORT: return "short";
    case FIT_LONGER: return "longer";
    }
    return "?";
}

// Each difference is unsigned and is taken only in the case where FitOf has shown which side is
// larger. With an area of 1000 bytes, an image of 600 reads "400 short of the area" and one of
// 1500 reads "500 past the area's end".
std::string FitText(const ImageSummary& s) {
    switch (FitOf(s)) {
    case FIT_DEVICE: return "none: the master block read from the device";
    case FIT_WHOLE: return Num((long long)s.imageBytes) + " bytes, the area's length";
    case FIT_BLOCK_ONLY:
        return Num((long long)s.imageBytes) + " bytes, the master block alone (it stands for the area)";
    case FIT_SHORT:
        return Num((long long)s.imageBytes) + " bytes, " + Num((long long)(s.areaBytes - s.imageBytes)) +
               " short of the area: a short dump";
    case FIT_LONGER:
        return Num((long long)s.imageBytes) + " bytes, " + Num((long long)(s.imageBytes - s.areaBytes)) +
               " past the area's end, which nothing reads";
    }
    return "";
}

const char* SourceName(ImageSource source) {
    switch (source) {
    case SOURCE_FILE: return "file";
    case SOURCE_STREAM: return "stream";
    case SOURCE_DEVICE: return "device";
    }
    return "?";
}

const char* DigestStateName(DigestState state) {
    switch (state) {
    case DIGEST_KNOWN: return "known";
    case DIGEST_NO_FILE: return "no-file";
    case DIGEST_NOT_HELD: return "not-held";
    case DIGEST_BLOCK_ONLY: return "master-block-only";
    case DIGEST_SHORT: return "short";
    }
    return "?";
}

// The two lists are added, so a sector standing in both would be counted twice.
std::string Unread(const ImageSummary& s) {
    return Num((long long)(s.notTried.size() + s.bad.size()));
}

// What a digest is of, or why there is none; "" when it needs no word.
std::string FileNote(const AreaImage& image, const ImageSummary& s) {
    // Left empty at offset 0, so the sentences below read on without a gap.
    std::string from = s.offset == 0 ? "" : " from byte " + Num((long long)s.offset) + " (--offset)";
    switch (s.file.state) {
    case DIGEST_KNOWN:
        // Tested before the offset, because a stream's digest needs its caveat even when reading
        // began at byte 0.
        if (s.source == SOURCE_STREAM)
            return "of what was read from " +
                   std::string(image.label == "-" ? "standard input" : "the stream") + from +
                   " to its end; a stream cannot be read again to confirm it";
        // A known digest of a file read from its start speaks for itself; both outputs take the
        // empty note as nothing to add.
        if (s.offset == 0)
            return "";
        // fileWhole tells which bytes were hashed. At offset 4096 without it the note reads "of
        // the file from byte 4096 (--offset) to its end".
        return s.fileWhole ? "of the whole file, from its first byte; the area starts at byte " +
                                 Num((long long)s.offset)
                           : "of the file" + from + " to its end";
    case DIGEST_NO_FILE: return "none: the device gives only the master block, and there is no file";
    case DIGEST_NOT_HELD: return "not known: only the area of the file was read";
    case DIGEST_BLOCK_ONLY:
    case DIGEST_SHORT: break;
    }
    return "";
}

// A known digest can still need up to two remarks, joined by "; ": that the image is longer than
// the area, and that some sectors hold filler. In the other states the text returned is the reason
// there is no digest.
std::string AreaNote(const ImageSummary& s) {
    switch (s.area.state) {
    case DIGEST_KNOWN: {
        std::string out;
        if (s.imageBytes > s.areaBytes)
            out = "of the image's first " + Num((long long)s.areaBytes) + " bytes";
        // The digest covers the filler too, so it need not equal a digest of the device's own
        // area.
        if (!s.notTried.empty() || !s.bad.empty())
            out += std::string(out.empty() ? "" : "; ") + Unread(s) +
                   " of its sectors were never read (rescue map): there the image holds filler, not "
                   "the device's bytes";
        return out;
    }
    case DIGEST_NO_FILE: return "not known: the device gives only the master block";
    case DIGEST_BLOCK_ONLY: return "not known: the file holds only the master block";
    case DIGEST_SHORT:
        return "not known: the image holds " + Num((long long)s.imageBytes) + " of the area's " +
               Num((long long)s.areaBytes) + " bytes";
    case DIGEST_NOT_HELD: return "not known: the area's bytes were not all read";
    }
    return "";
}

// A label as wide as the column or wider still gets one space, so it never runs into its value;
// the test also keeps width - label.size() from wrapping. "image" at width 16 gets 11 spaces.
std::string Padded(const std::string& label, size_t width) {
    return label.size() >= width ? label + " " : label + std::string(width - label.size(), ' ');
}

// A known digest puts its note in brackets on a second line, indented to stand under the digest.
// Otherwise the note takes the digest's place, so it has to say why there is none.
std::string DigestLine(const char* what, const Digest& d, const std::string& note) {
    std::string out = "  " + Padded(what, 14);
    if (d.state == DIGEST_KNOWN)
        return out + d.sha256 + (note.empty() ? "" : "\n  " + Padded("", 14) + "(" + note + ")") + "\n";
    return out + note + "\n";
}

// state is always written and sha256 only when known, so a reader should test state before looking
// for the digest.
JsonValue DigestValue(const char* of, const Digest& d, const std::string& note) {
    JsonValue v = JsonValue::object();
    v["of"] = of;
    v["state"] = DigestStateName(d.state);
    if (d.state == DIGEST_KNOWN)
        v["sha256"] = d.sha256;
    if (!note.empty())
        v["note"] = note;
    return v;
}

JsonValue IntsValue(const std::vector<int>& values) {
    JsonValue out = JsonValue::array();
    for (int v : values)
        out.push_back(v);
    return out;
}

}  // namespace

// Joins runs of consecutive numbers: {3, 4, 5, 9} gives "3-5, 9", and an empty list gives "". The
// list must be ascending and without duplicates for the shortest form; {4, 4} would give "4, 4".
std::string SectorRangesText(const std::vector<int>& sectors) {
    std::string out;
    for (size_t k = 0; k < sectors.size();) {
        size_t end = k;
        // end + 1 is compared with the size before it is used as an index, so a run that reaches
        // the last element stops there.
        while (end + 1 < sectors.size() && sectors[end + 1] == sectors[end] + 1)
            ++end;
        out += (out.empty() ? "" : ", ") + Num(sectors[k]) +
               (end > k ? "-" + Num(sectors[end]) : std::string());
        // Moves on by at least one element, since end starts at k, so the loop ends.
        k = end + 1;
    }
    return out;
}

std::string FormatStatText(const AreaImage& image, const ImageSummary& s) {
    // Equals the two-space indent plus the 14-wide labels of the inner lines, which puts all
    // values in one column.
    const size_t w = 16;
    std::string out;
    out += Padded("image", w) + EscapeForTerminal(image.label) + "\n";
    out += Padded("area", w) + Hex32(s.fsStart) + ".." + Hex32(s.fsEnd) + ", " +
           Num((long long)s.areaBytes) + " bytes, " + Num(s.sectorsInArea) + " of the " +
           Num(SECTOR_COUNT) + " sectors in it\n";
    out += Padded("image length", w) + FitText(s) + "\n";
    if (s.offset != 0)
        out += Padded("offset", w) + Num((long long)s.offset) + " bytes into the file\n";

    out += "sectors by state (" + Num(SECTOR_COUNT) + ")\n";
    // States with a count of 0 are printed too, so the table has the same rows for every image.
    for (int k = 0; k < CELL_STATE_COUNT; ++k)
        out += "  " + Padded(CellWord(k), 14) + Num(s.cells[k]) + "\n";
    out += "directory entries (" + Num(DIR_ENTRY_COUNT) + ")\n";
    for (int k = 0; k < ENTRY_USE_COUNT; ++k)
        out += "  " + Padded(EntryUseWord((EntryUse)k), 14) + Num(s.entries[k]) + "\n";

    out += Padded("check", w) + CheckVerdictName(s.verdict) + ": " + ProblemCountsText(s.problems) +
           "\n";

    out += "sha256\n";
    out += DigestLine("master block", s.masterBlock, "");
    out += DigestLine("file", s.file, FileNote(image, s));
    out += DigestLine("area", s.area, AreaNote(s));

    // The map's label comes from outside like the image's, so it is escaped before printing.
    std::string map = EscapeForTerminal(image.mapLabel);
    // Without a map nothing is known about failed reads, so the text says how the bytes are
    // counted instead of showing zeros.
    if (!s.haveMap) {
        out += Padded("rescue map", w) + "none read: every byte the image holds counts as read\n";
    } else {
        // A map can have been read without a label to name it; "read" then stands in for the name.
        out += Padded("rescue map", w) + (map.empty() ? std::string("read") : map) + ": " + Unread(s) +
               " sectors of the area unread\n";
        out += "  " + Padded("not tried", 14) + Num((long long)s.notTried.size()) +
               (s.notTried.empty() ? "" : ": " + SectorRangesText(s.notTried)) + "\n";
        out += "  " + Padded("bad", 14) + Num((long long)s.bad.size()) +
               (s.bad.empty() ? "" : ": " + SectorRangesText(s.bad)) + "\n";
    }
    return out;
}

JsonValue StatJsonValue(const AreaImage& image, const ImageSummary& s) {
    // The header carries the format's name, so a change to the fields below that would break
    // readers concerns this string as well.
    JsonValue doc = JsonHeaderValue(image, "flashfs-stat/1");
    doc["source"] = SourceName(s.source);
    doc["offset"] = s.offset;
    // As in every output, a field that does not apply is left out.
    if (s.source != SOURCE_DEVICE)
        doc["image_bytes"] = s.imageBytes;
    doc["area_bytes"] = s.areaBytes;
    // Written for the device too, as "device", where image_bytes is absent.
    doc["image_length"] = FitName(FitOf(s));
    doc["sectors_in_area"] = s.sectorsInArea;
    JsonValue cells = JsonValue::object();
    // The words the text prints serve as keys here, so rewording a state renames its JSON field,
    // and two states with one word would share a key.
    for (int k = 0; k < CELL_STATE_COUNT; ++k)
        cells[CellWord(k)] = s.cells[k];
    doc["sectors"] = cells;
    JsonValue entries = JsonValue::object();
    for (int k = 0; k < ENTRY_USE_COUNT; ++k)
        entries[EntryUseWord((EntryUse)k)] = s.entries[k];
    doc["entries"] = entries;
    doc["verdict"] = CheckVerdictName(s.verdict);
    // Despite the broad name this is the count of errors; warnings are counted apart in the next
    // field.
    doc["problem_count"] = s.errorCount;
    doc["warning_count"] = s.warningCount;
    JsonValue kinds = JsonValue::object();
    // Unlike the sectors and entries above, kinds that did not occur are left out, so a missing
    // key means 0.
    for (int k = 0; k < PROBLEM_KIND_COUNT; ++k)
        if (s.problems[k] > 0)
            kinds[ProblemKindName((ProblemKind)k)] = s.problems[k];
    doc["problem_kinds"] = kinds;
    JsonValue digests = JsonValue::array();
    digests.push_back(DigestValue("master-block", s.masterBlock, ""));
    digests.push_back(DigestValue("file", s.file, FileNote(image, s)));
    digests.push_back(DigestValue("area", s.area, AreaNote(s)));
    doc["digests"] = digests;
    // The object is present whenever a map was read, even with both lists empty. That tells a map
    // with nothing unread from no map at all.
    if (s.haveMap) {
        JsonValue unread = JsonValue::object();
        unread["map"] = image.mapLabel;
        unread["not_tried_count"] = s.notTried.size();
        unread["bad_count"] = s.bad.size();
        unread["not_tried"] = IntsValue(s.notTried);
        unread["bad"] = IntsValue(s.bad);
        doc["unread"] = unread;
    }
    return doc;
}

std::string FormatStatJson(const AreaImage& image, const ImageSummary& s) {
    return FormatJsonDocument(StatJsonValue(image, s));
}
