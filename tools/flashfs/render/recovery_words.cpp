#include "recovery_words.h"

#include "cell_words.h"
#include "read_words.h"

namespace {

const char* StopText(RecoveryStop stop) {
    switch (stop) {
    case STOP_MASTER_BLOCK: return "the master block";
    case STOP_SYSTEM: return "a system sector, no file's";
    case STOP_INVALID: return "an invalid sector, no file's";
    case STOP_OUTSIDE_AREA: return "past the area's end";
    case STOP_NONE: break;
    }
    return "";
}

}  // namespace

std::string RecoveryNote(const RecoveredFile& f) {
    std::string out;
    auto add = [&](const std::string& part) { out += (out.empty() ? "" : "; ") + part; };
    if (!f.end.sound)
        add("chain broken: " + ChainEndText(f.end));
    if (f.stop != STOP_NONE)
        add("content stops before sector " + std::to_string(f.stopSector) + " (position " +
            std::to_string(f.stopPosition) + "), " + StopText(f.stop));
    if (!f.missing.empty()) {
        std::string list;
        for (int s : f.missing)
            list += (list.empty() ? "" : ", ") + std::to_string(s);
        add("the image ends before " + std::string(f.missing.size() == 1 ? "sector " : "sectors ") +
            list + (f.missing.size() == 1 ? " does" : " do") +
            " (a short dump): filled with 0xFF where it has no bytes");
    }
    if (!f.unread.empty())
        add("unread by the map: " + std::string(f.unread.size() == 1 ? "sector " : "sectors ") +
            SectorListText(f.unread) + ", holes filled with 0xFF");
    if (f.cutSector >= 0)
        add("sector " + std::to_string(f.cutSector) + " runs past the area's end: its last " +
            std::to_string(SECTOR_SIZE - f.cutBytes) + " bytes, from byte " +
            std::to_string(f.cutBytes) + ", filled with 0xFF");
    size_t n = f.content.size() / SECTOR_SIZE;
    add(std::to_string(n) + (n == 1 ? " sector" : " sectors") + " read");
    return out;
}
