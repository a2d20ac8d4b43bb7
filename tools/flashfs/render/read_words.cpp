/*
 * Turns a sector's read state into a word, a meaning or a mark, and builds the sentences about a
 * rescue map from them. The three switches must stay in step when a state is added. The sentences
 * escape the map's label before it reaches a terminal.
 */
#include "read_words.h"

#include "names.h"

const char* SectorReadWord(SectorRead read) {
    switch (read) {
    case SECTOR_BYTES_READ: return "read";
    case SECTOR_BYTES_NOT_TRIED: return "not-tried";
    case SECTOR_BYTES_BAD: return "bad";
    }
    // Reached only by a value that is none of the states listed, so the caller still gets a string
    // and not a null pointer.
    return "";
}

const char* SectorReadMeaning(SectorRead read) {
    switch (read) {
    case SECTOR_BYTES_READ: return "read from the device";
    case SECTOR_BYTES_NOT_TRIED: return "never tried";
    case SECTOR_BYTES_BAD: return "every read of it failed";
    }
    return "";
}

char SectorReadMark(SectorRead read) {
    switch (read) {
    case SECTOR_BYTES_READ: return ' ';
    case SECTOR_BYTES_NOT_TRIED: return '?';
    case SECTOR_BYTES_BAD: return '!';
    }
    return ' ';
}

std::string UnreadMasterBlockText(const AreaImage& image) {
    // Without read states sector 0 counts as read, which also keeps the index off an empty vector.
    SectorRead r = image.reads.empty() ? SECTOR_BYTES_READ : image.reads[0];
    return "the master block is unread (the map " + EscapeForTerminal(image.mapLabel) +
           " says sector 0 is " + SectorReadWord(r) + ": " + SectorReadMeaning(r) +
           "); its bytes are filler, not the device's, so nothing can be read from it";
}

std::string SectorListText(const std::vector<int>& sectors) {
    std::string out;
    for (int s : sectors)
        out += (out.empty() ? "" : ", ") + std::to_string(s);
    return out;
}

std::string MapSummaryText(const AreaImage& image) {
    if (image.mapLabel.empty())
        return "";
    std::string map = "the map " + EscapeForTerminal(image.mapLabel);
    std::vector<int> unread = UnreadSectors(image);
    if (unread.empty())
        return map + " marks every sector of the area read";
    std::vector<int> bad, untried;
    // Whatever is unread and not bad goes under "never tried", so a new kind of unread state would
    // be counted there too.
    for (int s : unread)
        (image.reads[s] == SECTOR_BYTES_BAD ? bad : untried).push_back(s);
    std::string kinds;
    if (!bad.empty())
        kinds = "bad: " + SectorListText(bad);
    // The separator is added only after a "bad" part, so a map with untried sectors alone gives
    // "never tried: 6, 7".
    if (!untried.empty())
        kinds += (kinds.empty() ? "" : "; ") + std::string("never tried: ") + SectorListText(untried);
    return map + " marks " + std::to_string(unread.size()) +
           (unread.size() == 1 ? " sector" : " sectors") + " of the area unread (" + kinds +
           "); the check reads the master block alone, so a chain through them may be sound "
           "while the image lacks their bytes";
}
