/*
 * Parses a 32-bit Windows PE image held in a byte vector and extracts its headers, sections,
 * imports, export names and resources. ParsePe has to run first: it fills the PeImage whose
 * sections and data directories the other readers rely on. Tables inside the image refer to each
 * other by RVA, so the readers go through RvaToOffset to turn an address into a file offset plus
 * the number of bytes readable from there. The low-level readers check bounds and return false on
 * failure, while the parsing functions return an error text, with an empty string meaning success.
 */
#include "pe_reader.h"

#include <cstdio>

namespace {

// MS-DOS stub header.
constexpr size_t DOS_MAGIC = 0x00;        // "MZ"
constexpr size_t DOS_PE_OFFSET = 0x3C;    // e_lfanew (DWORD)

// COFF file header, after the 4-byte "PE\0\0" signature.
constexpr size_t COFF_MACHINE = 0;            // WORD
constexpr size_t COFF_SECTION_COUNT = 2;      // WORD
constexpr size_t COFF_OPTIONAL_SIZE = 16;     // WORD, bytes of optional header
constexpr size_t COFF_CHARACTERISTICS = 18;   // WORD
constexpr size_t COFF_HEADER_BYTES = 20;

// PE32 optional header.
constexpr size_t OPT_MAGIC = 0;               // WORD
constexpr size_t OPT_SUBSYSTEM = 68;          // WORD
constexpr size_t OPT_DIRECTORY_COUNT = 92;    // DWORD
constexpr size_t OPT_DIRECTORIES = 96;        // 8 bytes each: RVA, size
constexpr size_t DIRECTORY_BYTES = 8;
constexpr uint32_t MAX_DIRECTORIES = 16;      // what the format defines

// Section header.
constexpr size_t SECTION_NAME = 0;            // 8 bytes, NUL-padded
constexpr size_t SECTION_VIRTUAL_SIZE = 8;
constexpr size_t SECTION_VIRTUAL_ADDRESS = 12;
constexpr size_t SECTION_RAW_SIZE = 16;
constexpr size_t SECTION_RAW_OFFSET = 20;
constexpr size_t SECTION_HEADER_BYTES = 40;

// Import descriptor.
constexpr size_t IMPORT_NAME_TABLE = 0;       // RVA of the lookup table, may be 0
constexpr size_t IMPORT_DLL_NAME = 12;        // RVA of the DLL's name
constexpr size_t IMPORT_ADDRESS_TABLE = 16;   // RVA of the address table
constexpr size_t IMPORT_DESCRIPTOR_BYTES = 20;
constexpr uint32_t IMPORT_BY_ORDINAL = 0x80000000u;
constexpr size_t HINT_BYTES = 2;              // before the name of a hint/name entry

// Export directory.
constexpr size_t EXPORT_NAME_COUNT = 24;      // DWORD
constexpr size_t EXPORT_NAME_TABLE = 32;      // RVA of NumberOfNames name RVAs
constexpr size_t EXPORT_DIRECTORY_BYTES = 40;

// Resource directory and its entries; offsets are from the directory's start.
constexpr size_t RSRC_NAMED_COUNT = 12;       // WORD
constexpr size_t RSRC_ID_COUNT = 14;          // WORD
constexpr size_t RSRC_ENTRIES = 16;
constexpr size_t RSRC_ENTRY_BYTES = 8;        // DWORD name or id, DWORD data or subdirectory
// Used on both DWORDs of an entry. In the first it marks a name string instead of a numeric id, in
// the second a subdirectory instead of a data entry; the other 31 bits are then an offset from the
// start of the tree.
constexpr uint32_t RSRC_HIGH_BIT = 0x80000000u;
constexpr size_t RSRC_DATA_RVA = 0;           // data entry: DWORD RVA, DWORD size
constexpr size_t RSRC_DATA_SIZE = 4;
constexpr size_t RSRC_DATA_ENTRY_BYTES = 16;
constexpr int RSRC_LEVELS = 3;                // type, name, language

// Limits far above anything a linker makes; they keep a corrupt file's walks short.
constexpr size_t MAX_NAME = 4096;
constexpr size_t MAX_IMPORTED_DLLS = 1024;
constexpr size_t MAX_IMPORTS_PER_DLL = 65536;
constexpr size_t MAX_RESOURCE_ENTRIES = 65536;  // directory entries walked, all levels

// Subtracts only after the first comparison has ruled out underflow; offset + width could wrap and
// pass. With 100 bytes, offset 98 and width 4, the test is 4 <= 2 and fails.
bool Fits(const Bytes& data, size_t offset, size_t width) {
    return offset <= data.size() && width <= data.size() - offset;
}

std::string Hex(uint32_t value) {
    // The longest result is "0x" plus eight digits and the NUL, 11 bytes.
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

// Reads a DWORD at a known RVA; the usual step of walking a table.
bool ReadRva32(const Bytes& file, const PeImage& image, uint32_t rva, uint32_t* out) {
    size_t offset = 0;
    size_t available = 0;
    // Requiring four available bytes keeps the whole DWORD inside one section's raw data, not
    // merely inside the file.
    return RvaToOffset(file, image, rva, &offset, &available) && available >= 4 &&
           ReadLe32(file, offset, out);
}

// The terminating NUL has to appear within the section's raw data and within MAX_NAME bytes,
// otherwise the read fails.
bool ReadRvaString(const Bytes& file, const PeImage& image, uint32_t rva, std::string* out) {
    size_t offset = 0;
    size_t available = 0;
    if (!RvaToOffset(file, image, rva, &offset, &available)) return false;
    return ReadCString(file, offset, available < MAX_NAME ? available : MAX_NAME, out);
}

}  // namespace

// Like the two wider readers below, leaves *out untouched on failure, so a caller's initial value
// survives.
bool ReadU8(const Bytes& data, size_t offset, uint8_t* out) {
    if (!Fits(data, offset, 1)) return false;
    *out = data[offset];
    return true;
}

bool ReadLe16(const Bytes& data, size_t offset, uint16_t* out) {
    if (!Fits(data, offset, 2)) return false;
    *out = static_cast<uint16_t>(data[offset] | data[offset + 1] << 8);
    return true;
}

// Each byte is widened to unsigned before shifting, because a plain byte promotes to int and a
// value of 0x80 or more shifted by 24 would reach the sign bit. Bytes 50 45 00 00 give 0x00004550.
bool ReadLe32(const Bytes& data, size_t offset, uint32_t* out) {
    if (!Fits(data, offset, 4)) return false;
    *out = static_cast<uint32_t>(data[offset]) | static_cast<uint32_t>(data[offset + 1]) << 8 |
           static_cast<uint32_t>(data[offset + 2]) << 16 |
           static_cast<uint32_t>(data[offset + 3]) << 24;
    return true;
}

// The NUL counts towards maxLength, so the longest string accepted has maxLength - 1 characters.
// On failure *out keeps the characters read so far.
bool ReadCString(const Bytes& data, size_t offset, size_t maxLength, std::string* out) {
    out->clear();
    for (size_t i = 0; i < maxLength; ++i) {
        uint8_t c = 0;
        if (!ReadU8(data, offset + i, &c)) return false;
        if (c == 0) return true;
        out->push_back(static_cast<char>(c));
    }
    return false;
}

bool ReadFileBytes(const std::string& path, Bytes* out) {
    out->clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) out->insert(out->end(), chunk, chunk + got);
    // fread returns 0 both at the end of the file and on an error, so ferror tells them apart, and
    // it has to be asked before the stream is closed. An empty file succeeds with no bytes.
    bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

// Uses the first section whose raw data covers the address. For a section at virtual address
// 0x1000 with raw size 0x200 and raw offset 0x400, RVA 0x1010 maps to offset 0x410 with 0x1F0
// bytes available, or fewer if the file ends sooner. Both outputs are set only on success, and
// then at least one byte is available.
bool RvaToOffset(const Bytes& file, const PeImage& image, uint32_t rva, size_t* offset, size_t* available) {
    for (const PeSection& s : image.sections) {
        if (rva < s.virtualAddress) continue;
        uint32_t into = rva - s.virtualAddress;
        // Past the raw data the section is zero fill, which no table of ours lives in.
        if (into >= s.rawSize) continue;
        // 64 bits: size_t is 32 here, and the sum comes from the file.
        uint64_t start = uint64_t{s.rawOffset} + into;
        if (start >= file.size()) return false;
        uint64_t left = s.rawSize - into;
        uint64_t inFile = file.size() - start;
        *offset = static_cast<size_t>(start);
        *available = static_cast<size_t>(left < inFile ? left : inFile);
        return true;
    }
    return false;
}

// Resets *out first, but an error later on leaves it partly filled, so its contents count only
// when the returned string is empty.
std::string ParsePe(const Bytes& file, PeImage* out) {
    *out = PeImage{};
    uint16_t mz = 0;
    if (!ReadLe16(file, DOS_MAGIC, &mz) || mz != 0x5A4D) return "no MZ header";
    uint32_t pe = 0;
    if (!ReadLe32(file, DOS_PE_OFFSET, &pe)) return "file ends in the MZ header";
    uint32_t signature = 0;
    if (!ReadLe32(file, pe, &signature)) return "PE header offset " + Hex(pe) + " is outside the file";
    if (signature != 0x00004550) return "no PE signature at " + Hex(pe);

    // Cannot wrap: the signature read just succeeded, so pe + 4 is at most the file size.
    size_t coff = static_cast<size_t>(pe) + 4;
    uint16_t sectionCount = 0;
    uint16_t optionalSize = 0;
    if (!ReadLe16(file, coff + COFF_MACHINE, &out->machine) ||
        !ReadLe16(file, coff + COFF_SECTION_COUNT, &sectionCount) ||
        !ReadLe16(file, coff + COFF_OPTIONAL_SIZE, &optionalSize) ||
        !ReadLe16(file, coff + COFF_CHARACTERISTICS, &out->characteristics))
        return "file ends in the COFF header";

    size_t opt = coff + COFF_HEADER_BYTES;
    if (!Fits(file, opt, optionalSize)) return "file ends in the optional header";
    if (!ReadLe16(file, opt + OPT_MAGIC, &out->optionalMagic)) return "no optional header";
    // The field offsets used below belong to the PE32 layout; the 64-bit format places the
    // directory count and the directories elsewhere, so it is turned away here.
    if (out->optionalMagic != PE32_MAGIC) return "optional header is not PE32 (magic " + Hex(out->optionalMagic) + ")";
    uint32_t directoryCount = 0;
    if (optionalSize < OPT_DIRECTORIES || !ReadLe16(file, opt + OPT_SUBSYSTEM, &out->subsystem) ||
        !ReadLe32(file, opt + OPT_DIRECTORY_COUNT, &directoryCount))
        return "optional header too short";
    // Capping the count first keeps the product small: 16 directories need 96 + 16 * 8 = 224
    // bytes. The second test makes the array end inside the declared optional header.
    if (directoryCount > MAX_DIRECTORIES ||
        OPT_DIRECTORIES + directoryCount * DIRECTORY_BYTES > optionalSize)
        return "bad data directory count " + std::to_string(directoryCount);
    for (uint32_t i = 0; i < directoryCount; ++i) {
        PeDirectory d{};
        size_t at = opt + OPT_DIRECTORIES + i * DIRECTORY_BYTES;
        if (!ReadLe32(file, at, &d.rva) || !ReadLe32(file, at + 4, &d.size)) return "file ends in the data directories";
        out->directories.push_back(d);
    }

    // The section table starts after the declared size of the optional header, not after the last
    // directory parsed, since the header may be longer than the fields read here.
    size_t table = opt + optionalSize;
    for (uint16_t i = 0; i < sectionCount; ++i) {
        size_t at = table + static_cast<size_t>(i) * SECTION_HEADER_BYTES;
        if (!Fits(file, at, SECTION_HEADER_BYTES)) return "file ends in the section table";
        PeSection s{};
        // A name of exactly eight characters has no NUL, so the loop also stops at the field's
        // width.
        for (size_t k = 0; k < 8 && file[at + SECTION_NAME + k] != 0; ++k)
            s.name.push_back(static_cast<char>(file[at + SECTION_NAME + k]));
        // The results of these four reads can be ignored because Fits has already covered the
        // whole section header.
        ReadLe32(file, at + SECTION_VIRTUAL_SIZE, &s.virtualSize);
        ReadLe32(file, at + SECTION_VIRTUAL_ADDRESS, &s.virtualAddress);
        ReadLe32(file, at + SECTION_RAW_SIZE, &s.rawSize);
        ReadLe32(file, at + SECTION_RAW_OFFSET, &s.rawOffset);
        out->sections.push_back(s);
    }
    return "";
}

// An image without an import directory is a success with an empty list. On an error, *out still
// holds the DLLs completed before it.
std::string ReadImports(const Bytes& file, const PeImage& image, std::vector<PeImportedDll>* out) {
    out->clear();
    if (image.directories.size() <= DIRECTORY_IMPORT || image.directories[DIRECTORY_IMPORT].rva == 0)
        return "";
    uint32_t rva = image.directories[DIRECTORY_IMPORT].rva;
    for (size_t d = 0;; ++d, rva += IMPORT_DESCRIPTOR_BYTES) {
        if (d == MAX_IMPORTED_DLLS) return "import directory holds more than " + std::to_string(d) + " DLLs";
        uint32_t nameTable = 0;
        uint32_t nameRva = 0;
        uint32_t addressTable = 0;
        if (!ReadRva32(file, image, rva + IMPORT_NAME_TABLE, &nameTable) ||
            !ReadRva32(file, image, rva + IMPORT_DLL_NAME, &nameRva) ||
            !ReadRva32(file, image, rva + IMPORT_ADDRESS_TABLE, &addressTable))
            return "import descriptor at " + Hex(rva) + " is outside the file";
        // The list ends at a terminating descriptor, not at the directory's size field, which is
        // not consulted.
        if (nameRva == 0 && addressTable == 0) return "";

        PeImportedDll dll;
        if (!ReadRvaString(file, image, nameRva, &dll.name)) return "bad DLL name in import descriptor at " + Hex(rva);
        // The lookup table is the unbound copy; old linkers leave it out.
        uint32_t thunk = nameTable != 0 ? nameTable : addressTable;
        for (;; thunk += 4) {
            if (dll.symbols.size() == MAX_IMPORTS_PER_DLL) return "too many imports from " + dll.name;
            uint32_t value = 0;
            if (!ReadRva32(file, image, thunk, &value)) return "import table of " + dll.name + " is outside the file";
            if (value == 0) break;
            PeImport symbol{};
            // With the top bit set, the low 16 bits are the ordinal: 0x80000010 imports ordinal
            // 16. Otherwise the value is the RVA of a hint/name entry, and the name starts after
            // its two-byte hint.
            if (value & IMPORT_BY_ORDINAL) {
                symbol.byOrdinal = true;
                symbol.ordinal = static_cast<uint16_t>(value & 0xFFFF);
            } else if (!ReadRvaString(file, image, value + HINT_BYTES, &symbol.name)) {
                return "bad symbol name imported from " + dll.name;
            }
            dll.symbols.push_back(symbol);
        }
        out->push_back(dll);
    }
}

// Unlike ReadImports, treats a missing directory as an error. The names come out in the order of
// the name table.
std::string ReadExportNames(const Bytes& file, const PeImage& image, std::vector<std::string>* out) {
    out->clear();
    if (image.directories.size() <= DIRECTORY_EXPORT || image.directories[DIRECTORY_EXPORT].rva == 0)
        return "no export directory";
    uint32_t rva = image.directories[DIRECTORY_EXPORT].rva;
    size_t offset = 0;
    size_t available = 0;
    uint32_t count = 0;
    uint32_t table = 0;
    // Once 40 bytes are known to be available at offset, the fields can be read by plain file
    // offset without translating each RVA.
    if (!RvaToOffset(file, image, rva, &offset, &available) || available < EXPORT_DIRECTORY_BYTES ||
        !ReadLe32(file, offset + EXPORT_NAME_COUNT, &count) || !ReadLe32(file, offset + EXPORT_NAME_TABLE, &table))
        return "export directory is outside the file";
    // Check the whole name table before walking it, so a huge count fails at once.
    size_t tableOffset = 0;
    size_t tableAvailable = 0;
    // Dividing the available bytes avoids a product that could wrap: 0x40000000 names times 4 is 0
    // in 32 bits. With no names the table's RVA is not looked at, so it may be 0.
    if (count != 0 && (!RvaToOffset(file, image, table, &tableOffset, &tableAvailable) ||
                       tableAvailable / 4 < count))
        return "export name table is outside the file";
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t nameRva = 0;
        std::string name;
        if (!ReadLe32(file, tableOffset + static_cast<size_t>(i) * 4, &nameRva) ||
            !ReadRvaString(file, image, nameRva, &name))
            return "bad export name " + std::to_string(i);
        out->push_back(name);
    }
    return "";
}

