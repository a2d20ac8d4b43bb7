// Checks what the compiler, resource compiler and linker made of our
// binaries: tobrin.exe is a 32-bit GUI program that needs only Windows' own
// DLLs and the device library, and holds the icon and nothing else; the
// simulated device library exports the four functions under plain names.
//
//   pe_check --exe tobrin.exe --icon res/tobrin.ico [--device-dll olvaneif.dll]

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "pe_reader.h"

namespace {

std::string g_exePath;        // --exe: the viewer
std::string g_iconPath;       // --icon: the .ico the resource script names
std::string g_deviceDllPath;  // --device-dll: the simulated device library, when it is built

// The device library's functions, as the exe must import them; sorted.
const std::vector<std::string> DEVICE_FUNCTIONS = {"ismExit", "ismGetVersion", "ismInit", "ismReadMem"};
const char* const DEVICE_DLL = "olvaneif.dll";

constexpr uint32_t RT_ICON = 3;
constexpr uint32_t RT_GROUP_ICON = 14;
constexpr uint32_t IDI_APPICON = 101;
constexpr uint32_t ICON_IMAGE_ID = 1;
constexpr uint32_t LANGUAGE_JAPANESE = 0x0411;  // LANG_JAPANESE, SUBLANG_DEFAULT

// The one icon image: header, 16-entry colour table, 4-bit pixels, 1-bit mask.
constexpr size_t ICON_SIZE = 32;
constexpr size_t BITMAP_HEADER_BYTES = 40;
constexpr size_t ICON_COLOURS = 16;
constexpr size_t ICON_XOR_ROW_BYTES = ICON_SIZE / 2;
constexpr size_t ICON_AND_ROW_BYTES = ICON_SIZE / 8;
constexpr size_t ICON_PALETTE = BITMAP_HEADER_BYTES;
constexpr size_t ICON_XOR = ICON_PALETTE + ICON_COLOURS * 4;
constexpr size_t ICON_AND = ICON_XOR + ICON_SIZE * ICON_XOR_ROW_BYTES;
constexpr size_t ICON_IMAGE_BYTES = ICON_AND + ICON_SIZE * ICON_AND_ROW_BYTES;
static_assert(ICON_IMAGE_BYTES == 744, "the image layout adds up");

// The group icon: a 6-byte header and one 14-byte entry.
constexpr size_t GROUP_ICON_BYTES = 6 + 14;

// In a .ico file the first image's size and file offset sit in the first
// directory entry, after the 6-byte header.
constexpr size_t ICO_FIRST_SIZE = 6 + 8;
constexpr size_t ICO_FIRST_OFFSET = 6 + 12;

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Windows' own DLLs and its C runtime. The MinGW runtime DLLs
// (libstdc++-6, libgcc_s_*, libwinpthread-1) are not here: they are linked
// in statically, and a copy of the program without them beside it won't start.
bool IsSystemDll(const std::string& name) {
    static const char* const SYSTEM_DLLS[] = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll"};
    std::string lower = Lower(name);
    for (const char* dll : SYSTEM_DLLS)
        if (lower == dll) return true;
    return lower.rfind("api-ms-win-crt-", 0) == 0;
}

struct Binary {
    Bytes file;
    PeImage image;
};

void LoadBinary(const std::string& path, Binary* out) {
    ASSERT_FALSE(path.empty()) << "no path given on the command line";
    ASSERT_TRUE(ReadFileBytes(path, &out->file)) << "can't read " << path;
    // ParsePe takes only PE32, the 32-bit optional header.
    ASSERT_EQ("", ParsePe(out->file, &out->image)) << path;
}

std::string ListResources(const std::vector<PeResource>& resources) {
    std::string text;
    for (const PeResource& r : resources)
        text += "\n  type " + DescribeResourceId(r.type) + " name " + DescribeResourceId(r.name) + " language " +
                DescribeResourceId(r.language) + ", " + std::to_string(r.size) + " bytes";
    return text;
}

const PeResource* FindResourceOfType(const std::vector<PeResource>& resources, uint32_t type) {
    for (const PeResource& r : resources)
        if (!r.type.named && r.type.id == type) return &r;
    return nullptr;
}

// One little-endian field of a record and the value it must hold.
struct Field {
    const char* name;
    size_t offset;
    int width;  // 1, 2 or 4 bytes
    uint32_t expected;
};

void ExpectFields(const Bytes& file, size_t base, const std::vector<Field>& fields) {
    for (const Field& f : fields) {
        uint32_t value = 0;
        bool read = false;
        if (f.width == 1) {
            uint8_t v = 0;
            read = ReadU8(file, base + f.offset, &v);
            value = v;
        } else if (f.width == 2) {
            uint16_t v = 0;
            read = ReadLe16(file, base + f.offset, &v);
            value = v;
        } else {
            read = ReadLe32(file, base + f.offset, &value);
        }
        EXPECT_TRUE(read) << f.name << " is outside the file";
        EXPECT_EQ(f.expected, value) << f.name;
    }
}

class TobrinExe : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LoadBinary(g_exePath, &exe_));
        ASSERT_EQ("", ReadResources(exe_.file, exe_.image, &resources_));
    }

    // The data of the one resource of this type, checked to be size bytes long.
    void ResourceOfType(uint32_t type, size_t size, size_t* offset) {
        const PeResource* r = FindResourceOfType(resources_, type);
        ASSERT_NE(nullptr, r) << "no resource of type " << type << ListResources(resources_);
        ASSERT_EQ(size, r->size) << "resource of type " << type;
        *offset = r->dataOffset;
    }

    Binary exe_;
    std::vector<PeResource> resources_;
};

