// Option readers with logic: window geometry in pixels, signed bytes, flags
// that combine fields, and the readers that follow the command set.
#include <gtest/gtest.h>

#include <functional>

#include "vs/Driver/Settings.h"
#include "vs/support/DriverFixture.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace settings_readers_test {

namespace {

const auto APP = CSettings::DIRECTION_APPLICATION;
const auto SCN = CSettings::DIRECTION_SCANNER;
const auto FRONT = CSettings::SIDE_FRONT;
const auto BACK = CSettings::SIDE_BACK;

// One reader check: set writes fields in the driver's copies, read asks one reader, and the result
// is compared as a long, so a sign lost on the way shows up. std::function is used because some of
// the lambdas capture helpers of their test.
struct Case {
    const char* name;
    std::function<void(CSettings&)> set;
    std::function<long(CSettings&)> read;
    long expected;
};

// Runs tables of cases against the settings of a probed driver. The readers choose their source by
// the command set, so a table belongs to one version.
class SettingsReadersTest : public qortest::DriverTest {
protected:
    // Each case starts from a freshly probed copy of the given command set.
    void Run(int version, const std::vector<Case>& cases)
    {
        // Model and emulated device are given the same version, so the probe fills the copies that
        // the readers of that command set look at.
        SetModelCmdVersionForTest(version);
        for (const Case& c : cases) {
            scanemu::Scenario s;
            s.cmd_version = version;
            // A failed probe leaves Run at once, so the remaining cases of the table are not tried
            // on settings that were not filled.
            ASSERT_EQ(0, Probe(s));
            // Fetched inside the loop, after the probe, so that it refers to the settings of this
            // case's driver.
            CSettings& settings = *driver_->settings();
            c.set(settings);
            EXPECT_EQ(c.expected, c.read(settings)) << c.name;
        }
    }
    // Puts one resolution on both axes and one number of units in both offsets and both sizes of
    // the front window, so a case can check any of the four through the same call. The back window
    // is left as the probe filled it.
    static void Window(CSettings& s, CSettings::tagDIRECTION_TYPE d, long dpi, long units)
    {
        CWindow& w = s.window_cmd(d, FRONT);
        // The resolution field is 16 bits wide, hence the cast; the values used here, up to 600,
        // fit.
        w.xdpi(static_cast<short>(dpi));
        w.ydpi(static_cast<short>(dpi));
        w.xoffset(units);
        w.yoffset(units);
        w.width(units);
        w.length(units);
    }
    // The mode page copy takes no direction, so this divisor applies to application and scanner
    // windows alike.
    static void Mud(CSettings& s, long mud) { s.mode_cmd().mud(mud); }
};

} // namespace

// Pixels are units * dpi / mud. The readers take a flag that asks for plain units instead, and a
// resolution is returned with its sign: -2 stays -2 and does not become 65534.
TEST_F(SettingsReadersTest, GeometryInPixels)
{
    Run(1, {
               {"width 10200 units at 300 dpi, mud 1200",
                [](CSettings& s) {
                    // 10200 * 300 / 1200 = 2550.
                    Mud(s, 1200);
                    Window(s, APP, 300, 10200);
                },
                [](CSettings& s) { return s.width_from_application(false); }, 2550},
               {"in units",
                [](CSettings& s) {
                    // The same window as above, but with the flag true the reader returns the
                    // stored 10200, and neither the resolution nor the divisor plays a part.
                    Mud(s, 1200);
                    Window(s, APP, 300, 10200);
                },
                [](CSettings& s) { return s.width_from_application(true); }, 10200},
               {"mud 0 counts as 1200",
                [](CSettings& s) {
                    // A divisor of 0 would make the division fail, so it is replaced by 1200: 1200
                    // * 600 / 1200 = 600.
                    Mud(s, 0);
                    Window(s, SCN, 600, 1200);
                },
                [](CSettings& s) { return s.length_from_scanner(false); }, 600},
               {"other mud",
                [](CSettings& s) {
                    // 2500 * 400 / 1000 = 1000. With a fixed 1200 the result would be 833, so this
                    // case proves that the divisor is read from the mode page.
                    Mud(s, 1000);
                    Window(s, SCN, 400, 2500);
                },
                [](CSettings& s) { return s.yoffset_from_scanner(false); }, 1000},
               {"no overflow of the product",
                [](CSettings& s) {
                    // The product 2000000000 * 600 is 1.2 million million, far beyond 32 bits,
                    // although the quotient 1000000000 fits. The multiplication has to be done in
                    // a wider type.
                    Mud(s, 1200);
                    Window(s, SCN, 600, 2000000000);
                },
                [](CSettings& s) { return s.xoffset_from_scanner(false); }, 1000000000},
               {"negative offset truncates toward zero",
                [](CSettings& s) {
                    // -1199 * 300 / 1200 is -299.75. Integer division drops the fraction and gives
                    // -299; rounding down would give -300.
                    Mud(s, 1200);
                    Window(s, APP, 300, -1199);
                },
                [](CSettings& s) { return s.xoffset_from_application(false); }, -299},
               {"back side with its own resolution",
                [](CSettings& s) {
                    // 2400 * 200 / 1200 = 400. Only the back window is written, so a reader that
                    // took the width or resolution from the front would not be working with these
                    // numbers.
                    Mud(s, 1200);
                    CWindow& w = s.window_cmd(APP, BACK);
                    w.xdpi(200);
                    w.width(2400);
                },
                [](CSettings& s) { return s.width(APP, BACK, false); }, 400},
               {"resolution is a signed 16-bit value", [](CSettings& s) { s.window_cmd(SCN, FRONT).xdpi(-2); },
                [](CSettings& s) { return s.xdpi_from_scanner(); }, -2},
           });
}