namespace {

// Context handed unchanged down the recursion. It holds references and pointers to its caller's
// objects, so it must not outlive the ReadResources call that builds it.
struct ResourceWalk {
    const Bytes& file;
    const PeImage& image;
    size_t base;       // file offset of the root directory
    size_t available;  // bytes of the section from there
    std::vector<PeResource>* out;
    // A pointer, so that all levels add to one running count even though the walk is passed as
    // const.
    size_t* entriesWalked;
};

// Takes offsets relative to the root directory. The available count is already cut to the end of
// the file, so a range that passes here can be read at base + offset without checking the reads
// again.
bool InTree(const ResourceWalk& w, size_t offset, size_t width) {
    return offset <= w.available && width <= w.available - offset;
}

std::string ReadResourceId(const ResourceWalk& w, uint32_t value, PeResourceId* id) {
    *id = PeResourceId{};
    if (!(value & RSRC_HIGH_BIT)) {
        id->id = value;
        return "";
    }
    id->named = true;
    uint32_t at = value & ~RSRC_HIGH_BIT;
    uint16_t length = 0;
    // The string is a WORD count of 16-bit units followed by the units, without a NUL. The order
    // matters: the length has to be read before the last test uses it.
    if (!InTree(w, at, 2) || !ReadLe16(w.file, w.base + at, &length) || !InTree(w, at + 2, length * size_t{2}))
        return "resource name at " + Hex(at) + " is outside the tree";
    for (uint16_t i = 0; i < length; ++i) {
        uint16_t unit = 0;
        ReadLe16(w.file, w.base + at + 2 + i * size_t{2}, &unit);
        // Units outside ASCII become '?', so distinct names can end up with the same text.
        id->name.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    return "";
}

// level 0 is the types, 1 the names, 2 the languages; ids[] holds the path so far.
std::string WalkResourceDirectory(const ResourceWalk& w, uint32_t at, int level, PeResourceId ids[RSRC_LEVELS]) {
    uint16_t named = 0;
    uint16_t numbered = 0;
    if (!InTree(w, at, RSRC_ENTRIES) || !ReadLe16(w.file, w.base + at + RSRC_NAMED_COUNT, &named) ||
        !ReadLe16(w.file, w.base + at + RSRC_ID_COUNT, &numbered))
        return "resource directory at " + Hex(at) + " is outside the tree";
    // Named and numbered entries lie in one array with the same layout, so a single loop handles
    // both. Two WORD counts add up to at most 131070 entries, and the byte size below stays far
    // from overflow.
    size_t count = static_cast<size_t>(named) + numbered;
    if (!InTree(w, at + RSRC_ENTRIES, count * RSRC_ENTRY_BYTES))
        return "entries of resource directory at " + Hex(at) + " run outside the tree";
    for (size_t i = 0; i < count; ++i) {
        // The depth limit alone does not bound the work, because many entries may point at the
        // same subdirectory: 1000 entries sharing a child with 1000 entries already cost a million
        // steps. The shared count stops that.
        if (++*w.entriesWalked > MAX_RESOURCE_ENTRIES) return "resource tree has too many entries";
        size_t entry = w.base + at + RSRC_ENTRIES + i * RSRC_ENTRY_BYTES;
        uint32_t idValue = 0;
        uint32_t target = 0;
        ReadLe32(w.file, entry, &idValue);
        ReadLe32(w.file, entry + 4, &target);
        // Overwrites only this level's slot. The slots above still describe the parents, so the
        // path is complete when a data entry is reached at level 2.
        std::string error = ReadResourceId(w, idValue, &ids[level]);
        if (!error.empty()) return error;

        bool isDirectory = (target & RSRC_HIGH_BIT) != 0;
        uint32_t next = target & ~RSRC_HIGH_BIT;
        // Three levels exactly; the bound also stops a tree that points back at itself.
        if (isDirectory != (level < RSRC_LEVELS - 1))
            return "resource tree is not " + std::to_string(RSRC_LEVELS) + " levels deep at " + Hex(at);
        if (isDirectory) {
            error = WalkResourceDirectory(w, next, level + 1, ids);
            if (!error.empty()) return error;
            continue;
        }
        PeResource r{};
        r.type = ids[0];
        r.name = ids[1];
        r.language = ids[2];
        // The data entry is located by an offset within the tree, but the address stored in it is
        // an RVA, so the data itself goes through RvaToOffset and may lie in another section.
        if (!InTree(w, next, RSRC_DATA_ENTRY_BYTES)) return "resource data entry at " + Hex(next) + " is outside the tree";
        ReadLe32(w.file, w.base + next + RSRC_DATA_RVA, &r.dataRva);
        ReadLe32(w.file, w.base + next + RSRC_DATA_SIZE, &r.size);
        size_t available = 0;
        if (!RvaToOffset(w.file, w.image, r.dataRva, &r.dataOffset, &available) || available < r.size)
            return "resource data at " + Hex(r.dataRva) + " (" + std::to_string(r.size) + " bytes) is outside the file";
        w.out->push_back(r);
    }
    return "";
}

}  // namespace

// An image without a resource directory yields an empty list and no error. On an error, *out keeps
// the resources found before it.
std::string ReadResources(const Bytes& file, const PeImage& image, std::vector<PeResource>* out) {
    out->clear();
    if (image.directories.size() <= DIRECTORY_RESOURCE || image.directories[DIRECTORY_RESOURCE].rva == 0)
        return "";
    size_t base = 0;
    size_t available = 0;
    if (!RvaToOffset(file, image, image.directories[DIRECTORY_RESOURCE].rva, &base, &available))
        return "resource directory is outside the file";
    size_t entriesWalked = 0;
    ResourceWalk w{file, image, base, available, out, &entriesWalked};
    PeResourceId ids[RSRC_LEVELS] = {};
    return WalkResourceDirectory(w, 0, 0, ids);
}

// The quotes keep a resource named "5" distinct from the one with numeric id 5.
std::string DescribeResourceId(const PeResourceId& id) {
    return id.named ? "\"" + id.name + "\"" : std::to_string(id.id);
}
