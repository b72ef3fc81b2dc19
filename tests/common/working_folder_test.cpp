// Libraries in the working folder: which of them the driver may open, the
// log switch passed on to the library below only through one of ours, and
// the driver API library's marker removed at switch-off only when ours.
#include <gtest/gtest.h>

#include <cctype>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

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

// The marker that switches this binary's log on, and its log file.
#if defined(QOR_FOR_VS)
constexpr const char* kOwnLog = "/tmp/vs.log";
#elif defined(QOR_FOR_PMX)
constexpr const char* kOwnLog = "/tmp/pmxcore.log";
#else
constexpr const char* kOwnLog = "/tmp/proprietary.log";
#endif

// More loads of one library than the loader's names of descriptors a
// process may use up, as a long session makes.
constexpr int kManyLoads = 200;

const std::string kTestDll = std::string(QOR_TESTLIB_DIR) + "/qor_testdll.so";
const std::string kUsbDll = std::string(QOR_TESTLIB_DIR) + "/usb/QorUSBLinux.so";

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
    if (first_by_name != nullptr)
        dlclose(first_by_name);
    for (void* handle : {first, second, again})
        if (handle != nullptr)
            CheckedLibrary::unload(handle);
    EXPECT_FALSE(take_local_library("./Missing.so").valid());
}

// A library that stays loaded is handed out again at every load of its
// file, however many there are, and a load keeps no descriptor.
TEST(LoadThroughDescriptor, EveryLoadOfALibraryKeptLoadedGetsIt)
{
    qortest::TempRoot root;
    const fs::path work = root.path() / "work";
    qortest::LibraryPlanter planter(work, root.path() / "aside");
    planter.Place(LibraryFile::Own, kTestDll, "First.so");
    planter.Place(LibraryFile::Own, kUsbDll, "Second.so");
    qortest::WorkingDir cwd(work);
    void* first = take_local_library("./First.so").load(RTLD_NOW);
    ASSERT_NE(nullptr, first) << dlerror();
    void* second = take_local_library("./Second.so").load(RTLD_NOW);
    ASSERT_NE(nullptr, second) << dlerror();
    const std::size_t descriptors = qortest::OpenDescriptors();
    std::vector<void*> held{first, second};
    for (int i = 0; i < kManyLoads; ++i) {
        void* again = take_local_library("./First.so").load(RTLD_LAZY);
        void* other = take_local_library("./Second.so").load(RTLD_NOW);
        for (void* handle : {again, other})
            if (handle != nullptr)
                held.push_back(handle);
        ASSERT_EQ(first, again) << "load " << i;
        ASSERT_EQ(second, other) << "load " << i;
    }
    EXPECT_EQ(descriptors, qortest::OpenDescriptors());
    EXPECT_NE(nullptr, dlsym(first, "TestDllAnswer"));
    EXPECT_NE(nullptr, dlsym(second, "FakeQorUsb_State"));
    for (void* handle : held)
        EXPECT_EQ(0, CheckedLibrary::unload(handle));
}

// Once every load of a library is given back, it is gone: the next load
// of the name gets the file that bears it then, never the old library.
TEST(LoadThroughDescriptor, ALibraryGivenBackIsNeverHandedOutAgain)
{
    qortest::TempRoot root;
    const fs::path work = root.path() / "work";
    qortest::LibraryPlanter planter(work, root.path() / "aside");
    qortest::WorkingDir cwd(work);
    const std::size_t descriptors = qortest::OpenDescriptors();
    for (int i = 0; i < kManyLoads; ++i) {
        const bool usb = i % 2 == 1;
        // A new file each time (the old one's number may come again).
        fs::remove(work / "Lib.so");
        planter.Place(LibraryFile::Own, usb ? kUsbDll : kTestDll, "Lib.so");
        void* lib = take_local_library("./Lib.so").load(RTLD_NOW);
        ASSERT_NE(nullptr, lib) << "load " << i << ": " << dlerror();
        void* twice = take_local_library("./Lib.so").load(RTLD_NOW);
        EXPECT_EQ(lib, twice) << "load " << i;
        EXPECT_EQ(usb, dlsym(lib, "FakeQorUsb_State") != nullptr) << "load " << i;
        EXPECT_EQ(!usb, dlsym(lib, "TestDllAnswer") != nullptr) << "load " << i;
        EXPECT_EQ(0, CheckedLibrary::unload(twice));
        EXPECT_EQ(0, CheckedLibrary::unload(lib));
    }
    EXPECT_EQ(descriptors, qortest::OpenDescriptors());
}

