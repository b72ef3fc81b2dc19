// Libraries in the working folder: which of them the driver may open, the
// log switch passed on to the library below only through one of ours, and
// the driver API library's marker removed at switch-off only when ours.
#include <gtest/gtest.h>

#include <cctype>
#include <dlfcn.h>
#include <filesystem>
#include <string>

#include "LocalLibrary.h"
#include "Log.h"
#include "support/PlantedFiles.h"
#include "support/PlantedLibrary.h"
#include "support/TempRoot.h"
#include "vs/modules/FakeQorUsbState.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace working_folder_test {

namespace fs = std::filesystem;
using qortest::LibraryFile;

namespace {

class WorkingFolder : public ::testing::TestWithParam<LibraryFile> {
protected:
    void SetUp() override { LogResetForTest(); }
    void TearDown() override { LogResetForTest(); }

    qortest::TempRoot root_;
    fs::path work_ = root_.path() / "work";
    qortest::LibraryPlanter planter_{work_, root_.path() / "aside"};
};

std::string CaseName(const ::testing::TestParamInfo<LibraryFile>& info) { return qortest::LibraryFileName(info.param); }

} // namespace

TEST_P(WorkingFolder, VerdictOnTheFile)
{
    planter_.Place(GetParam(), qortest::PlantedLibrary(), "Some.so");
    qortest::WorkingDir cwd(work_);
    const FileTrust verdict = check_local_library("./Some.so");
    if (qortest::LibraryTrusted(GetParam())) {
        EXPECT_EQ(FileTrust::Usable, verdict) << file_trust_text(verdict);
    } else {
        EXPECT_STREQ(qortest::LibraryRefusal(GetParam()), file_trust_text(verdict));
    }
    EXPECT_EQ(FileTrust::Missing, check_local_library("./Other.so"));
    EXPECT_FALSE(qortest::PlantedCodeRan(root_.path()));
}

// Unprivileged runs cannot give a file away: the seam names another
// user's file by its full path, which must reach the file as the loaders
// name it in the working folder.
TEST(WorkingFolderSeam, NamesAFileOfTheWorkingFolderByItsFullPath)
{
    qortest::TempRoot root;
    const fs::path work = root.path() / "work";
    qortest::LibraryPlanter planter(work, root.path() / "aside");
    const fs::path file = planter.Place(LibraryFile::Own, qortest::PlantedLibrary(), "Some.so");
    planter.Place(LibraryFile::Own, qortest::PlantedLibrary(), "Other.so");
    qortest::WorkingDir cwd(work);
    setenv("VELTIS_TEST_FOREIGN", file.c_str(), 1);
    EXPECT_EQ(FileTrust::ForeignOwner, check_local_library("./Some.so"));
    EXPECT_EQ(FileTrust::ForeignOwner, check_local_library("Some.so"));
    EXPECT_EQ(FileTrust::Usable, check_local_library("./Other.so"));
}

// The loader knows a library loaded through a descriptor by the name
// /proc/self/fd/N, and hands that library out again for the name, even
// after N was closed and given to another file.
TEST(LoadThroughDescriptor, EachLoadGetsTheFileItChecked)
{
    qortest::TempRoot root;
    const fs::path work = root.path() / "work";
    qortest::LibraryPlanter planter(work, root.path() / "aside");
    planter.Place(LibraryFile::Own, std::string(QOR_TESTLIB_DIR) + "/qor_testdll.so", "First.so");
    planter.Place(LibraryFile::Own, std::string(QOR_TESTLIB_DIR) + "/usb/QorUSBLinux.so", "Second.so");
    qortest::WorkingDir cwd(work);

    // Held by name first: the same file through a descriptor is that one.
    void* first_by_name = dlopen("./First.so", RTLD_NOW);
    ASSERT_NE(nullptr, first_by_name) << dlerror();
    void* first = take_local_library("./First.so").load(RTLD_NOW);
    ASSERT_NE(nullptr, first) << dlerror();
    EXPECT_EQ(first_by_name, first);
    // Each load opens, and closes again, the same descriptor numbers.
    void* second = take_local_library("./Second.so").load(RTLD_NOW);
    ASSERT_NE(nullptr, second) << dlerror();
    EXPECT_NE(first, second);
    EXPECT_NE(nullptr, dlsym(second, "FakeQorUsb_State"));
    EXPECT_EQ(nullptr, dlsym(second, "TestDllAnswer"));
    void* again = take_local_library("./First.so").load(RTLD_NOW);
    EXPECT_EQ(first, again);
    for (void* handle : {first_by_name, first, second, again})
        if (handle != nullptr)
            dlclose(handle);
    EXPECT_FALSE(take_local_library("./Missing.so").valid());
}

