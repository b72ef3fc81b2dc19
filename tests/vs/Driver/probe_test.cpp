// The driver core's probe against the scanner emulator: the command
// sequence, the settings copy it fills and the failure codes.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>

#include "vs/Command/ScanParam.h"
#include "vs/Command/Window.h"
#include "vs/Driver/Settings.h"
#include "vs/Tamor_LLiPm/Adjust.h"
#include "vs/modules/FakeQorUsbState.h"
#include "vs/support/DriverFixture.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace probe_test {

namespace fs = std::filesystem;
using qortest::DriverTest;
using Strings = std::vector<std::string>;

namespace {

// The vendor page and the mode page size every window and the session
// keeps them: each is read twice, the second answer confirming the first.
const Strings kNewSetProbe = {
    "TUR",
    "SET PARAM 07/0",
    "INQUIRY",
    "INQUIRY VPD",
    "INQUIRY VPD",
    "MODE SENSE",
    "MODE SENSE",
    "GET WINDOW 0",
    "GET WINDOW 1",
    "GET PARAM 02/0",
    "GET PARAM 03/0",
    "GET PARAM 04/0",
    "GET PARAM 04/1",
    "GET PARAM 06/0",
    "GET PARAM 06/1",
    "GET PARAM 02/0",
    "READ 8C/01",
};

// With the old set no SET PARAM follows TUR, and three GET MODE reads (30, 36, 32) stand where the
// new set sends its seven GET PARAM reads. The identity, vendor page, mode page, window and user
// data steps keep the same order in both lists.
const Strings kOldSetProbe = {
    "TUR",          "INQUIRY",      "INQUIRY VPD", "INQUIRY VPD", "MODE SENSE",  "MODE SENSE",
    "GET WINDOW 0", "GET WINDOW 1", "GET MODE 30", "GET MODE 36", "GET MODE 32", "READ 8C/01",
};

// Builds a rule that makes the emulator refuse a matching command with the given sense. Callers
// pass -1 for a type or qualifier they do not want to pin down. The default lets the rule strike
// once; a count of 0 is what the cases below use for a failure at every read.
scanemu::FailRule Fail(int opcode, int type, int qualifier, scanemu::Sense sense, long times = 1)
{
    scanemu::FailRule rule;
    rule.match.opcode = opcode;
    rule.match.type = type;
    rule.match.qualifier = qualifier;
    rule.match.times = times;
    rule.sense = sense;
    return rule;
}

class ProbeTest : public DriverTest {};

} // namespace

TEST_F(ProbeTest, NewCommandSetSequence)
{
    ASSERT_EQ(0, Probe());
    EXPECT_EQ(kNewSetProbe, Sent());
    // The missing library is only logged: the probe has already returned 0 and still has an
    // adjustment object.
    EXPECT_NE(std::string::npos, Log().find("libHubrel is not loaded."));
    EXPECT_NE(nullptr, driver_->adjust());
}

TEST_F(ProbeTest, OldCommandSetSequence)
{
    // Model and emulated device both say 0 here, so this test does not show which of them decides;
    // the next one does.
    SetModelCmdVersionForTest(0);
    scanemu::Scenario s;
    s.cmd_version = 0;
    ASSERT_EQ(0, Probe(s));
    EXPECT_EQ(kOldSetProbe, Sent());
}

TEST_F(ProbeTest, DeviceVersionDecidesWhenTheModelAsks)
{
    // A negative model version leaves the choice to the device, whose 0 must then lead to the old
    // sequence.
    SetModelCmdVersionForTest(-1);
    scanemu::Scenario s;
    s.cmd_version = 0;
    ASSERT_EQ(0, Probe(s));
    EXPECT_EQ(kOldSetProbe, Sent());
}

TEST_F(ProbeTest, CopiesAreFilledWithTheApplicationChanges)
{
    scanemu::Scenario s;
    ASSERT_EQ(0, Probe(s));
    CSettings& set = *driver_->settings();
    const auto scn = CSettings::DIRECTION_SCANNER;
    const auto app = CSettings::DIRECTION_APPLICATION;
    for (auto side : {CSettings::SIDE_FRONT, CSettings::SIDE_BACK}) {
        auto raw = scanner_->core.Window(side);
        CWindow& scanner = set.window_cmd(scn, side);
        CWindow& application = set.window_cmd(app, side);
        // std::equal takes its length from the first range alone, so the length of the copy is
        // asserted before its bytes are compared.
        ASSERT_EQ(52, scanner.data_length());
        // The scanner copy must match byte for byte, while the application copy is checked field
        // by field because the probe changes some of its fields.
        EXPECT_TRUE(std::equal(raw.begin(), raw.end(), scanner.data())) << side;
        EXPECT_EQ(application.ydpi(), application.xdpi());
        // Bytes 12 and 13 are the Y resolution, high byte first, after the eight-byte header of
        // the window data; 0x01 0x2C would read as 300. Both axes of the application copy are
        // expected to hold this one value.
        EXPECT_EQ(raw[12] * 256 + raw[13], application.xdpi());
        // A value of 0 or 1 in byte 33 expects no compression and 2 or more expects type 0x80. The
        // argument is 75 either way, even when there is nothing to compress.
        EXPECT_EQ(raw[33] < 2 ? 0 : 0x80, application.compression_type());
        EXPECT_EQ(75, application.compression_argument());

        auto sep = scanner_->core.ScanParameter(4, side);
        ASSERT_EQ(16u, sep.size());
        EXPECT_TRUE(std::equal(sep.begin(), sep.end(), set.scan_sep_cmd(app, side).data())) << side;
        // The copied page must name its own side, which would expose a front page stored in the
        // back slot or the reverse.
        EXPECT_EQ(side, set.scan_sep_cmd(app, side).identification());
        EXPECT_EQ(0, set.scan_sepr_cmd(app, side).gamma_mode()) << side;
    }
    // The page-0 copies hold the scanner's page 2 until the application sends a page 0.
    auto both = scanner_->core.ScanParameter(2, 0);
    EXPECT_TRUE(std::equal(both.begin(), both.end(), set.scan_option_cmd(app).data()));
    EXPECT_EQ(2, set.scan_option_cmd(app).page_code());
    auto user = scanner_->core.UserData();
    // Length first again: the comparison below runs for as many bytes as the emulator's user data
    // has.
    ASSERT_EQ(128, set.user_data_cmd(app).data_length());
    EXPECT_TRUE(std::equal(user.begin(), user.end(), set.user_data_cmd(app).data()));
}

