#include "recovery_words.h"

#include "cell_words.h"

std::string RecoveryNote(const RecoveredFile& f) {
    std::string out;
    if (!f.end.sound)
        out = "chain broken: " + ChainEndText(f.end);
    bool outsideRead =
        f.outsideSector >= 0 && (f.pastImageSector < 0 || f.outsidePosition < f.pastImagePosition);
    if (outsideRead)
        out += std::string(out.empty() ? "" : "; ") + "sector " + std::to_string(f.outsideSector) +
               " (position " + std::to_string(f.outsidePosition) +
               ") lies past the area's end, its bytes taken from the image all the same";
    if (f.pastImageSector >= 0)
        out += std::string(out.empty() ? "" : "; ") + "sector " +
               std::to_string(f.pastImageSector) + " (position " +
               std::to_string(f.pastImagePosition) + ") lies past the end of the image";
    if (f.pastImageSector >= 0)
        return out;
    size_t n = f.content.size() / SECTOR_SIZE;
    return out + "; " + std::to_string(n) + (n == 1 ? " sector" : " sectors") + " read";
}
