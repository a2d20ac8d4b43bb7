// Directory entries as a person recovering a device sees them: live,
// deleted or erased with something left in them, and a file's content
// read along its chain from an image of the whole area.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cell_facts.h"
#include "area_image.h"
#include "check.h"
#include "names.h"
#include "vocabulary.h"

// The name as it can be shown: a live entry's name; for an entry not in
// use the rest of it, bytes 1.. up to the first 0x00 (at most to byte 25),
// since byte 0 now only marks the entry unused.
std::string ShownNameBytes(const MasterBlock& mb, int j);

// Why a file's content stopped before its chain did: the next sector is
// not the file's to give, so its bytes would be another thing's.
enum RecoveryStop {
    STOP_NONE,          // the content runs as far as the chain
    STOP_MASTER_BLOCK,  // sector 0, the master block itself
    STOP_SYSTEM,        // a sector its FAT entry marks system
    STOP_INVALID,       // ... marks invalid
    STOP_OUTSIDE_AREA,  // a sector past the area's end
};

// A file's bytes: its chain's sectors in chain order, 4096 bytes each, up
// to the first sector that is not the file's (see RecoveryStop). A sector
// of the area that the image does not hold whole (a short dump) is written
// as far as the image holds it and filled with MISSING_BYTE, as erased
// flash reads; bytes of a last sector past the area's end are filled the
// same way but are not missing, since the device has none there; so is the
// whole of a sector a rescue map marks unread. An entry not in use is read
// as its firstSector and the FAT give it now.
constexpr unsigned char MISSING_BYTE = 0xFF;
struct RecoveredFile {
    uint16_t first;
    ChainList chain;
    ChainEndFacts end;
    RecoveryStop stop;
    int stopSector;    // the sector not taken, or -1
    int stopPosition;  // its position in the chain, or -1
    std::vector<int> missing;  // sectors of the area the image does not hold whole, in chain order
    // Sectors the image holds but its map says were never read or bad, in
    // chain order: filler, so written as MISSING_BYTE throughout.
    std::vector<int> unread;
    int cutSector;  // a sector the area's end lies inside (bytes past it filled), or -1
    int cutBytes;   // how many of its bytes lie in the area
    std::vector<unsigned char> content;
};
RecoveredFile RecoverFile(const AreaImage& image, const std::vector<unsigned char>& bytes, int j);

// The chain ended at FAT_END (or the file is empty), every sector was the
// file's, the image held them all, read, and none ran past the area's end.
bool RecoveredWhole(const RecoveredFile& f);

// --- reading sectors by number ---

// What one sector of the area gave: MISSING_BYTE stands for the bytes the
// image lacks (a short dump), for the bytes past the area's end of a sector
// the end lies inside, and for the whole sector when a rescue map says it
// was never read (the image holds filler there, not the device's bytes).
struct SectorTake {
    bool missing;  // the image ends before the sector's part in the area does
    bool unread;   // held (whole or in part) but SectorUnread: every byte filled
    int cutBytes;  // how many of its bytes lie in the area; SECTOR_SIZE when all
};
// Appends sector s's 4096 bytes to out; s must lie in the area.
SectorTake TakeAreaSector(const AreaImage& image, const std::vector<unsigned char>& bytes, int s,
                          std::vector<unsigned char>& out);

// What a set of sectors read by number lacks of the device's bytes, each
// sector listed once, in the order first read.
struct Shortfall {
    std::vector<int> missing;  // the image ends before the sector does
    std::vector<int> unread;   // held, but a rescue map marks it unread (a sector may be both)
    int cutSector = -1;  // the sector the area's end lies inside, or -1
    int cutBytes = 0;
};
bool ShortfallNone(const Shortfall& f);

// Sectors first..last of a --sectors list, first <= last.
struct SectorSpan {
    int first;
    int last;
};

// Raw sectors as a list names them, repeats and all: how many, which lie
// past the area's end (no bytes exist there on the device, so none are
// written), and what the others lack.
struct RawSectorFacts {
    uint64_t count = 0;
    std::vector<int> outside;  // each once, in list order
    Shortfall shortfall;
};
RawSectorFacts DescribeRawSectors(const AreaImage& image, const std::vector<unsigned char>& bytes,
                                  const std::vector<SectorSpan>& list);

// --- salvage: what no live entry reaches ---

enum SalvageKind {
    SALVAGE_ORPHAN_RUN,    // an orphan run as check finds it (PROBLEM_ORPHAN)
    SALVAGE_FREED_ENTRY,   // an unused entry whose first sector is free in the FAT now
};

// One file extract --orphans writes. A run is its sectors in link order,
// and nothing past them: where it links into an earlier run, that run is
// a file of its own. A freed entry's chain is gone with its FAT links, so
// of its bytes only the first sector is known: it is read by RecoverFile,
// whose walk stops at the free sector after it.
struct SalvagedFile {
    SalvageKind kind;
    int first;     // the run's first sector; the entry's first sector
    int entry;     // the unused entry that starts the run (the lowest), or the freed entry; -1
    Problem run;   // SALVAGE_ORPHAN_RUN: check's finding
    RecoveredFile freed;  // SALVAGE_FREED_ENTRY: RecoverFile of the entry
    std::vector<int> sectors;  // what was read, in order
    Shortfall shortfall;
    std::vector<unsigned char> content;
};

// Every orphan run among the check's problems and every deleted or erased
// entry whose first sector (in the area, not the master block) is FAT_FREE,
// in the order of their first sector (freed entries of one sector by
// index), all read from the image.
std::vector<SalvagedFile> SalvageOrphans(const AreaImage& image,
                                         const std::vector<unsigned char>& bytes,
                                         const std::vector<Problem>& problems);

// Written as it was on the device: every byte read, nothing cut; a freed
// entry also needs RecoveredWhole, which it never is (its walk runs into a
// free sector), since the rest of that file is lost.
bool SalvagedWhole(const SalvagedFile& f);
