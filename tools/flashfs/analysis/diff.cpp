#include "diff.h"

#include <cstring>

#include "names.h"
#include "sector_map.h"

namespace {

DiffEntrySide SideOf(const MasterBlock& mb, int j) {
    return {EntryNameBytes(mb, j), DirEntryFirstSector(mb, j), ListEntryChain(mb, j)};
}

bool SameChain(const ChainList& a, const ChainList& b) {
    return a.end.length == b.end.length && a.end.value == b.end.value &&
           std::memcmp(a.sectors, b.sectors, sizeof a.sectors[0] * a.end.length) == 0;
}

// False when entry j is not live in either image or nothing of it changed.
bool CompareEntry(const MasterBlock& a, const MasterBlock& b, int j, EntryDiff& d) {
    bool wasLive = DirEntryIsLive(a, j), isLive = DirEntryIsLive(b, j);
    if (!wasLive && !isLive)
        return false;
    d = EntryDiff{j, ENTRY_LIVE_CHANGED, {}, {}, false, false, false, false};
    if (wasLive)
        d.was = SideOf(a, j);
    if (isLive)
        d.now = SideOf(b, j);
    if (!wasLive || !isLive) {
        d.kind = wasLive ? ENTRY_STOPPED_LIVE : ENTRY_BECAME_LIVE;
        return true;
    }
    const ChainEnd &oldEnd = d.was.walk.end, &newEnd = d.now.walk.end;
    d.nameChanged = d.was.name != d.now.name;
    d.firstChanged = d.was.first != d.now.first;
    d.lengthChanged = oldEnd.length != newEnd.length ||
                      (oldEnd.stop == CHAIN_END) != (newEnd.stop == CHAIN_END);
    d.chainChanged = !SameChain(d.was.walk, d.now.walk);
    return d.nameChanged || d.firstChanged || d.lengthChanged || d.chainChanged;
}

}  // namespace

DiffFacts CompareImages(const AreaImage& oldImage, const AreaImage& newImage) {
    DiffFacts facts;
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
        EntryDiff d;
        if (CompareEntry(oldImage.block, newImage.block, j, d))
            facts.entries.push_back(d);
    }
    SectorMap oldMap = BuildSectorMap(oldImage.block, oldImage.fsStart, oldImage.fsEnd, -1);
    SectorMap newMap = BuildSectorMap(newImage.block, newImage.fsStart, newImage.fsEnd, -1);
    SectorOwners oldOwners = FindSectorOwners(oldImage.block);
    SectorOwners newOwners = FindSectorOwners(newImage.block);
    for (int s = 0; s < SECTOR_COUNT; ++s) {
        DiffCellSide was{oldMap.state[s], oldOwners.entry[s], (int)oldMap.position[s]};
        DiffCellSide now{newMap.state[s], newOwners.entry[s], (int)newMap.position[s]};
        if (was.state != now.state || was.decider != now.decider || was.position != now.position)
            facts.sectors.push_back({s, was, now});
    }
    return facts;
}
