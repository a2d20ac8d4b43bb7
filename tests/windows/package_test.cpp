// The Windows zip as a user unpacks it (scripts/package --test runs this in
// a fresh Wine prefix, from outside the unpacked folder):
//   package_test.exe FOLDER VERSION
// The simulator copy of tobrin.exe lists the demo image and exits 0 when
// closed; flashfs.exe works from the folder; no simulated olvaneif.dll lies
// beside the real tobrin.exe.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "master_block.h"
#include "program_run.h"
#include "sim.h"
#include "viewer_driver.h"

namespace {

std::string g_folder;
std::string g_version;

std::string In(const std::string& relative) {
    return g_folder + "\\" + relative;
}

TEST(Package, HoldsTheProgramsTheReadmeAndTheSimulatorApart) {
    for (const char* f : {"tobrin.exe", "flashfs.exe", "README-Windows.txt", "simulator\\tobrin.exe",
                          "simulator\\olvaneif.dll", "simulator\\demo.img"})
        EXPECT_TRUE(FileExists(In(f))) << f;
    // The vendor's library goes here; ours must never shadow it.
    EXPECT_FALSE(FileExists(In("olvaneif.dll")));
    std::string readme = ReadFileText(In("README-Windows.txt"));
    EXPECT_NE(readme.find("tobrin " + g_version + " for Windows\r\n"), std::string::npos);
    EXPECT_NE(readme.find("olvaneif.dll"), std::string::npos);
}

TEST(Package, SimulatorCopyListsTheDemoImageAndExitsCleanly) {
    std::string demo = ReadFileText(In("simulator\\demo.img"));
    ASSERT_GE(demo.size(), (size_t)SECTOR_SIZE);
    MasterBlock mb = FirstBlock(std::vector<unsigned char>(demo.begin(), demo.end()));
    std::string trace = TempPath("package_test", "trace.txt");
    SetEnvironmentVariableA("TOBRIN_SIM_TRACE", trace.c_str());
    Viewer v = StartViewer(In("simulator\\tobrin.exe"));
    SetEnvironmentVariableA("TOBRIN_SIM_TRACE", NULL);
    ASSERT_NE(v.main, (HWND)NULL) << "no window";
    // The first reload is over once the device is closed and the window
    // answers again.
    EXPECT_TRUE(WaitForCalls(trace, "ismExit", 1));
    EXPECT_TRUE(Responds(v.main));
    std::vector<ListItem> want = ExpectedItems(mb);
    ASSERT_GE(want.size(), 10u);
    EXPECT_EQ(Describe(ListItems(v.list)), Describe(want));
    EXPECT_EQ(CloseViewer(v), 0u);
    DeleteFileA(trace.c_str());
}

TEST(Package, FlashfsWorksFromTheFolder) {
    std::string flashfs = In("flashfs.exe");
    ProgramResult help = RunProgram(flashfs, "--help");
    EXPECT_EQ(help.rc, 0u);
    EXPECT_NE(help.out.find("image OUT"), std::string::npos) << help.out;
    ProgramResult check = RunProgram(flashfs, "check " + Quoted(In("simulator\\demo.img")));
    // The demo image holds a deleted entry's sectors on no chain: problems.
    EXPECT_EQ(check.rc, 1u) << check.err;
    EXPECT_NE(check.out.find("orphan: "), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("demo.img: "), std::string::npos) << check.out;
    ProgramResult ls = RunProgram(flashfs, "ls " + Quoted(In("simulator\\demo.img")));
    EXPECT_EQ(ls.rc, 0u) << ls.err;
    EXPECT_NE(ls.out.find("EVENT.LOG"), std::string::npos) << ls.out;
}

TEST(Package, FlashfsTellsTheZipsVersion) {
    std::string flashfs = In("flashfs.exe");
    // --version is a global option of the command table, from the same
    // project() version as the zip's name; its help names it.
    EXPECT_NE(RunProgram(flashfs, "--help").out.find("--version"), std::string::npos);
    ProgramResult version = RunProgram(flashfs, "--version");
    EXPECT_EQ(version.rc, 0u);
    EXPECT_EQ(version.out, "flashfs (tobrin) " + g_version + "\r\n");
}

// Beside the real programs there is no device library until the user puts
// the vendor's there: flashfs.exe says so for the commands that need it.
TEST(Package, WithoutTheVendorLibraryOnlyTheDeviceCommandsFail) {
    std::string image = In("area.img");
    for (std::string args : {std::string("check --device"), "image " + Quoted(image)}) {
        SCOPED_TRACE(args);
        ProgramResult r = RunProgram(In("flashfs.exe"), args);
        EXPECT_EQ(r.rc, 2u);
        EXPECT_NE(r.err.find("olvaneif.dll not found"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
    EXPECT_FALSE(FileExists(image));
    EXPECT_FALSE(FileExists(image + ".map"));
    // The viewer imports the library: the system refuses to start it.
    ProgramResult viewer = RunProgram(In("tobrin.exe"), "", 20000);
    EXPECT_EQ(viewer.rc, 0xC0000135u);  // STATUS_DLL_NOT_FOUND
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        fprintf(stderr, "usage: package_test FOLDER VERSION\n");
        return 2;
    }
    g_folder = argv[1];
    g_version = argv[2];
    // Nothing from the caller's simulator settings may steer the programs here.
    ClearSimSettings();
    return RUN_ALL_TESTS();
}
