// CreateVS on the scanner emulator: defaults, probe failures, the stored
// and per-side parameters and the string parameters.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <cstring>
#include <filesystem>

#include "VSFixture.h"
#include "vs/modules/FakeQorUsbState.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace vs_test {

namespace fs = std::filesystem;

namespace {

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class CreateVSTest : public qortest::VSTest {};

} // namespace

TEST_F(CreateVSTest, DefaultsAreAnA4ColourPageAt300Dpi)
{
    ASSERT_EQ(VS2_OK, Create());
    EXPECT_EQ(300, vs().get(VS_DPI));
    EXPECT_EQ(3, vs().get(VS_SPP));
    EXPECT_EQ(8, vs().get(VS_BPS));
    // A4 is 210 x 297 mm, so at 300 dpi the width is 210 / 25.4 * 300 = 2480 pixels and the length
    // 297 / 25.4 * 300 = 3508.
    EXPECT_EQ(2480, vs().get(VS_WIDTH));
    EXPECT_EQ(3508, vs().get(VS_LENGTH));
    EXPECT_EQ(0, vs().get(VS_XPOS));
    EXPECT_EQ(0, vs().get(VS_SIDE));
    EXPECT_STREQ("1.3.11701.17001", Version());
    EXPECT_NE(std::string::npos, Log().find("[VS]CreateVS() end"));
}

TEST_F(CreateVSTest, ProbeFailuresLeaveOutUntouched)
{
    // A probe that fails reading the scanner's state (code 9).
    scanemu::Scenario s;
    s.fails.push_back(qortest::FailOn(0x25, -1, -1, scanemu::sense::kHardware, 1));
    scanner_ = std::make_unique<qortest::EmulatedScanner>(s);
    info_ = {static_cast<long>(sizeof info_), nullptr, &scanner_->sti, 0, 0};
    // An address that is compared but never dereferenced. Being non-null, it tells an out left
    // alone from one that was set to null.
    IVS* sentinel = reinterpret_cast<IVS*>(0x1234);
    IVS* out = sentinel;
    EXPECT_EQ(VS2_INITERROR, CreateVS(&out, &info_));
    EXPECT_EQ(sentinel, out);

    // The USB library's codes: device not found, cannot open, other.
    const fs::path lib = fs::path(QOR_TESTLIB_DIR) / "usb" / "QorUSBLinux.so";
    // copy_file throws when the target exists, so a copy left behind would break a later run in
    // the same directory; the remove at the end prevents that.
    fs::copy_file(lib, "QorUSBLinux.so");
    // Opening a file that is already loaded gives the same instance, so the state changed through
    // this handle is the one CreateVS meets when it loads this copy.
    void* handle = dlopen((fs::current_path() / "QorUSBLinux.so").c_str(), RTLD_NOW);
    ASSERT_NE(nullptr, handle) << dlerror();
    auto state = reinterpret_cast<PFN_FakeQorUsb_State>(dlsym(handle, "FakeQorUsb_State"))();
    struct Case {
        int init_result;
        long expected;
    } cases[] = {{1, VS2_DEVICE_NOT_FOUND}, {2, VS2_CANNOT_OPEN_USB}, {3, VS2_INITERROR}};
    // Each case starts from a fresh state and tries two calls: a record without a device
    // interface, and no record at all. Both must take the USB path and give the same code, for
    // example init_result 2 gives VS2_CANNOT_OPEN_USB.
    for (const Case& c : cases) {
        *state = FakeQorUsbState{};
        state->init_result = c.init_result;
        tagPROBE_INFORMATION usb{static_cast<long>(sizeof usb), nullptr, nullptr, 0, 0};
        out = sentinel;
        EXPECT_EQ(c.expected, CreateVS(&out, &usb)) << c.init_result;
        EXPECT_EQ(sentinel, out);
        out = sentinel;
        EXPECT_EQ(c.expected, CreateVS(&out, nullptr)) << c.init_result;
        EXPECT_EQ(sentinel, out);
    }
    // The state pointer lies inside the library and must not be used after this.
    dlclose(handle);
    fs::remove("QorUSBLinux.so");
}

