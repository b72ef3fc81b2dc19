// The model pipeline controller's set-ups: which sub-records each step
// attaches to the one-sided record (S) and to the front (F) and back (B)
// settings of the two-sided record, with which values and log lines, and
// the image descriptions each set-up writes.  Settings come from tables;
// expectations are written from the setting rules by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "llipm/model/LLiPmCtrlTamor.h"
#include "llipm/model/SpecialFilter.h"
#include "vs/Image/Img.h"
#include "vs/Scan/ScanLog.h"

using Qor::tagIMAGEINFO;
using Qor::LLiPm::CImg;
using Qor::LLiPm::tagNORMALFILTERINFO;
using Qor::LLiPm::Tamor::tagSPECIALFILTERINFO;

// A namespace of the file's own: it builds in one unit with other tests.
namespace llipm_ctrl_setup_test {

using Strings = std::vector<std::string>;
using Records = CLLiPmCtrlTamor::SideRecords;

// Names the sub-record p points to: name0 or name1 by its side, "name?"
// when it is none of the controller's.
template <class T> void Mark(std::string& out, CLLiPmCtrlTamor& c, const char* name, const void* p, T Records::*member)
{
    // A record that is not attached leaves no word at all, so an empty pair of brackets means that
    // no step has attached anything.
    if (p == nullptr)
        return;
    // The space goes in front of every word but the first, so the result has no leading or
    // trailing blank and can be compared as a whole string.
    out += out.empty() ? "" : " ";
    out += name;
    // The member pointer picks the same field in both sides' records, and only those two addresses
    // are accepted. A pointer to another kind of sub-record, or to a copy outside the controller,
    // prints "?" and fails the comparison.
    out += p == &(c.side_records(0).*member) ? "0" : p == &(c.side_records(1).*member) ? "1" : "?";
}

void Flag(std::string& out, const char* name, unsigned long value)
{
    // Only zero or not zero is shown, never the value. A test that cares about the value has to
    // read the field itself.
    if (value == 0)
        return;
    out += out.empty() ? "" : " ";
    out += name;
}

std::string Settings(CLLiPmCtrlTamor& c, const tagNORMALFILTERINFO& n, const tagSPECIALFILTERINFO& s, bool modes)
{
    // The words come out in the fixed order of these calls, whatever order the steps ran in.
    // Expected strings must follow this order, and a new record needs its line here or the tests
    // will not see it being attached.
    std::string o;
    Mark(o, c, "cog", n.pDetectColorOrGrayInfo, &Records::color_or_gray);
    Mark(o, c, "drop", n.pDropOutColorInfo, &Records::dropout);
    Mark(o, c, "emph", n.pEmphasisColorInfo, &Records::emphasis);
    Mark(o, c, "erase", n.pEraseBackPageInfo, &Records::erase);
    Mark(o, c, "grc", n.pGRCInfo, &Records::grc);
    Mark(o, c, "edge", n.pEmphasisEdgeInfo, &Records::edge);
    Mark(o, c, "tid", n.pTextImageDirectionInfo, &Records::direction);
    Mark(o, c, "rot", n.pRotate90xInfo, &Records::rotation);
    Mark(o, c, "bin", n.pGrayToBinaryInfo, &Records::binary);
    Mark(o, c, "blank", n.pBlankPageInfo, &Records::blank);
    Mark(o, c, "epub", n.pEPubFilterInfo, &Records::epub);
    Mark(o, c, "skew", n.pSkewCorrectionInfo, &Records::skew);
    Mark(o, c, "clean", n.pBinIPFilterInfo, &Records::bin_cleanup);
    Flag(o, "moire", n.bReduceMoire);
    Flag(o, "autosize", n.bAutoSize);
    Flag(o, "deskew", n.bSkewCorrection);
    Flag(o, "inverse", n.bInverse);
    Flag(o, "detres", n.bDetectResolution);
    Flag(o, "colsat", n.bColorSaturation);
    Flag(o, "grcoption", n.ulGRCOption);
    Mark(o, c, "shading", s.pShadingInfo, &Records::shading);
    Mark(o, c, "points", s.pDetect4PointsInfo, &Records::points);
    Mark(o, c, "feed", s.pFeedingDirectionInfo, &Records::feeding);
    Mark(o, c, "shadow", s.pRemoveShadowInfo, &Records::shadow);
    Mark(o, c, "gap", s.pColorGapCorrectInfo, &Records::gap);
    // A batch set-up attaches a process mode and a prescan replay does not. Leaving the word out
    // lets the two be compared on their filter steps alone.
    if (modes)
        Mark(o, c, "mode", s.pProcessModeInfo, &Records::mode);
    Mark(o, c, "patch", s.pPatchCodeInfo, &Records::patch);
    Flag(o, "card", s.bCardScan);
    // This record is shown only as present or absent, without a side number, because it is not
    // looked up in the controller's side records.
    Flag(o, "srgb", s.pSRGBConversionInfo != nullptr);
    return o;
}

// "S[...] F[...] B[...]", and " folio" when the two-sided record says so.
std::string Summary(CLLiPmCtrlTamor& c, bool modes = true)
{
    // S shows the record used for one page at a time, F and B the two halves of the two-sided
    // record. The sub-records are shared: S normally points to side 0's, the same ones as F, and
    // to side 1's once the back side has been chosen.
    const auto& s = c.simplex_info();
    const auto& d = c.duplex_info();
    return "S[" + Settings(c, s.normal_filter_info, s.special_filter_info, modes) + "] F[" +
           Settings(c, d.normal_filter_info_front, d.special_filter_info_front, modes) + "] B[" +
           Settings(c, d.normal_filter_info_back, d.special_filter_info_back, modes) + "]" +
           (d.bFolio != 0 ? " folio" : "");
}

// Gray 8-bit pages at 400 dpi (no colour-gap correction), 48 x 40 pixels
// from the scanner, 40 x 30 for the application.
tagLLIPMCTRL_SETTINGS Base()
{
    // Fields not set here count as off: the cases that change nothing expect no record and no log
    // line. Scanner and application sizes differ on purpose, so a description taken from the wrong
    // one shows.
    tagLLIPMCTRL_SETTINGS s;
    s.width_scanner = 48;
    s.length_scanner = 40;
    s.width_application = 40;
    s.length_application = 30;
    s.xdpi_scanner = s.ydpi_scanner = 400;
    s.xdpi_application = s.ydpi_application = 200;
    s.bps_scanner = s.bps_application = 8;
    s.spp_scanner = s.spp_application = 1;
    s.mud = 1200;
    return s;
}

// The controller is built from s_ at the moment of Make(), so a test changes the settings first,
// then calls Make(), then ClearLog(), and only then the step under test. Texts() afterwards holds
// the lines of that step alone.
class CtrlSetupTest : public qortest::ScanLogTest {
protected:
    std::unique_ptr<CLLiPmCtrlTamor> Make() { return std::make_unique<CLLiPmCtrlTamor>(nullptr, s_, nullptr); }
    void ClearLog()
    {
        // The logging state is reset, the old file removed and logging switched on again, in that
        // order. Removing a file that does not exist is no error, so this also works before the
        // first line was ever written.
        LogResetForTest();
        std::filesystem::remove(root_("/tmp/vs.log"));
        VsEnableLog(1);
    }
    // A gray page of the scanner's form, as the image stage hands it over.
    void Page(CImg& page, long width = 48, long height = 40, long spp = 1)
    {
        // A fatal assertion needs a function returning void, which is why the page is filled
        // through a reference. It leaves only this helper, not the calling test, so the test goes
        // on after a failure here.
        ASSERT_TRUE(page.createImg(width, height, 8, spp, Qor::IMG_ORDER_PIXEL, 400, 400));
    }
    // Each test gets a fresh fixture and so starts from Base(). Tests that loop over cases within
    // one fixture have to assign Base() again, or set every field they vary, to keep one case from
    // leaking into the next.
    tagLLIPMCTRL_SETTINGS s_ = Base();
};

using Side = tagLLIPMCTRL_SETTINGS;

// Each step alone on freshly initialised records.
TEST_F(CtrlSetupTest, StepsAttachTheirRecordsWithTheirValues)
{
    using C = CLLiPmCtrlTamor;
    // A case changes the base settings, runs one step through a member pointer, and states the
    // attachments and the log lines it expects. The check looks at values inside the records and
    // may be null where there are none to look at.
    struct Case {
        const char* name;
        std::function<void(tagLLIPMCTRL_SETTINGS&)> set;
        void (C::*step)();
        std::string attached;
        Strings log;
        std::function<void(C&)> check;
    } cases[] = {
        {"edge emphasis 3",
         [](auto& s) { s.edge_emphasis = 3; },
         &C::init_edgeemphasis,
         "S[edge0] F[edge0] B[edge1]",
         {"edge emphasis(3)"},
         [](C& c) {
             // There is a single level for the whole sheet, and it has to reach the records of
             // both sides.
             EXPECT_EQ(3u, c.side_records(0).edge.ulEmphasisLevel);
             EXPECT_EQ(3u, c.side_records(1).edge.ulEmphasisLevel);
         }},
        {"edge emphasis off", [](auto&) {}, &C::init_edgeemphasis, "S[] F[] B[]", {}, nullptr},
        {"erase bleed-through",
         [](auto& s) { s.erase_bleedthrough[Side::FRONT] = true, s.erase_bleedthrough_level[0] = 5; },
         &C::init_erase_bleedthrough,
         "S[erase0] F[erase0] B[erase1]",
         {"erase bleedthrough"},
         [](C& c) {
             // Only the front's switch and level are set, yet both sides must hold 5: the front's
             // setting governs the whole sheet. The next case shows the other half of the rule, as
             // the back's switch alone attaches nothing.
             for (int i : {0, 1}) {
                 EXPECT_EQ(5u, c.side_records(i).erase.ulCoefficient);
                 EXPECT_EQ(30u, c.side_records(i).erase.ulThreshold);
             }
         }},
        {"erase bleed-through on the back only",
         [](auto& s) { s.erase_bleedthrough[Side::BACK] = true; },
         &C::init_erase_bleedthrough,
         "S[] F[] B[]",
         {},
         nullptr},
        {"drop-out both sides",
         [](auto& s) { s.dropout[0] = 2, s.dropout[1] = 4; },
         &C::init_dropout,
         "S[drop0] F[drop0] B[drop1]",
         {"dropout(front) 2", "dropout(back) 4"},
         [](C& c) {
             // Drop-out is decided side by side, unlike bleed-through. The log repeats the setting
             // as given, "dropout(back) 4", while the record holds only a known channel and falls
             // to 0 for the rest.
             EXPECT_EQ(2u, c.side_records(0).dropout.ulColor);
             EXPECT_EQ(0u, c.side_records(1).dropout.ulColor); // 4 is no channel
         }},
        {"drop-out back only",
         [](auto& s) { s.dropout[1] = 3; },
         &C::init_dropout,
         "S[] F[] B[drop1]",
         {"dropout(back) 3"},
         [](C& c) { EXPECT_EQ(3u, c.side_records(1).dropout.ulColor); }},
        {"colour emphasis front",
         [](auto& s) { s.coloremphasis[0] = 1; },
         &C::init_coloremphasis,
         "S[emph0] F[emph0] B[]",
         {"color emphasis(front) 1"},
         [](C& c) { EXPECT_EQ(1u, c.side_records(0).emphasis.ulColor); }},
        {"colour emphasis back",
         [](auto& s) { s.coloremphasis[1] = 9; },
         &C::init_coloremphasis,
         "S[] F[] B[emph1]",
         {"color emphasis(back) 9"},
         [](C& c) { EXPECT_EQ(0u, c.side_records(1).emphasis.ulColor); }},
        {"dot erasure",
         [](auto& s) { s.dot_erasure = true; },
         &C::init_dot_erasure,
         "S[clean0] F[clean0] B[clean1]",
         {"dot erasure"},
         [](C& c) { EXPECT_EQ(1u, c.side_records(1).bin_cleanup.type); }},
        {"notch erasure",
         [](auto& s) { s.notch_erasure = true; },
         &C::init_notch_erasure,
         "S[clean0] F[clean0] B[clean1]",
         {"notch erasure"},
         [](C& c) { EXPECT_EQ(2u, c.side_records(0).bin_cleanup.type); }},
        {"moire reduction",
         [](auto& s) { s.moire_reduction[0] = true; },
         &C::init_moire_reduction,
         "S[moire] F[moire] B[moire]",
         {"moire reduction"},
         nullptr},
        {"moire reduction asked for the back",
         [](auto& s) { s.moire_reduction[1] = true; },
         &C::init_moire_reduction,
         "S[] F[] B[]",
         {},
         nullptr},
        {"background equalisation",
         [](auto& s) { s.background_color_equalization = true; },
         &C::init_background_color_equalization,
         "S[colsat] F[colsat] B[colsat]",
         {"background color equalization"},
         nullptr},
        {"shadow erasure",
         [](auto& s) { s.shadow_erasure = true; },
         &C::init_shadow_erasure,
         "S[shadow0] F[shadow0] B[shadow1]",
         {"shadow erasure"},
         nullptr},
        {"ftf 1", [](auto& s) { s.ftf = 1; }, &C::init_ftf, "S[] F[] B[]", {}, nullptr},
        {"ftf 3",
         [](auto& s) { s.ftf = 3; },
         &C::init_ftf,
         "S[epub0] F[epub0] B[epub1]",
         {"ftf:level 2"},
         [](C& c) { EXPECT_EQ(2u, c.side_records(1).epub.ulLevel); }},
        {"patch code at 180",
         [](auto& s) { s.patch = true, s.patch_orientation = 2; },
         &C::init_patch,
         "S[patch0] F[patch0] B[patch1]",
         {"patch code(180)"},
         [](C& c) {
             // Orientation 2 becomes an angle of 180, and the case after this one shows
             // orientation 4 giving 0. The angle and the filter go to both sides alike.
             for (int i : {0, 1}) {
                 EXPECT_EQ(180u, c.side_records(i).patch.uiAngle);
                 EXPECT_EQ(18u, c.side_records(i).patch.uiFilter);
             }
         }},
        {"patch code, other orientation",
         [](auto& s) { s.patch = true, s.patch_orientation = 4; },
         &C::init_patch,
         "S[patch0] F[patch0] B[patch1]",
         {"patch code(0)"},
         [](C& c) { EXPECT_EQ(0u, c.side_records(0).patch.uiAngle); }},
        {"no rotation",
         [](auto&) {},
         &C::init_auto_rotation,
         "S[rot0] F[] B[]",
         {},
         [](C& c) { EXPECT_EQ(0, c.side_records(0).rotation.lDegree); }},
        {"rotation both sides",
         [](auto& s) { s.rotation[0] = 90, s.rotation[1] = 270; },
         &C::init_auto_rotation,
         "S[rot0] F[rot0] B[rot1]",
         {"rotation(front) 90", "rotation(back) 270"},
         [](C& c) {
             // Each side has its own angle. The one-sided record keeps side 0's rotation even when
             // no angle is set, as the cases around this one show, while the two-sided halves get
             // theirs only for an angle other than 0.
             EXPECT_EQ(90, c.side_records(0).rotation.lDegree);
             EXPECT_EQ(270, c.side_records(1).rotation.lDegree);
         }},
        {"rotation back only",
         [](auto& s) { s.rotation[1] = 180; },
         &C::init_auto_rotation,
         "S[rot0] F[] B[rot1]",
         {"rotation(back) 180"},
         [](C& c) { EXPECT_EQ(0, c.side_records(0).rotation.lDegree); }},
        {"automatic rotation",
         [](auto& s) { s.auto_rotation = true, s.rotation[0] = 90; },
         &C::init_auto_rotation,
         "S[tid0] F[tid0] B[tid1]",
         {"auto rotation"},
         [](C& c) {
             // Automatic rotation takes precedence over a fixed angle: the front's 90 is set as
             // well, but no rotation record is attached and no rotation line is logged.
             for (int i : {0, 1}) {
                 EXPECT_EQ(3u, c.side_records(i).direction.tidlang);
                 EXPECT_EQ(0u, c.side_records(i).direction.tidcodepage);
             }
         }},
        {"automatic resolution",
         [](auto& s) { s.auto_resolution = true; },
         &C::init_auto_resolution,
         "S[detres] F[detres] B[detres]",
         {"auto resolution"},
         nullptr},
        {"skip blank pages",
         [](auto& s) { s.skip_blank_page = s.detect_blank_page = true, s.blank_page_param = -7; },
         &C::init_detect_blankpage,
         "S[blank0] F[blank0] B[blank1]",
         {"skip blank page"},
         [](C& c) { EXPECT_EQ(-7, c.side_records(1).blank.lBlankSkipSlice); }},
        {"detect blank pages",
         [](auto& s) { s.detect_blank_page = true, s.blank_page_param = 40; },
         &C::init_detect_blankpage,
         "S[blank0] F[blank0] B[blank1]",
         {"detect blank page"},
         [](C& c) { EXPECT_EQ(40, c.side_records(0).blank.lBlankSkipSlice); }},
        {"no blank pages", [](auto&) {}, &C::init_detect_blankpage, "S[] F[] B[]", {}, nullptr},
        {"through gamma",
         [](auto& s) { s.through_grc = s.custom_grc = true; },
         &C::init_grc,
         "S[] F[] B[]",
         {"through GRC"},
         nullptr},
        {"internal gamma",
         [](auto& s) { s.brightness[0] = 100, s.brightness[1] = 200, s.contrast[1] = 30; },
         &C::init_grc,
         "S[grc0] F[grc0] B[grc1]",
         {"internal GRC"},
         [](C& c) {
             // The step itself attaches the front's record although its contrast is 0. A batch
             // set-up later leaves such a curve out, so that decision belongs to the set-up and
             // not to init_grc().
             EXPECT_EQ(100, c.side_records(0).grc.ucBrightness);
             EXPECT_EQ(0, c.side_records(0).grc.ucContrast);
             EXPECT_EQ(200, c.side_records(1).grc.ucBrightness);
             EXPECT_EQ(30, c.side_records(1).grc.ucContrast);
             // The internal curve is described by brightness and contrast alone, so the table
             // stays empty. The last entry is checked because most rising curves would hold a high
             // value there.
             EXPECT_EQ(0, c.side_records(1).grc.table[0][255]);
         }},
        {"custom gamma",
         [](auto& s) {
             // A brightness is set too, to show that it is ignored once a custom curve is chosen.
             // Above both stands through_grc, which in an earlier case attaches no record even
             // with custom_grc on.
             s.custom_grc = true, s.brightness[0] = 100;
             // Each table gets its own mark at level 7: 1 to 4 on the front and 11 to 14 on the
             // back. Swapped sides or swapped tables therefore cannot pass.
             for (int side : {0, 1})
                 for (int t = 0; t < 4; ++t)
                     s.custom_gamma[side][t][7] = static_cast<unsigned char>(10 * side + t + 1);
         },
         &C::init_grc,
         "S[grc0] F[grc0] B[grc1]",
         {"custom GRC"},
         [](C& c) {
             EXPECT_EQ(0, c.side_records(0).grc.ucBrightness);
             for (int side : {0, 1})
                 for (int t = 0; t < 4; ++t)
                     EXPECT_EQ(10 * side + t + 1, c.side_records(side).grc.table[t][7]);
         }},
        {"binarisation, text mode",
         [](auto& s) { s.textmode_2 = s.dither = true, s.brightness[1] = 90, s.contrast[0] = 4; },
         &C::init_binalize,
         "S[bin0] F[bin0] B[bin1]",
         {"binalize(vardex)"},
         [](C& c) {
             // Text mode wins over dither when both are set: method 8, not 1. Brightness is given
             // for the back only and contrast for the front only, so a value copied from the wrong
             // side shows at once.
             EXPECT_EQ(8u, c.side_records(1).binary.Method);
             EXPECT_EQ(4u, c.side_records(0).binary.ulContrast);
             EXPECT_EQ(90u, c.side_records(1).binary.ulBrightness);
             EXPECT_EQ(0u, c.side_records(0).binary.ulBrightness);
         }},
        {"binarisation, dither",
         [](auto& s) { s.dither = true; },
         &C::init_binalize,
         "S[bin0] F[bin0] B[bin1]",
         {"binalize(dither)"},
         [](C& c) { EXPECT_EQ(1u, c.side_records(0).binary.Method); }},
        {"binarisation, simple",
         [](auto&) {},
         &C::init_binalize,
         "S[bin0] F[bin0] B[bin1]",
         {"binalize(simple)"},
         [](C& c) { EXPECT_EQ(0u, c.side_records(0).binary.Method); }},
        // The steps no set-up calls.
        {"feeding direction",
         [](auto& s) { s.feeding_direction = true; },
         &C::init_feeding_direction,
         "S[feed0] F[feed0] B[feed1]",
         {"feeding direction"},
         [](C& c) { EXPECT_EQ(180u, c.side_records(1).feeding.ulDirection); }},
        {"automatic size",
         [](auto& s) { s.autosize = true, s.do_process = 1; },
         &C::init_autosize,
         "S[autosize] F[autosize] B[autosize]",
         {"autosize"},
         nullptr},
        {"automatic size without processing",
         [](auto& s) { s.autosize = true; },
         &C::init_autosize,
         "S[] F[] B[]",
         {},
         nullptr},
        {"folio", [](auto& s) { s.folio = true; }, &C::init_folio, "S[] F[] B[] folio", {"folio"}, nullptr},
        {"deskew by contents",
         [](auto& s) { s.skew_correction = true, s.skew_correction_option = 1, s.do_process = 1; },
         &C::init_skew_correction,
         "S[skew0 deskew] F[skew0 deskew] B[skew1 deskew]",
         {"skew correction(contents)"},
         [](C& c) { EXPECT_EQ(1u, c.side_records(1).skew.type); }},
        {"deskew by paper, no processing",
         [](auto& s) { s.skew_correction = true; },
         &C::init_skew_correction,
         "S[skew0] F[skew0] B[skew1]",
         {"skew correction(paper)"},
         [](C& c) { EXPECT_EQ(0u, c.side_records(0).skew.type); }},
        {"four points for deskew in a carrier sheet",
         [](auto& s) { s.skew_correction = true, s.A4_carriersheet = true; },
         &C::init_detect4points,
         "S[points0] F[points0] B[points1]",
         {"4 points detection", "\tA4 carriersheet"},
         [](C& c) { EXPECT_EQ(1, c.side_records(1).points.bCarrierSheetMode); }},
        {"four points for automatic size",
         [](auto& s) { s.autosize = true; },
         &C::init_detect4points,
         "S[points0] F[points0] B[points1]",
         {"4 points detection"},
         [](C& c) { EXPECT_EQ(0, c.side_records(0).points.bCarrierSheetMode); }},
        {"no four points",
         [](auto& s) { s.A4_carriersheet = true; },
         &C::init_detect4points,
         "S[] F[] B[]",
         {},
         nullptr},
        {"shading, one-sided scanner", [](auto&) {}, &C::init_shading, "S[shading0] F[] B[]", {"shading"}, nullptr},
        {"shading, two-sided scanner",
         [](auto& s) { s.duplex_scanner = true; },
         &C::init_shading,
         "S[shading0] F[shading0] B[shading1]",
         {"shading"},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings start over for each case, because the lambdas only switch things on and
        // never off again.
        s_ = Base();
        c.set(s_);
        auto ctrl = Make();
        ClearLog();
        ((*ctrl).*(c.step))();
        // This compares all three groups of settings, so a step that attaches something beyond its
        // own record fails as well as one that attaches too little.
        EXPECT_EQ(c.attached, Summary(*ctrl));
        // The lines must match in number and order. A case with an empty list thus requires the
        // step to stay silent when its setting is off.
        EXPECT_EQ(c.log, Texts());
        if (c.check)
            c.check(*ctrl);
    }
}

// Dot and notch erasure together set both bits.
TEST_F(CtrlSetupTest, DotAndNotchErasureTogether)
{
    // The two steps share one record and one type field: dot erasure alone gives 1, notch erasure
    // alone 2. The second step has to add its bit, as 1 | 2 = 3; a plain assignment would leave 2.
    s_.dot_erasure = s_.notch_erasure = true;
    auto ctrl = Make();
    ctrl->init_dot_erasure();
    ctrl->init_notch_erasure();
    EXPECT_EQ(3u, ctrl->side_records(0).bin_cleanup.type);
    EXPECT_EQ(3u, ctrl->side_records(1).bin_cleanup.type);
}

// Automatic colour mode: the type gives the candidate modes, and the binary
// type (read for types 5 and 7 only) the binarisation method.
TEST_F(CtrlSetupTest, AutomaticColourModeTypes)
{
    // Type 5 gives mode 2, type 6 mode 1 and type 7 mode 0, and an unknown type such as 9 is taken
    // as colour or binary, mode 2. Types 6 and 9 are given a binary type as well, to show that the
    // method stays 0 and no method line is logged.
    struct Case {
        long type;
        long binary;
        unsigned long mode;
        unsigned long method;
        Strings log;
    } cases[] = {
        {5, 2, 2, 1, {"auto colormode", "\tcolor-binary 3/20", "\t\tdither"}},
        {5, 15, 2, 8, {"auto colormode", "\tcolor-binary 3/20", "\t\tVardex"}},
        {5, 4, 2, 0, {"auto colormode", "\tcolor-binary 3/20", "\t\tsimple binalize"}},
        {6, 2, 1, 0, {"auto colormode", "\tcolor-gray 3/20"}},
        {7, 2, 0, 1, {"auto colormode", "\tcolor-gray-binary 3/20/4/30", "\t\tdither"}},
        {7, 15, 0, 8, {"auto colormode", "\tcolor-gray-binary 3/20/4/30", "\t\tVardex"}},
        {7, 0, 0, 0, {"auto colormode", "\tcolor-gray-binary 3/20/4/30", "\t\tsimple binalize"}},
        {9, 15, 2, 0, {"auto colormode", "\tcolor-binary 3/20"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.binary);
        s_ = Base();
        s_.auto_colormode = true;
        s_.auto_colormode_type = c.type;
        s_.auto_colormode_binary_type = c.binary;
        // The four limits are all different so that a mix-up shows. The log names the gray pair
        // only for type 7, as in 3/20/4/30, but the records must hold all four for every type.
        s_.auto_colormode_saturation_of_color = 3;
        s_.auto_colormode_proportion_of_color = 20;
        s_.auto_colormode_saturation_of_gray = 4;
        s_.auto_colormode_proportion_of_gray = 30;
        // The values 11 and 12 for brightness and 21 and 22 for contrast let the loop below expect
        // 11 + i and 21 + i, which separates the sides as well as the two settings.
        s_.brightness[0] = 11;
        s_.brightness[1] = 12;
        s_.contrast[0] = 21;
        s_.contrast[1] = 22;
        auto ctrl = Make();
        ClearLog();
        ctrl->init_auto_colormode();
        EXPECT_EQ(c.log, Texts());
        // The binarisation record is attached for every type, even for type 6, which has no binary
        // outcome. Only its method depends on the type.
        EXPECT_EQ("S[cog0 bin0] F[cog0 bin0] B[cog1 bin1]", Summary(*ctrl));
        for (int i : {0, 1}) {
            const auto& g = ctrl->side_records(i).color_or_gray;
            EXPECT_EQ(3, g.lSensitivityOfAutoColor);
            EXPECT_EQ(20u, g.ulIntensityOfAutoColor);
            EXPECT_EQ(4, g.lSensitivityOfAutoGray);
            EXPECT_EQ(30u, g.ulIntensityOfAutoGray);
            EXPECT_EQ(c.mode, g.Mode);
            const auto& b = ctrl->side_records(i).binary;
            EXPECT_EQ(c.method, b.Method);
            EXPECT_EQ(static_cast<unsigned long>(11 + i), b.ulBrightness);
            EXPECT_EQ(static_cast<unsigned long>(21 + i), b.ulContrast);
        }
    }
    // With the switch off the step must do nothing at all, neither attach a record nor write the
    // heading line.
    s_ = Base();
    auto off = Make();
    ClearLog();
    off->init_auto_colormode();
    EXPECT_EQ("S[] F[] B[]", Summary(*off));
    EXPECT_TRUE(Texts().empty());
}

// Records are sized at every initialisation; colour-gap correction is
// switched on up to 300 dpi (scanner y resolution).
TEST_F(CtrlSetupTest, InitialisedRecordsAndColourGap)
{
    // These are the last resolution with the correction and one clearly beyond it. Only the y
    // resolution is changed; x stays at 400 in both rounds, so a test on x would fail the first.
    for (long dpi : {300, 400}) {
        SCOPED_TRACE(dpi);
        s_.ydpi_scanner = dpi;
        auto ctrl = Make();
        const bool gap = dpi == 300;
        // No step has been called yet: the controller comes out of its constructor with its
        // records already initialised and the gap correction decided.
        EXPECT_EQ(gap ? "S[gap0] F[gap0] B[gap1]" : "S[] F[] B[]", Summary(*ctrl));
        const auto& d = ctrl->duplex_info();
        // The special part of the two-sided record gets its size only when something in it is
        // attached, otherwise it stays 0. The one-sided record and the normal parts carry their
        // size in either case.
        EXPECT_EQ(gap ? sizeof(tagSPECIALFILTERINFO) : 0u, d.special_filter_info_front.ulSize);
        EXPECT_EQ(gap ? sizeof(tagSPECIALFILTERINFO) : 0u, d.special_filter_info_back.ulSize);
        EXPECT_EQ(sizeof(tagSPECIALFILTERINFO), ctrl->simplex_info().special_filter_info.ulSize);
        EXPECT_EQ(Qor::LLiPm::kNormalFilterInfoV5, ctrl->simplex_info().normal_filter_info.ulSize);
        EXPECT_EQ(Qor::LLiPm::kNormalFilterInfoV5, d.normal_filter_info_front.ulSize);
        // A later initialisation clears what steps and the pipeline wrote.
        ctrl->side_records(1).patch.uiDetected = 16;
        ctrl->side_records(0).direction.nDeg = 90;
        // The two values written just before stand for results of an earlier page. Initialising
        // again has to wipe them, or the next page could be given the patch code or direction of
        // the last one.
        ctrl->init_infos();
        EXPECT_EQ(0u, ctrl->side_records(1).patch.uiDetected);
        EXPECT_EQ(0, ctrl->side_records(0).direction.nDeg);
        // Sub-records get their size even while they are not attached, so a step can fill in its
        // values and attach one without sizing it first.
        EXPECT_EQ(sizeof(Qor::LLiPm::tagDETECTCOLORORGRAYINFO), ctrl->side_records(0).color_or_gray.ulSize);
        EXPECT_EQ(sizeof(Qor::LLiPm::Tamor::tagSHADINGINFO), ctrl->side_records(1).shading.ulSize);
        EXPECT_EQ(sizeof(Qor::LLiPm::tagSKEWCORRECTIONINFO), ctrl->side_records(1).skew.ulSize);
    }
}

// The descriptions of the scanner's JPEG stream and of the application's
// page; a length not known in advance is -1 (input) or 0 (output).
TEST_F(CtrlSetupTest, ImageDescriptions)
{
    s_.bps_application = 1;
    struct Case {
        const char* name;
        std::function<void(tagLLIPMCTRL_SETTINGS&)> set;
        long in_height;
        long out_height;
    } cases[] = {
        {"plain", [](auto&) {}, 40, 30},
        {"automatic size", [](auto& s) { s.autosize = true; }, -1, 0},
        {"deskew", [](auto& s) { s.skew_correction = true; }, -1, 30},
        {"feeding direction", [](auto& s) { s.feeding_direction = true; }, -1, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on its own copy, so the one-bit setting made above stays and nothing
        // from the case before does.
        tagLLIPMCTRL_SETTINGS s = s_;
        c.set(s);
        // The controller is built directly because Make() reads s_ and would not see the changes
        // made to the copy.
        CLLiPmCtrlTamor ctrl(nullptr, s, nullptr);
        const tagIMAGEINFO in = ctrl.init_input_image();
        EXPECT_EQ(sizeof(tagIMAGEINFO), in.ulSize);
        EXPECT_EQ(nullptr, in.lpImage);
        EXPECT_EQ(48, in.lWidth);
        // Three settings make the input length unknown: automatic size, deskew and feeding
        // direction. Only automatic size leaves the output length open as well.
        EXPECT_EQ(c.in_height, in.lHeight);
        EXPECT_EQ(8, in.lBps);
        EXPECT_EQ(1, in.lSpp);
        EXPECT_EQ(3u, in.ulRGBOrder);
        EXPECT_EQ(400, in.lXResolution);
        EXPECT_EQ(400, in.lYResolution);
        EXPECT_EQ(-1, in.lSync); // a JPEG stream has no lines
        EXPECT_EQ(0u, in.tImageSize);
        const tagIMAGEINFO out = ctrl.init_output_image();
        EXPECT_EQ(40, out.lWidth);
        // Deskew and feeding direction keep the application's 30 lines here, although the input
        // length is -1 in those cases.
        EXPECT_EQ(c.out_height, out.lHeight);
        EXPECT_EQ(1, out.lBps);
        EXPECT_EQ(0u, out.ulRGBOrder);
        EXPECT_EQ(200, out.lXResolution);
        EXPECT_EQ(5, out.lSync);         // 40 pixels of 1 bit
        // The size is 5 bytes a line times 30 lines. It is 150 in the automatic-size case too,
        // where the height is reported as 0, so it comes from the length in the settings and not
        // from the height in this description.
        EXPECT_EQ(150u, out.tImageSize); // 30 lines
    }
}

// The decompression set-up: the stream's description in, the same in pixel
// order out, process mode 0 and no filter step, with the 24 image lines.
TEST_F(CtrlSetupTest, DecompressionSetUp)
{
    // Edge emphasis is switched on so that its absence from the records means something:
    // decompression has to ignore the filter settings. The 300 dpi bring in the gap correction,
    // which belongs to the initialisation and so stays.
    s_.edge_emphasis = 3;
    s_.ydpi_scanner = 300;
    auto ctrl = Make();
    ClearLog();
    ctrl->init_decmp();
    EXPECT_EQ("S[gap0 mode0] F[gap0 mode0] B[gap1 mode1]", Summary(*ctrl));
    EXPECT_EQ(0u, ctrl->side_records(0).mode.ulMode);
    EXPECT_EQ(0u, ctrl->side_records(1).mode.ulMode);
    const auto& d = ctrl->duplex_info();
    EXPECT_EQ(3u, d.input_image.ulRGBOrder);
    EXPECT_EQ(0u, d.output_image.ulRGBOrder);
    // The width is the scanner's 48 and not the application's 40, since this pass only unpacks the
    // stream and does not scale.
    EXPECT_EQ(48, d.output_image.lWidth);
    const std::string size = std::to_string(sizeof(tagIMAGEINFO));
    Strings expected = {"CLLiPmCtrlTamor::init_decmp() start"};
    // Both descriptions are logged field by field, 12 lines each, which makes the 24. They differ
    // only in the colour order, 3 for the stream and 0 for pixel order; even the line length of -1
    // is carried over to the output.
    for (const char* name : {"input_image", "output_image"}) {
        const std::string n = std::string(" ") + name;
        const std::string order = name[0] == 'i' ? "3" : "0";
        for (const std::string& line :
             {n + ".ulSize is " + size, n + ".lpImage is 0", n + ".lXpos is 0", n + ".lYpos is 0", n + ".lWidth is 48",
              n + ".lHeight is 40", n + ".lSync is -1", n + ".lBps is 8", n + ".lSpp is 1",
              n + ".ulRGBOrder is " + order, n + ".lXResolution is 400", n + ".lYResolution is 300"})
            expected.push_back(line);
    }
    expected.push_back("CLLiPmCtrlTamor::init_decmp() end");
    // The whole log is compared, so a new field in the dump or another order of lines has to be
    // matched here.
    EXPECT_EQ(expected, Texts());
}

// init1 by the driver's prescan state and the image.
TEST_F(CtrlSetupTest, BatchSetUpByPrescanAndImage)
{
    // A set-up runs only when exactly one of the two holds: a page without prescan is a batch
    // page, and a prescan without a page is its first pass. A prescan with a page is left to
    // init2().
    struct Case {
        bool prescan;
        bool image;
        const char* first_line; // null: nothing runs
    } cases[] = {{false, true, "CLLiPmCtrlTamor::init_normal() start"},
                 {false, false, nullptr},
                 {true, true, nullptr},
                 {true, false, "CLLiPmCtrlTamor::init_prescan() start"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.prescan << c.image);
        s_.prescan = c.prescan;
        auto ctrl = Make();
        // This leaves a recognisable state, process mode attached and nothing else. A call that
        // does nothing must keep it, while the prescan set-up must clear it away.
        ctrl->init_decmp();
        CImg page;
        Page(page);
        ClearLog();
        ctrl->init1(c.image ? &page : nullptr);
        const Strings t = Texts();
        if (c.first_line == nullptr) {
            // Nothing to do means no log line either, not even a start line.
            EXPECT_TRUE(t.empty());
            EXPECT_EQ("S[mode0] F[mode0] B[mode1]", Summary(*ctrl)); // untouched
        } else {
            ASSERT_FALSE(t.empty());
            EXPECT_EQ(c.first_line, t.front());
        }
        if (c.prescan && !c.image) {
            // The prescan's first pass: stream in, application out, the
            // whole chain (no process mode) and no filter step.
            EXPECT_EQ("S[] F[] B[]", Summary(*ctrl));
            EXPECT_EQ(3u, ctrl->simplex_info().input_image.ulRGBOrder);
            // The output already has the application's width, so this pass goes from the stream to
            // the finished form at once, unlike the decompression set-up, which stays at 48.
            EXPECT_EQ(40, ctrl->simplex_info().output_image.lWidth);
            EXPECT_EQ("CLLiPmCtrlTamor::init_prescan() end", t.back());
        }
    }
}

// A batch page: its own description in; out the application's form for
// 1-bit output (with binarisation), else the page's own; process mode 1.
TEST_F(CtrlSetupTest, BatchPageSetUp)
{
    for (bool one_bit : {true, false}) {
        SCOPED_TRACE(one_bit);
        s_.bps_application = one_bit ? 1 : 8;
        s_.through_grc = true;
        auto ctrl = Make();
        CImg page;
        // The page is 50 x 20 with three samples, unlike the 48 x 40 gray of the settings, so the
        // description can only have come from the page.
        Page(page, 50, 20, 3);
        ClearLog();
        ctrl->init_normal(&page);
        // Rotation is always attached to the one-sided record (0 degrees here).
        EXPECT_EQ(one_bit ? "S[rot0 bin0 mode0] F[bin0 mode0] B[bin1 mode1]" : "S[rot0 mode0] F[mode0] B[mode1]",
                  Summary(*ctrl));
        EXPECT_EQ(1u, ctrl->side_records(1).mode.ulMode);
        const auto& s = ctrl->simplex_info();
        // The set-up describes the page but passes no pixel pointer; the dimensions are filled in
        // while the image address stays null.
        EXPECT_EQ(nullptr, s.input_image.lpImage);
        EXPECT_EQ(50, s.input_image.lWidth);
        EXPECT_EQ(3, s.input_image.lSpp);
        EXPECT_EQ(0u, s.input_image.ulRGBOrder);
        if (one_bit) {
            // For 1-bit output the description switches to the application's 40 pixels. For 8 bits
            // the output equals the input, field for field.
            EXPECT_EQ(40, s.output_image.lWidth);
            EXPECT_EQ(1, s.output_image.lBps);
        } else {
            EXPECT_EQ(0, std::memcmp(&s.input_image, &s.output_image, sizeof s.input_image));
        }
        // The one-sided and the two-sided record must describe the same output. A comparison by
        // memory includes any padding, so it asks for whole copies or for structures that were
        // cleared first.
        EXPECT_EQ(0, std::memcmp(&s.output_image, &ctrl->duplex_info().output_image, sizeof s.output_image));
        const Strings t = Texts();
        // Start, the 24 image lines, gamma and binarisation for 1 bit, end.
        ASSERT_EQ(one_bit ? 28u : 26u, t.size());
        EXPECT_EQ("CLLiPmCtrlTamor::init_normal() start", t.front());
        if (one_bit) {
            EXPECT_EQ("through GRC", t[25]);
            EXPECT_EQ("binalize(simple)", t[26]);
        }
        EXPECT_EQ("CLLiPmCtrlTamor::init() end", t.back());
    }
}

// The prescan replay: the page's description in, the application's out,
// every step the settings ask for, no process mode.
TEST_F(CtrlSetupTest, PrescanReplaySetUp)
{
    // One-bit output, edge emphasis and blank-page skipping each bring in a step, so the replay
    // has several to run in sequence.
    s_.bps_application = 1;
    s_.skip_blank_page = true;
    s_.edge_emphasis = 2;
    s_.brightness[0] = s_.brightness[1] = 128;
    s_.contrast[0] = s_.contrast[1] = 127;
    auto ctrl = Make();
    // The process mode set by decompression is still attached when the replay starts. The summary
    // below has none, so init2() must initialise the records before it adds its own.
    ctrl->init_decmp();
    CImg page;
    Page(page, 50, 20, 1);
    ClearLog();
    ctrl->init2(&page);
    // Here the blank-page record is attached, which a batch set-up leaves out, and no process mode
    // is, which a batch set-up has.
    EXPECT_EQ("S[grc0 edge0 rot0 bin0 blank0] F[grc0 edge0 bin0 blank0] B[grc1 edge1 bin1 blank1]", Summary(*ctrl));
    const auto& s = ctrl->simplex_info();
    EXPECT_EQ(50, s.input_image.lWidth);
    EXPECT_EQ(40, s.output_image.lWidth);
    EXPECT_EQ(1, s.output_image.lBps);
    const Strings t = Texts();
    // The start line, 24 image lines, four steps and the end line make 30. Stopping on a wrong
    // count also keeps the slice of the last five lines below within the list.
    ASSERT_EQ(30u, t.size());
    EXPECT_EQ("CLLiPmCtrlTamor::init(void *pimg) start", t.front());
    // The log gives the true order of the steps: gamma, binarisation, edge emphasis, blank page.
    // The summary above cannot show it, because it prints in an order of its own.
    EXPECT_EQ((Strings{"internal GRC", "binalize(simple)", "edge emphasis(2)", "skip blank page",
                       "CIPSequence2Tamor::init(void *pimg) end"}),
              Strings(t.end() - 5, t.end()));

    // Without an image: cleared records and one error line.
    ClearLog();
    // The records still hold the attachments of the page before. They must be dropped even on this
    // error path, so that nothing of the last page is used for one that never came.
    ctrl->init2(nullptr);
    EXPECT_EQ("S[] F[] B[]", Summary(*ctrl));
    EXPECT_EQ((Strings{"CLLiPmCtrlTamor::init(void *pimg) start", "[ERROR]CLLiPmCtrlTamor::init2() no image"}),
              Texts());
}

// The pipeline's tone curve: in a batch only for 1-bit output (the scanner
// tones the other pages), in a prescan replay for every page (the scanner
// delivers the prescan without its curve); never for a page binarised with
// method 8, which a brightness-and-contrast curve would make the pipeline
// refuse.
TEST_F(CtrlSetupTest, PipelineGammaByRoadAndTextMode)
{
    // The two expectations belong to the same settings seen from both roads. Text mode 2 matters
    // only with 1-bit output: a gray page is not binarised, so its replay keeps the curve.
    struct Case {
        const char* name;
        long bps;
        bool vardex;
        bool batchGamma, replayGamma;
    };
    const Case cases[] = {
        {"gray", 8, false, false, true},
        {"gray, text mode 2", 8, true, false, true},
        {"1 bit", 1, false, true, true},
        {"1 bit, text mode 2", 1, true, false, false},
    };
    for (bool replay : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (replay ? ", replay" : ", batch"));
            s_.bps_application = c.bps;
            s_.textmode_2 = c.vardex;
            // Brightness and contrast are both set on both sides. With either at 0 a batch would
            // leave the curve out for being empty, and the table would no longer test the rule
            // meant here.
            s_.brightness[0] = s_.brightness[1] = 100;
            s_.contrast[0] = s_.contrast[1] = 90;
            auto ctrl = Make();
            CImg page;
            Page(page, 50, 20, 1);
            if (replay)
                ctrl->init2(&page);
            else
                ctrl->init_normal(&page);
            const bool gamma = replay ? c.replayGamma : c.batchGamma;
            const auto& simplex = ctrl->simplex_info();
            EXPECT_EQ(gamma, simplex.normal_filter_info.pGRCInfo != nullptr);
            // The back half of the two-sided record has to follow the same rule as the one-sided
            // record.
            EXPECT_EQ(gamma, ctrl->duplex_info().normal_filter_info_back.pGRCInfo != nullptr);
            Qor::LLiPm::Tamor::CSpecialFilter pipeline;
            // The copy drops the const of the reference, because setInfo() takes a pointer it
            // could write through. Its sub-record pointers still lead into the controller, which
            // therefore has to live until the call is done.
            auto record = simplex;
            // The pipeline itself is the judge here: whatever combination was attached, it has to
            // accept it for this page. Checking pointers alone would miss a pair of records that
            // it refuses together.
            EXPECT_EQ(Qor::LLiPm::RTN_OK, pipeline.setInfo(page, &record));
        }
}

// A batch page gets the user's image options as a prescan replay does:
// for every option alone, on a page whose form its step takes (a colour
// page for the colour steps, 1-bit output for the clean-up filters), the
// batch set-up attaches what the replay attaches, except gamma (the
// scanner's own curve serves all but 1-bit pages) and the blank-page test
// (its result is not read in a batch).
TEST_F(CtrlSetupTest, BatchPagesGetTheImageOptionsOfAReplay)
{
    struct Case {
        const char* name;
        std::function<void(tagLLIPMCTRL_SETTINGS&)> set;
        // Cases that leave this out get a gray page. The colour steps name 3, so each option is
        // tried on a page its step can take.
        long spp = 1; // of the page
    } cases[] = {
        {"edge emphasis", [](auto& s) { s.edge_emphasis = 3; }},
        {"erase bleed-through", [](auto& s) { s.erase_bleedthrough[0] = true; }, 3},
        {"drop-out", [](auto& s) { s.dropout[0] = 1, s.dropout[1] = 2; }, 3},
        {"colour emphasis", [](auto& s) { s.coloremphasis[1] = 3; }, 3},
        {"dot erasure", [](auto& s) { s.dot_erasure = true, s.bps_application = 1; }},
        {"notch erasure", [](auto& s) { s.notch_erasure = true, s.bps_application = 1; }},
        {"moire", [](auto& s) { s.moire_reduction[0] = true; }},
        {"background", [](auto& s) { s.background_color_equalization = true; }},
        {"shadow", [](auto& s) { s.shadow_erasure = true; }},
        {"ftf", [](auto& s) { s.ftf = 4, s.bps_application = 1; }},
        {"patch code", [](auto& s) { s.patch = true; }},
        {"rotation", [](auto& s) { s.rotation[0] = 90, s.rotation[1] = 180; }},
        {"automatic rotation", [](auto& s) { s.auto_rotation = true; }},
        {"automatic colour", [](auto& s) { s.auto_colormode = true, s.auto_colormode_type = 7; }, 3},
        {"automatic resolution", [](auto& s) { s.auto_resolution = true; }},
        {"1 bit", [](auto& s) { s.bps_application = 1, s.through_grc = true; }},
        {"1 bit, text mode", [](auto& s) { s.bps_application = 1, s.through_grc = true, s.textmode_2 = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_ = Base();
        c.set(s_);
        // This comes after the case's own settings so that none of them can bring gamma back;
        // otherwise the gray cases would differ between the two roads by design.
        s_.through_grc = true; // gamma has its own case below
        CImg page;
        Page(page, 48, 40, c.spp);
        auto replay = Make();
        replay->init2(&page);
        // Each road gets its own controller, so neither sees what the other attached. The
        // summaries can still be compared because they name sides and not addresses.
        auto batch = Make();
        batch->init_normal(&page);
        // Process mode is left out of both strings, as only the batch has one.
        EXPECT_EQ(Summary(*replay, false), Summary(*batch, false));
        for (int side : {0, 1}) {
            const Records& r = replay->side_records(side);
            const Records& b = batch->side_records(side);
            // The same attachments could still carry other values, so the records that hold
            // per-side settings are compared byte by byte. This reads the controller's storage
            // directly and therefore works whether or not the record is attached.
            EXPECT_EQ(0, std::memcmp(&r.binary, &b.binary, sizeof r.binary));
            EXPECT_EQ(0, std::memcmp(&r.dropout, &b.dropout, sizeof r.dropout));
            EXPECT_EQ(0, std::memcmp(&r.rotation, &b.rotation, sizeof r.rotation));
            EXPECT_EQ(0, std::memcmp(&r.color_or_gray, &b.color_or_gray, sizeof r.color_or_gray));
        }
    }

    // The expected values are read from the side records, not through the attached pointers, since
    // several rows expect no gamma record at all.
    struct Gamma {
        const char* name;
        std::function<void(tagLLIPMCTRL_SETTINGS&)> set;
        const char* batch; // attachments of the batch set-up
        // This can be 100 although nothing is attached: with a brightness but no contrast the step
        // still fills the record, and the set-up then leaves it out. For a gray page it is 0,
        // because the gamma step is not run.
        int brightness;    // of the front gamma record
        // Only the custom row places a value, 7 at level 9 of the back's table 2. All others must
        // leave the table empty there.
        int curve;         // a value of the back's green curve
    } gammas[] = {
        {"internal, gray", [](auto& s) { s.brightness[0] = 100; }, "S[rot0] F[] B[]", 0, 0},
        {"internal, 1 bit",
         [](auto& s) {
             // Both values are set on both sides, the one internal case where each side gets its
             // curve. The row with the back unset shows that the sides are judged separately: the
             // front keeps its curve while the back goes without.
             s.bps_application = 1, s.brightness[0] = s.brightness[1] = 100, s.contrast[0] = s.contrast[1] = 90;
         },
         "S[grc0 rot0 bin0] F[grc0 bin0] B[grc1 bin1]", 100, 0},
        // Without a brightness or a contrast the internal curve would be
        // empty (every sample black): that side's page goes without it.
        {"internal, 1 bit, nothing set", [](auto& s) { s.bps_application = 1; }, "S[rot0 bin0] F[bin0] B[bin1]", 0, 0},
        {"internal, 1 bit, no contrast",
         [](auto& s) { s.bps_application = 1, s.brightness[0] = s.brightness[1] = 100; },
         "S[rot0 bin0] F[bin0] B[bin1]", 100, 0},
        {"internal, 1 bit, no brightness", [](auto& s) { s.bps_application = 1, s.contrast[0] = s.contrast[1] = 90; },
         "S[rot0 bin0] F[bin0] B[bin1]", 0, 0},
        {"internal, 1 bit, back unset",
         [](auto& s) { s.bps_application = 1, s.brightness[0] = 100, s.contrast[0] = 90; },
         "S[grc0 rot0 bin0] F[grc0 bin0] B[bin1]", 100, 0},
        {"custom, 1 bit", [](auto& s) { s.bps_application = 1, s.custom_grc = true, s.custom_gamma[1][2][9] = 7; },
         "S[grc0 rot0 bin0] F[grc0 bin0] B[grc1 bin1]", 0, 7},
        {"through, 1 bit", [](auto& s) { s.bps_application = 1, s.through_grc = true; }, "S[rot0 bin0] F[bin0] B[bin1]",
         0, 0},
        {"blank pages", [](auto& s) { s.through_grc = true, s.skip_blank_page = true; }, "S[rot0] F[] B[]", 0, 0},
    };
    for (const Gamma& g : gammas) {
        SCOPED_TRACE(g.name);
        s_ = Base();
        g.set(s_);
        CImg page;
        Page(page);
        auto batch = Make();
        batch->init_normal(&page);
        // The last row switches blank-page skipping on and still expects only the rotation, which
        // confirms that a batch leaves that test out.
        EXPECT_EQ(g.batch, Summary(*batch, false));
        EXPECT_EQ(g.brightness, batch->side_records(0).grc.ucBrightness);
        EXPECT_EQ(g.curve, batch->side_records(1).grc.table[2][9]);
    }
}

// A page of the back side is filtered with the back's settings.
TEST_F(CtrlSetupTest, BackPageTakesTheBackSettings)
{
    // Every per-side setting differs between the sides except the contrast, which only has to be
    // set so that both curves are attached. Any value taken from the wrong side then shows.
    s_.bps_application = 1;
    s_.brightness[0] = 100;
    s_.brightness[1] = 200;
    s_.contrast[0] = s_.contrast[1] = 90;
    s_.dropout[0] = 1;
    s_.dropout[1] = 3;
    s_.rotation[0] = 90;
    s_.rotation[1] = 180;
    // At this resolution the gap record is attached as well, which brings a sub-record of the
    // special part into the test; it has to change sides like the normal ones.
    s_.ydpi_scanner = 300;
    auto ctrl = Make();
    CImg page;
    Page(page, 48, 40, 3); // drop-out takes a colour page
    // The side is state of the controller and has to be chosen before the set-up that uses it.
    ctrl->set_side(ILLiPmCtrl::SIDE_BACK);
    ctrl->init1(&page);
    const std::string back = "drop1 grc1 rot1 bin1 gap1 mode1";
    // Only the one-sided record moves to side 1's sub-records. The two-sided record keeps front
    // and back where they were, so B and S name the same records here.
    EXPECT_EQ("S[" + back + "] F[drop0 grc0 rot0 bin0 gap0 mode0] B[" + back + "]", Summary(*ctrl));
    const auto& s = ctrl->simplex_info();
    // These go through the pointers of the one-sided record, the way the pipeline reaches the
    // values, and not through the side records.
    EXPECT_EQ(200, s.normal_filter_info.pGRCInfo->ucBrightness);
    EXPECT_EQ(200u, s.normal_filter_info.pGrayToBinaryInfo->ulBrightness);
    EXPECT_EQ(3u, s.normal_filter_info.pDropOutColorInfo->ulColor);
    EXPECT_EQ(180, s.normal_filter_info.pRotate90xInfo->lDegree);
    EXPECT_EQ(sizeof(tagSPECIALFILTERINFO), s.special_filter_info.ulSize);

    // The next front page takes the front's again.
    ctrl->set_side(ILLiPmCtrl::SIDE_FRONT);
    // The same controller is used again without any reset by the test, so the pointers of the back
    // page must be replaced by this call and not merely added to.
    ctrl->init1(&page);
    EXPECT_EQ(100, ctrl->simplex_info().normal_filter_info.pGRCInfo->ucBrightness);
    EXPECT_EQ(90, ctrl->simplex_info().normal_filter_info.pRotate90xInfo->lDegree);
}

} // namespace llipm_ctrl_setup_test
