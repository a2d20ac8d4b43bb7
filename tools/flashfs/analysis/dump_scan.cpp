#include "dump_scan.h"

#include <algorithm>
#include <cstring>

#include "chain_walk.h"
#include "names.h"
#include "vocabulary.h"

namespace {

// Terminated, not empty, and every character a printable one of code page
// 932: no byte that starts no character, no C0 or C1 control, no DEL.
bool NamePrintable(const MasterBlock& mb, int j) {
    int n = DirEntryNameLength(mb, j);
    if (n == 0 || n >= DE_NAME_MAX)
        return false;
    for (const NameUnit& u : DecodeCp932(DirEntryBytes(mb, j), n)) {
        if (!u.valid || u.codePoint < 0x20 || (u.codePoint >= 0x7F && u.codePoint <= 0x9F))
            return false;
    }
    return true;
}

bool FileSector(const MasterBlock& mb, uint16_t s) {
    if (!IsSectorIndex(s) || s == 0)
        return false;
    FatValueKind k = ClassifyFatValue(FatEntry(mb, s));
    return k == FAT_VALUE_LINK || k == FAT_VALUE_END;
}

bool UnusedAndClean(const MasterBlock& mb, int j) {
    const unsigned char* e = DirEntryBytes(mb, j);
    bool allFF = true, allZero = true;
    for (int k = 0; k < DIR_ENTRY_SIZE; ++k) {
        allFF = allFF && e[k] == 0xFF;
        allZero = allZero && e[k] == 0x00;
    }
    return allFF || allZero;
}

// Points out of `points` for `part` of `whole`; a whole of 0 gives them all.
int Share(int part, int whole, int points) {
    return whole == 0 ? points : points * part / whole;
}

}  // namespace

bool MayBeMasterBlock(const unsigned char* block) {
    return ReadU16LE(block + MB_FAT_OFFSET) == FAT_SYSTEM;
}

BlockFacts ScoreBlock(const unsigned char* block, uint64_t offset) {
    MasterBlock mb;
    std::memcpy(mb.bytes, block, SECTOR_SIZE);
    BlockFacts f{};
    f.offset = offset;
    f.highestSector = -1;
    f.fat0System = FatEntry(mb, 0) == FAT_SYSTEM;
    for (int s = 1; s < SECTOR_COUNT; ++s) {
        FatValueKind k = ClassifyFatValue(FatEntry(mb, s));
        f.fatSound += k != FAT_VALUE_NO_SECTOR;
        f.fatLinks += k == FAT_VALUE_LINK && FatEntry(mb, s) != 0;
    }
    uint8_t onChains[SECTOR_COUNT] = {};
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
        if (!DirEntryIsLive(mb, j)) {
            f.cleanUnused += UnusedAndClean(mb, j);
            continue;
        }
        ++f.liveEntries;
        f.printableNames += NamePrintable(mb, j);
        uint16_t first = DirEntryFirstSector(mb, j);
        f.fileFirstSectors += first == FAT_END || FileSector(mb, first);
        bool throughZero = false;
        ChainList walk = ListChain(mb, first);
        for (int k = 0; k < walk.end.length; ++k)
            throughZero = throughZero || walk.sectors[k] == 0;
        if (walk.end.stop != CHAIN_END || throughZero)
            continue;
        ++f.soundChains;
        for (int k = 0; k < walk.end.length; ++k) {
            if (onChains[walk.sectors[k]]++ == 1)
                ++f.sharedSectors;
            f.highestSector = std::max<int>(f.highestSector, walk.sectors[k]);
        }
    }
    // The FAT counts for 400 points, the directory for 600. An empty
    // directory earns its share only by being cleanly unused, so that a
    // formatted but empty area still ranks below one that holds files.
    int fatPoints = Share(f.fatSound, SECTOR_COUNT - 1, 400);
    int dirPoints;
    if (f.liveEntries == 0) {
        dirPoints = Share(f.cleanUnused, DIR_ENTRY_COUNT, 300);
    } else {
        dirPoints = Share(f.printableNames, f.liveEntries, 150) +
                    Share(f.fileFirstSectors, f.liveEntries, 150) +
                    Share(f.soundChains, f.liveEntries, 200) +
                    Share(f.cleanUnused, DIR_ENTRY_COUNT - f.liveEntries, 100);
        dirPoints -= std::min(dirPoints, 2 * f.sharedSectors);
    }
    f.score = f.fat0System ? fatPoints + dirPoints : 0;
    // The bar: the master block's own FAT entry, a FAT of nine values in
    // ten that a FAT can hold, and a directory that is either cleanly empty
    // or mostly names with chains that could be files.
    bool fatOk = f.fatSound * 10 >= (SECTOR_COUNT - 1) * 9;
    bool dirOk = f.liveEntries == 0 ? f.cleanUnused == DIR_ENTRY_COUNT
                                    : f.printableNames * 2 > f.liveEntries &&
                                          f.fileFirstSectors * 2 > f.liveEntries;
    f.plausible = f.fat0System && fatOk && dirOk;
    return f;
}

void AddScannedBlock(ScanSummary& summary, const BlockFacts& facts) {
    if (!facts.plausible) {
        if (facts.fat0System && summary.shortCount++ == 0)
            summary.firstShort = facts.offset;
        return;
    }
    ++summary.plausibleCount;
    auto better = [](const BlockFacts& a, const BlockFacts& b) {
        return a.score != b.score ? a.score > b.score : a.offset < b.offset;
    };
    std::vector<BlockFacts>& best = summary.best;
    if ((int)best.size() == SCAN_KEEP && !better(facts, best.back()))
        return;
    best.insert(std::upper_bound(best.begin(), best.end(), facts, better), facts);
    if ((int)best.size() > SCAN_KEEP)
        best.pop_back();
}

bool DumpHoldsChains(const ScanSummary& summary, const BlockFacts& facts) {
    if (facts.highestSector < 0)
        return true;
    uint64_t need = (uint64_t)(facts.highestSector + 1) * SECTOR_SIZE;
    return facts.offset <= summary.dumpBytes && summary.dumpBytes - facts.offset >= need;
}
