// The model's pre-scan adjustment: the adjust-area page pair sent to the
// scanner, and when a further adjustment may be skipped.
#include <gtest/gtest.h>

#include "vs/Driver/Settings.h"
#include "vs/Tamor_LLiPm/Adjust.h"
#include "vs/support/DriverFixture.h"
#include "vs/support/FakeJobs.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace adjust_test {

using Bytes = std::vector<uint8_t>;

namespace {

// A global, because the driver's clock hook takes a plain function pointer, which can't carry any
// state of the fixture.
std::clock_t g_ticks = 0;
std::clock_t Ticks() { return g_ticks; }
constexpr std::clock_t kSecond = 1000000; // clock() ticks per second

class AdjustTest : public qortest::DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        // The value outlives each test, so it is set back before the driver gets to use this
        // clock.
        g_ticks = 0;
        SetDriverClockForTest(&Ticks);
    }
};

// A 32-bit big-endian value.
void Put(Bytes& b, std::size_t at, long v)
{
    // Each cast keeps the low byte of the shifted value: 10200 is 0x27D8 and is stored as 00 00 27
    // D8.
    b[at] = static_cast<uint8_t>(v >> 24);
    b[at + 1] = static_cast<uint8_t>(v >> 16);
    b[at + 2] = static_cast<uint8_t>(v >> 8);
    b[at + 3] = static_cast<uint8_t>(v);
}

} // namespace

TEST_F(AdjustTest, SendsThePaperAreaForBothSides)
{
    ASSERT_EQ(0, Probe());
    CWindow& w = driver_->settings()->window_cmd(CSettings::DIRECTION_SCANNER, CSettings::SIDE_FRONT);
    w.xdpi(200); // the area is in window units, whatever the resolution
    w.xoffset(120);
    w.yoffset(240);
    w.width(10200);
    w.length(16800);
    // Clears the commands recorded during the probe, so that Sent() lists just those of the
    // adjustment.
    Forget();
    EXPECT_EQ(0, driver_->adjust()->adjust());
    EXPECT_EQ((std::vector<std::string>{"SET PARAM 11/0", "SET PARAM 11/1"}), Sent());
    // Four values of four bytes each: x offset, y offset, width and length. Both sides get the
    // same record, although only the front window is set here.
    Bytes expected(16, 0);
    Put(expected, 0, 120);
    Put(expected, 4, 240);
    Put(expected, 8, 10200);
    Put(expected, 12, 16800);
    EXPECT_EQ(expected, scanner_->core.ScanParameter(0x11, 0));
    EXPECT_EQ(expected, scanner_->core.ScanParameter(0x11, 1));
}

TEST_F(AdjustTest, SkipAdjustment)
{
    ASSERT_EQ(0, Probe());
    IAdjust& adjust = *driver_->adjust();
    CWindow& w = driver_->settings()->window_cmd(CSettings::DIRECTION_SCANNER, CSettings::SIDE_FRONT);
    EXPECT_FALSE(adjust.skip_adjustment()); // pending until an adjustment is recorded
    struct Case {
        const char* name;
        // Time between the recorded adjustment and the question. Exactly 3600 seconds still
        // refuses the skip for changed settings; 3601 allows it.
        std::clock_t after;
        bool change;
        bool skip;
    } cases[] = {
        {"unchanged settings", 1 * kSecond, false, true},
        {"changed settings after one second", 1 * kSecond, true, false},
        {"changed settings after an hour", 3600 * kSecond, true, false},
        {"changed settings after more than an hour", 3601 * kSecond, true, true},
    };
    for (const Case& c : cases) {
        // Goes back to 300 before the adjustment is recorded, so that the later 600 really is a
        // change and the first case sees none.
        w.ydpi(300);
        g_ticks = 1000 * kSecond;
        adjust.adjustment_done();
        if (c.change)
            w.ydpi(600);
        g_ticks += c.after;
        EXPECT_EQ(c.skip, adjust.skip_adjustment()) << c.name;
    }
}

TEST_F(AdjustTest, HeldPrescanOnAUnitWithoutFeeder)
{
    qortest::JobScript script;
    qortest::FakeJobFactories factories(script);
    for (auto config : {scanemu::DeviceConfig::Feeder, scanemu::DeviceConfig::Flatbed}) {
        scanemu::Scenario s;
        s.config = config;
        ASSERT_EQ(0, Probe(s));
        IAdjust& adjust = *driver_->adjust();
        adjust.adjustment_done();
        // A resolution other than the recorded one makes an adjustment due, so a skip allowed
        // after start_prescan() must come from that call.
        driver_->settings()->window_cmd(CSettings::DIRECTION_SCANNER, CSettings::SIDE_FRONT).xdpi(123);
        EXPECT_FALSE(adjust.skip_adjustment());
        ASSERT_EQ(0, driver_->start_prescan());
        // Only the flatbed unit may skip after the prescan has started; with a feeder the
        // adjustment is still due.
        EXPECT_EQ(config == scanemu::DeviceConfig::Flatbed, adjust.skip_adjustment());
        // Released while the local script and job factories still exist, as driver_ is a fixture
        // member and would otherwise outlive them.
        driver_.reset();
    }
}

} // namespace adjust_test
