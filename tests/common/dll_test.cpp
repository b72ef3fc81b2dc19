// CDll in the configuration of the binary this executable is linked against.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <set>
#include <string>

#include "Dll.h"
#include "Log.h"
#include "support/PlantedLibrary.h"
#include "support/TempRoot.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace dll_test {

namespace {

const std::string kTestDll = std::string(QOR_TESTLIB_DIR) + "/qor_testdll.so";
const std::string kUsbDll = std::string(QOR_TESTLIB_DIR) + "/usb/QorUSBLinux.so";

class TestDll : public CDll {
public:
    explicit TestDll(std::string file, int proc_result = 0) : proc_result_(proc_result), file_(std::move(file)) {}
    int proc_calls = 0;
    int path_calls = 0;
    int proc_result_;

protected:
    char* path(char* buf) override
    {
        ++path_calls;
        if (file_.size() >= kDllPathSize)
            return nullptr;
        std::snprintf(buf, kDllPathSize, "%s", file_.c_str());
        return buf;
    }
    int proc() override
    {
        ++proc_calls;
        return proc_result_;
    }

private:
    std::string file_;
};

// A library of the working folder, taken only when it is ours; else the
// one at `fallback` (a fixed folder's), when given.
class LocalDll : public CDll {
public:
    explicit LocalDll(std::string file, std::string fallback = "")
        : file_(std::move(file)), fallback_(std::move(fallback))
    {}

protected:
    char* path(char* buf) override
    {
        if (take_local(file_.c_str(), buf))
            return buf;
        if (fallback_.empty() || fallback_.size() >= kDllPathSize)
            return nullptr;
        std::snprintf(buf, kDllPathSize, "%s", fallback_.c_str());
        return buf;
    }
    int proc() override { return 0; }

private:
    std::string file_;
    std::string fallback_;
};

// How the binary under test starts the lines it writes on standard error.
#if defined(QOR_FOR_VS)
constexpr const char* kTellPrefix = "QorVSLinux: ";
#elif defined(QOR_FOR_PMX)
constexpr const char* kTellPrefix = "PmxCore: ";
#else
constexpr const char* kTellPrefix = "veltis_backend: ";
#endif

bool StillMapped(const std::string& file)
{
    void* h = dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (h == nullptr)
        return false;
    dlclose(h);
    return true;
}

class DllTest : public ::testing::Test {
protected:
    void SetUp() override { LogResetForTest(); }
    void TearDown() override { LogResetForTest(); }
    qortest::TempRoot root_;
};

} // namespace

TEST_F(DllTest, LoadTwiceBindsOnce)
{
    TestDll dll(kTestDll);
    EXPECT_EQ(nullptr, dll.GetProcAddress("TestDllAnswer"));
    ASSERT_EQ(0, dll.load());
    ASSERT_EQ(0, dll.load());
    EXPECT_EQ(1, dll.path_calls);
    EXPECT_EQ(1, dll.proc_calls);
    auto fn = reinterpret_cast<int (*)()>(dll.GetProcAddress("TestDllAnswer"));
    ASSERT_NE(nullptr, fn);
    EXPECT_EQ(42, fn());
    EXPECT_EQ(nullptr, dll.GetProcAddress("NoSuchSymbol"));
    EXPECT_EQ(0, dll.unload());
    EXPECT_EQ(0, dll.unload());
}

TEST_F(DllTest, FailedBindKeepsHandleAndRetriesOnNextLoad)
{
    TestDll dll(kTestDll, 7);
    EXPECT_EQ(7, dll.load());
    EXPECT_TRUE(dll.loaded());
    // A second load must not report success over unbound symbols.
    EXPECT_EQ(7, dll.load());
    EXPECT_EQ(2, dll.proc_calls);
    dll.proc_result_ = 0;
    EXPECT_EQ(0, dll.load());
    EXPECT_EQ(3, dll.proc_calls);
    EXPECT_EQ(1, dll.path_calls);
    dll.unload();
}

TEST_F(DllTest, MissingLibraryAndOverlongPathFail)
{
    qortest::Touch(root_("/tmp/vs.log"));
    qortest::Touch(root_("/tmp/pmxcore.log"));
    qortest::Touch(root_("/tmp/proprietary.log"));
    TestDll missing(root_.path().string() + "/nowhere.so");
    EXPECT_EQ(-1, missing.load());
    EXPECT_EQ(0, missing.proc_calls);
    TestDll overlong(std::string(kDllPathSize, 'p'));
    EXPECT_EQ(-1, overlong.load());

    std::string log = qortest::ReadFile(root_("/tmp/vs.log")) + qortest::ReadFile(root_("/tmp/pmxcore.log")) +
                      qortest::ReadFile(root_("/tmp/proprietary.log"));
    std::string expected = "]dlopen(" + root_.path().string() + "/nowhere.so) error ";
#if defined(QOR_FOR_VS)
    EXPECT_EQ(std::string::npos, log.find("dlopen("));
#elif defined(QOR_FOR_PMX)
    EXPECT_NE(std::string::npos, log.find(expected)) << log;
    EXPECT_NE(std::string::npos, log.find("\r\n\r\n"));
#else
    EXPECT_NE(std::string::npos, log.find(expected)) << log;
    EXPECT_EQ(std::string::npos, log.find("\r\n\r\n"));
#endif
}

