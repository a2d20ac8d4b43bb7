/*
 * Condenses one image into a single struct: tallies of sectors and directory entries, the check's
 * verdict and problem counts, SHA-256 digests and the sectors a rescue map leaves unread. The file
 * and area digests need the byte buffer, so they keep their default state when that pointer is
 * null. The file digest is settled first because the area digest may reuse it.
 */
#include "summary.h"

#include "sha256.h"

ImageSummary SummarizeImage(const AreaImage& image, const std::vector<unsigned char>* bytes,
                            ImageSource source, uint64_t offset, const std::string& fileSha256) {
    ImageSummary s;
    const MasterBlock& mb = image.block;
    // A null buffer overrides whatever source the caller passed.
    s.source = bytes == nullptr ? SOURCE_DEVICE : source;
    s.fsStart = image.fsStart;
    s.fsEnd = image.fsEnd;
    s.offset = offset;
    s.imageBytes = bytes == nullptr ? 0 : image.imageBytes;
    s.areaBytes = (uint64_t)image.fsEnd - image.fsStart;

    SectorMap map = BuildSectorMap(mb, image.fsStart, image.fsEnd, -1);
    for (int k = 0; k < SECTOR_COUNT; ++k) {
        ++s.cells[map.state[k]];
        s.sectorsInArea += SectorInArea(image.fsStart, image.fsEnd, k) ? 1 : 0;
    }
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j)
        ++s.entries[EntryUseOf(mb, j)];

    std::vector<Problem> problems = CheckImage(image);
    NoMasterBlockFacts facts;
    s.verdict = JudgeCheck(image, problems, facts);
    for (const Problem& p : problems)
        ++s.problems[p.kind];
    s.errorCount = ErrorCount(problems);
    s.warningCount = (int)problems.size() - s.errorCount;

    s.masterBlock = {DIGEST_KNOWN, Sha256Hex(mb.bytes, SECTOR_SIZE)};
    if (bytes != nullptr) {
        // A reader may keep only the area of a larger file: then the file's
        // digest would be of less than the file.
        if (!fileSha256.empty()) {
            s.file = {DIGEST_KNOWN, fileSha256};
            s.fileWhole = true;
        } else if (bytes->size() == image.imageBytes) {
            s.file = {DIGEST_KNOWN, Sha256Hex(bytes->data(), bytes->size())};
        } else {
            s.file.state = DIGEST_NOT_HELD;
        }
        // With exactly areaBytes held, a digest just taken of the buffer covers the same bytes and
        // is reused. A digest passed in by the caller is not, since it counts from byte 0 of the
        // file. Bytes after the area are left out of the hash.
        if (bytes->size() >= s.areaBytes)
            s.area = {DIGEST_KNOWN, bytes->size() == s.areaBytes && s.file.state == DIGEST_KNOWN &&
                                            !s.fileWhole
                                        ? s.file.sha256
                                        : Sha256Hex(bytes->data(), (size_t)s.areaBytes)};
        else
            s.area.state = bytes->size() == (size_t)SECTOR_SIZE ? DIGEST_BLOCK_ONLY : DIGEST_SHORT;
    }

    s.haveMap = !image.reads.empty();
    // Testing haveMap in the loop condition keeps an empty reads from being indexed.
    for (int k = 0; k < SECTOR_COUNT && s.haveMap; ++k) {
        if (!SectorInArea(image.fsStart, image.fsEnd, k) || !SectorUnread(image, k))
            continue;
        (image.reads[k] == SECTOR_BYTES_BAD ? s.bad : s.notTried).push_back(k);
    }
    return s;
}
