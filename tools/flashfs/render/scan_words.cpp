/*
 * Puts the scan's summary into words for a terminal or into a JSON document, and tells how an area
 * read at an offset lies in its dump. Both formats walk summary.best in the order it comes, so the
 * ranking must be settled before the call. Offsets in the scan text and in the dump note go
 * through OffsetText, so that a reader can hand a printed one straight back to --offset. The
 * functions keep no state between calls and change nothing they are given.
 */
#include "scan_words.h"

#include <cinttypes>
#include <cstdio>

#include "json_out.h"
#include "names.h"

namespace {

// Only exactly 1 takes the singular, so zero reads "0 links". Callers cast int counts to uint64_t,
// so a count must not be negative: it would wrap to a huge number.
std::string Count(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The bytes of the area the dump holds: the area, or less when the dump ends first.
uint64_t AreaBytesHeld(const AreaImage& image) {
    // fsEnd is one past the area's last byte, so the difference is the length. The cast comes
    // before the subtraction to work it out in 64 bits.
    uint64_t area = (uint64_t)image.fsEnd - image.fsStart;
    return image.imageBytes < area ? image.imageBytes : area;
}

std::string BlockFactsText(const ScanSummary& summary, const BlockFacts& f) {
    std::string out = "--offset " + OffsetText(f.offset) + "  score " + std::to_string(f.score) +
                      ": FAT " + std::to_string(f.fatSound) + "/" +
                      std::to_string(SECTOR_COUNT - 1) + " markers or sectors (" +
                      Count((uint64_t)f.fatLinks, "link", "links") + "); ";
    // With no live entries the shares below would all read "0/0", so the line ends here, and the
    // clean count is set against the whole directory.
    if (f.liveEntries == 0)
        return out + "no entries in use, " + std::to_string(f.cleanUnused) + "/" +
               std::to_string(DIR_ENTRY_COUNT) + " entries clean";
    // Shares are of the live entries: 2 printable names among 3 entries in use read "2/3 names
    // printable".
    auto of = [&](int n) { return std::to_string(n) + "/" + std::to_string(f.liveEntries); };
    out += Count((uint64_t)f.liveEntries, "entry", "entries") + " in use: " +
           of(f.printableNames) + " names printable, " + of(f.fileFirstSectors) +
           " first sectors on file sectors, " + of(f.soundChains) + " chains end at FAT_END, " +
           Count((uint64_t)f.sharedSectors, "sector", "sectors") + " shared; " +
           std::to_string(f.cleanUnused) + "/" + std::to_string(DIR_ENTRY_COUNT - f.liveEntries) +
           " unused entries clean";
    // A negative highestSector means there is no sector to name; 0 would still be named.
    if (f.highestSector >= 0)
        out += "; the chains reach sector " + std::to_string(f.highestSector) +
               (DumpHoldsChains(summary, f) ? ", inside the dump" : ", past the dump's end");
    return out;
}

}  // namespace

std::string OffsetText(uint64_t offset) {
    if (offset == 0)
        return "0";
    // The longest result is "0x", 16 digits and the closing zero, 19 characters, so 32 cannot
    // truncate.
    char text[32];
    snprintf(text, sizeof text, "0x%" PRIX64, offset);
    return text;
}

std::string DumpAreaText(const AreaImage& image) {
    if (!image.atOffset)
        return "";
    uint64_t area = (uint64_t)image.fsEnd - image.fsStart;
    uint64_t held = AreaBytesHeld(image);
    std::string out = "read at --offset " + OffsetText(image.offset) + ": ";
    // imageBytes is taken as counted from the offset. For an area of 1000 bytes, 600 held ends
    // here as a short file, 1000 gives "to the end of the file", and 1500 goes on to tell of 500
    // bytes past the area. After this test held equals area.
    if (held < area)
        return out + "the file holds " + std::to_string(held) + " of the area's " +
               std::to_string(area) + " bytes from there, to its end";
    out += "the area is the " + std::to_string(area) + " bytes from there";
    if (image.imageBytes == held)
        return out + ", to the end of the file";
    return out + "; the dump goes on " + std::to_string(image.imageBytes - held) +
           " bytes past the area, as a larger dump does (nothing reads them)";
}

std::string FormatScanText(const std::string& label, const ScanSummary& summary) {
    // The label is a path from outside, so it is escaped before it reaches a terminal. The JSON
    // keeps it as given, "-" included.
    std::string name = EscapeForTerminal(label == "-" ? std::string("standard input") : label);
    std::string out = name + ": " + Count(summary.dumpBytes, "byte", "bytes") + ", " +
                      Count(summary.blocks, "block", "blocks") + " at 4 KiB steps; ";
    if (summary.plausibleCount == 0) {
        out += "no plausible master block\n";
    } else {
        out += Count(summary.plausibleCount, "plausible master block", "plausible master blocks") +
               (summary.plausibleCount > 1 ? ", best first" : "") +
               " (plausible, not proven: give the offset to check, ls or cat to see what is there)\n";
        for (const BlockFacts& f : summary.best)
            out += BlockFactsText(summary, f) + "\n";
        // best may hold fewer blocks than were counted: 12 plausible with 10 listed gives "... 2
        // more not shown". The test also keeps the unsigned subtraction from wrapping.
        if (summary.plausibleCount > summary.best.size())
            out += "... " + std::to_string(summary.plausibleCount - summary.best.size()) +
                   " more not shown\n";
    }
    // "more" is used only when plausible blocks were told of above. firstShort is used only under
    // this test, here and in the JSON.
    if (summary.shortCount > 0)
        out += (summary.plausibleCount > 0
                    ? Count(summary.shortCount, "more block has", "more blocks have")
                    : Count(summary.shortCount, "block has", "blocks have")) +
               " FAT entry 0 = FAT_SYSTEM but too little else of a master block (the first at "
               "--offset " +
               OffsetText(summary.firstShort) + ")\n";
    return out;
}

std::string FormatScanJson(const std::string& label, const ScanSummary& summary) {
    JsonValue doc = JsonValue::object();
    doc["format"] = "flashfs-scan/1";
    doc["dump"] = label;
    doc["dump_bytes"] = summary.dumpBytes;
    doc["blocks"] = summary.blocks;
    // This is the full count, which can exceed the length of candidates; a reader compares the two
    // to see that the list was cut.
    doc["plausible_count"] = summary.plausibleCount;
    JsonValue list = JsonValue::array();
    for (const BlockFacts& f : summary.best) {
        JsonValue v = JsonValue::object();
        v["offset"] = f.offset;
        v["offset_text"] = OffsetText(f.offset);
        v["score"] = f.score;
        v["fat_sound"] = f.fatSound;
        v["fat_links"] = f.fatLinks;
        v["live_entries"] = f.liveEntries;
        v["printable_names"] = f.printableNames;
        v["file_first_sectors"] = f.fileFirstSectors;
        v["sound_chains"] = f.soundChains;
        v["shared_sectors"] = f.sharedSectors;
        v["clean_unused"] = f.cleanUnused;
        if (f.highestSector >= 0)
            v["highest_sector"] = f.highestSector;
        // Written for each candidate, even one without highest_sector, where the text says nothing
        // about the chains' reach.
        v["dump_holds_chains"] = DumpHoldsChains(summary, f);
        list.push_back(v);
    }
    doc["candidates"] = list;
    doc["short_count"] = summary.shortCount;
    if (summary.shortCount > 0)
        doc["first_short"] = summary.firstShort;
    // Constant: a scan ranks blocks by plausibility and never proves one, however high its score.
    doc["proven"] = false;
    return FormatJsonDocument(doc);
}
