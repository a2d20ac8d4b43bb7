#include "recovery.h"


EntryUse EntryUseOf(const MasterBlock& mb, int j) {
    if (DirEntryIsLive(mb, j))
        return ENTRY_LIVE;
    if (!DirEntryHoldsRemains(mb, j))
        return ENTRY_BLANK;
    return DirEntryBytes(mb, j)[0] == 0x00 ? ENTRY_DELETED : ENTRY_ERASED;
}

bool EntryTaken(const MasterBlock& mb, int j, bool unusedToo) {
    EntryUse use = EntryUseOf(mb, j);
    return use == ENTRY_LIVE || (unusedToo && use != ENTRY_BLANK);
}

const char* EntryUseWord(EntryUse use) {
    switch (use) {
        case ENTRY_LIVE: return "live";
        case ENTRY_DELETED: return "deleted";
        case ENTRY_ERASED: return "erased";
        case ENTRY_BLANK: return "blank";
    }
    return "?";
}

std::string ShownNameBytes(const MasterBlock& mb, int j) {
    if (DirEntryIsLive(mb, j))
        return EntryNameBytes(mb, j);
    const unsigned char* e = DirEntryBytes(mb, j);
    int n = 1;
    while (n < DE_NAME_MAX && e[n] != 0x00)
        ++n;
    return std::string(reinterpret_cast<const char*>(e) + 1, n - 1);
}

RecoveredFile RecoverFile(const AreaImage& image, const std::vector<unsigned char>& bytes, int j) {
    RecoveredFile f;
    f.first = DirEntryFirstSector(image.block, j);
    // The same walk for every entry, in use or not: ListEntryChain would
    // give a deleted entry no sectors at all.
    f.chain = ListChain(image.block, f.first);
    f.end = DescribeChainEnd(f.first, f.chain);
    f.outsideSector = FirstSectorOutside(f.chain, image.fsStart, image.fsEnd, f.outsidePosition);
    f.pastImageSector = -1;
    f.pastImagePosition = -1;
    for (int k = 0; k < f.chain.end.length; ++k) {
        const unsigned char* p = SectorInImage(bytes, f.chain.sectors[k]);
        if (p == nullptr) {
            f.pastImageSector = f.chain.sectors[k];
            f.pastImagePosition = k;
            break;
        }
        f.content.insert(f.content.end(), p, p + SECTOR_SIZE);
    }
    return f;
}

bool RecoveredWhole(const RecoveredFile& f) {
    return f.end.sound && f.outsideSector < 0 && f.pastImageSector < 0;
}
