/*
 * Reads sectors out of an area image and notes what could not be had. TakeAreaSector does the
 * reading for whole files, orphan runs and raw sector lists alike, and puts filler where bytes are
 * lacking. RecoverFile follows one entry's chain through it, and SalvageOrphans gathers the orphan
 * runs that check found together with the entries whose first sector is now free. The callers keep
 * the missing, unread and cut sectors beside the content, and the tests for wholeness rest on
 * those notes.
 */
#include "recovery.h"

#include <algorithm>


std::string ShownNameBytes(const MasterBlock& mb, int j) {
    if (DirEntryIsLive(mb, j))
        return EntryNameBytes(mb, j);
    const unsigned char* e = DirEntryBytes(mb, j);
    // Byte 0 of an entry not in use is left out of its name. RemainsNameEnd counts from the
    // entry's start, hence the minus 1: an end of 9 gives bytes 1 to 8, and an end of 1 an empty
    // name.
    return std::string(reinterpret_cast<const char*>(e) + 1, RemainsNameEnd(mb, j) - 1);
}

namespace {

// The order decides the reason given. Sector 0 is tested before its FAT value, because the master
// block's own entry is FAT_SYSTEM and would otherwise be reported as STOP_SYSTEM.
RecoveryStop NotTheFiles(const AreaImage& image, int s) {
    if (!SectorInArea(image.fsStart, image.fsEnd, s))
        return STOP_OUTSIDE_AREA;
    if (s == 0)
        return STOP_MASTER_BLOCK;
    FatValueKind v = ClassifyFatValue(FatEntry(image.block, s));
    if (v == FAT_VALUE_SYSTEM)
        return STOP_SYSTEM;
    if (v == FAT_VALUE_INVALID)
        return STOP_INVALID;
    return STOP_NONE;
}

}  // namespace

RecoveredFile RecoverFile(const AreaImage& image, const std::vector<unsigned char>& bytes, int j) {
    RecoveredFile f;
    f.first = DirEntryFirstSector(image.block, j);
    // The same walk for every entry, in use or not: ListEntryChain would
    // give a deleted entry no sectors at all.
    f.chain = ListChain(image.block, f.first);
    f.end = DescribeChainEnd(f.first, f.chain);
    f.stop = STOP_NONE;
    f.stopSector = -1;
    f.stopPosition = -1;
    f.cutSector = -1;
    f.cutBytes = 0;
    // A sector that cannot be the file's ends the reading, while a missing or unread one is filled
    // and passed over. A chain 5, 6, 0 stops at position 2 with STOP_MASTER_BLOCK and leaves two
    // sectors of content.
    for (int k = 0; k < f.chain.end.length; ++k) {
        int s = f.chain.sectors[k];
        RecoveryStop why = NotTheFiles(image, s);
        if (why != STOP_NONE) {
            f.stop = why;
            f.stopSector = s;
            f.stopPosition = k;
            break;
        }
        SectorTake took = TakeAreaSector(image, bytes, s, f.content);
        if (took.unread)
            f.unread.push_back(s);
        if (took.missing)
            f.missing.push_back(s);
        if (took.cutBytes < SECTOR_SIZE) {
            f.cutSector = s;
            f.cutBytes = took.cutBytes;
        }
    }
    return f;
}

// The end and the stop tell whether the chain itself was good; the other three tell whether filler
// stands in the content. A file that fails here may still have content.
bool RecoveredWhole(const RecoveredFile& f) {
    return f.end.sound && f.stop == STOP_NONE && f.missing.empty() && f.unread.empty() &&
           f.cutSector < 0;
}

// Appends exactly SECTOR_SIZE bytes to out, so position k of a chain begins at k * SECTOR_SIZE in
// the content. The sector must lie in the area: RecoverFile and DescribeRawSectors test that
// first, and ReadRun relies on check.
SectorTake TakeAreaSector(const AreaImage& image, const std::vector<unsigned char>& bytes, int s,
                          std::vector<unsigned char>& out) {
    // Offsets within the image; the area starts at byte 0 of it.
    uint64_t from = (uint64_t)s * SECTOR_SIZE;
    uint64_t to = from + SECTOR_SIZE;
    // If the area ends 1000 bytes into the sector, cutBytes becomes 1000 and the other 3096 bytes
    // are filler even when the image holds them.
    uint64_t areaEnd = from + (uint64_t)(image.fsEnd - SectorAddress(image.fsStart, s));
    // The area's own bytes only: what an image holds past its end is not the device's.
    uint64_t inArea = std::min(to, areaEnd);
    SectorTake took;
    took.cutBytes = (int)(inArea - from);
    // Kept between from and inArea. For sector 2 of a 10000-byte image, from is 8192 and held is
    // 10000: 1808 bytes are taken, 2288 are filler, and the sector is missing.
    uint64_t held = bytes.size() > from ? std::min<uint64_t>(bytes.size(), inArea) : from;
    // A sector the image is too short for is missing, map or not. What it
    // holds of one the map calls unread is filler, so none of it is taken.
    took.missing = held < inArea;
    // A sector of which the image holds no byte is missing but not unread. One that is held in
    // part can be both.
    took.unread = held > from && SectorUnread(image, s);
    if (took.unread)
        held = from;
    if (held > from)
        out.insert(out.end(), bytes.begin() + from, bytes.begin() + held);
    out.insert(out.end(), (size_t)(to - held), MISSING_BYTE);
    return took;
}

