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
#include "file_bytes.h"
#include "sim.h"
#include "viewer_driver.h"

namespace {

std::string g_folder;
std::string g_version;

std::string In(const std::string& relative) {
    return g_folder + "\\" + relative;
}

TEST(Package, HoldsTheProgramsTheReadmeAndTheSimulatorApart) {
    for (const char* f : {"tobrin.exe", "flashfs.exe", "README-Windows.txt", "LICENSE.txt",
                          "simulator\\tobrin.exe", "simulator\\flashfs.exe", "simulator\\olvaneif.dll",
                          "simulator\\demo.img"})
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
    // This build's help names what this build has, and where to read on.
    EXPECT_EQ(help.out.find("\n  png "), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("man flashfs"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("README-Windows.txt"), std::string::npos) << help.out;
    ProgramResult image = RunProgram(flashfs, "image --help");
    EXPECT_EQ(image.rc, 0u);
    EXPECT_EQ(image.out.find("--color"), std::string::npos) << image.out;
    EXPECT_NE(image.out.find("--library PATH"), std::string::npos) << image.out;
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

// The README's own steps for the simulator, run as a user types them: each
// "> " line in order in one command prompt in the simulator folder, each
// exit code held against the "(exit N)" the line promises.
struct ReadmeStep {
    std::string command;
    int exitCode;  // -1: the line promises none (a setting)
};

std::vector<ReadmeStep> SimulatorSteps(const std::string& readme) {
    std::vector<ReadmeStep> steps;
    size_t start = 0;
    while (start < readme.size()) {
        size_t end = readme.find('\n', start);
        std::string line = readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? readme.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.compare(0, 4, "  > ") != 0)
            continue;
        ReadmeStep step{line.substr(4), -1};
        size_t promise = step.command.find("(exit ");
        if (promise != std::string::npos) {
            step.exitCode = step.command[promise + 6] - '0';
            step.command = step.command.substr(0, promise);
        }
        while (!step.command.empty() && step.command.back() == ' ')
            step.command.pop_back();
        steps.push_back(step);
    }
    return steps;
}

TEST(Package, TheReadmesSimulatorStepsDoWhatItSays) {
    std::vector<ReadmeStep> steps = SimulatorSteps(ReadFileText(In("README-Windows.txt")));
    ASSERT_GE(steps.size(), 8u) << "the README lost its steps";
    std::string log = In("simulator\\steps.log");
    std::string batch = "@echo off\r\ncd /d \"" + In("simulator") + "\"\r\n";
    for (size_t k = 0; k < steps.size(); ++k) {
        batch += steps[k].command + "\r\n";
        if (steps[k].exitCode >= 0)
            // The redirection first: "echo 1 1>>log" would take "1>>" for one.
            batch += ">>\"" + log + "\" echo " + std::to_string(k) + " rc=%ERRORLEVEL%\r\n";
    }
    std::string script = In("steps.cmd");
    ASSERT_TRUE(WriteText(script, batch));
    // The user's machine has no simulator settings of its own.
    ClearSimSettings();
    char system[MAX_PATH];
    UINT n = GetSystemDirectoryA(system, sizeof system);
    ASSERT_TRUE(n > 0 && n < sizeof system);
    ProgramResult r = RunProgram(std::string(system) + "\\cmd.exe", "/c " + Quoted(script), 240000);
    ASSERT_EQ(r.rc, 0u) << r.out << r.err;
    std::string got = ReadFileText(log);
    for (size_t k = 0; k < steps.size(); ++k) {
        if (steps[k].exitCode < 0)
            continue;
        std::string want = std::to_string(k) + " rc=" + std::to_string(steps[k].exitCode) + "\r\n";
        EXPECT_NE(got.find(want), std::string::npos) << steps[k].command << "\n" << got << r.err;
    }
    // What the steps promise to leave: the healed image, the files, the page.
    for (const char* f : {"area.img", "area.img.map", "event.log", "files\\MANIFEST.tsv", "area.html"})
        EXPECT_TRUE(FileExists(In(std::string("simulator\\") + f))) << f;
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