TEST_F(TobrinExe, IsA32BitWindowsGuiProgram) {
    EXPECT_EQ(MACHINE_I386, exe_.image.machine);
    EXPECT_EQ(SUBSYSTEM_WINDOWS_GUI, exe_.image.subsystem);
    EXPECT_NE(0, exe_.image.characteristics & FILE_EXECUTABLE_IMAGE);
    EXPECT_EQ(0, exe_.image.characteristics & FILE_DLL);
}

TEST_F(TobrinExe, LoadsOnlySystemDllsAndTheDeviceLibrary) {
    std::vector<PeImportedDll> dlls;
    ASSERT_EQ("", ReadImports(exe_.file, exe_.image, &dlls));
    int deviceLibraries = 0;
    for (const PeImportedDll& dll : dlls) {
        if (Lower(dll.name) == DEVICE_DLL)
            ++deviceLibraries;
        else
            EXPECT_TRUE(IsSystemDll(dll.name)) << "imports from " << dll.name;
    }
    EXPECT_EQ(1, deviceLibraries) << "import descriptors for " << DEVICE_DLL;
}

TEST_F(TobrinExe, ImportsTheFourDeviceFunctionsByPlainName) {
    std::vector<PeImportedDll> dlls;
    ASSERT_EQ("", ReadImports(exe_.file, exe_.image, &dlls));
    std::vector<std::string> names;
    for (const PeImportedDll& dll : dlls) {
        if (Lower(dll.name) != DEVICE_DLL) continue;
        for (const PeImport& symbol : dll.symbols) {
            EXPECT_FALSE(symbol.byOrdinal) << "imports ordinal " << symbol.ordinal << " from " << dll.name;
            if (!symbol.byOrdinal) names.push_back(symbol.name);
        }
    }
    // A decorated name (_ismInit@0) would not be found in the vendor's DLL.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(DEVICE_FUNCTIONS, names);
}

TEST_F(TobrinExe, HoldsTheIconAndNoOtherResource) {
    struct Expected {
        uint32_t type;
        uint32_t name;
        uint32_t size;
    };
    const Expected expected[] = {
        {RT_GROUP_ICON, IDI_APPICON, GROUP_ICON_BYTES},
        {RT_ICON, ICON_IMAGE_ID, ICON_IMAGE_BYTES},
    };
    ASSERT_EQ(std::size(expected), resources_.size()) << ListResources(resources_);
    for (const Expected& e : expected) {
        const PeResource* r = FindResourceOfType(resources_, e.type);
        ASSERT_NE(nullptr, r) << "no resource of type " << e.type << ListResources(resources_);
        EXPECT_FALSE(r->name.named) << "type " << e.type << " name " << DescribeResourceId(r->name);
        EXPECT_EQ(e.name, r->name.id) << "type " << e.type;
        EXPECT_FALSE(r->language.named) << "type " << e.type;
        EXPECT_EQ(LANGUAGE_JAPANESE, r->language.id) << "type " << e.type;
        EXPECT_EQ(e.size, r->size) << "type " << e.type;
    }
}