TEST_F(DllTest, DestructorUnloadsOnlyInTheDeviceLibrary)
{
    ASSERT_FALSE(StillMapped(kTestDll));
    {
        TestDll dll(kTestDll);
        ASSERT_EQ(0, dll.load());
        EXPECT_TRUE(StillMapped(kTestDll));
    }
#if defined(QOR_FOR_VS)
    EXPECT_FALSE(StillMapped(kTestDll));
#else
    EXPECT_TRUE(StillMapped(kTestDll));
#endif
}

// A library of the working folder that a deleted wrapper leaves loaded
// serves every later load of its file, a load given back meanwhile (as the
// log switch gives its back) too; once a new file is put in its place, as
// an install does, the next load gets the new file and the copy left is
// given back.
TEST_F(DllTest, ALibraryLeftLoadedGoesWhenANewFileTakesItsPlace)
{
    namespace fs = std::filesystem;
    const fs::path work = root_.path() / "work";
    qortest::LibraryPlanter planter(work, root_.path() / "aside");
    const fs::path file = planter.Place(qortest::LibraryFile::Own, kTestDll, "Lib.so");
    qortest::WorkingDir cwd(work);
    {
        LocalDll dll("./Lib.so");
        ASSERT_EQ(0, dll.load());
    }
#if defined(QOR_FOR_VS)
    EXPECT_TRUE(qortest::MappedInodes(file).empty());
#else
    const std::set<ino_t> first{qortest::Inode(file)};
    EXPECT_EQ(first, qortest::MappedInodes(file));
    void* again = take_local_library("./Lib.so").load(RTLD_NOW);
    EXPECT_NE(nullptr, again) << dlerror();
    EXPECT_EQ(0, CheckedLibrary::unload(again));
    EXPECT_EQ(first, qortest::MappedInodes(file));

    planter.Place(qortest::LibraryFile::Own, kUsbDll, "Lib.so.new");
    fs::rename(work / "Lib.so.new", file);
    {
        LocalDll dll("./Lib.so");
        ASSERT_EQ(0, dll.load());
        EXPECT_NE(nullptr, dll.GetProcAddress("FakeQorUsb_State"));
        EXPECT_EQ(std::set<ino_t>{qortest::Inode(file)}, qortest::MappedInodes(file));
    }
    EXPECT_EQ(std::set<ino_t>{qortest::Inode(file)}, qortest::MappedInodes(file));
#endif
}

// Logging off, a user who left her own copy in the working folder learns
// from a load that fails without it that it was passed over, and why, in
// the first line; the second names the file tried in its place.  A load
// that works says nothing, nor does one with no copy there.
TEST_F(DllTest, AFailedLoadNamesTheWorkingFoldersCopyPassedOver)
{
    namespace fs = std::filesystem;
    const fs::path fixed = root_.path() / "fixed" / "Lib.so";
    fs::create_directories(fixed.parent_path());
    fs::copy_file(kTestDll, fixed);
    const std::string missing = (root_.path() / "nowhere" / "Lib.so").string();
    for (qortest::LibraryFile kind : qortest::kAllLibraryFiles) {
        if (qortest::LibraryTrusted(kind))
            continue;
        SCOPED_TRACE(qortest::LibraryFileName(kind));
        const fs::path work = root_.path() / qortest::LibraryFileName(kind);
        qortest::LibraryPlanter planter(work, work.string() + "-aside");
        planter.Place(kind, kTestDll, "Lib.so");
        qortest::WorkingDir cwd(work);
        const std::string told = std::string(kTellPrefix) + "library ./Lib.so in the working folder passed over: " +
                                 qortest::LibraryRefusal(kind) + "\n";
        const std::string instead = std::string(kTellPrefix) + "in its place, cannot load " + missing + ": ";

        ::testing::internal::CaptureStderr();
        LocalDll failing("./Lib.so", missing);
        EXPECT_NE(0, failing.load());
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(told + instead, err.substr(0, told.size() + instead.size())) << err;
        EXPECT_EQ(2, std::count(err.begin(), err.end(), '\n')) << err;

        ::testing::internal::CaptureStderr();
        LocalDll served("./Lib.so", fixed.string());
        EXPECT_EQ(0, served.load());
        err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ("", err);
        served.unload();
    }
    qortest::WorkingDir empty(root_.path() / "empty");
    ::testing::internal::CaptureStderr();
    LocalDll absent("./Lib.so", missing);
    EXPECT_NE(0, absent.load());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string::npos, err.find("passed over")) << err;
}

TEST_F(DllTest, LocationIsKeptAndOverlongRefused)
{
    SetLocationForTest("/opt/somewhere");
    EXPECT_STREQ("/opt/somewhere", GetCurrentLocation());
    SetLocationForTest(std::string(kDllPathSize, 'x').c_str());
    EXPECT_STREQ("/opt/somewhere", GetCurrentLocation());
    SetLocationForTest("");
}

} // namespace dll_test
