// The driver API library in the backend's working folder is taken only
// when it and its folder are ours; otherwise the model's folder is used as
// if the file were absent, and the file is never opened.  What is loaded is
// the file that was checked, even when its name goes to another file at
// the moment the backend opens it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "Log.h"
#include "backend/Device.h"
#include "backend/PmxCore.h"
#include "backend/SaneTypes.h"
#include "support/NameSwap.h"
#include "support/PlantedLibrary.h"
#include "support/TempRoot.h"
#include "support/TestPmx.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace working_folder_test {

namespace {

using backendtest::TestPmx;
using qortest::LibraryFile;

using qortest::SwapFolder;

// A backend's device in a private root with its log on, and the working
// folder to be.
class BackendInWorkingFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        LogResetForTest();
        qortest::Touch(root_("/tmp/proprietary.log"));
    }
    void TearDown() override { LogResetForTest(); }
    std::string Log() const { return qortest::ReadFile(root_("/tmp/proprietary.log")); }
    // The SANE status of the driver core's start from the working folder.
    int OpenInWorkingFolder()
    {
        qortest::WorkingDir cwd(work_);
        CPmxCore core(&device_, "Tamor-60");
        return core.init();
    }

    qortest::TempRoot root_;
    std::filesystem::path work_ = root_.path() / "work";
    int com_[2] = {-1, -1};
    CDevice device_{com_, "Tamor"};
};

class PmxCoreInWorkingFolder : public BackendInWorkingFolder, public ::testing::WithParamInterface<LibraryFile> {
protected:
    qortest::LibraryPlanter planter_{work_, root_.path() / "aside"};
};

class PmxCoreSwappedAtOpen : public BackendInWorkingFolder, public ::testing::WithParamInterface<SwapFolder> {};

std::string CaseName(const ::testing::TestParamInfo<LibraryFile>& info) { return qortest::LibraryFileName(info.param); }
std::string SwapCaseName(const ::testing::TestParamInfo<SwapFolder>& info)
{
    return qortest::SwapFolderName(info.param);
}

} // namespace

TEST_P(PmxCoreInWorkingFolder, IsTakenOnlyWhenOurs)
{
    const bool trusted = qortest::LibraryTrusted(GetParam());
    TestPmx model_folder(root_, "Tamor60");
    planter_.Place(GetParam(), trusted ? TestPmx::BuiltModule() : qortest::PlantedLibrary(), "PmxCore.so");
    EXPECT_EQ(OpenInWorkingFolder(), SANE_STATUS_GOOD);
    EXPECT_FALSE(qortest::PlantedCodeRan(root_.path()));
    // The copy in the model's folder serves only when the local one is
    // passed over.
    EXPECT_EQ(model_folder.Count("PmxInit"), trusted ? 0 : 1);
    const std::string log = Log();
    if (!trusted) {
        EXPECT_NE(std::string::npos,
                  log.find(std::string("]library ./PmxCore.so ignored: ") + qortest::LibraryRefusal(GetParam())))
            << log;
    }
}

// The backend never unloads the library.
QOR_EACH_LIBRARY_FILE_ALONE(PmxCoreInWorkingFolder, CaseName);

// A long session opens the device again and again: every open loads the
// library of the working folder, and none keeps a descriptor.
TEST_F(BackendInWorkingFolder, EveryOpenOfALongSessionTakesTheWorkingFoldersLibrary)
{
    constexpr int kOpens = 150;
    TestPmx model_folder(root_, "Tamor60");
    qortest::LibraryPlanter planter(work_, root_.path() / "aside");
    planter.Place(LibraryFile::Own, TestPmx::BuiltModule(), "PmxCore.so");
    ASSERT_EQ(OpenInWorkingFolder(), SANE_STATUS_GOOD);
    const std::size_t descriptors = qortest::OpenDescriptors();
    for (int i = 0; i < kOpens; ++i)
        ASSERT_EQ(OpenInWorkingFolder(), SANE_STATUS_GOOD) << "open " << i << "\n" << Log();
    EXPECT_EQ(descriptors, qortest::OpenDescriptors());
    EXPECT_EQ(0, model_folder.Count("PmxInit"));
}

// Without /proc (a chroot, a container) the working folder's library cannot
// be loaded as the file checked: it is passed over, with a line, for the
// model's folder.
TEST_F(BackendInWorkingFolder, WithoutProcTheModelFoldersLibraryServes)
{
    TestPmx model_folder(root_, "Tamor60");
    qortest::LibraryPlanter planter(work_, root_.path() / "aside");
    planter.Place(LibraryFile::Own, TestPmx::BuiltModule(), "PmxCore.so");
    std::filesystem::remove(root_.path() / "proc");
    EXPECT_EQ(OpenInWorkingFolder(), SANE_STATUS_GOOD);
    EXPECT_EQ(1, model_folder.Count("PmxInit"));
    EXPECT_NE(std::string::npos, Log().find("]library ./PmxCore.so ignored: cannot be loaded as checked: ")) << Log();
}

