#include "recovery_cli.h"

#include "numbers.h"
#include "recovery.h"

bool ParseEntryIndex(const std::string& text, int& index, std::string& error) {
    uint64_t v = 0;
    if (!ParseUnsigned(text, DIR_ENTRY_COUNT - 1, v)) {
        error = "'" + text + "' is no directory index 0..95";
        return false;
    }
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
    if (use != ENTRY_LIVE && !deletedAllowed) {
        error = entry + " is not in use (" + EntryUseWord(use) +
                "); --deleted reads it along the FAT as it stands now";
        return false;
    }
    return true;
}