namespace {

bool Listed(const std::vector<int>& list, int s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

// A sector is listed once however often it is read.
void NoteTake(Shortfall& f, int s, const SectorTake& took) {
    if (took.unread && !Listed(f.unread, s))
        f.unread.push_back(s);
    if (took.missing && !Listed(f.missing, s))
        f.missing.push_back(s);
    // One pair of fields is enough, since the area's end can fall inside one sector at most.
    if (took.cutBytes < SECTOR_SIZE) {
        f.cutSector = s;
        f.cutBytes = took.cutBytes;
    }
}

}  // namespace

bool ShortfallNone(const Shortfall& f) {
    return f.missing.empty() && f.unread.empty() && f.cutSector < 0;
}

RawSectorFacts DescribeRawSectors(const AreaImage& image, const std::vector<unsigned char>& bytes,
                                  const std::vector<SectorSpan>& list) {
    RawSectorFacts facts;
    // Each sector is looked at once: a list may name the same ones many times.
    bool seen[SECTOR_COUNT] = {};
    std::vector<unsigned char> scratch;
    for (const SectorSpan& span : list) {
        // Repeats count here, unlike in the lists below: spans 3 to 5 and 4 to 6 give a count of
        // 6, though four sectors are looked at.
        facts.count += (uint64_t)(span.last - span.first + 1);
        // seen is indexed by s as it stands, so the spans must stay within 0 to SECTOR_COUNT - 1.
        for (int s = span.first; s <= span.last; ++s) {
            if (seen[s])
                continue;
            seen[s] = true;
            if (!SectorInArea(image.fsStart, image.fsEnd, s)) {
                facts.outside.push_back(s);
                continue;
            }
            // The bytes are thrown away; the take is made for its flags alone.
            scratch.clear();
            NoteTake(facts.shortfall, s, TakeAreaSector(image, bytes, s, scratch));
        }
    }
    return facts;
}

namespace {

SalvagedFile ReadRun(const AreaImage& image, const std::vector<unsigned char>& bytes,
                     const Problem& run) {
    SalvagedFile f;
    f.kind = SALVAGE_ORPHAN_RUN;
    f.first = run.sector;
    f.entry = -1;
    // The run gets the index of the first former entry that starts at its head. If none does,
    // entry stays -1.
    for (int j : run.formerEntries)
        if (DirEntryFirstSector(image.block, j) == run.sector) {
            f.entry = j;
            break;
        }
    f.run = run;
    f.freed = RecoveredFile{};
    f.sectors = run.sectors;
    // check's orphans lie in the area, so every sector has bytes to take.
    for (int s : run.sectors)
        NoteTake(f.shortfall, s, TakeAreaSector(image, bytes, s, f.content));
    return f;
}

SalvagedFile ReadFreed(const AreaImage& image, const std::vector<unsigned char>& bytes, int j) {
    SalvagedFile f;
    f.kind = SALVAGE_FREED_ENTRY;
    f.first = DirEntryFirstSector(image.block, j);
    f.entry = j;
    f.run = Problem{};
    f.freed = RecoverFile(image, bytes, j);
    // The chain may go on past the sector where reading stopped, so the content's size tells how
    // many were taken: two sectors of content from a chain of four list the first two.
    for (size_t k = 0; k < f.freed.content.size() / SECTOR_SIZE; ++k)
        f.sectors.push_back(f.freed.chain.sectors[k]);
    f.shortfall.missing = f.freed.missing;
    f.shortfall.unread = f.freed.unread;
    f.shortfall.cutSector = f.freed.cutSector;
    f.shortfall.cutBytes = f.freed.cutBytes;
    f.content = f.freed.content;
    return f;
}

}  // namespace

std::vector<SalvagedFile> SalvageOrphans(const AreaImage& image,
                                         const std::vector<unsigned char>& bytes,
                                         const std::vector<Problem>& problems) {
    const MasterBlock& mb = image.block;
    std::vector<SalvagedFile> out;
    for (const Problem& p : problems)
        if (p.kind == PROBLEM_ORPHAN)
            out.push_back(ReadRun(image, bytes, p));
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
        EntryUse use = EntryUseOf(mb, j);
        uint16_t first = DirEntryFirstSector(mb, j);
        // IsSectorIndex comes before the FAT lookup because first is whatever the entry stores. A
        // first sector whose FAT value is no longer FAT_FREE is skipped, as another chain may use
        // it now.
        if ((use == ENTRY_DELETED || use == ENTRY_ERASED) && IsSectorIndex(first) && first != 0 &&
            SectorInArea(image.fsStart, image.fsEnd, first) && FatEntry(mb, first) == FAT_FREE)
            out.push_back(ReadFreed(image, bytes, j));
    }
    // Stable, so that at the same first sector orphan runs stay ahead of freed entries, and freed
    // entries stay in index order.
    std::stable_sort(out.begin(), out.end(), [](const SalvagedFile& a, const SalvagedFile& b) {
        return a.first < b.first;
    });
    return out;
}

// A freed entry's shortfall does not tell how its walk ended or whether reading stopped early, so
// the full test is needed for it.
bool SalvagedWhole(const SalvagedFile& f) {
    if (f.kind == SALVAGE_FREED_ENTRY)
        return RecoveredWhole(f.freed);
    return ShortfallNone(f.shortfall);
}