#if defined(QOR_FOR_PMX) || defined(QOR_FOR_VS)
namespace {

#if defined(QOR_FOR_PMX)
// The driver API library passes the switch to the device library: the real
// one, whose banner shows in its own log.
constexpr const char* kBelow = "QorVSLinux.so";
constexpr const char* kNextPlace = "/usr/local/lib/QorVSLinux.so";
const std::string kBelowBuilt = std::string(QOR_LIB_DIR) + "/QorVSLinux.so";
constexpr const char* kOwnLog = "/tmp/pmxcore.log";
#else
// The device library passes it to the USB library: the test one, which
// counts the calls.
constexpr const char* kBelow = "QorUSBLinux.so";
constexpr const char* kNextPlace = "/etc/qor/qordriver/QorUSBLinux.so";
const std::string kBelowBuilt = std::string(QOR_TESTLIB_DIR) + "/usb/QorUSBLinux.so";
constexpr const char* kOwnLog = "/tmp/vs.log";
#endif

} // namespace

TEST_P(WorkingFolder, LogSwitchReachesTheLibraryBelowOnlyThroughOneOfOurs)
{
    const bool trusted = qortest::LibraryTrusted(GetParam());
    const fs::path used = trusted ? planter_.Place(GetParam(), kBelowBuilt, kBelow) : root_(kNextPlace);
    if (!trusted) {
        planter_.Place(GetParam(), qortest::PlantedLibrary(), kBelow);
        fs::copy_file(kBelowBuilt, used);
    }
    qortest::WorkingDir cwd(work_);
#if defined(QOR_FOR_VS)
    void* held = dlopen(used.c_str(), RTLD_NOW);
    ASSERT_NE(nullptr, held) << dlerror();
    FakeQorUsbState* state = reinterpret_cast<PFN_FakeQorUsb_State>(dlsym(held, "FakeQorUsb_State"))();
    *state = FakeQorUsbState{};
#endif

    LogMode(1);

#if defined(QOR_FOR_VS)
    EXPECT_EQ(1, state->log_mode_calls);
    EXPECT_EQ(1, state->last_log_mode);
    dlclose(held);
#else
    EXPECT_NE(std::string::npos, qortest::ReadFile(root_("/tmp/vs.log")).find("]LOG MODE START\r\n"));
#endif
    EXPECT_FALSE(qortest::PlantedCodeRan(root_.path()));
    const std::string log = qortest::ReadFile(root_(kOwnLog));
    const std::string refusal =
        std::string("]library ./") + kBelow + " ignored: " + qortest::LibraryRefusal(GetParam());
    if (trusted) {
        EXPECT_EQ(std::string::npos, log.find("]library ")) << log;
    } else {
        EXPECT_NE(std::string::npos, log.find(refusal)) << log;
    }
}
#endif

QOR_EACH_LIBRARY_FILE_ALONE(WorkingFolder, CaseName);

#if defined(QOR_FOR_PMX)
namespace {

class SwitchOff : public ::testing::Test {
protected:
    void SetUp() override { LogResetForTest(); }
    void TearDown() override { LogResetForTest(); }

    qortest::TempRoot root_;
    fs::path marker_ = root_("/tmp/pmxcore.log");
    qortest::WorkingDir cwd_{root_.path() / "work"};
};

class SwitchOffPlanted : public SwitchOff, public ::testing::WithParamInterface<qortest::Planted> {
protected:
    qortest::Planter planter_{root_("/aside")};
};

std::string PlantedCaseName(const ::testing::TestParamInfo<qortest::Planted>& info)
{
    std::string name;
    for (const char* c = qortest::PlantedName(info.param); *c != '\0'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
}

} // namespace

TEST_F(SwitchOff, RemovesOurMarker)
{
    qortest::Touch(marker_);
    LogMode(0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(marker_)));
}

TEST_P(SwitchOffPlanted, LeavesTheFileAlone)
{
    planter_.plant(GetParam(), marker_);
    LogMode(0);
    EXPECT_TRUE(fs::exists(fs::symlink_status(marker_)));
    EXPECT_EQ("victim\n", qortest::ReadFile(planter_.victim()));
}

INSTANTIATE_TEST_SUITE_P(Planted, SwitchOffPlanted, ::testing::ValuesIn(qortest::kAllPlanted), PlantedCaseName);
#endif

} // namespace working_folder_test