// With the new set the options come from the parameter pages. Level, emphasis and sensitivity are
// signed bytes: 0xF0 reads as -16, 0xFF as -1 and 0x80 as -128. Scan-ahead is inverted: a cleared
// batch bit reads as "off" = 1. The MICR flag of the old set's mode copy is ignored and reads 0.
TEST_F(SettingsReadersTest, NewCommandSet)
{
    // The return type must stay a reference: without it the lambda would return a copy of the
    // page, and what the cases write would be lost. Page 6 is kept per side, and this helper takes
    // the front.
    auto page6 = [](CSettings& s) -> CScanParam& { return s.scan_sepr_cmd(APP, FRONT); };
    // Page 3 takes a direction but no side: one copy serves both sides of the sheet.
    auto page3 = [](CSettings& s) -> CScanParam& { return s.scan_bothr_cmd(APP); };
    auto page0 = [](CSettings& s) -> CScanParam& { return s.scan_option_cmd(APP); };
    // The cases capture the helpers above by reference. That holds because Run calls them before
    // this test function ends.
    Run(1, {
               {"through gamma from gamma mode 9",
                [&](CSettings& s) {
                    // The window's own flag is cleared, so the 1 can come only from gamma mode 9.
                    s.window_cmd(APP, FRONT).through_grc(false);
                    page6(s).gamma_mode(9);
                },
                [](CSettings& s) { return s.through_grc_from_application(); }, 1},
               {"through gamma from the window",
                [&](CSettings& s) {
                    // The reverse of the case before: mode 0 with the window's flag set. Either
                    // source is enough for through gamma, while custom gamma follows mode 8 and
                    // not mode 9.
                    s.window_cmd(APP, FRONT).through_grc(true);
                    page6(s).gamma_mode(0);
                },
                [](CSettings& s) { return s.through_grc_from_application(); }, 1},
               {"custom gamma with mode 8", [&](CSettings& s) { page6(s).gamma_mode(8); },
                [](CSettings& s) { return s.custom_grc_from_application(); }, 1},
               {"no custom gamma with mode 9", [&](CSettings& s) { page6(s).gamma_mode(9); },
                [](CSettings& s) { return s.custom_grc_from_application(); }, 0},
               {"edge emphasis off hides the intensity",
                [&](CSettings& s) {
                    // The intensity 5 stays stored, yet the reader must give 0, because the flag
                    // is looked at first.
                    page6(s).edgeemphasis(false);
                    page6(s).intensity_of_edgeemphasis(5);
                },
                [](CSettings& s) { return s.edge_emphasis_from_application(); }, 0},
               {"edge emphasis on",
                [&](CSettings& s) {
                    // With the flag on, the same reader returns the intensity itself, 5, and not
                    // just 1.
                    page6(s).edgeemphasis(true);
                    page6(s).intensity_of_edgeemphasis(5);
                },
                [](CSettings& s) { return s.edge_emphasis_from_application(); }, 5},
               {"processing for automatic size 2 without deskew",
                [&](CSettings& s) {
                    // Automatic size 2 needs processing by itself, so deskew is switched off to
                    // keep it from being the cause.
                    page3(s).autosize(2);
                    page3(s).deskew(false);
                },
                [](CSettings& s) { return s.do_process_from_application(); }, 1},
               {"processing for automatic size 1 follows deskew",
                [&](CSettings& s) {
                    // With automatic size 1 the answer depends on deskew: on gives 1 here, off
                    // gives 0 in the next case.
                    page3(s).autosize(1);
                    page3(s).deskew(true);
                },
                [](CSettings& s) { return s.do_process_from_application(); }, 1},
               {"no processing",
                [&](CSettings& s) {
                    // Together with the case before, this shows that automatic size 1 alone does
                    // not ask for processing.
                    page3(s).autosize(1);
                    page3(s).deskew(false);
                },
                [](CSettings& s) { return s.do_process_from_application(); }, 0},
               {"A4 carrier sheet 1", [&](CSettings& s) { page3(s).carrier_sheet(1); },
                [](CSettings& s) { return s.A4_carriersheet_from_application(); }, 1},
               {"carrier sheet 2 is not A4", [&](CSettings& s) { page3(s).carrier_sheet(2); },
                [](CSettings& s) { return s.A4_carriersheet_from_application(); }, 0},
               {"rapid recovery with extended recovery",
                [&](CSettings& s) {
                    // Continue scan is off, so the 1 comes from extended recovery and not from
                    // that flag.
                    page0(s).error_recovery_ex(true);
                    page0(s).continue_scan(false);
                },
                [](CSettings& s) { return s.rapid_recovery_from_application(); }, 1},
               {"rapid recovery follows continue scan",
                [&](CSettings& s) {
                    // The three recovery flags are cleared together, so that none of them can
                    // raise the result; the reader must then give 0.
                    page0(s).error_recovery_ex(false);
                    page0(s).error_recovery(false);
                    page0(s).continue_scan(false);
                },
                [](CSettings& s) { return s.rapid_recovery_from_application(); }, 0},
               {"dot erasure from white dots",
                [&](CSettings& s) {
                    // One of the two dot flags is enough. Each of these two cases sets one and
                    // clears the other, so a reader that looked at a single flag would fail one of
                    // them.
                    page6(s).white_dot_erasure(true);
                    page6(s).black_dot_erasure(false);
                },
                [](CSettings& s) { return s.dot_erasure_from_application(); }, 1},
               {"dot erasure from black dots",
                [&](CSettings& s) {
                    // The mirror of the case above, with black dots as the only source.
                    page6(s).white_dot_erasure(false);
                    page6(s).black_dot_erasure(true);
                },
                [](CSettings& s) { return s.dot_erasure_from_application(); }, 1},
               {"bleed-through level is a signed byte",
                [](CSettings& s) { s.scan_sepr_cmd(APP, BACK).erase_bleedthrough_level(static_cast<char>(0xF0)); },
                [](CSettings& s) { return s.erase_bleedthrough_level_from_application(BACK); }, -16},
               {"emphasis colour is a signed byte",
                [](CSettings& s) { s.scan_sepr_cmd(APP, BACK).emphasis(static_cast<char>(0xFF)); },
                [](CSettings& s) { return s.coloremphasis_from_application(BACK); }, -1},
               {"auto colour sensitivity is a signed byte",
                [](CSettings& s) { s.scan_sep_cmd(APP, FRONT).sensitivity_of_colorbinary(static_cast<char>(0x80)); },
                [](CSettings& s) { return s.auto_colormode_saturation_of_color_from_application(); }, -128},
               {"auto colour from page 4", [](CSettings& s) { s.scan_sep_cmd(APP, FRONT).autocolor(1); },
                [](CSettings& s) { return s.auto_colormode_from_application(); }, 1},
               {"ftf from page 0xFF", [](CSettings& s) { s.scan_original_sep_cmd(APP, FRONT).ftf(6); },
                [](CSettings& s) { return s.ftf_from_application(); }, 6},
               {"auto resolution", [&](CSettings& s) { page3(s).auto_resolution(1); },
                [](CSettings& s) { return s.auto_resolution_from_application(); }, 1},
               {"flatbed from the scanner's page 2", [](CSettings& s) { s.scan_both_cmd(SCN).platen(true); },
                [](CSettings& s) { return s.flatbed_from_scanner(); }, 1},
               {"scan-ahead off without the batch bit", [](CSettings& s) { s.scan_both_cmd(SCN).batch(false); },
                [](CSettings& s) { return s.scanahead_off_from_scanner(); }, 1},
               {"no MICR with the new set", [](CSettings& s) { s.option_mode_cmd(APP).micr(true); },
                [](CSettings& s) { return s.micr_from_application(); }, 0},
           });
}

