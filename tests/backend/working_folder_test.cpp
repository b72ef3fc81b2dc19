// The driver API library in the backend's working folder is taken only
// when it is ours; otherwise the model's folder is used as if the file were
// absent, and the file is never opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Log.h"
#include "backend/Device.h"
#include "backend/PmxCore.h"
#include "backend/SaneTypes.h"
#include "support/PlantedLibrary.h"
#include "support/TempRoot.h"
#include "support/TestPmx.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace working_folder_test {

namespace {

using backendtest::TestPmx;
using qortest::LibraryFile;

class PmxCoreInWorkingFolder : public ::testing::TestWithParam<LibraryFile> {
protected:
    void SetUp() override
    {
        LogResetForTest();
        qortest::Touch(root_("/tmp/proprietary.log"));
    }
    void TearDown() override { LogResetForTest(); }

    qortest::TempRoot root_;
    std::filesystem::path work_ = root_.path() / "work";
    qortest::LibraryPlanter planter_{work_, root_.path() / "aside"};
    int com_[2] = {-1, -1};
    CDevice device_{com_, "Tamor"};
};

std::string CaseName(const ::testing::TestParamInfo<LibraryFile>& info) { return qortest::LibraryFileName(info.param); }

} // namespace

TEST_P(PmxCoreInWorkingFolder, IsTakenOnlyWhenOurs)
{
    const bool trusted = qortest::LibraryTrusted(GetParam());
    TestPmx model_folder(root_, "Tamor60");
    planter_.Place(GetParam(), trusted ? TestPmx::BuiltModule() : qortest::PlantedLibrary(), "PmxCore.so");
    int result = -1;
    {
        qortest::WorkingDir cwd(work_);
        CPmxCore core(&device_, "Tamor-60");
        result = core.init();
    }
    EXPECT_EQ(result, SANE_STATUS_GOOD);
    EXPECT_FALSE(qortest::PlantedCodeRan(root_.path()));
    // The copy in the model's folder serves only when the local one is
    // passed over.
    EXPECT_EQ(model_folder.Count("PmxInit"), trusted ? 0 : 1);
    const std::string log = qortest::ReadFile(root_("/tmp/proprietary.log"));
    if (!trusted) {
        EXPECT_NE(std::string::npos,
                  log.find(std::string("]library ./PmxCore.so ignored: ") + qortest::LibraryRefusal(GetParam())))
            << log;
    }
}

// The backend never unloads the library.
QOR_EACH_LIBRARY_FILE_ALONE(PmxCoreInWorkingFolder, CaseName);

} // namespace working_folder_test
