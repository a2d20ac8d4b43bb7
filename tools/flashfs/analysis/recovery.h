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

// A file's bytes: its chain's sectors in chain order, 4096 bytes each, as
// far as the walk goes and the image holds them. An entry not in use is
// read as its firstSector and the FAT give it now.
struct RecoveredFile {
    uint16_t first;
    ChainList chain;
    ChainEndFacts end;
    int outsideSector;  // first sector past the area's end, or -1
    int outsidePosition;
    int pastImageSector;  // first sector the image does not hold whole, or -1
    int pastImagePosition;
    std::vector<unsigned char> content;  // the sectors before pastImageSector
};
RecoveredFile RecoverFile(const AreaImage& image, const std::vector<unsigned char>& bytes, int j);

// The chain ended at FAT_END (or the file is empty) and stayed in the area and the image.
bool RecoveredWhole(const RecoveredFile& f);