// The owner writes into a library while it is loaded.  The loader hands
// out what it holds of a file for every later load of the file, which is
// no longer the file checked: the file is passed over until the library
// is given back.
TEST(LoadThroughDescriptor, ALibraryChangedWhileLoadedIsPassedOver)
{
    qortest::TempRoot root;
    const fs::path work = root.path() / "work";
    qortest::LibraryPlanter planter(work, root.path() / "aside");
    planter.Place(LibraryFile::Own, kTestDll, "First.so");
    qortest::WorkingDir cwd(work);
    LogResetForTest();
    qortest::Touch(root(kOwnLog));
    void* first = take_local_library("./First.so").load(RTLD_NOW);
    ASSERT_NE(nullptr, first) << dlerror();
    {
        // One byte more at the end, past everything the loader maps.
        const int fd = open("First.so", O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_LE(0, fd);
        ASSERT_EQ(1, write(fd, "", 1));
        close(fd);
    }
    CheckedLibrary changed = take_local_library("./First.so");
    EXPECT_FALSE(changed.valid());
    EXPECT_EQ(nullptr, changed.load(RTLD_NOW));
    const std::string log = qortest::ReadFile(root(kOwnLog));
    EXPECT_NE(std::string::npos, log.find("]library ./First.so ignored: cannot be loaded as checked: it changed "
                                          "since it was loaded"))
        << log;
    EXPECT_EQ(0, CheckedLibrary::unload(first));
    // Given back, it is loaded afresh as it is now.
    void* again = take_local_library("./First.so").load(RTLD_NOW);
    EXPECT_NE(nullptr, again) << dlerror();
    if (again != nullptr)
        CheckedLibrary::unload(again);
    LogResetForTest();
}

// Without the process file system (a chroot, a container) a file cannot be
// handed to the loader through its descriptor: the file is passed over
// with a line that says why, never loaded by its name.  A folder in its
// place that is not the process file system counts as none.
enum class NoProc {
    Missing, // nothing at /proc
    Folder   // an ordinary folder whose descriptor names lead elsewhere
};

class WithoutProc : public ::testing::TestWithParam<NoProc> {};

TEST_P(WithoutProc, TheFileIsPassedOver)
{
    qortest::TempRoot root;
    const fs::path work = root.path() / "work";
    qortest::LibraryPlanter planter(work, root.path() / "aside");
    planter.Place(LibraryFile::Own, kTestDll, "First.so");
    fs::remove(root.path() / "proc");
    if (GetParam() == NoProc::Folder) {
        const fs::path fds = root.path() / "proc" / "self" / "fd";
        fs::create_directories(fds);
        for (int n = 0; n < 1024; ++n)
            fs::create_symlink(qortest::PlantedLibrary(), fds / std::to_string(n));
    }
    qortest::WorkingDir cwd(work);
    LogResetForTest();
    qortest::Touch(root(kOwnLog));
    CheckedLibrary library = take_local_library("./First.so");
    EXPECT_FALSE(library.valid());
    EXPECT_EQ(nullptr, library.load(RTLD_NOW));
    const std::string log = qortest::ReadFile(root(kOwnLog));
    EXPECT_NE(std::string::npos, log.find("]library ./First.so ignored: cannot be loaded as checked: ")) << log;
    EXPECT_FALSE(qortest::PlantedCodeRan(root.path()));
    LogResetForTest();
}

INSTANTIATE_TEST_SUITE_P(Proc, WithoutProc, ::testing::Values(NoProc::Missing, NoProc::Folder),
                         [](const ::testing::TestParamInfo<NoProc>& info) {
                             return std::string(info.param == NoProc::Missing ? "Missing" : "OrdinaryFolder");
                         });

#if defined(QOR_FOR_PMX) || defined(QOR_FOR_VS)
namespace {

#if defined(QOR_FOR_PMX)
// The driver API library passes the switch to the device library: the real
// one, whose banner shows in its own log.
constexpr const char* kBelow = "QorVSLinux.so";
constexpr const char* kNextPlace = "/usr/local/lib/QorVSLinux.so";
const std::string kBelowBuilt = std::string(QOR_LIB_DIR) + "/QorVSLinux.so";
#else
// The device library passes it to the USB library: the test one, which
// counts the calls.
constexpr const char* kBelow = "QorUSBLinux.so";
constexpr const char* kNextPlace = "/etc/qor/qordriver/QorUSBLinux.so";
const std::string kBelowBuilt = kUsbDll;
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

#if defined(QOR_FOR_PMX) || defined(QOR_FOR_VS)
// While the driver keeps the library below loaded, the switch reaches it
// at every call, however many.
TEST(LogSwitchForwarded, ReachesTheLibraryBelowAtEveryCall)
{
    qortest::TempRoot root;
    const fs::path work = root.path() / "work";
    qortest::LibraryPlanter planter(work, root.path() / "aside");
    planter.Place(LibraryFile::Own, kBelowBuilt, kBelow);
    qortest::WorkingDir cwd(work);
    LogResetForTest();
    void* kept = take_local_library((std::string("./") + kBelow).c_str()).load(RTLD_NOW);
    ASSERT_NE(nullptr, kept) << dlerror();
#if defined(QOR_FOR_VS)
    FakeQorUsbState* state = reinterpret_cast<PFN_FakeQorUsb_State>(dlsym(kept, "FakeQorUsb_State"))();
    *state = FakeQorUsbState{};
#endif
    const std::size_t descriptors = qortest::OpenDescriptors();
    for (int i = 0; i < kManyLoads; ++i)
        LogMode(1);
    EXPECT_EQ(descriptors, qortest::OpenDescriptors());
#if defined(QOR_FOR_VS)
    EXPECT_EQ(kManyLoads, state->log_mode_calls);
#else
    const std::string below_log = qortest::ReadFile(root("/tmp/vs.log"));
    int starts = 0;
    for (std::size_t at = below_log.find("]LOG MODE START\r\n"); at != std::string::npos;
         at = below_log.find("]LOG MODE START\r\n", at + 1))
        ++starts;
    EXPECT_EQ(kManyLoads, starts);
#endif
    EXPECT_EQ(0, CheckedLibrary::unload(kept));
    LogResetForTest();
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
