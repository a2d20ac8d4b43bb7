/*
 * Reads entry names in place, the copy bounded by the length scan.
 */
#include "master_block.h"

int DirEntryNameLength(const MasterBlock& mb, int j) {
    const unsigned char* name = DirEntryBytes(mb, j);
    int n = 0;
    while (n < DE_NAME_MAX && name[n] != 0x00)
        ++n;
    return n;
}

int CopyDirEntryName(const MasterBlock& mb, int j, char* out) {
    const unsigned char* name = DirEntryBytes(mb, j);
    int n = DirEntryNameLength(mb, j);
    for (int k = 0; k < n; ++k)
        out[k] = static_cast<char>(name[k]);
    // n is at most 26, so this writes no further than out[26].
    out[n] = '\0';
    return n;
}