TEST_F(ProbeTest, OneBitWindowIsNotCompressedForTheApplication)
{
    // The fixture's Probe takes only a scenario, so this test builds scanner and driver by hand to
    // change a window between the two steps.
    scanemu::Scenario s;
    scanner_ = std::make_unique<qortest::EmulatedScanner>(s);
    // The scanner holds a black-and-white back window before the probe.
    auto raw = scanner_->core.Window(1);
    // Byte 8 is the window identifier, 1 for the back; bytes 33 and 34 are the image composition
    // and the bits per pixel.
    raw[8] = 1;
    raw[33] = 0;
    raw[34] = 1;
    // The transfer length sits in bytes 6 to 8, high byte first, so the 52 in byte 8 announces the
    // whole window data passed below.
    uint8_t set_window[10] = {0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0};
    ASSERT_TRUE(scanner_->core.Execute(set_window, scanemu::HostDir::Out, raw.data(), raw.size(), nullptr, 0).good);
    driver_ = std::make_unique<CQorDriver>();
    // The first field is the record's own size and the third hands the driver the emulator's
    // interface, so no USB library is needed.
    info_ = {static_cast<long>(sizeof(tagPROBE_INFORMATION)), nullptr, &scanner_->sti, 0, 0};
    ASSERT_EQ(0, driver_->Probe(&info_));
    CWindow& back = driver_->settings()->window_cmd_back(CSettings::DIRECTION_APPLICATION);
    EXPECT_EQ(1, back.bps());
    // Composition 0 is below 2, so the type stays 0, while the argument is still filled with 75.
    EXPECT_EQ(0, back.compression_type());
    EXPECT_EQ(75, back.compression_argument());
}