// With the old set the mode pages are the source, and some parameter page fields no longer count:
// blank-page detection set to true reads 0, carrier sheet 1 reads 0, and rapid recovery reads 1
// even with continue scan off. Bit 0x08 of window byte 50 stands for custom gamma.
TEST_F(SettingsReadersTest, OldCommandSet)
{
    // Mode page 0x36 for the application. As in the test above, the helpers return references, so
    // that the cases change the driver's own copies.
    auto filter = [](CSettings& s) -> CScanMode& { return s.filter_mode_cmd(APP); };
    auto scan = [](CSettings& s) -> CScanMode& { return s.scan_mode_cmd(APP); };
    // Mode page 0x11, a separate copy from the filter page 0x36 above; ftf and the auto colour
    // fields are written here.
    auto filter2 = [](CSettings& s) -> CScanMode& { return s.filter_mode_cmd2(APP); };
    // Version 0 for the whole table. Emphasis colour 2 and drop-out colour 3 pass through
    // unchanged, while emphasis colour 4 is turned into 0. A slant option of 2 comes back as 1, so
    // that reader reports a flag and not the stored number.
    Run(0, {
               {"emphasis colour 2",
                [&](CSettings& s) { filter(s).emphasis(CScanMode::SIDE_BACK, CScanMode::tagCOLOR_TYPE(2)); },
                [](CSettings& s) { return s.coloremphasis_from_application(BACK); }, 2},
               {"emphasis colour 4 is none",
                [&](CSettings& s) { filter(s).emphasis(CScanMode::SIDE_FRONT, CScanMode::tagCOLOR_TYPE(4)); },
                [](CSettings& s) { return s.coloremphasis_from_application(FRONT); }, 0},
               {"drop-out colour 3",
                [&](CSettings& s) { filter(s).drop_out(CScanMode::SIDE_FRONT, CScanMode::tagCOLOR_TYPE(3)); },
                [](CSettings& s) { return s.dropout_from_application(FRONT); }, 3},
               {"edge emphasis from mode 0x36",
                [&](CSettings& s) {
                    // Flag and intensity are both set, as with the new set's page 6, but here the
                    // reader must take the 4 from the mode page.
                    filter(s).edgeemphasis(true);
                    filter(s).intensity_of_edgeemphasis(4);
                },
                [](CSettings& s) { return s.edge_emphasis_from_application(); }, 4},
               {"custom gamma from the window's flag", [](CSettings& s) { s.window_cmd(APP, FRONT).data()[50] = 0x08; },
                [](CSettings& s) { return s.custom_grc_from_application(); }, 1},
               {"no blank-page detection", [](CSettings& s) { s.scan_option_cmd(APP).detect_blank_page(true); },
                [](CSettings& s) { return s.detect_blank_page_from_application(); }, 0},
               {"skip blank page from mode 0x32", [&](CSettings& s) { scan(s).skip_blank_page(true); },
                [](CSettings& s) { return s.skip_blank_page_from_application(); }, 1},
               {"folio from mode 0x32", [&](CSettings& s) { scan(s).folio(true); },
                [](CSettings& s) { return s.folio_from_application(); }, 1},
               {"processing from the automatic-size option", [&](CSettings& s) { scan(s).autosize_option(1); },
                [](CSettings& s) { return s.do_process_from_application(); }, 1},
               {"slant option", [&](CSettings& s) { scan(s).detect_slant_option(2); },
                [](CSettings& s) { return s.detect_slant_option_from_application(); }, 1},
               {"ftf from mode 0x11", [&](CSettings& s) { filter2(s).ftf(7); },
                [](CSettings& s) { return s.ftf_from_application(); }, 7},
               {"auto colour type from the auto colour flag",
                [&](CSettings& s) {
                    // The two fields get different values on purpose: the type reader must return
                    // the flag's 1 and not the stored type 6.
                    filter2(s).autocolor(1);
                    filter2(s).autocolor_type(6);
                },
                [](CSettings& s) { return s.auto_colormode_type_from_application(); }, 1},
               {"MICR from mode 0x30", [](CSettings& s) { s.option_mode_cmd(SCN).micr(true); },
                [](CSettings& s) { return s.micr_from_scanner(); }, 1},
               {"flatbed from mode 0x32", [](CSettings& s) { s.scan_mode_cmd(SCN).platen(true); },
                [](CSettings& s) { return s.flatbed_from_scanner(); }, 1},
               {"rapid recovery always", [](CSettings& s) { s.scan_option_cmd(APP).continue_scan(false); },
                [](CSettings& s) { return s.rapid_recovery_from_application(); }, 1},
               {"no carrier sheet", [](CSettings& s) { s.scan_bothr_cmd(APP).carrier_sheet(1); },
                [](CSettings& s) { return s.A4_carriersheet_from_application(); }, 0},
           });
}

} // namespace settings_readers_test