TEST_F(TobrinExe, GroupIconDescribesItsOneImage) {
    size_t at = 0;
    ASSERT_NO_FATAL_FAILURE(ResourceOfType(RT_GROUP_ICON, GROUP_ICON_BYTES, &at));
    ExpectFields(exe_.file, at,
                 {
                     {"idReserved", 0, 2, 0},
                     {"idType (1: icon)", 2, 2, 1},
                     {"idCount", 4, 2, 1},
                     {"bWidth", 6, 1, ICON_SIZE},
                     {"bHeight", 7, 1, ICON_SIZE},
                     {"bColorCount", 8, 1, ICON_COLOURS},
                     {"bReserved", 9, 1, 0},
                     {"wPlanes", 10, 2, 1},
                     {"wBitCount", 12, 2, 4},
                     {"dwBytesInRes", 14, 4, ICON_IMAGE_BYTES},
                     {"nId", 18, 2, ICON_IMAGE_ID},
                 });
}

TEST_F(TobrinExe, IconImageIs32x32With16ColoursAndAMask) {
    size_t at = 0;
    ASSERT_NO_FATAL_FAILURE(ResourceOfType(RT_ICON, ICON_IMAGE_BYTES, &at));
    ExpectFields(exe_.file, at,
                 {
                     {"biSize", 0, 4, BITMAP_HEADER_BYTES},
                     {"biWidth", 4, 4, ICON_SIZE},
                     {"biHeight (image and mask)", 8, 4, 2 * ICON_SIZE},
                     {"biPlanes", 12, 2, 1},
                     {"biBitCount", 14, 2, 4},
                     {"biCompression (BI_RGB)", 16, 4, 0},
                 });
}

TEST_F(TobrinExe, IconImageIsTheOneInTheSourceTree) {
    size_t at = 0;
    ASSERT_NO_FATAL_FAILURE(ResourceOfType(RT_ICON, ICON_IMAGE_BYTES, &at));
    Bytes ico;
    ASSERT_TRUE(ReadFileBytes(g_iconPath, &ico)) << "can't read --icon " << g_iconPath;
    uint32_t size = 0;
    uint32_t offset = 0;
    ASSERT_TRUE(ReadLe32(ico, ICO_FIRST_SIZE, &size) && ReadLe32(ico, ICO_FIRST_OFFSET, &offset)) << g_iconPath;
    ASSERT_EQ(ICON_IMAGE_BYTES, size) << g_iconPath;
    ASSERT_TRUE(offset <= ico.size() && size <= ico.size() - offset) << g_iconPath << " is cut short";
    EXPECT_TRUE(std::equal(ico.begin() + offset, ico.begin() + offset + size, exe_.file.begin() + at))
        << "the exe's icon differs from " << g_iconPath << " (a stale build?)";
}

// A masked pixel is drawn as screen AND 1 XOR colour, so it leaves the screen
// unchanged only when its colour is black; and a picture needs opaque pixels.
TEST_F(TobrinExe, IconMaskShowsTheScreenThroughAndLeavesAPicture) {
    size_t at = 0;
    ASSERT_NO_FATAL_FAILURE(ResourceOfType(RT_ICON, ICON_IMAGE_BYTES, &at));
    int opaque = 0;
    int seenThrough = 0;  // masked pixels that are not black
    std::string first;
    for (size_t y = 0; y < ICON_SIZE; ++y) {
        for (size_t x = 0; x < ICON_SIZE; ++x) {
            uint8_t maskByte = 0;
            uint8_t colourByte = 0;
            ASSERT_TRUE(ReadU8(exe_.file, at + ICON_AND + y * ICON_AND_ROW_BYTES + x / 8, &maskByte));
            ASSERT_TRUE(ReadU8(exe_.file, at + ICON_XOR + y * ICON_XOR_ROW_BYTES + x / 2, &colourByte));
            bool masked = (maskByte >> (7 - x % 8)) & 1;
            uint32_t index = x % 2 == 0 ? colourByte >> 4 : colourByte & 0x0F;
            if (!masked) {
                ++opaque;
                continue;
            }
            uint32_t bgr = 0;  // the colour table holds B, G, R, 0
            ASSERT_TRUE(ReadLe32(exe_.file, at + ICON_PALETTE + index * 4, &bgr));
            if ((bgr & 0x00FFFFFF) != 0 && seenThrough++ == 0)
                // Bitmap rows run bottom-up: row y of the data is row 31 - y of the picture.
                first = "x " + std::to_string(x) + ", y " + std::to_string(ICON_SIZE - 1 - y) + ", colour index " +
                        std::to_string(index);
        }
    }
    EXPECT_EQ(0, seenThrough) << "masked pixels that are not black; the first at " << first;
    EXPECT_GT(opaque, 0) << "the icon is all mask";
}

