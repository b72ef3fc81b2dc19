// Driver API binding: where PmxCore.so is looked for, what a missing entry
// or a failed step does to the open, and what uninit calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "Log.h"
#include "backend/Device.h"
#include "backend/PmxCore.h"
#include "backend/SaneTypes.h"
#include "support/TempRoot.h"
#include "support/PmxScript.h"
#include "support/TestPmx.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace pmxcore_test {

namespace {

using backendtest::TestPmx;

// Gives each test a fresh folder tree and a log of its own. The cores are built by the tests
// themselves, since the model name and the installed library differ from one to the next.
class PmxCoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LogResetForTest();
        qortest::Touch(root_("/tmp/proprietary.log"));
    }
    void TearDown() override { LogResetForTest(); }
    std::string Log() { return qortest::ReadFile(root_("/tmp/proprietary.log")); }

    qortest::TempRoot root_;
    // Declared before device_, whose constructor takes it. The -1 pair means that there is no link
    // to a bridge, and these tests do not need one.
    int com_[2] = {-1, -1};
    CDevice device_{com_, "Tamor"};
};

TEST_F(PmxCoreTest, ModelDirectoryLosesOnlyTheFirstHyphen)
{
    // The library is installed under "Tamor-60" and the core is asked for "Tam-or-60": only the
    // first hyphen is dropped for the folder, while PmxProbeEx still receives the name with both.
    TestPmx pmx(root_, "Tamor-60");
    CPmxCore core(&device_, "Tam-or-60");
    EXPECT_EQ(core.init(), SANE_STATUS_GOOD);
    EXPECT_TRUE(core.initialised());
    EXPECT_TRUE(core.probed());
    EXPECT_EQ(pmx.Record(), (std::vector<std::string>{"PmxInit", "PmxProbeEx size=" + std::to_string(5 * sizeof(long)) +
                                                                     " model=Tam-or-60 sti=yes sim=0 reserved=0"}));
}

TEST_F(PmxCoreTest, LocalLibraryWinsWhateverTheModel)
{
    std::filesystem::path work = root_("/work");
    std::filesystem::create_directories(work);
    std::filesystem::copy_file(TestPmx::BuiltModule(), work / "PmxCore.so");
    // The current folder belongs to the whole process. It is put back right after init and before
    // the check, so that a failure cannot leave later tests in the work folder.
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(work);
    CPmxCore core(&device_, "NoSuchModel");
    int r = core.init();
    std::filesystem::current_path(old);
    EXPECT_EQ(r, SANE_STATUS_GOOD);
}

TEST_F(PmxCoreTest, ModelNameLongerThanItsBufferFailsTheOpen)
{
    // 23 characters and the NUL fill a 24-byte buffer exactly, so this is the longest name that
    // opens.
    const std::string fits(23, 'm');
    TestPmx pmx(root_, fits);
    CPmxCore ok(&device_, fits.c_str());
    EXPECT_EQ(ok.init(), SANE_STATUS_GOOD);

    const std::string too_long(24, 'm');
    CPmxCore refused(&device_, too_long.c_str());
    EXPECT_EQ(refused.init(), SANE_STATUS_IO_ERROR);
    EXPECT_FALSE(refused.initialised());
}

TEST_F(PmxCoreTest, MissingLibraryOrEntryFailsWith9)
{
    CPmxCore absent(&device_, "Nowhere");
    EXPECT_EQ(absent.init(), SANE_STATUS_IO_ERROR);

    // This build of the library lacks PmxParGetChoiceA. The entries are looked up before anything
    // is called, which is why the record stays empty and not even PmxInit appears.
    TestPmx pmx(root_, "Tamor", "", TestPmx::Variant::WithoutChoice);
    CPmxCore core(&device_, "Tamor");
    EXPECT_EQ(core.init(), SANE_STATUS_IO_ERROR);
    EXPECT_FALSE(core.initialised());
    EXPECT_TRUE(pmx.Record().empty());
    EXPECT_NE(Log().find("dlsym(line:"), std::string::npos);
    EXPECT_NE(Log().find("PmxParGetChoiceA"), std::string::npos);
    // After a failed binding a call answers kPmxUnbound instead of jumping through an entry that
    // was never found.
    EXPECT_EQ(core.get(PMXP_XRESOLUTION, nullptr), kPmxUnbound);
}

TEST_F(PmxCoreTest, UninitCallsOnlyWhatSucceeded)
{
    struct Row {
        std::string script;
        int init;
        std::vector<std::string> after_uninit;
    };
    // PmxTerminate pairs with a successful PmxProbeEx and PmxUninit with a successful PmxInit.
    // When the probe fails only PmxUninit follows, and when PmxInit fails nothing does.
    const Row rows[] = {
        {"", SANE_STATUS_GOOD, {"PmxInit", "PmxProbeEx", "PmxTerminate", "PmxUninit"}},
        {backendtest::Fail("PmxProbeEx", PMX_UNKNOWN), SANE_STATUS_IO_ERROR, {"PmxInit", "PmxProbeEx", "PmxUninit"}},
        {backendtest::Fail("PmxInit", PMX_NOMEM), SANE_STATUS_IO_ERROR, {"PmxInit"}},
    };
    int n = 0;
    for (const Row& r : rows) {
        // A library stays mapped once loaded: every row gets its own copy.
        const std::string model = "Tamor" + std::to_string(n++);
        TestPmx pmx(root_, model, r.script);
        {
            CPmxCore core(&device_, model.c_str());
            EXPECT_EQ(core.init(), r.init) << r.script;
        } // deleting the core runs uninit
        std::vector<std::string> calls;
        // Keeps the entry name and drops the arguments: "PmxProbeEx size=40 ..." becomes
        // "PmxProbeEx". A line without a space is kept whole, because substr then runs to its end.
        for (const std::string& line : pmx.Record())
            calls.push_back(line.substr(0, line.find(' ')));
        EXPECT_EQ(calls, r.after_uninit) << r.script;
    }
}

} // namespace

} // namespace pmxcore_test