TEST_F(CreateVSTest, RefusedArguments)
{
    scanner_ = std::make_unique<qortest::EmulatedScanner>(scanemu::Scenario{});
    // A record too short to hold its device interface is not read past its size.
    tagPROBE_INFORMATION shortened{static_cast<long>(sizeof(long)), nullptr, &scanner_->sti, 0, 0};
    IVS* out = nullptr;
    EXPECT_EQ(VS2_INITERROR, CreateVS(&out, &shortened));
    EXPECT_EQ(nullptr, out);
    // An empty command list shows that the refusal comes before anything is sent to the scanner.
    EXPECT_TRUE(scanner_->core.Commands().empty());
    // Nowhere to put the scanner.
    info_ = {static_cast<long>(sizeof info_), nullptr, &scanner_->sti, 0, 0};
    EXPECT_EQ(VS2_INITERROR, CreateVS(nullptr, &info_));
    EXPECT_TRUE(scanner_->core.Commands().empty());
}

TEST_F(CreateVSTest, ProbeRecordIsLogged)
{
    scanner_ = std::make_unique<qortest::EmulatedScanner>(scanemu::Scenario{});
    char name[] = "Velan-7200";
    // The values show up in the log in different forms: 0x101 only as "on", 7 in hex as 0x7.
    info_ = {static_cast<long>(sizeof info_), name, &scanner_->sti, 0x101, 7};
    IVS* out = nullptr;
    ASSERT_EQ(VS2_OK, CreateVS(&out, &info_));
    // The fixture takes ownership here, before the checks, so the scanner is released even if one
    // of them fails.
    vs_.reset(out);
    std::string log = Log();
    EXPECT_NE(std::string::npos, log.find("pInfo->szProductName is Velan-7200"));
    EXPECT_NE(std::string::npos, log.find("pInfo->SimulationMode is on"));
    EXPECT_NE(std::string::npos, log.find("pInfo->reserved is 0x7"));
}

TEST_F(CreateVSTest, StoredParameters)
{
    ASSERT_EQ(VS2_OK, Create());
    // Drops the commands sent while probing, so that the check at the end sees only what the set
    // calls cause.
    Forget();
    EXPECT_EQ(0, vs().get(VS_ROTATION));
    struct Case {
        long id, value;
    } cases[] = {
        {VS_XPOS, -5}, {VS_AUTOSIZE, 1}, {VS_WINDOW_COUNT_FRONT, 2}, {VS_MARGIN_VALUE, -10}, {VS_PATCHORIENT, 270},
        {87, 42},      {1000, 7}};
    // Values are stored as given, without a range check: an x position of -5 is accepted here,
    // while a negative one makes scan() fail. Bare ids such as 87 and 1000 are kept too.
    for (const Case& c : cases) {
        EXPECT_EQ(0, vs().set(c.id, c.value));
        EXPECT_EQ(c.value, vs().get(c.id)) << c.id;
    }
    // Stored parameters stay with the library until a scan.
    EXPECT_TRUE(Sent().empty());
}

