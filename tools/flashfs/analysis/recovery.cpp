#include "recovery.h"

#include <algorithm>


std::string ShownNameBytes(const MasterBlock& mb, int j) {
    if (DirEntryIsLive(mb, j))
        return EntryNameBytes(mb, j);
    const unsigned char* e = DirEntryBytes(mb, j);
    return std::string(reinterpret_cast<const char*>(e) + 1, RemainsNameEnd(mb, j) - 1);
}

namespace {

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
    for (int k = 0; k < f.chain.end.length; ++k) {
        int s = f.chain.sectors[k];
        RecoveryStop why = NotTheFiles(image, s);
        if (why != STOP_NONE) {
            f.stop = why;
            f.stopSector = s;
            f.stopPosition = k;
            break;
        }
        // Offsets within the image; the area starts at byte 0 of it.
        uint64_t from = (uint64_t)s * SECTOR_SIZE;
        uint64_t to = from + SECTOR_SIZE;
        uint64_t areaEnd = from + (uint64_t)(image.fsEnd - SectorAddress(image.fsStart, s));
        // The area's own bytes only: what an image holds past its end is not the device's.
        uint64_t inArea = std::min(to, areaEnd);
        uint64_t held = bytes.size() > from ? std::min<uint64_t>(bytes.size(), inArea) : from;
        // What the image holds of an unread sector is not the device's: a
        // short one counts as missing, as without a map.
        bool unread = held == inArea && SectorUnread(image, s);
        if (unread) {
            f.unread.push_back(s);
            held = from;
        } else if (held > from) {
            f.content.insert(f.content.end(), bytes.begin() + from, bytes.begin() + held);
        }
        f.content.insert(f.content.end(), (size_t)(to - held), MISSING_BYTE);
        if (held < inArea && !unread)
            f.missing.push_back(s);
        if (inArea < to) {
            f.cutSector = s;
            f.cutBytes = (int)(inArea - from);
        }
    }
    return f;
}

bool RecoveredWhole(const RecoveredFile& f) {
    return f.end.sound && f.stop == STOP_NONE && f.missing.empty() && f.unread.empty() &&
           f.cutSector < 0;
}