// The reader must turn a damaged file into an error, not a read out of
// bounds or an endless walk. Each case damages the built exe in one place.
enum Stage { STAGE_PARSE, STAGE_IMPORTS, STAGE_RESOURCES };
enum Anchor { AT_FILE_START, AT_PE_HEADER, AT_SECTION_TABLE_END, AT_IMPORTS, AT_RESOURCES, AT_ICON_DATA };
enum Damage { CUT_AT, SET_BYTE, SET_WORD, SET_DWORD };

struct DamageCase {
    const char* what;
    Damage damage;
    Anchor anchor;
    size_t delta;
    uint32_t value;  // for SET_*
    Stage failsAt;
};

// Resource directory offsets: the root's id count, its first entry's target.
constexpr size_t ROOT_ID_COUNT = 14;
constexpr size_t ROOT_FIRST_TARGET = 16 + 4;

const DamageCase DAMAGE_CASES[] = {
    {"empty file", CUT_AT, AT_FILE_START, 0, 0, STAGE_PARSE},
    {"cut inside the PE header offset", CUT_AT, AT_FILE_START, 0x3E, 0, STAGE_PARSE},
    {"no MZ", SET_BYTE, AT_FILE_START, 0, 'X', STAGE_PARSE},
    {"PE header offset past the end", SET_DWORD, AT_FILE_START, 0x3C, 0xFFFFFFF0u, STAGE_PARSE},
    {"no PE signature", SET_BYTE, AT_PE_HEADER, 0, 'X', STAGE_PARSE},
    {"cut inside the optional header", CUT_AT, AT_PE_HEADER, 24 + 50, 0, STAGE_PARSE},
    {"too many data directories", SET_DWORD, AT_PE_HEADER, 24 + 92, 17, STAGE_PARSE},
    {"cut inside the section table", CUT_AT, AT_SECTION_TABLE_END, 0, 0, STAGE_PARSE},
    {"cut inside the first import descriptor", CUT_AT, AT_IMPORTS, 4, 0, STAGE_IMPORTS},
    {"DLL name outside the image", SET_DWORD, AT_IMPORTS, 12, 0x7FFFFFF0u, STAGE_IMPORTS},
    {"cut inside the resource root", CUT_AT, AT_RESOURCES, 8, 0, STAGE_RESOURCES},
    {"resource root holds itself", SET_DWORD, AT_RESOURCES, ROOT_FIRST_TARGET, 0x80000000u, STAGE_RESOURCES},
    {"resource root entries past the section", SET_WORD, AT_RESOURCES, ROOT_ID_COUNT, 0xFFFF, STAGE_RESOURCES},
    {"cut inside the icon image", CUT_AT, AT_ICON_DATA, 100, 0, STAGE_RESOURCES},
};

class PeReaderOnDamagedExe : public testing::TestWithParam<DamageCase> {};

void AnchorOffset(const Binary& exe, Anchor anchor, size_t* out) {
    *out = 0;
    uint32_t pe = 0;
    size_t available = 0;
    switch (anchor) {
    case AT_FILE_START:
        return;
    case AT_PE_HEADER:
        ASSERT_TRUE(ReadLe32(exe.file, 0x3C, &pe));
        *out = pe;
        return;
    case AT_SECTION_TABLE_END: {
        uint16_t optionalSize = 0;
        ASSERT_TRUE(ReadLe32(exe.file, 0x3C, &pe) && ReadLe16(exe.file, pe + 4 + 16, &optionalSize));
        *out = pe + 24 + optionalSize + exe.image.sections.size() * 40 - 1;
        return;
    }
    case AT_IMPORTS:
        ASSERT_TRUE(RvaToOffset(exe.file, exe.image, exe.image.directories.at(DIRECTORY_IMPORT).rva, out, &available));
        return;
    case AT_RESOURCES:
        ASSERT_TRUE(RvaToOffset(exe.file, exe.image, exe.image.directories.at(DIRECTORY_RESOURCE).rva, out, &available));
        return;
    case AT_ICON_DATA: {
        std::vector<PeResource> resources;
        ASSERT_EQ("", ReadResources(exe.file, exe.image, &resources));
        const PeResource* icon = FindResourceOfType(resources, RT_ICON);
        ASSERT_NE(nullptr, icon);
        *out = icon->dataOffset;
        return;
    }
    }
}