TEST_F(CreateVSTest, PerSideParametersByWindowIndex)
{
    ASSERT_EQ(VS2_OK, Create());
    // Windows 0 and 1 share one slot: 50 written through 0 is read through 1, then 51 written
    // through 1 is read through 0.
    vs().setmulti(VS_BRIGHTNESS, 50, 0);
    EXPECT_EQ(50, vs().getmulti(VS_BRIGHTNESS, 1));
    vs().setmulti(VS_BRIGHTNESS, 51, 1);
    EXPECT_EQ(51, vs().getmulti(VS_BRIGHTNESS, 0));
    vs().setmulti(VS_BRIGHTNESS, 60, 2);
    vs().setmulti(VS_BRIGHTNESS, 61, 3);
    vs().setmulti(VS_BRIGHTNESS, 70, -1);
    // Window -2 is left unset on purpose: it must read 0, which shows that it shares no slot with
    // -1 or -3.
    vs().setmulti(VS_BRIGHTNESS, 72, -3);
    struct Case {
        long window, value;
    } cases[] = {{0, 51}, {1, 51}, {2, 60}, {3, 61}, {-1, 70}, {-2, 0}, {-3, 72}};
    for (const Case& c : cases)
        EXPECT_EQ(c.value, vs().getmulti(VS_BRIGHTNESS, c.window)) << c.window;
    // Indexes outside -3 to 3 are ignored and read 0.
    for (long window : {4L, -4L, 100L, -100L}) {
        EXPECT_EQ(0, vs().setmulti(VS_BRIGHTNESS, 99, window));
        EXPECT_EQ(0, vs().getmulti(VS_BRIGHTNESS, window)) << window;
    }
    // Reading the whole table again shows that the refused 99 did not land in a neighbouring slot.
    for (const Case& c : cases)
        EXPECT_EQ(c.value, vs().getmulti(VS_BRIGHTNESS, c.window)) << c.window;
    // The window maps are apart from the value map.
    EXPECT_EQ(0, vs().get(VS_BRIGHTNESS));
}

TEST_F(CreateVSTest, StringParametersAreCopied)
{
    ASSERT_EQ(VS2_OK, Create());
    EXPECT_EQ("", Text(VS_IMPRINTSTRING));
    EXPECT_EQ("", Text(VS_IMPCRVS1));
    char buffer[16] = "ABC<C3>";
    // The text travels as a pointer inside a long, which needs a long as wide as a pointer.
    vs().set(VS_IMPRINTSTRING, reinterpret_cast<long>(buffer));
    std::strcpy(buffer, "0007");
    vs().set(VS_IMPCRVS1, reinterpret_cast<long>(buffer));
    std::strcpy(buffer, "2");
    vs().set(VS_IMPCUPAS1, reinterpret_cast<long>(buffer));
    // The buffer is overwritten after every set. Had the library kept the pointer, all three
    // parameters would now read "reused".
    std::strcpy(buffer, "reused");
    EXPECT_EQ("ABC<C3>", Text(VS_IMPRINTSTRING));
    EXPECT_EQ("0007", Text(VS_IMPCRVS1));
    EXPECT_EQ("2", Text(VS_IMPCUPAS1));
    // A null text is stored as "".
    vs().set(VS_IMPCRVS1, 0);
    EXPECT_EQ("", Text(VS_IMPCRVS1));
    vs().set(VS_IMPRINTSTRING, 0);
    EXPECT_EQ("", Text(VS_IMPRINTSTRING));
    // Setting the same text twice makes the previous and the current equal.
    vs().set(VS_IMPRINTSTRING, reinterpret_cast<long>("A"));
    // The second call moves the first "A" to the previous text, so both CUR and OLD show A in the
    // log.
    vs().set(VS_IMPRINTSTRING, reinterpret_cast<long>("A"));
    cvs().show_settings();
    std::string log = Log();
    EXPECT_NE(std::string::npos, log.find("VS_IMPRINTSTRING[CUR]=A\r\n"));
    EXPECT_NE(std::string::npos, log.find("VS_IMPRINTSTRING[OLD]=A\r\n"));
}

TEST_F(CreateVSTest, ReleaseEndsTheDriverCore)
{
    ASSERT_EQ(VS2_OK, Create());
    vs_.reset();
    std::string log = Log();
    // Each search starts at the head of the log, so these checks prove that the lines are present,
    // not their order.
    EXPECT_NE(std::string::npos, log.find("CVS::uninit() start"));
    EXPECT_NE(std::string::npos, log.find("CQorDriver::Terminate() end"));
    EXPECT_NE(std::string::npos, log.find("CVS::uninit() end"));
}

} // namespace vs_test
