/*
 * Copies an area's sectors through the caller's calls, using large reads where they succeed and
 * small ones only around failures. ReadSectors gathers neighbouring pending sectors into a stretch
 * and hands it to ReadRange, which either stores the bytes or halves the stretch down to a single
 * sector. The helpers share one Run that refers to the caller's states and counts, so a run that
 * stops early leaves its progress there.
 */
#include "image_read.h"

#include <algorithm>

#include "master_block.h"
#include "rescue_map.h"

namespace {

// One buffer serves every read of the recursion, so store must be done with the bytes when it
// returns.
struct Run {
    uint32_t fsStart, fsEnd;
    int retries;
    std::vector<char>& states;
    const ImagingCalls& calls;
    ImagingCounts& counts;
    std::vector<unsigned char> buffer;  // a failed read may have scribbled here
};

// Only the last sector may be short, as Follows joins nothing after a partial one: two whole
// sectors and one of 100 bytes give 8292.
uint32_t RangeBytes(const Run& r, int first, int count) {
    uint32_t n = 0;
    for (int i = first; i < first + count; ++i)
        n += SectorBytesInArea(r.fsStart, r.fsEnd, i);
    return n;
}

bool Interrupted(const Run& r) {
    return r.calls.interrupted && r.calls.interrupted();
}

void Progress(Run& r) {
    if (r.calls.progress)
        r.calls.progress(r.counts);
}

// One read of bytes from sector first on; true when it went through.
bool ReadOnce(Run& r, int first, uint32_t bytes) {
    r.counts.position = static_cast<uint64_t>(first) * SECTOR_SIZE;
    ++r.counts.reads;
    return r.calls.read(r.buffer.data(), SectorAddress(r.fsStart, first), bytes);
}

ImagingEnd ReadRange(Run& r, int first, int count) {
    uint32_t bytes = RangeBytes(r, first, count);
    // Only a lone sector is retried; a larger stretch is split after one failure, which reads its
    // sectors again anyway. With retries 2 a lone sector gets up to 3 reads.
    int attempts = count == 1 ? 1 + r.retries : 1;
    for (int k = 0; k < attempts; ++k) {
        if (Interrupted(r))
            return IMAGING_INTERRUPTED;
        if (ReadOnce(r, first, bytes)) {
            // Read while they are stored, so that a map written meanwhile
            // shows them; as they were if they could not be kept.
            std::vector<char> before(r.states.begin() + first, r.states.begin() + first + count);
            for (int i = first; i < first + count; ++i)
                r.states[i] = SECTOR_READ;
            if (!r.calls.store(first, count, r.buffer.data(), bytes)) {
                std::copy(before.begin(), before.end(), r.states.begin() + first);
                return IMAGING_STORE_FAILED;
            }
            r.counts.done += count;
            r.counts.bytesRead += bytes;
            r.counts.position = static_cast<uint64_t>(first + count) * SECTOR_SIZE;
            Progress(r);
            return IMAGING_DONE;
        }
        // Marked at the first failure, so an interruption before the next attempt leaves the
        // sector bad rather than untried.
        if (count == 1)
            r.states[first] = SECTOR_BAD;
        Progress(r);
    }
    // Giving up on a sector still returns IMAGING_DONE, so that the run goes on to the sectors
    // after it.
    if (count == 1) {
        ++r.counts.done;
        ++r.counts.unreadable;
        Progress(r);
        return IMAGING_DONE;
    }
    // Here count is at least 2, so neither half is empty: 5 splits into 2 and 3.
    int half = count / 2;
    ImagingEnd end = ReadRange(r, first, half);
    return end != IMAGING_DONE ? end : ReadRange(r, first + half, count - half);
}

bool ToRead(const Run& r, int i) {
    return r.states[i] != SECTOR_READ && SectorBytesInArea(r.fsStart, r.fsEnd, i) > 0;
}

// Sector i follows i - 1 in one read: both to be read, the one before whole
// and its address continuing without a wrap.
bool Follows(const Run& r, int i) {
    // The address test refuses a join across 2^32: after a sector at 0xFFFFF000 the next address
    // would be 0.
    return ToRead(r, i) && SectorBytesInArea(r.fsStart, r.fsEnd, i - 1) == (uint32_t)SECTOR_SIZE &&
           SectorAddress(r.fsStart, i - 1) <= 0xFFFFFFFFu - SECTOR_SIZE;
}

}  // namespace

uint32_t SectorBytesInArea(uint32_t fsStart, uint32_t fsEnd, int i) {
    if (!SectorInArea(fsStart, fsEnd, i))
        return 0;
    // Cannot go below zero, since a start at or past fsEnd has returned already.
    uint32_t left = fsEnd - SectorAddress(fsStart, i);
    return left < static_cast<uint32_t>(SECTOR_SIZE) ? left : SECTOR_SIZE;
}

// The last sector with bytes decides, whatever gaps come before it: {4096, 0, 100} gives 8292, and
// no bytes at all give 0.
uint64_t AreaImageLength(const std::vector<uint32_t>& areaBytes) {
    uint64_t length = 0;
    for (size_t i = 0; i < areaBytes.size(); ++i)
        if (areaBytes[i] > 0)
            length = static_cast<uint64_t>(i) * SECTOR_SIZE + areaBytes[i];
    return length;
}

ImagingEnd ReadSectors(uint32_t fsStart, uint32_t fsEnd, int retries, std::vector<char>& states,
                       const ImagingCalls& calls, ImagingCounts& counts) {
    Run r{fsStart, fsEnd, retries, states, calls, counts, {}};
    r.buffer.assign(static_cast<size_t>(IMAGING_CHUNK_SECTORS) * SECTOR_SIZE, 0xFF);
    const int n = static_cast<int>(states.size());
    counts = ImagingCounts();
    for (int i = 0; i < n; ++i)
        counts.total += ToRead(r, i) ? 1 : 0;
    Progress(r);
    for (int i = 0; i < n;) {
        if (!ToRead(r, i)) {
            ++i;
            continue;
        }
        int count = 1;
        while (i + count < n && count < IMAGING_CHUNK_SECTORS && Follows(r, i + count))
            ++count;
        ImagingEnd end = ReadRange(r, i, count);
        if (end != IMAGING_DONE)
            return end;
        i += count;
    }
    counts.position = static_cast<uint64_t>(n) * SECTOR_SIZE;
    return IMAGING_DONE;
}