// A probe that fails tells the user which answer the scanner refused and
// why (standard error); one that goes on tells nothing.
TEST_F(ProbeTest, FailuresAndRetries)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything; what a
        // case needs must be written inside it.
        void (*script)(scanemu::Scenario&);
        int expected;
        const char* op; // a command whose count is checked
        int count;
        const char* told; // what the user reads; null: nothing
    } cases[] = {
        {"inquiry reports power-on reset three times", [](scanemu::Scenario& s) { s.por_inquiry = 3; }, 0, "INQUIRY", 4,
         nullptr},
        {"inquiry reports power-on reset for ever", [](scanemu::Scenario& s) { s.por_inquiry = 1000; }, 9, "INQUIRY",
         10,
         "QorVSLinux: the scanner still reported a power-on reset at the 10th ask for its identity: the scanner "
         "is not opened"},
        {"mode sense reports power-on reset for ever", [](scanemu::Scenario& s) { s.por_modesense = 1000; }, 9,
         "MODE SENSE", 10,
         "QorVSLinux: the scanner still reported a power-on reset at the 10th ask for its unit of measurement (its "
         "mode page)"},
        {"test unit ready reports power-on reset for ever", [](scanemu::Scenario& s) { s.por_tur = 1000; }, 0, "TUR",
         10, nullptr},
        {"vital product data fails",
         [](scanemu::Scenario& s) {
             // Sense key 2 is a real reason, so the page is not read again: one INQUIRY VPD, then
             // code 9.
             s.fails.push_back(Fail(0x12, 0xF0, -1, {2, 0x04, 0x01}));
         },
         9, "INQUIRY VPD", 1,
         "QorVSLinux: the scanner refused to give its description of itself (its resolutions and largest page), "
         "with sense key 2 (04/01): the scanner is not opened"},
        {"vital product data fails once with no reason (the read failed on its way): it is read again",
         [](scanemu::Scenario& s) {
             // An all-zero sense gives no reason and allows another read: one failed read and the
             // usual two good ones make three.
             s.fails.push_back(Fail(0x12, 0xF0, -1, {0, 0, 0}));
         },
         0, "INQUIRY VPD", 3, nullptr},
        {"vital product data fails at every read with no reason",
         [](scanemu::Scenario& s) {
             // The last argument 0 keeps the rule in force, so the reads end at the limit of four
             // and the probe fails.
             s.fails.push_back(Fail(0x12, 0xF0, -1, {0, 0, 0}, 0));
         },
         9, "INQUIRY VPD", 4,
         "QorVSLinux: the scanner's description of itself (its resolutions and largest page) did not come at 4 "
         "reads in a row: the scanner is not opened"},
        {"the identity fails with no reason",
         [](scanemu::Scenario& s) {
             // The identity gets no second read on an all-zero sense, unlike the vendor page
             // above: one INQUIRY and the probe fails.
             s.fails.push_back(Fail(0x12, 0x00, -1, {0, 0, 0}));
         },
         9, "INQUIRY", 1,
         "QorVSLinux: no answer came when the scanner was asked for its identity, and the scanner reports no fault: "
         "the scanner is not opened"},
        {"front window fails",
         [](scanemu::Scenario& s) {
             // Neither window is named, so the rule strikes the first GET WINDOW, the front one.
             // The count of 0 shows that the back window is then not asked for.
             s.fails.push_back(Fail(0x25, -1, -1, {2, 0x04, 0x01}));
         },
         9, "GET WINDOW 1", 0, "QorVSLinux: the scanner refused to give its front window: the scanner is not opened"},
        {"page 3 fails: the probe goes on",
         [](scanemu::Scenario& s) {
             // The probe still returns 0, but the count of 0 shows that the closing user data read
             // is not sent after this failure.
             s.fails.push_back(Fail(0xE4, 3, -1, {2, 0x04, 0x01}));
         },
         0, "READ 8C/01", 0, nullptr},
        {"user data fails: the probe goes on",
         [](scanemu::Scenario& s) {
             // The refused read is the last of the sequence; it is sent once, not repeated, and
             // does not change the result.
             s.fails.push_back(Fail(0x28, 0x8C, 1, {2, 0x04, 0x01}));
         },
         0, "READ 8C/01", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scanemu::Scenario s;
        c.script(s);
        // gtest allows one stderr capture at a time. The check inside it is an EXPECT, because an
        // ASSERT would leave the function with the capture still open.
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.expected, Probe(s));
        const std::string told = testing::internal::GetCapturedStderr();
        auto sent = Sent();
        // Whole entries are compared, so "INQUIRY" does not count "INQUIRY VPD". Three power-on
        // resets give four: three refused and one answered.
        EXPECT_EQ(c.count, std::count(sent.begin(), sent.end(), std::string(c.op)));
        if (c.told != nullptr)
            EXPECT_NE(std::string::npos, told.find(c.told)) << told;
        else
            EXPECT_EQ("", told);
    }
}

TEST_F(ProbeTest, NullAdjustmentFailsTheProbe)
{
    tagDRIVER_FACTORIES_FOR_TEST f{};
    // The return type is written out because a bare nullptr would make the lambda return
    // std::nullptr_t.
    f.adjust = [](CQorDriver*) -> IAdjust* { return nullptr; };
    SetDriverFactoriesForTest(&f);
    EXPECT_EQ(3, Probe());
}

TEST_F(ProbeTest, UsbLibraryCodes)
{
    const fs::path lib = fs::path(QOR_TESTLIB_DIR) / "usb" / "QorUSBLinux.so";
    fs::copy_file(lib, "QorUSBLinux.so");
    // The loader keeps one copy of a library however often it is opened, so the state changed
    // through this handle is the one the driver's own load meets.
    void* handle = dlopen((fs::current_path() / "QorUSBLinux.so").c_str(), RTLD_NOW);
    ASSERT_NE(nullptr, handle) << dlerror();
    // The state lives inside the library, so the pointer must not be used after dlclose.
    auto state = reinterpret_cast<PFN_FakeQorUsb_State>(dlsym(handle, "FakeQorUsb_State"))();
    struct Case {
        int init_result, expected;
    } cases[] = {{1, 6}, {2, 7}, {3, 2}};
    for (const Case& c : cases) {
        *state = FakeQorUsbState{};
        // Set after the whole state is reset, so that nothing from the previous case carries over.
        state->init_result = c.init_result;
        CQorDriver driver;
        // The null third field offers no ready interface, which sends the driver to the library.
        // Passing no record at all must give the same code.
        tagPROBE_INFORMATION info{static_cast<long>(sizeof info), nullptr, nullptr, 0, 0};
        EXPECT_EQ(c.expected, driver.Probe(&info)) << c.init_result;
        CQorDriver without_record;
        EXPECT_EQ(c.expected, without_record.Probe(nullptr)) << c.init_result;
    }
    // The handle is released and the file removed before the last driver probes. A library that is
    // not there gives 2, the same code as init result 3.
    dlclose(handle);
    fs::remove("QorUSBLinux.so");
    CQorDriver missing;
    EXPECT_EQ(2, missing.Probe(nullptr));
}

} // namespace probe_test
