// The master block: the first 4096-byte sector of the flash file-system area.
// It holds the directory and the sector table (FAT). Every field is read in
// place from the raw bytes; nothing here keeps a decoded copy.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int SECTOR_SIZE = 4096;     // bytes in a sector, and in the master block
constexpr int SECTOR_COUNT = 496;     // sectors the FAT describes
constexpr int DIR_ENTRY_COUNT = 96;   // entries in the directory

// Byte offsets inside the master block and inside a directory entry.
constexpr int MB_DIRECTORY_OFFSET = 32;    // 96 entries of 32 bytes follow the header
constexpr int MB_FAT_OFFSET = 3104;        // 496 little-endian 16-bit entries to the end
constexpr int DIR_ENTRY_SIZE = 32;
constexpr int DE_FIRST_SECTOR_OFFSET = 26;  // 16-bit little-endian
// A name is read up to its first 0x00 byte, but never into firstSector:
// an entry with no 0x00 in bytes 0..25 gives a name of exactly these 26 bytes.
constexpr int DE_NAME_MAX = 26;

static_assert(MB_DIRECTORY_OFFSET + DIR_ENTRY_COUNT * DIR_ENTRY_SIZE == MB_FAT_OFFSET,
              "the directory ends where the FAT begins");
static_assert(MB_FAT_OFFSET + SECTOR_COUNT * 2 == SECTOR_SIZE, "the FAT ends the block");

// FAT values with a meaning of their own; 0..495 is a link to the next sector.
constexpr uint16_t FAT_SYSTEM = 0xCCCC;
constexpr uint16_t FAT_INVALID = 0xDDDD;
constexpr uint16_t FAT_END = 0xEEEE;
constexpr uint16_t FAT_FREE = 0xFFFF;

struct MasterBlock {
    unsigned char bytes[SECTOR_SIZE];
};

// Filled by the device library. A record in host memory, in host byte order;
// only fsStart and fsEnd are used.
struct DeviceInfo {
    unsigned char reserved[24];
    uint32_t fsStart;  // device address of sector 0, the master block
    uint32_t fsEnd;    // first device address past the area
};
static_assert(sizeof(DeviceInfo) == 32, "the library fills exactly 32 bytes");
static_assert(offsetof(DeviceInfo, fsStart) == 24 && offsetof(DeviceInfo, fsEnd) == 28,
              "field offsets fixed by the library");

inline uint16_t ReadU16LE(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline void WriteU16LE(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// The reads below take indices the caller has already bounded: j in 0..95,
// i in 0..495. They are the only places that turn an index into an offset.
inline const unsigned char* DirEntryBytes(const MasterBlock& mb, int j) {
    return mb.bytes + MB_DIRECTORY_OFFSET + DIR_ENTRY_SIZE * j;
}

// Byte 0 of 0x00 or 0xFF means the entry is not in use.
inline bool DirEntryIsLive(const MasterBlock& mb, int j) {
    unsigned char b = DirEntryBytes(mb, j)[0];
    return b != 0x00 && b != 0xFF;
}

// An entry not in use that still holds something: byte 0 is 0x00 (deleted)
// or 0xFF (erased), but its other bytes are not all as the flash or a wipe
// leaves them (all 0xFF, or all 0x00). Such an entry is worth showing when
// diagnosing; the viewer never lists it.
inline bool DirEntryHoldsRemains(const MasterBlock& mb, int j) {
    const unsigned char* e = DirEntryBytes(mb, j);
    if (e[0] != 0x00 && e[0] != 0xFF)
        return false;
    bool allFF = true, allZero = true;
    for (int k = 0; k < DIR_ENTRY_SIZE; ++k) {
        allFF = allFF && e[k] == 0xFF;
        allZero = allZero && e[k] == 0x00;
    }
    return !allFF && !allZero;
}

inline uint16_t DirEntryFirstSector(const MasterBlock& mb, int j) {
    return ReadU16LE(DirEntryBytes(mb, j) + DE_FIRST_SECTOR_OFFSET);
}

// Length of entry j's name: bytes before the first 0x00, at most DE_NAME_MAX.
int DirEntryNameLength(const MasterBlock& mb, int j);

// Copies entry j's name into out and terminates it; out must hold
// DE_NAME_MAX + 1 bytes. Returns the length. The bytes are not converted.
int CopyDirEntryName(const MasterBlock& mb, int j, char* out);

inline uint16_t FatEntry(const MasterBlock& mb, int i) {
    return ReadU16LE(mb.bytes + MB_FAT_OFFSET + 2 * static_cast<size_t>(i));
}

// Writers, for the tools that build blocks; the viewer never writes one.
// Same bounds as the reads: j in 0..95, i in 0..495.
inline unsigned char* DirEntryBytes(MasterBlock& mb, int j) {
    return mb.bytes + MB_DIRECTORY_OFFSET + DIR_ENTRY_SIZE * j;
}

inline void SetDirEntryFirstSector(MasterBlock& mb, int j, uint16_t v) {
    WriteU16LE(DirEntryBytes(mb, j) + DE_FIRST_SECTOR_OFFSET, v);
}

inline void SetFatEntry(MasterBlock& mb, int i, uint16_t v) {
    WriteU16LE(mb.bytes + MB_FAT_OFFSET + 2 * static_cast<size_t>(i), v);
}

// A FAT value or firstSector that may be used as a sector index.
inline bool IsSectorIndex(uint16_t v) {
    return v < SECTOR_COUNT;
}

// Start address of sector i; wraps modulo 2^32 like the device's address space.
inline uint32_t SectorAddress(uint32_t fsStart, int i) {
    return fsStart + static_cast<uint32_t>(SECTOR_SIZE) * static_cast<uint32_t>(i);
}

// Only the start address counts: a sector that begins below fsEnd lies inside
// even when it ends past it.
inline bool SectorInArea(uint32_t fsStart, uint32_t fsEnd, int i) {
    return SectorAddress(fsStart, i) < fsEnd;
}
