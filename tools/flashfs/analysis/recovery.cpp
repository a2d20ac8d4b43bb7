#include "recovery.h"


std::string ShownNameBytes(const MasterBlock& mb, int j) {
    if (DirEntryIsLive(mb, j))
        return EntryNameBytes(mb, j);
    const unsigned char* e = DirEntryBytes(mb, j);
    return std::string(reinterpret_cast<const char*>(e) + 1, RemainsNameEnd(mb, j) - 1);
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
