// Directory entries as a person recovering a device sees them: live,
// deleted or erased with something left in them, and a file's content
// read along its chain from an image of the whole area.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cell_facts.h"
#include "area_image.h"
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
// same way but are not missing, since the device has none there. An entry
// not in use is read as its firstSector and the FAT give it now.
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
