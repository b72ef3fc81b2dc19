// The transport over the USB library, against the test USB library.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <cstring>
#include <string>
#include <unistd.h>

#include "Dll.h"
#include "Log.h"
#include "support/TempRoot.h"
#include "vs/Driver/Device.h"
#include "vs/modules/FakeQorUsbState.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace device_test {

namespace fs = std::filesystem;

namespace {

// Runs CDevice against a scriptable USB library loaded from disk, and checks return values, log
// messages and what the library received. ScriptedUsb opens the same file that the driver is
// expected to load, and the dynamic loader gives both the same mapping. A test can therefore set
// results before a command and read counters after it. ScriptedUsb has to be opened before init(),
// so that the scripted values are in place when the driver calls in.
const std::string kUsbDir = std::string(QOR_TESTLIB_DIR) + "/usb";
const std::string kPartialDir = std::string(QOR_TESTLIB_DIR) + "/usb-partial";

// Holds one copy of the test USB library open and scripts it.
class ScriptedUsb {
public:
    // Opening a file that is already mapped yields the same instance, so state points at the
    // variables the driver's calls will use. They are cleared here, because counters could
    // otherwise survive from an earlier user of the mapping.
    explicit ScriptedUsb(const std::string& file)
    {
        handle_ = dlopen(file.c_str(), RTLD_NOW);
        if (handle_ == nullptr)
            ADD_FAILURE() << dlerror();
        auto fn = reinterpret_cast<PFN_FakeQorUsb_State>(dlsym(handle_, "FakeQorUsb_State"));
        state = fn();
        *state = FakeQorUsbState{};
    }
    // Gives back one reference only; the library stays mapped while another holder has it open.
    // SearchOrder relies on this release to get the library unmapped before its last step.
    ~ScriptedUsb() { dlclose(handle_); }
    FakeQorUsbState* state = nullptr;

private:
    void* handle_ = nullptr;
};

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LogResetForTest();
        SetLocationForTest("");
        // The tests look for messages in the log, so it has to be on before a CDevice runs.
        VsEnableLog(1);
    }
    void TearDown() override
    {
        SetLocationForTest("");
        LogResetForTest();
    }
    std::string Log() { return qortest::ReadFile(root_("/tmp/vs.log")); }
    // A copy is a separate file to the loader, so it gets its own mapping and its own counters.
    // The target must not exist yet, as copy_file without options reports that as an error.
    fs::path CopyUsbTo(const fs::path& dir)
    {
        fs::create_directories(dir);
        fs::copy_file(kUsbDir + "/QorUSBLinux.so", dir / "QorUSBLinux.so");
        return dir / "QorUSBLinux.so";
    }
    qortest::TempRoot root_;
};

} // namespace

TEST_F(DeviceTest, InitResults)
{
    struct Case {
        int create_result, init_result, expected;
        const char* log;
    };
    // The library's init() results 1 and 2 keep separate codes, 6 and 7. A failed creation (4) and
    // the other init() failure (3) both end as 2 and differ only in the log.
    const Case cases[] = {
        {0, 0, 0, "]CDevice::init() end"},
        {4, 0, 2, "]m_dll.CreateQorUSB() error 4"},
        {0, 1, 6, "]dlret is QORUSB_DEVICE_NOT_FOUND"},
        {0, 2, 7, "]dlret is QORUSB_CANNOT_OPEN_USB"},
        {0, 3, 2, "]m_dev->init() error 3"},
    };
    SetLocationForTest(kUsbDir.c_str());
    ScriptedUsb usb(kUsbDir + "/QorUSBLinux.so");
    for (const Case& c : cases) {
        usb.state->create_result = c.create_result;
        usb.state->init_result = c.init_result;
        {
            // Lives in an inner scope so that it is destroyed before the next case changes the
            // script and before the final count of releases.
            CDevice dev;
            EXPECT_EQ(c.expected, dev.init(nullptr)) << c.log;
        }
        EXPECT_NE(std::string::npos, Log().find(c.log)) << c.log;
    }
    // Holds for the failing cases too: an object whose init() failed still has to be released.
    EXPECT_EQ(usb.state->creates, usb.state->releases);
}

