// The log switch travels down the libraries: the driver API library hands it
// to the device library, which hands it to the USB library.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <string>

#include "Log.h"
#include "support/TempRoot.h"

#if defined(QOR_FOR_PMX)
#include "vs/modules/FakeQorUsbState.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace logmode_chain_test {

namespace fs = std::filesystem;

namespace {

class LogModeChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        LogResetForTest();
        fs::create_directories(cwd_);
        fs::copy_file(std::string(QOR_TESTLIB_DIR) + "/usb/QorUSBLinux.so", cwd_ / "QorUSBLinux.so");
        usb_ = dlopen((cwd_ / "QorUSBLinux.so").c_str(), RTLD_NOW);
        ASSERT_NE(nullptr, usb_) << dlerror();
        state_ = reinterpret_cast<PFN_FakeQorUsb_State>(dlsym(usb_, "FakeQorUsb_State"))();
        *state_ = FakeQorUsbState{};
    }
    void TearDown() override
    {
        if (usb_ != nullptr)
            dlclose(usb_);
        LogResetForTest();
    }
    qortest::TempRoot root_;
    fs::path cwd_ = root_.path() / "work";
    void* usb_ = nullptr;
    FakeQorUsbState* state_ = nullptr;
};

} // namespace

TEST_F(LogModeChain, ReachesTheUsbLibraryThroughTheDeviceLibrary)
{
    fs::copy_file(std::string(QOR_LIB_DIR) + "/QorVSLinux.so", cwd_ / "QorVSLinux.so");
    qortest::WorkingDir cwd(cwd_);
    LogMode(1);
    EXPECT_EQ(1, state_->log_mode_calls);
    EXPECT_EQ(1, state_->last_log_mode);
    // Both libraries wrote their banner.
    EXPECT_NE(std::string::npos, qortest::ReadFile(root_("/tmp/pmxcore.log")).find("]LOG MODE START\r\n"));
    EXPECT_NE(std::string::npos, qortest::ReadFile(root_("/tmp/vs.log")).find("]LOG MODE START\r\n"));

    LogMode(0);
    EXPECT_EQ(2, state_->log_mode_calls);
    EXPECT_EQ(0, state_->last_log_mode);
    EXPECT_FALSE(fs::exists(root_("/tmp/pmxcore.log")));
}

TEST_F(LogModeChain, DeviceLibraryFoundUnderUsrLocalLib)
{
    fs::copy_file(std::string(QOR_LIB_DIR) + "/QorVSLinux.so", root_("/usr/local/lib/QorVSLinux.so"));
    qortest::WorkingDir cwd(cwd_);
    EXPECT_EQ(0, LogMode(0)); // the result of closing the device library again
    EXPECT_EQ(1, state_->log_mode_calls);
    EXPECT_EQ(0, state_->last_log_mode);
}

TEST_F(LogModeChain, NoDeviceLibraryChangesOnlyTheSwitch)
{
    qortest::WorkingDir cwd(cwd_);
    EXPECT_EQ(0, LogMode(1));
    EXPECT_TRUE(IsLogMode());
    EXPECT_EQ(0, state_->log_mode_calls);
}
} // namespace logmode_chain_test
#endif
