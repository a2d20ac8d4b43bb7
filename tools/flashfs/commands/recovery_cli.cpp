/*
 * Turns the text of an entry option into a directory index and decides whether that entry may be
 * read, answering a refusal with false and a message.
 */
#include "recovery_cli.h"

#include "cli.h"
#include "recovery.h"

bool ParseEntryIndex(const std::string& text, int& index, std::string& error) {
    uint64_t v = 0;
    if (!ParseValue(VALUE_KIND_ENTRY, text, 0, 0, v, error))
        return false;
    // The entry kind ends at 95, so the cast loses nothing.
    index = (int)v;
    return true;
}

bool CheckReadableEntry(const MasterBlock& mb, int j, bool deletedAllowed, std::string& error) {
    EntryUse use = EntryUseOf(mb, j);
    std::string entry = "entry " + std::to_string(j);
    if (use == ENTRY_BLANK) {
        error = entry + " is blank (not in use, nothing left in it): no file to read";
        return false;
    }
    // Blank entries are already refused above, even with deletedAllowed.
    if (use != ENTRY_LIVE && !deletedAllowed) {
        error = entry + " is not in use (" + EntryUseWord(use) +
                "); --deleted reads it along the FAT as it stands now";
        return false;
    }
    return true;
}
