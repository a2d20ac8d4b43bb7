/*
 * Compares two images of the area in two layers and collects the differences as plain facts.
 * CompareImages sets the master blocks against each other, first the directory entries by index,
 * then the cells of the two sector maps. CompareContents needs the images' bytes as well and goes
 * past the master block, sector by sector and then file by file along the chains. AnyDifference
 * sums up a finished DiffFacts.
 */
#include "diff.h"

#include <cstring>

#include "names.h"
#include "recovery.h"
#include "sector_map.h"

namespace {

DiffEntrySide SideOf(const MasterBlock& mb, int j) {
    return {EntryNameBytes(mb, j), DirEntryFirstSector(mb, j), ListEntryChain(mb, j)};
}

// The lengths must match before memcmp runs, since it reads end.length sectors from both lists.
// What the arrays hold past that length does not count.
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
    // With one side live there is nothing to compare, so the four flags stay false and the other
    // side stays empty.
    if (!wasLive || !isLive) {
        d.kind = wasLive ? ENTRY_STOPPED_LIVE : ENTRY_BECAME_LIVE;
        return true;
    }
    const ChainEnd &oldEnd = d.was.walk.end, &newEnd = d.now.walk.end;
    d.nameChanged = d.was.name != d.now.name;
    d.firstChanged = d.was.first != d.now.first;
    // Chains 5, 6, 7 and 5, 8, 7 that both reach FAT_END differ in chainChanged alone. If one of
    // two equally long walks stops for another reason, lengthChanged is set too.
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
        // Position counts by itself: a sector that moves from position 2 to 3 of the same entry's
        // chain is listed though its state is unchanged.
        if (was.state != now.state || was.decider != now.decider || was.position != now.position)
            facts.sectors.push_back({s, was, now});
    }
    // Empty bytes make both sources CONTENT_BLOCK_ONLY, so this fills in sources and sizes and
    // compares no content.
    facts.content = CompareContents(oldImage, {}, false, newImage, {}, false);
    return facts;
}

namespace {

ContentSource SourceOf(const std::vector<unsigned char>& bytes, bool isDevice) {
    if (isDevice)
        return CONTENT_DEVICE;
    // The division drops a partial sector: 8191 bytes count as the master block alone, 8192 as a
    // whole image.
    return bytes.size() / SECTOR_SIZE > 1 ? CONTENT_WHOLE : CONTENT_BLOCK_ONLY;
}

}  // namespace

ContentFacts CompareContents(const AreaImage& oldImage, const std::vector<unsigned char>& oldBytes,
                             bool oldIsDevice, const AreaImage& newImage,
                             const std::vector<unsigned char>& newBytes, bool newIsDevice) {
    ContentFacts c{};
    c.oldSource = SourceOf(oldBytes, oldIsDevice);
    c.newSource = SourceOf(newBytes, newIsDevice);
    // The device gives the master block alone.
    c.oldSize = oldIsDevice || oldBytes.empty() ? SECTOR_SIZE : oldBytes.size();
    c.newSize = newIsDevice || newBytes.empty() ? SECTOR_SIZE : newBytes.size();
    // A partial last sector is not counted: 10000 bytes give 2 sectors, and the last 1808 bytes
    // stay out of the sector comparison.
    c.oldSectors = (int)(c.oldSize / SECTOR_SIZE);
    c.newSectors = (int)(c.newSize / SECTOR_SIZE);
    c.compared = c.oldSource == CONTENT_WHOLE && c.newSource == CONTENT_WHOLE;
    if (!c.compared)
        return c;
    c.comparedSectors = c.oldSectors < c.newSectors ? c.oldSectors : c.newSectors;
    // Sector 0 is the master block, which CompareImages covers. Images of 496 and 100 sectors are
    // compared over 1 to 99.
    for (int s = 1; s < c.comparedSectors; ++s)
        if (SectorUnread(oldImage, s) || SectorUnread(newImage, s))
            c.unreadSectors.push_back(s);
        else if (std::memcmp(SectorInImage(oldBytes, s), SectorInImage(newBytes, s), SECTOR_SIZE) != 0)
            c.sectors.push_back(s);
    // Files are paired by entry index, not by name, so a renamed file is still compared and goes
    // by its new name.
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
        if (!DirEntryIsLive(oldImage.block, j) || !DirEntryIsLive(newImage.block, j))
            continue;
        RecoveredFile was = RecoverFile(oldImage, oldBytes, j);
        RecoveredFile now = RecoverFile(newImage, newBytes, j);
        std::string name = EntryNameBytes(newImage.block, j);
        // A file an image does not hold whole (its missing sectors filled)
        // has no content of its own to compare.
        if (!was.missing.empty() || !now.missing.empty()) {
            // When both images fall short, the old one is reported.
            bool inOld = !was.missing.empty();
            c.notCompared.push_back({j, name, inOld, inOld ? was.missing[0] : now.missing[0]});
            continue;
        }
        // Nor one whose filler stands where a map says nothing was read.
        if (!was.unread.empty() || !now.unread.empty()) {
            bool inOld = !was.unread.empty();
            c.notCompared.push_back(
                {j, name, inOld, inOld ? was.unread[0] : now.unread[0], true});
            continue;
        }
        // Content is read along each image's own chain, so it can differ where no sector does, as
        // when a chain 5, 6 becomes 6, 5.
        if (was.content == now.content)
            continue;
        // The contents are known to differ here, so the loop ends at a differing byte or at the
        // shorter one's end: 8192 bytes that begin a 12288-byte file give 8192.
        size_t at = 0;
        while (at < was.content.size() && at < now.content.size() &&
               was.content[at] == now.content[at])
            ++at;
        c.files.push_back({j, name, was.content.size(), now.content.size(), at});
    }
    return c;
}

// False means that no difference was found, not that the images are equal: unreadSectors and
// notCompared are not consulted.
bool AnyDifference(const DiffFacts& facts) {
    return !facts.entries.empty() || !facts.sectors.empty() || !facts.content.sectors.empty() ||
           !facts.content.files.empty();
}