// Logging off and no copy in the model's folder, an open that fails
// because the working folder's copy was passed over says so, and why, on
// standard error, in its first line: a hard link made beside it, or a new
// modification time once it was loaded.  The only other line names the
// model folder's copy as the one tried in its place.
TEST_F(BackendInWorkingFolder, AFailedOpenNamesTheCopyPassedOver)
{
    const struct Case {
        const char* what;
        LibraryFile placed;
        bool touched_once_loaded;
        const char* reason;
    } cases[] = {
        {"hard link", LibraryFile::HardLink, false, "has other hard links"},
        {"touched", LibraryFile::Own, true, "cannot be loaded as checked: it changed since it was loaded"},
    };
    std::filesystem::remove(root_("/tmp/proprietary.log"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qortest::LibraryPlanter planter(work_, root_.path() / "aside" / c.what);
        const std::filesystem::path local = planter.Place(c.placed, TestPmx::BuiltModule(), "PmxCore.so");
        if (c.touched_once_loaded) {
            ASSERT_EQ(OpenInWorkingFolder(), SANE_STATUS_GOOD);
            std::filesystem::last_write_time(local, std::filesystem::last_write_time(local) + std::chrono::hours(1));
        }
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(OpenInWorkingFolder(), SANE_STATUS_IO_ERROR);
        const std::string err = ::testing::internal::GetCapturedStderr();
        const std::string lines[] = {
            std::string("veltis_backend: library ./PmxCore.so in the working folder passed over: ") + c.reason + "\n",
            "veltis_backend: in its place, cannot load " + root_("/opt/Orvane/lib/veltis/Tamor60/PmxCore.so").string() +
                ": "};
        EXPECT_EQ(err.substr(0, lines[0].size()), lines[0]) << err;
        const std::size_t second = std::min(lines[0].size(), err.size());
        EXPECT_EQ(err.substr(second, lines[1].size()), lines[1]) << err;
        EXPECT_NE(std::string::npos, err.find("No such file or directory\n", second)) << err;
        EXPECT_EQ(2, std::count(err.begin(), err.end(), '\n')) << err;
        std::filesystem::remove(local);
    }
}

// Whoever may rename in the folder gives the name to her own library at the
// moment the backend opens it.  In her folder the backend never opens the
// file at all; in a folder of ours it loads the very file it opened and
// checked.
TEST_P(PmxCoreSwappedAtOpen, HerLibraryNeverRuns)
{
    constexpr const char* kHers = "mine.so";
    const bool hers = GetParam() != SwapFolder::Ours;
    TestPmx model_folder(root_, "Tamor60");
    ASSERT_TRUE(qortest::PlaceSwapPair(work_, GetParam(), TestPmx::BuiltModule(), "PmxCore.so",
                                       qortest::PlantedLibrary(), kHers))
        << "giving files away needs root";
    qortest::NameSwapAtOpen swap(work_, "PmxCore.so", kHers);
    ASSERT_EQ("", swap.error());

    EXPECT_EQ(OpenInWorkingFolder(), SANE_STATUS_GOOD);
    EXPECT_FALSE(qortest::PlantedCodeRan(root_.path()));
    if (hers) {
        // Passed over unopened, for the copy in the model's folder.
        EXPECT_EQ(0, swap.held());
        EXPECT_EQ(1, model_folder.Count("PmxInit"));
        EXPECT_NE(std::string::npos,
                  Log().find("]library ./PmxCore.so ignored: lies in a folder that belongs to another user"))
            << Log();
        // The watch was live: an open of the name is held and swapped.
        qortest::ReadFile(work_ / "PmxCore.so");
        EXPECT_EQ(1, swap.held());
    } else {
        EXPECT_GE(swap.held(), 1);
        EXPECT_EQ(0, model_folder.Count("PmxInit"));
        EXPECT_EQ(std::string::npos, Log().find("]library ")) << Log();
    }
    EXPECT_TRUE(swap.swapped()) << swap.swap_error();
}

INSTANTIATE_TEST_SUITE_P(HerFolder, PmxCoreSwappedAtOpen, ::testing::Values(SwapFolder::Hers), SwapCaseName);
INSTANTIATE_TEST_SUITE_P(HerStickyFolder, PmxCoreSwappedAtOpen, ::testing::Values(SwapFolder::HersSticky),
                         SwapCaseName);
INSTANTIATE_TEST_SUITE_P(OurFolder, PmxCoreSwappedAtOpen, ::testing::Values(SwapFolder::Ours), SwapCaseName);

} // namespace working_folder_test