TEST_F(DeviceTest, LibraryMissingOrIncomplete)
{
    // Moves to the temporary root, so that a library lying in the directory the tests were started
    // from is not picked up.
    qortest::WorkingDir cwd(root_.path());
    {
        CDevice dev;
        EXPECT_EQ(2, dev.init(nullptr));
        EXPECT_NE(std::string::npos, Log().find("]m_dll.load() error -1"));
    }
    // This library can be opened but lacks a symbol. The result is the same 2 as for an absent
    // library, so the log text is what tells the two apart.
    SetLocationForTest(kPartialDir.c_str());
    CDevice dev;
    EXPECT_EQ(2, dev.init(nullptr));
    EXPECT_NE(std::string::npos, Log().find("dlsym error "));
    unsigned char cdb[6] = {0x00};
    EXPECT_EQ(1, dev.ExecNone(cdb, 6)); // no device object
}

TEST_F(DeviceTest, SearchOrder)
{
    // 1. the directory given by SetLocation wins over everything else
    fs::path in_cwd = CopyUsbTo(root_.path() / "cwd");
    fs::path in_etc = CopyUsbTo(root_("/etc/qor/qordriver"));
    qortest::WorkingDir cwd(root_.path() / "cwd");
    {
        // Both candidates are held open, so that the creates counters show which one the driver
        // chose and that the other was left alone.
        ScriptedUsb located(kUsbDir + "/QorUSBLinux.so");
        ScriptedUsb local(in_cwd.string());
        SetLocationForTest(kUsbDir.c_str());
        CDevice dev;
        EXPECT_EQ(0, dev.init(nullptr));
        EXPECT_EQ(1, located.state->creates);
        EXPECT_EQ(0, local.state->creates);
        SetLocationForTest("");
    }
    // 2. then ./QorUSBLinux.so
    {
        ScriptedUsb local(in_cwd.string());
        ScriptedUsb etc(in_etc.string());
        CDevice dev;
        EXPECT_EQ(0, dev.init(nullptr));
        EXPECT_EQ(1, local.state->creates);
        EXPECT_EQ(0, etc.state->creates);
    }
    // With this copy gone the search has to go past the working directory. The copy under /etc
    // stays for the last step.
    fs::remove(in_cwd);
    // 3. then the bare name, as the system's loader finds it (here: a copy
    //    already mapped under that name)
    {
        ScriptedUsb found(kUsbDir + "/QorUSBLinux.so");
        CDevice dev;
        EXPECT_EQ(0, dev.init(nullptr));
        EXPECT_EQ(1, found.state->creates);
    }
    // 4. and last /etc/qor/qordriver/
    {
        // RTLD_NOLOAD loads nothing and only reports whether the name is already mapped. Null
        // confirms that the copy from step 3 is gone; otherwise the bare name would be found again
        // and /etc never reached.
        void* bare = dlopen("QorUSBLinux.so", RTLD_LAZY | RTLD_NOLOAD);
        ASSERT_EQ(nullptr, bare);
        CDevice dev;
        EXPECT_EQ(0, dev.init(nullptr));
        // A hit here shows that init() mapped the file under /etc. It also takes a reference,
        // which has to be given back.
        void* etc = dlopen(in_etc.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        EXPECT_NE(nullptr, etc);
        if (etc != nullptr)
            dlclose(etc);
    }
}

TEST_F(DeviceTest, CommandsUseTheTableLength)
{
    SetLocationForTest(kUsbDir.c_str());
    ScriptedUsb usb(kUsbDir + "/QorUSBLinux.so");
    usb.state->version = 1;
    CDevice dev;
    ASSERT_EQ(0, dev.init(nullptr));
    EXPECT_EQ(1, dev.cmdversion());

    // CDevice derives the length from the operation code: 0x1B goes out with 6 bytes although 10
    // is passed. CDeviceEx forwards the caller's 10 instead.
    unsigned char scan[10] = {0x1B, 0, 0, 0, 2, 0};
    EXPECT_EQ(0, dev.ExecNone(scan, 10)); // the caller's length is ignored
    EXPECT_EQ(6, usb.state->last_cdb_length);
    unsigned char data[2] = {};
    unsigned char send[10] = {0x2A, 0, 0, 0, 0, 0, 0, 0, 2, 0};
    EXPECT_EQ(0, dev.ExecWrite(send, data, 2));
    EXPECT_EQ(10, usb.state->last_cdb_length);
    EXPECT_EQ(2u, usb.state->last_length);

    usb.state->command_result = 9;
    EXPECT_EQ(5, dev.ExecRead(send, data, 2));

    usb.state->command_result = 0;
    unsigned char sense[14];
    EXPECT_EQ(0, dev.GetSenseData(sense, sizeof sense));
    // GetSenseData() builds this descriptor itself; byte 4 is the size of the caller's buffer,
    // 0x0E for 14 bytes.
    const unsigned char request_sense[6] = {0x03, 0x00, 0x00, 0x00, 0x0E, 0x00};
    EXPECT_EQ(0, std::memcmp(request_sense, usb.state->last_cdb, 6));
    EXPECT_EQ(6, usb.state->last_cdb_length);
    EXPECT_EQ(sizeof sense, usb.state->last_length);
    usb.state->command_result = 1;
    EXPECT_EQ(5, dev.GetSenseData(sense, sizeof sense));
    EXPECT_NE(std::string::npos, Log().find("]CDevice::GetSenseData error"));
}

TEST_F(DeviceTest, WithoutDeviceObject)
{
    // init() is not called, so there is no device object. Even the sense request returns 1 here,
    // where CDeviceEx without a host returns 5.
    CDevice dev;
    unsigned char cdb[10] = {0x28};
    unsigned char buf[4];
    EXPECT_EQ(1, dev.ExecRead(cdb, buf, 4));
    EXPECT_EQ(1, dev.ExecWrite(cdb, buf, 4));
    EXPECT_EQ(1, dev.ExecNone(cdb, 6));
    EXPECT_EQ(1, dev.GetSenseData(buf, 4));
    EXPECT_EQ(0, dev.cmdversion());
}

TEST_F(DeviceTest, SendCustom)
{
    qortest::WorkingDir cwd(root_.path());
    {
        // Without the USB library nothing is sent and the call fails.
        CDevice dev;
        tagQOR_CONTROL_MSG msg{};
        EXPECT_EQ(-1, dev.SendCustom(&msg, QOR_CUSTOM_CONTROL_MSG, 0, nullptr, 0));
    }
    SetLocationForTest(kUsbDir.c_str());
    ScriptedUsb usb(kUsbDir + "/QorUSBLinux.so");
    usb.state->custom_result = 12;
    CDevice dev;
    ASSERT_EQ(0, dev.init(nullptr));
    char data[4];
    tagQOR_CONTROL_MSG msg{0xC0, 0x01, 0x0203, 4, data, 4, 1000};
    EXPECT_EQ(12, dev.SendCustom(&msg, QOR_CUSTOM_CONTROL_MSG, 0, nullptr, 0));
    // The message fields arrive in order. The fifth entry is 1 where the message holds the data
    // pointer, so the comparison does not depend on an address.
    const int want[7] = {0xC0, 0x01, 0x0203, 4, 1, 4, 1000};
    EXPECT_EQ(0, std::memcmp(want, usb.state->control_args, sizeof want));
    unsigned char descriptor[18];
    tagQOR_GET_DESCRIPTOR d{1, 0, descriptor, 18};
    EXPECT_EQ(12, dev.SendCustom(&d, QOR_CUSTOM_GET_DESCRIPTOR, 0, nullptr, 0));
    EXPECT_EQ(1, usb.state->descriptor_calls);
    EXPECT_EQ(1, usb.state->descriptor_args[0]);
    EXPECT_EQ(18, usb.state->descriptor_args[2]);
    // A null message fails with -1 although the device is open and the library would answer 12.
    EXPECT_EQ(-1, dev.SendCustom(nullptr, QOR_CUSTOM_CONTROL_MSG, 0, nullptr, 0));
}

TEST_F(DeviceTest, LogModeIsForwardedToTheUsbLibrary)
{
    fs::path local = CopyUsbTo(root_.path() / "cwd");
    qortest::WorkingDir cwd(root_.path() / "cwd");
    ScriptedUsb usb(local.string());
    // No CDevice exists in this test: LogMode() reaches the library in the working directory by
    // itself.
    LogMode(1);
    EXPECT_EQ(1, usb.state->log_mode_calls);
    EXPECT_EQ(1, usb.state->last_log_mode);
    LogMode(0);
    EXPECT_EQ(2, usb.state->log_mode_calls);
    EXPECT_EQ(0, usb.state->last_log_mode);
}

} // namespace device_test