TEST_P(PeReaderOnDamagedExe, ReportsAnError) {
    const DamageCase& c = GetParam();
    Binary exe;
    ASSERT_NO_FATAL_FAILURE(LoadBinary(g_exePath, &exe));
    size_t at = 0;
    ASSERT_NO_FATAL_FAILURE(AnchorOffset(exe, c.anchor, &at));
    at += c.delta;
    int width = c.damage == SET_BYTE ? 1 : c.damage == SET_WORD ? 2 : c.damage == SET_DWORD ? 4 : 0;
    ASSERT_LE(at + width, exe.file.size()) << "damage lies outside the exe";
    if (c.damage == CUT_AT) exe.file.resize(at);
    for (int i = 0; i < width; ++i) exe.file[at + i] = static_cast<uint8_t>(c.value >> (8 * i));

    PeImage image;
    std::string parsed = ParsePe(exe.file, &image);
    if (c.failsAt == STAGE_PARSE) {
        EXPECT_NE("", parsed);
        return;
    }
    ASSERT_EQ("", parsed) << "the damage should reach the later reader";
    std::string error;
    if (c.failsAt == STAGE_IMPORTS) {
        std::vector<PeImportedDll> dlls;
        error = ReadImports(exe.file, image, &dlls);
    } else {
        std::vector<PeResource> resources;
        error = ReadResources(exe.file, image, &resources);
    }
    EXPECT_NE("", error);
}

INSTANTIATE_TEST_SUITE_P(Cases, PeReaderOnDamagedExe, testing::ValuesIn(DAMAGE_CASES),
                         [](const testing::TestParamInfo<DamageCase>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 name.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
                             return name;
                         });

// The simulated device library stands in for the vendor's: the exe must find
// it by file name and the four functions in it by their plain names.
class DeviceLibrarySimulator : public testing::Test {
protected:
    void SetUp() override {
        if (g_deviceDllPath.empty()) GTEST_SKIP() << "no --device-dll given: the simulator is not built";
        ASSERT_NO_FATAL_FAILURE(LoadBinary(g_deviceDllPath, &dll_));
    }

    Binary dll_;
};

TEST_F(DeviceLibrarySimulator, IsA32BitDllNamedLikeTheDeviceLibrary) {
    EXPECT_EQ(MACHINE_I386, dll_.image.machine);
    EXPECT_NE(0, dll_.image.characteristics & FILE_DLL);
    EXPECT_EQ(DEVICE_DLL, Lower(BaseName(g_deviceDllPath)));
}

TEST_F(DeviceLibrarySimulator, ExportsTheFourFunctionsByPlainName) {
    std::vector<std::string> names;
    ASSERT_EQ("", ReadExportNames(dll_.file, dll_.image, &names));
    for (const std::string& function : DEVICE_FUNCTIONS)
        EXPECT_NE(names.end(), std::find(names.begin(), names.end(), function)) << "does not export " << function;
    for (const std::string& name : names)
        EXPECT_TRUE(name.find('@') == std::string::npos && name.rfind('_', 0) != 0)
            << "exports a decorated name: " << name;
}

TEST_F(DeviceLibrarySimulator, LoadsOnlySystemDlls) {
    std::vector<PeImportedDll> dlls;
    ASSERT_EQ("", ReadImports(dll_.file, dll_.image, &dlls));
    for (const PeImportedDll& dll : dlls) EXPECT_TRUE(IsSystemDll(dll.name)) << "imports from " << dll.name;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        std::string* target = option == "--exe"          ? &g_exePath
                              : option == "--icon"       ? &g_iconPath
                              : option == "--device-dll" ? &g_deviceDllPath
                                                         : nullptr;
        if (target == nullptr || i + 1 == argc) {
            std::fprintf(stderr, "usage: %s --exe TOBRIN_EXE --icon ICO [--device-dll OLVANEIF_DLL]\n", argv[0]);
            return 2;
        }
        *target = argv[++i];
    }
    return RUN_ALL_TESTS();
}
