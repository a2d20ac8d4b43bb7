/*
 * Words what went wrong when files or raw sectors were recovered, as parts joined by "; ". The
 * notes for recovered files, raw sectors and salvaged files share ShortfallText, so filled bytes
 * are described alike in each. A part with nothing to report is left out, but the two notes for
 * standard error end with a sector count and so are never empty.
 */
#include "recovery_words.h"

#include <algorithm>
#include <cstdio>

#include "cell_words.h"
#include "check_words.h"
#include "read_words.h"

namespace {

// Puts the noun before the numbers, "sector 5" or "sectors 5, 6". Callers check for an empty list
// where one can occur, since it would give a bare "sectors ".
std::string SectorList(const std::vector<int>& sectors) {
    std::string list;
    for (int s : sectors)
        list += (list.empty() ? "" : ", ") + std::to_string(s);
    return (sectors.size() == 1 ? "sector " : "sectors ") + list;
}

const char* StopText(RecoveryStop stop) {
    switch (stop) {
    case STOP_MASTER_BLOCK: return "the master block";
    case STOP_SYSTEM: return "a system sector, no file's";
    case STOP_INVALID: return "an invalid sector, no file's";
    case STOP_OUTSIDE_AREA: return "past the area's end";
    case STOP_NONE: break;
    }
    return "";
}

}  // namespace

std::string RecoveryNote(const RecoveredFile& f) {
    std::string out;
    // Puts the separator before each part but the first, so the parts below can be left out
    // freely.
    auto add = [&](const std::string& part) { out += (out.empty() ? "" : "; ") + part; };
    // A broken chain and an early stop are separate facts, and a file can have both.
    if (!f.end.sound)
        add("chain broken: " + ChainEndText(f.end));
    if (f.stop != STOP_NONE)
        add("content stops before sector " + std::to_string(f.stopSector) + " (position " +
            std::to_string(f.stopPosition) + "), " + StopText(f.stop));
    // The file's own fields are copied into a Shortfall so that the wording comes from the shared
    // function.
    Shortfall lack;
    lack.missing = f.missing;
    lack.unread = f.unread;
    lack.cutSector = f.cutSector;
    lack.cutBytes = f.cutBytes;
    std::string filled = ShortfallText(lack);
    if (!filled.empty())
        add(filled);
    // A sector the map calls unread is all filler: it was not read.
    size_t n = f.content.size() / SECTOR_SIZE;
    // The limit matters because the sizes are unsigned: more unread sectors than content would
    // wrap n - holes to a huge count. With 4 sectors of content and 1 unread, the note says "3
    // sectors read and 1 filled".
    size_t holes = std::min(f.unread.size(), n);
    std::string count = std::to_string(n - holes) + (n - holes == 1 ? " sector" : " sectors") + " read";
    if (holes > 0)
        count += " and " + std::to_string(holes) + " filled";
    add(count);
    return out;
}

std::string ShortfallText(const Shortfall& f) {
    std::string out;
    auto add = [&](const std::string& part) { out += (out.empty() ? "" : "; ") + part; };
    // A sector the map marks unread is filled whole; that the image also
    // lacks it would say nothing more.
    std::vector<int> missing;
    // With 8 and 9 missing and 9 also unread, the first part names only 8 and the second names 9.
    for (int s : f.missing)
        if (std::find(f.unread.begin(), f.unread.end(), s) == f.unread.end())
            missing.push_back(s);
    if (!missing.empty())
        add("the image ends before " + SectorList(missing) + (missing.size() == 1 ? " does" : " do") +
            " (a short dump): filled with 0xFF where it has no bytes");
    if (!f.unread.empty())
        add("the rescue map marks " + SectorList(f.unread) +
            " unread (never tried, or every read failed): filled with 0xFF");
    // A negative cutSector means that no sector is cut. Otherwise cutBytes is how many bytes lie
    // inside the area: at 100, the fill starts at byte 100 and covers SECTOR_SIZE - 100 bytes.
    if (f.cutSector >= 0)
        add("sector " + std::to_string(f.cutSector) + " runs past the area's end: its last " +
            std::to_string(SECTOR_SIZE - f.cutBytes) + " bytes, from byte " +
            std::to_string(f.cutBytes) + ", filled with 0xFF");
    return out;
}

std::string RawSectorsNote(const RawSectorFacts& f) {
    std::string out = ShortfallText(f.shortfall);
    // The count is added even when nothing is lacking, as in "2 sectors written".
    return out + (out.empty() ? "" : "; ") + std::to_string(f.count) +
           (f.count == 1 ? " sector" : " sectors") + " written";
}

std::string OutsideAreaText(const AreaImage& image, const RawSectorFacts& f) {
    char end[16];
    snprintf(end, sizeof end, "0x%08X", (unsigned)image.fsEnd);
    // The verb follows the list's length, as the noun in SectorList does: "sector 490 lies",
    // "sectors 490, 491 lie".
    return SectorList(f.outside) + (f.outside.size() == 1 ? " lies" : " lie") +
           " past the area's end (" + end +
           "): the device has no bytes there; nothing written";
}

std::string SalvageText(const MasterBlock& mb, const SalvagedFile& f) {
    std::string out;
    // An orphan run belongs to no entry, so it is described by its run through check's wording.
    // The other branch relies on f.entry and f.first instead.
    if (f.kind == SALVAGE_ORPHAN_RUN) {
        out = "orphan run: " + ProblemText(mb, f.run, NAME_UTF8);
        std::string lack = ShortfallText(f.shortfall);
        if (!lack.empty())
            out += "; " + lack;
    } else {
        out = std::string(EntryUseWord(EntryUseOf(mb, f.entry))) + " entry " +
              std::to_string(f.entry) + " starts at sector " + std::to_string(f.first) +
              ", which the FAT marks free now: its chain was freed, so only this first sector "
              "is left of it";
        std::string lack = ShortfallText(f.shortfall);
        if (!lack.empty())
            out += "; " + lack;
    }
    return out;
}
