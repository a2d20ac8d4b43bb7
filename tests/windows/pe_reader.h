// A small reader of 32-bit PE files (exe and dll) for tests that check what
// the linker and the resource compiler put into our binaries. Every field is
// read through a bounds-checked little-endian helper; a file that is cut
// short or points outside itself gives an error, never a read past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Reads at a file offset, little-endian; false when the field is not wholly
// inside the buffer.
bool ReadU8(const Bytes& data, size_t offset, uint8_t* out);
bool ReadLe16(const Bytes& data, size_t offset, uint16_t* out);
bool ReadLe32(const Bytes& data, size_t offset, uint32_t* out);

// A NUL-terminated string that starts at offset; false unless the NUL lies
// inside the buffer and within maxLength bytes.
bool ReadCString(const Bytes& data, size_t offset, size_t maxLength, std::string* out);

// Reads a whole file; false when it can't be opened or read.
bool ReadFileBytes(const std::string& path, Bytes* out);

// PE32 optional header magic and the data directories we read.
constexpr uint16_t PE32_MAGIC = 0x10B;
constexpr uint16_t MACHINE_I386 = 0x14C;
constexpr uint16_t SUBSYSTEM_WINDOWS_GUI = 2;
constexpr uint16_t FILE_EXECUTABLE_IMAGE = 0x0002;
constexpr uint16_t FILE_DLL = 0x2000;
constexpr size_t DIRECTORY_EXPORT = 0;
constexpr size_t DIRECTORY_IMPORT = 1;
constexpr size_t DIRECTORY_RESOURCE = 2;

struct PeSection {
    std::string name;
    uint32_t virtualAddress;
    uint32_t virtualSize;
    uint32_t rawOffset;
    uint32_t rawSize;
};

struct PeDirectory {
    uint32_t rva;
    uint32_t size;
};

struct PeImage {
    uint16_t machine;
    uint16_t characteristics;
    uint16_t optionalMagic;
    uint16_t subsystem;
    std::vector<PeDirectory> directories;
    std::vector<PeSection> sections;
};

struct PeImport {
    bool byOrdinal;
    uint16_t ordinal;  // when byOrdinal
    std::string name;  // otherwise
};

struct PeImportedDll {
    std::string name;
    std::vector<PeImport> symbols;
};

// A resource type, name or language: a number, or a string in the file.
struct PeResourceId {
    bool named;
    uint32_t id;       // when not named
    std::string name;  // when named, UTF-16 units above 0x7F shown as '?'
};

struct PeResource {
    PeResourceId type;
    PeResourceId name;
    PeResourceId language;
    uint32_t dataRva;
    uint32_t size;
    size_t dataOffset;  // file offset of the data, all size bytes inside the file
};

// Each returns "" on success, else what is wrong with the file.
std::string ParsePe(const Bytes& file, PeImage* out);
std::string ReadImports(const Bytes& file, const PeImage& image, std::vector<PeImportedDll>* out);
std::string ReadExportNames(const Bytes& file, const PeImage& image, std::vector<std::string>* out);
std::string ReadResources(const Bytes& file, const PeImage& image, std::vector<PeResource>* out);

// The file offset of rva, and how many bytes of the section's raw data follow
// it (never past the end of the file); false when no section holds rva.
bool RvaToOffset(const Bytes& file, const PeImage& image, uint32_t rva, size_t* offset, size_t* available);

// "14", or "\"NAME\"" for a named id; for messages.
std::string DescribeResourceId(const PeResourceId& id);
