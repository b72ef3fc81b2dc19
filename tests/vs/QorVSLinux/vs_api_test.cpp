// The VS C API over its global driver core: the answers without a probed
// core, the probe and its failures, raw descriptors through the procedures
// or straight to the device, refused descriptors, teardown.
#include <gtest/gtest.h>

#include <functional>

#include "vs/QorVSLinux/QorVSLinux.h"
#include "vs/QorVSLinuxClass/VSFixture.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace vs_api_test {

using Bytes = std::vector<uint8_t>;

namespace {

class VSApiTest : public qortest::DriverTest {
protected:
    void TearDown() override
    {
        VSUninit();
        DriverTest::TearDown();
    }
    int ProbeApi(scanemu::Scenario s = {})
    {
        scanner_ = std::make_unique<qortest::EmulatedScanner>(std::move(s));
        info_ = {static_cast<long>(sizeof info_), nullptr, &scanner_->sti, 0, 0};
        return VSProbeEx(&info_);
    }
    // REQUEST SENSE through the API: key, ASC, ASCQ of the held error.
    Bytes Sense()
    {
        unsigned char cdb[6] = {0x03, 0, 0, 0, 14, 0};
        Bytes sense(14, 0);
        EXPECT_EQ(0, VSExecRead(cdb, 6, sense.data(), 14));
        return {uint8_t(sense[2] & 0x0F), sense[12], sense[13]};
    }
};

} // namespace

TEST_F(VSApiTest, WithoutAProbedDriver)
{
    EXPECT_EQ(0, VSInit());
    unsigned char tur[6] = {};
    unsigned char data[16] = {};
    struct Case {
        const char* line;
        std::function<int()> call;
    } cases[] = {
        {"VSCommand() error VS_NOT_INITIALIZED", [&] { return VSCommand(tur, 6, data, 0); }},
        {"VSExecNone() error VS_NOT_INITIALIZED", [&] { return VSExecNone(tur, 6); }},
        {"VSExecRead() error VS_NOT_INITIALIZED", [&] { return VSExecRead(tur, 6, data, 16); }},
        {"VSExecWrite() error VS_NOT_INITIALIZED", [&] { return VSExecWrite(tur, 6, data, 16); }},
        {"VSIsScanning() error VS_NOT_INITIALIZED", [] { return VSIsScanning(); }},
        {"VSUsbControlMsg() error VS_NOT_INITIALIZED",
         [&] { return VSUsbControlMsg(0xC0, 1, 0, 0, reinterpret_cast<char*>(data), 16, 1000); }},
        {"VSUsbGetDescriptor() error VS_NOT_INITIALIZED", [&] { return VSUsbGetDescriptor(1, 0, data, 16); }},
        {"g_driver.get() is NULL LINE:", [] { return VSTerminate(); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(4, c.call()) << c.line;
        EXPECT_NE(std::string::npos, Log().find(std::string("[ERROR]")));
        EXPECT_NE(std::string::npos, Log().find(c.line)) << c.line;
    }
    VSUninit();
    EXPECT_FALSE(g_driver);
    EXPECT_NE(std::string::npos, Log().find("VS versin is 1.3.11701.17001"));
}

TEST_F(VSApiTest, ProceduresOnlyThroughCommand)
{
    ASSERT_EQ(0, ProbeApi());
    ASSERT_TRUE(g_driver);
    Forget();
    unsigned char tur[6] = {};
    // No procedure serves TEST UNIT READY: refused with invalid parameter.
    EXPECT_EQ(5, VSCommand(tur, 6, nullptr, 0));
    EXPECT_EQ((Bytes{5, 0x26, 0}), Sense());
    EXPECT_TRUE(Sent().empty());
    // The other entry points reach the device.
    EXPECT_EQ(0, VSExecNone(tur, 6));
    EXPECT_EQ((std::vector<std::string>{"TUR"}), Sent());
    unsigned char inquiry[6] = {0x12, 0, 0, 0, 64, 0};
    Bytes answer(64, 0);
    EXPECT_EQ(0, VSExecRead(inquiry, 6, answer.data(), 64));
    EXPECT_EQ("Velan 7200", std::string(answer.begin() + 16, answer.begin() + 26));
    EXPECT_EQ(0, VSIsScanning());
    // A procedure through Command: GET WINDOW answers from the settings copy.
    Forget();
    unsigned char get_window[10] = {0x25, 1, 0, 0, 0, 0, 0, 0, 52, 0};
    Bytes window(52, 0);
    EXPECT_EQ(0, VSCommand(get_window, 10, window.data(), 52));
    EXPECT_EQ(0x01, window[10]);
    EXPECT_EQ(0x2C, window[11]);
    EXPECT_TRUE(Sent().empty());
    // After VSTerminate no procedure is left.
    EXPECT_EQ(0, VSTerminate());
    EXPECT_EQ(5, VSCommand(get_window, 10, window.data(), 52));
}

TEST_F(VSApiTest, RefusedDescriptors)
{
    ASSERT_EQ(0, ProbeApi());
    Forget();
    unsigned char read_cdb[10] = {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0};
    unsigned char data[128] = {};
    struct Case {
        const char* name;
        std::function<int()> call;
    } cases[] = {
        {"null descriptor", [&] { return VSExecRead(nullptr, 10, data, 128); }},
        {"descriptor length 0", [&] { return VSExecNone(read_cdb, 0); }},
        {"negative descriptor length", [&] { return VSExecWrite(read_cdb, -6, data, 128); }},
        {"null data with a length", [&] { return VSExecRead(read_cdb, 10, nullptr, 128); }},
        {"negative data length", [&] { return VSExecWrite(read_cdb, 10, data, -1); }},
        {"command with a null descriptor", [&] { return VSCommand(nullptr, 6, nullptr, 0); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(5, c.call()) << c.name;
        EXPECT_EQ((Bytes{5, 0x26, 0}), Sense()) << c.name;
    }
    // Neither the refused commands nor their sense reach the device.
    EXPECT_TRUE(Sent().empty());
    // USB pass-through with a buffer it cannot have.
    EXPECT_GT(0, VSUsbControlMsg(0xC0, 1, 0, 0, nullptr, 8, 100));
    EXPECT_GT(0, VSUsbGetDescriptor(1, 0, data, -1));
    EXPECT_NE(std::string::npos, Log().find("VSUsbControlMsg() error"));
}

TEST_F(VSApiTest, FailedProbeLeavesNoDriver)
{
    scanemu::Scenario s;
    s.fails.push_back(qortest::FailOn(0x25, -1, -1, scanemu::sense::kHardware, 1));
    EXPECT_EQ(9, ProbeApi(s));
    EXPECT_FALSE(g_driver);
    EXPECT_EQ(4, VSIsScanning());
    EXPECT_NE(std::string::npos, Log().find("g_driver->PmxProbe() error 9"));

    // A probe record too short for its device interface is not read.
    ASSERT_EQ(0, ProbeApi());
    tagPROBE_INFORMATION shortened{static_cast<long>(sizeof(long)), nullptr, &scanner_->sti, 0, 0};
    EXPECT_EQ(kVSBadProbeRecord, VSProbeEx(&shortened));
    EXPECT_FALSE(g_driver);

    // A second probe replaces the first driver core.
    ASSERT_EQ(0, ProbeApi());
    ASSERT_EQ(0, VSProbeEx(&info_));
    EXPECT_TRUE(g_driver);
    VSUninit();
    EXPECT_FALSE(g_driver);
    unsigned char tur[6] = {};
    EXPECT_EQ(4, VSExecNone(tur, 6));
}

} // namespace vs_api_test
