// The model pipeline controller: its creation from a real settings copy,
// the stage operations with their log lines against the real model entries
// (a JPEG side through the decompression operations and the batch filter),
// the failures it reports instead of crashing, and the page information it
// exchanges with the scanner's blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "llipm/model/LLiPmCtrlTamor.h"
#include "support/BareJpeg.h"
#include "vs/Command/StreamCmd.h"
#include "vs/Image/Img.h"
#include "vs/Scan/ScanLog.h"
#include "vs/Tamor_LLiPm/ModelEntries.h"
#include "vs/Tamor_LLiPm/ModelFunctions.h"
#include "vs/support/FilterTestKit.h"
#include "vs/support/ScanSetup.h"

using Qor::tagIMAGEINFO;
using Qor::LLiPm::CImg;
typedef CStreamCmd S;

// A namespace of the file's own: it builds in one unit with other tests.
namespace llipm_ctrl_tamor_test {

using Strings = std::vector<std::string>;
using Bytes = std::vector<unsigned char>;

const auto kFrontSide = ILLiPmCtrl::SIDE_FRONT;
const auto kBackSide = ILLiPmCtrl::SIDE_BACK;

// A small colour side: scanner and application alike at 300 dpi.
tagLLIPMCTRL_SETTINGS SmallSide(long width, long height, long spp)
{
    tagLLIPMCTRL_SETTINGS s;
    s.width_application = s.width_scanner = width;
    s.length_application = s.length_scanner = height;
    s.xdpi_application = s.ydpi_application = s.xdpi_scanner = s.ydpi_scanner = 300;
    s.bps_application = s.bps_scanner = 8;
    s.spp_application = s.spp_scanner = spp;
    s.mud = 1200;
    s.through_grc = true;
    return s;
}

// Starts the device library's log under root anew.
void ClearCtrlLog(const qortest::TempRoot& root)
{
    LogResetForTest();
    std::filesystem::remove(root("/tmp/vs.log"));
    VsEnableLog(1);
}

class CtrlTest : public qortest::ScanLogTest {
protected:
    void ClearLog() { ClearCtrlLog(root_); }
    std::unique_ptr<CLLiPmCtrlTamor> Make(bool with_handle = true)
    {
        void* handle = with_handle ? Qor::LLiPm::Tamor::createLLiPm() : nullptr;
        return std::make_unique<CLLiPmCtrlTamor>(nullptr, s_, handle);
    }
    // The log lines from the first one equal to from.
    Strings From(const std::string& from)
    {
        Strings t = Texts();
        auto at = std::find(t.begin(), t.end(), from);
        return Strings(at, t.end());
    }
    tagLLIPMCTRL_SETTINGS s_ = SmallSide(48, 40, 3);
};

// A page whose samples follow (x * 5 + y * 3), as a JPEG stream.
std::vector<unsigned char> CtrlStream(long width, long height, int spp)
{
    std::vector<unsigned char> px(width * height * spp);
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width * spp; ++x)
            px[y * width * spp + x] = static_cast<unsigned char>(x * 5 + y * 3);
    return qortest::BareEncode(px.data(), width, height, spp, width * spp, 90);
}

// A piece of the stream as the scan stage hands it on (empty past its end).
void CtrlPiece(CImg& img, const std::vector<unsigned char>& stream, long width, long spp, std::size_t from,
               std::size_t count)
{
    count = from >= stream.size() ? 0 : std::min(count, stream.size() - from);
    if (count == 0)
        return;
    ASSERT_TRUE(img.createJpg(width, 8, spp, 300, 300, count));
    std::memcpy(filterkit::Info(img).lpImage, stream.data() + from, count);
}

// The image area the scanner measured, and the check that it stayed.
void MeasuredArea(CStreamCmd& area)
{
    area.autosize_upperleftx(11);
    area.autosize_upperlefty(22);
    area.autosize_width(9000);
    area.autosize_length(13000);
}

void ExpectMeasuredArea(CStreamCmd& area)
{
    EXPECT_EQ(11, area.autosize_upperleftx());
    EXPECT_EQ(22, area.autosize_upperlefty());
    EXPECT_EQ(9000, area.autosize_width());
    EXPECT_EQ(13000, area.autosize_length());
}

class CtrlCreationTest : public qortest::SettingsTest {};

// The creation function reads the settings copy and brackets the light
// adjustment of the front (and of the back on a two-sided scanner).
TEST_F(CtrlCreationTest, CreationReadsTheSettingsCopy)
{
    for (bool duplex : {false, true}) {
        SCOPED_TRACE(duplex);
        qortest::ScanSetup setup;
        setup.duplex = duplex;
        setup.skip_blank = true;
        setup.blank_level = 40;
        Settings(setup);
        ClearCtrlLog(root_);
        std::unique_ptr<ILLiPmCtrl> made(CreateLLiPmCtrlTamor(driver_.get()));
        CLLiPmCtrlTamor* ctrl = dynamic_cast<CLLiPmCtrlTamor*>(made.get());
        ASSERT_NE(nullptr, ctrl);
        EXPECT_NE(nullptr, ctrl->handle());

        Strings adjust;
        for (std::string line : qortest::ReadLines(root_("/tmp/vs.log"))) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.find("AdjustLightFix") != std::string::npos)
                adjust.push_back(line.substr(line.find("AdjustLightFix")));
        }
        Strings expected = {"AdjustLightFix(m_llipm, front) start", "AdjustLightFix(m_llipm,front) end"};
        if (duplex) {
            expected.push_back("AdjustLightFix(m_llipm,back) start");
            expected.push_back("AdjustLightFix(m_llipm,back) end");
        }
        EXPECT_EQ(expected, adjust);

        // 100 dpi gray, a window of 1 x 1.5 inches at 1200 units per inch.
        const tagLLIPMCTRL_SETTINGS s = tagLLIPMCTRL_SETTINGS::from(driver_.get());
        EXPECT_EQ(100, s.xdpi_scanner);
        EXPECT_EQ(100, s.ydpi_application);
        EXPECT_EQ(100, s.width_application);
        EXPECT_EQ(150, s.length_scanner);
        EXPECT_EQ(8, s.bps_application);
        EXPECT_EQ(1, s.spp_scanner);
        EXPECT_EQ(1200, s.mud);
        EXPECT_EQ(duplex, s.duplex_scanner);
        EXPECT_TRUE(s.skip_blank_page);
        EXPECT_EQ(40, s.blank_page_param);
        EXPECT_FALSE(s.prescan);

        // The records are sized from the start.
        EXPECT_EQ(sizeof(Qor::LLiPm::Tamor::tagFILTERSIMPLEXINFO), ctrl->simplex_info().ulSize);
        EXPECT_EQ(sizeof(Qor::LLiPm::Tamor::tagFILTERDUPLEXINFO), ctrl->duplex_info().ulSize);
        EXPECT_EQ(Qor::LLiPm::kNormalFilterInfoV5, ctrl->duplex_info().normal_filter_info_back.ulSize);
        for (int side : {0, 1}) {
            EXPECT_EQ(sizeof(Qor::LLiPm::tagGRCINFO), ctrl->side_records(side).grc.ulSize);
            EXPECT_EQ(sizeof(Qor::LLiPm::Tamor::tagDETECT4POINTSINFO), ctrl->side_records(side).points.ulSize);
            EXPECT_EQ(sizeof(Qor::LLiPm::Tamor::tagPATCHCODEINFO), ctrl->side_records(side).patch.ulSize);
        }
    }
}

// Without an adjustment object nothing is bracketed.
TEST_F(CtrlTest, CreationWithoutADriverLogsNoAdjustment)
{
    std::unique_ptr<ILLiPmCtrl> ctrl(CreateLLiPmCtrlTamor(nullptr));
    ASSERT_NE(nullptr, ctrl);
    for (const std::string& line : Texts())
        EXPECT_EQ(std::string::npos, line.find("AdjustLightFix")) << line;
}

// A one-sided JPEG side in pieces through the decompression operations
// gives a page in pixel order at the scanner's size; the batch filter then
// lays it out as the application asked.
TEST_F(CtrlTest, JpegSideThroughDecompressionAndTheBatchFilter)
{
    for (long app_bps : {8, 1}) {
        SCOPED_TRACE(app_bps);
        s_.bps_application = app_bps;
        s_.spp_application = app_bps == 1 ? 1 : 3;
        auto ctrl = Make();
        const long w = 48, h = 40;
        const auto stream = CtrlStream(w, h, 3);
        ctrl->init_decmp();
        const std::size_t step = stream.size() / 3 + 1;
        CImg page;
        for (std::size_t at = 0;; at += step) {
            CImg piece, out;
            CtrlPiece(piece, stream, w, 3, at, step);
            if (at == 0) {
                ASSERT_TRUE(ctrl->DecompSimplexFirst(&out, &piece));
            } else if (at >= stream.size()) {
                ASSERT_TRUE(ctrl->DecompSimplexLast(&page, &piece));
                break;
            } else {
                ASSERT_TRUE(ctrl->DecompSimplexMiddle(&out, &piece));
            }
        }
        ASSERT_FALSE(page.isNull());
        EXPECT_EQ(w, filterkit::Info(page).lWidth);
        EXPECT_EQ(h, filterkit::Info(page).lHeight);
        EXPECT_EQ(3, filterkit::Info(page).lSpp);
        EXPECT_EQ(8, filterkit::Info(page).lBps);
        EXPECT_EQ(Qor::IMG_ORDER_PIXEL, filterkit::Info(page).ulRGBOrder);

        ctrl->set_side(kFrontSide);
        ctrl->init1(&page);
        CImg out;
        ASSERT_TRUE(ctrl->SimplexFilter(&out, &page));
        EXPECT_EQ(w, filterkit::Info(out).lWidth);
        EXPECT_EQ(h, filterkit::Info(out).lHeight);
        EXPECT_EQ(app_bps, filterkit::Info(out).lBps);
        EXPECT_EQ(s_.spp_application, filterkit::Info(out).lSpp);

        Strings t = Texts();
        for (const char* line : {"FilterSimplexFirst() start", "FilterSimplexMiddle() end", "FilterSimplexLast() end",
                                 "FilterSimplex() start", "FilterSimplex() end"})
            EXPECT_NE(t.end(), std::find(t.begin(), t.end(), line)) << line;
        for (const std::string& line : t)
            EXPECT_EQ(std::string::npos, line.find("error")) << line;
        ClearLog();
    }
}

// Every stage operation that fails logs its start, one error line on the
// log it belongs to and its end, and answers false: band operations without
// a pipeline handle, and any operation given a null image.
TEST_F(CtrlTest, FailedOperationsLogOneErrorLineAndAnswerFalse)
{
    struct Case {
        const char* entry;
        bool ordinary_log; // the error line goes to the ordinary log
        bool end_first;    // the end line comes before the error line
        bool null_image;   // fails with a pipeline handle as well
        std::function<bool(ILLiPmCtrl&, CImg&)> call;
    } cases[] = {
        {"FilterSimplexFirst", false, false, false,
         [](ILLiPmCtrl& c, CImg& i) { return c.DecompSimplexFirst(&i, &i); }},
        {"FilterSimplexMiddle", true, false, false,
         [](ILLiPmCtrl& c, CImg& i) { return c.DecompSimplexMiddle(&i, &i); }},
        {"FilterSimplexLast", false, false, false, [](ILLiPmCtrl& c, CImg& i) { return c.DecompSimplexLast(&i, &i); }},
        {"FilterDuplexFirst", false, false, false,
         [](ILLiPmCtrl& c, CImg& i) { return c.DecompDuplexFirst(&i, &i, &i); }},
        {"FilterDuplexMiddle", false, true, false,
         [](ILLiPmCtrl& c, CImg& i) { return c.DecompDuplexMiddle(&i, &i, &i); }},
        {"FilterDuplexLast", false, false, false,
         [](ILLiPmCtrl& c, CImg& i) { return c.DecompDuplexLast(&i, &i, &i); }},
        {"FilterSimplexFirst", false, false, false, [](ILLiPmCtrl& c, CImg& i) { return c.SimplexFirst(&i, &i); }},
        {"FilterSimplexMiddle", true, false, false, [](ILLiPmCtrl& c, CImg& i) { return c.SimplexMiddle(&i, &i); }},
        {"FilterSimplexLast", false, false, false, [](ILLiPmCtrl& c, CImg& i) { return c.SimplexLast(&i, &i); }},
        {"FilterDuplexFirst", false, false, false, [](ILLiPmCtrl& c, CImg& i) { return c.DuplexFirst(&i, &i, &i); }},
        {"FilterDuplexMiddle", false, true, false, [](ILLiPmCtrl& c, CImg& i) { return c.DuplexMiddle(&i, &i, &i); }},
        {"FilterDuplexLast", false, false, false, [](ILLiPmCtrl& c, CImg& i) { return c.DuplexLast(&i, &i, &i); }},
        // Whole-page operations with a null image.
        {"FilterSimplex", true, false, true, [](ILLiPmCtrl& c, CImg& i) { return c.SimplexFilter(&i, nullptr); }},
        {"FilterDuplex", false, false, true,
         [](ILLiPmCtrl& c, CImg& i) { return c.DuplexFilter(&i, &i, &i, nullptr); }},
        {"NormalFilterFolio", false, false, true, [](ILLiPmCtrl& c, CImg& i) { return c.FolioFilter(nullptr, &i); }},
        {"NormalFilterSimplex", false, false, true, [](ILLiPmCtrl& c, CImg& i) { return c.NormalFilter(nullptr, &i); }},
        // Band operations with a null image and a handle.
        {"FilterSimplexFirst", false, false, true,
         [](ILLiPmCtrl& c, CImg& i) { return c.DecompSimplexFirst(&i, nullptr); }},
        {"FilterDuplexMiddle", false, true, true,
         [](ILLiPmCtrl& c, CImg& i) { return c.DecompDuplexMiddle(nullptr, &i, &i); }},
    };
    for (bool with_handle : {false, true}) {
        auto ctrl = Make(with_handle);
        ctrl->init_decmp();
        for (const Case& c : cases) {
            // With a handle only the null-image cases fail.
            if (with_handle && !c.null_image)
                continue;
            const std::string entry = c.entry;
            SCOPED_TRACE(entry + (with_handle ? " with a handle" : " without a handle"));
            ClearLog();
            CImg image;
            ASSERT_TRUE(image.createImg(8, 4, 8, 3, Qor::IMG_ORDER_PIXEL, 300, 300));
            for (unsigned long b = 0; b < filterkit::Info(image).tImageSize; ++b)
                filterkit::Info(image).lpImage[b] = static_cast<unsigned char>(b);
            const Bytes before = filterkit::Data(image);
            EXPECT_FALSE(c.call(*ctrl, image));
            const std::string error = (c.ordinary_log ? "" : "[ERROR]") + entry + "() error RTN_PAR";
            const Strings expected = c.end_first ? Strings{entry + "() start", entry + "() end", error}
                                                 : Strings{entry + "() start", error, entry + "() end"};
            EXPECT_EQ(expected, From(entry + "() start"));
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(before, filterkit::Data(image));
        }
    }
}

// The interface's own MICR slots: no text, and the gain data change
// nothing.
TEST_F(CtrlTest, MicrSlotsKeepTheInterfaceDefaults)
{
    auto ctrl = Make();
    ILLiPmCtrl& hook = *ctrl;
    ASSERT_NE(nullptr, hook.get_micr_text(kFrontSide));
    EXPECT_STREQ("", hook.get_micr_text(kBackSide));
    const auto before = ctrl->simplex_info();
    CStreamCmd* gain[3] = {nullptr, nullptr, nullptr};
    hook.set_micrgain(kFrontSide, gain);
    EXPECT_EQ(0, std::memcmp(&before, &ctrl->simplex_info(), sizeof before));
}

// ------------------------------------------------------------- page information

// Scanner margins at 1200 units per inch and 300 dpi: 240 units are 60
// lines; they reach the side's four-point, feeding-direction and shadow
// records and the front colour-or-gray record.
TEST_F(CtrlTest, PaperLengthAndMarginsBecomePixels)
{
    for (auto side : {kFrontSide, kBackSide}) {
        SCOPED_TRACE(side);
        s_.xdpi_scanner = 200;
        auto ctrl = Make(false);
        CStreamCmd paper(S::TYPE_AREA_INFORMATION, S::ID_PAPER_INFORMATION);
        paper.paper_length(14032);
        CStreamCmd margins(S::TYPE_AREA_INFORMATION, S::ID_MARGINS);
        margins.margin_left(120);
        margins.margin_top(240);
        margins.margin_right(-7);
        margins.margin_bottom(100);
        ctrl->set_paper_length(side, &paper);
        ctrl->set_margin(side, &margins);
        const auto& r = ctrl->side_records(side);
        EXPECT_EQ(3508, r.points.Size.cy);
        EXPECT_EQ(3508, r.feeding.lLength);
        EXPECT_EQ(3508, r.shadow.lLength);
        EXPECT_EQ(60, r.points.lTopMargin);
        EXPECT_EQ(25, r.points.lBottomMargin);
        EXPECT_EQ(20, r.points.lLeftMargin);
        EXPECT_EQ(-1, r.points.lRightMargin); // -7 x 200 / 1200, toward zero
        EXPECT_EQ(60, r.feeding.lTopMargin);
        EXPECT_EQ(25, r.feeding.lBottomMargin);
        EXPECT_EQ(60, r.shadow.lScannerTopMargin);
        EXPECT_EQ(25, r.shadow.lScannerBottomMargin);
        // Either side's information reaches the front colour-or-gray record,
        // and the side's own, which a page of the back side is filtered with.
        for (auto record : {kFrontSide, side}) {
            const auto& c = ctrl->side_records(record).color_or_gray;
            EXPECT_EQ(3508, c.lLength);
            EXPECT_EQ(60, c.lTopMargin);
            EXPECT_EQ(25, c.lBottomMargin);
        }
        // Without feeding-direction handling the output keeps its position.
        EXPECT_EQ(0, ctrl->simplex_info().output_image.lYpos);
    }
}

TEST_F(CtrlTest, FeedingDirectionPlacesTheOutputBelowTheTopMargin)
{
    s_.feeding_direction = true;
    auto ctrl = Make(false);
    CStreamCmd margins(S::TYPE_AREA_INFORMATION, S::ID_MARGINS);
    margins.margin_top(240);
    ctrl->set_margin(kBackSide, &margins);
    EXPECT_EQ(60, ctrl->simplex_info().output_image.lYpos);
    EXPECT_EQ(60, ctrl->duplex_info().output_image.lYpos);
}

// The four points and the document rectangle go back in scanner units at
// the application's resolution; the paper size is written only when the
// side's four-point record was attached (else the scanner's measured size
// stays).
TEST_F(CtrlTest, CornersAndPaperSizeGoBackInScannerUnits)
{
    s_.autosize = true;
    auto ctrl = Make(false);
    CStreamCmd margins(S::TYPE_AREA_INFORMATION, S::ID_MARGINS);
    margins.margin_top(240);
    auto& p = ctrl->side_records(kFrontSide).points;
    p.rectDoc = {0, 60, 2480, 3568};
    p.LeftTop = {30, 45};
    p.RightTop = {2450, -3};
    p.LeftBottom = {1, 3500};
    p.RightBottom = {2480, 3568};

    CStreamCmd area(S::TYPE_AREA_INFORMATION, S::ID_IMAGE_AREA);
    MeasuredArea(area);
    ctrl->get_papersize(kFrontSide, &area, &margins);
    ExpectMeasuredArea(area);
    // Nor are the corners the scanner measured replaced by zeros.
    CStreamCmd measured(S::TYPE_AREA_INFORMATION, S::ID_FOUR_POINTS_AFTER);
    measured.p4_upperleftx(7);
    measured.p4_lowerrighty(9);
    ctrl->get_4points(kFrontSide, &measured, &margins);
    EXPECT_EQ(7, measured.p4_upperleftx());
    EXPECT_EQ(9, measured.p4_lowerrighty());

    ctrl->init_detect4points();
    ctrl->get_papersize(kFrontSide, &area, &margins);
    EXPECT_EQ(0, area.autosize_upperleftx());
    EXPECT_EQ(0, area.autosize_upperlefty()); // 60 lines = 240 units, less the top margin
    EXPECT_EQ(9920, area.autosize_width());
    EXPECT_EQ(14032, area.autosize_length());

    CStreamCmd points(S::TYPE_AREA_INFORMATION, S::ID_FOUR_POINTS_AFTER);
    ctrl->get_4points(kFrontSide, &points, nullptr);
    EXPECT_EQ(120, points.p4_upperleftx());
    EXPECT_EQ(180, points.p4_upperlefty());
    EXPECT_EQ(9800, points.p4_upperrightx());
    EXPECT_EQ(-12, points.p4_upperrighty());
    EXPECT_EQ(4, points.p4_lowerleftx());
    EXPECT_EQ(14000, points.p4_lowerlefty());
    EXPECT_EQ(9920, points.p4_lowerrightx());
    EXPECT_EQ(14272, points.p4_lowerrighty());
}

// A measurement unit or an application resolution of 0 would divide by
// zero: the conversion leaves its record or block as it was.
TEST_F(CtrlTest, ZeroUnitOrResolutionLeavesRecordsAndBlocks)
{
    s_.autosize = true;
    s_.mud = 0;
    s_.xdpi_application = 0;
    auto ctrl = Make(false);
    ctrl->init_detect4points();
    CStreamCmd paper(S::TYPE_AREA_INFORMATION, S::ID_PAPER_INFORMATION);
    paper.paper_length(1200);
    CStreamCmd margins(S::TYPE_AREA_INFORMATION, S::ID_MARGINS);
    margins.margin_top(240);
    ctrl->set_paper_length(kFrontSide, &paper);
    ctrl->set_margin(kFrontSide, &margins);
    EXPECT_EQ(0, ctrl->side_records(kFrontSide).points.Size.cy);
    EXPECT_EQ(0, ctrl->side_records(kFrontSide).points.lTopMargin);

    ctrl->side_records(kFrontSide).points.rectDoc = {0, 60, 2480, 3568};
    CStreamCmd area(S::TYPE_AREA_INFORMATION, S::ID_IMAGE_AREA);
    area.autosize_width(9000);
    CStreamCmd points(S::TYPE_AREA_INFORMATION, S::ID_FOUR_POINTS_AFTER);
    points.p4_upperleftx(5);
    ctrl->get_papersize(kFrontSide, &area, &margins);
    ctrl->get_4points(kFrontSide, &points, &margins);
    EXPECT_EQ(9000, area.autosize_width());
    EXPECT_EQ(5, points.p4_upperleftx());
}

// A measurement unit of 0 alone divides nothing on the way back, but
// every value would come out 0: the blocks keep what the scanner wrote.
TEST_F(CtrlTest, ZeroUnitOrResolutionLeavesTheScannersBlocks)
{
    const struct {
        const char* name;
        long tagLLIPMCTRL_SETTINGS::*field;
    } cases[] = {{"mud", &tagLLIPMCTRL_SETTINGS::mud},
                 {"x resolution", &tagLLIPMCTRL_SETTINGS::xdpi_application},
                 {"y resolution", &tagLLIPMCTRL_SETTINGS::ydpi_application}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s_ = SmallSide(48, 40, 3);
        s_.autosize = true;
        s_.*c.field = 0;
        auto ctrl = Make(false);
        ctrl->init_detect4points();
        auto& p = ctrl->side_records(kFrontSide).points;
        p.rectDoc = {0, 60, 2480, 3568};
        p.LeftTop = {30, 45};
        p.RightBottom = {2480, 3568};
        CStreamCmd margins(S::TYPE_AREA_INFORMATION, S::ID_MARGINS);
        margins.margin_top(240);
        CStreamCmd area(S::TYPE_AREA_INFORMATION, S::ID_IMAGE_AREA);
        MeasuredArea(area);
        CStreamCmd points(S::TYPE_AREA_INFORMATION, S::ID_FOUR_POINTS_AFTER);
        points.p4_upperleftx(5);
        points.p4_upperlefty(6);
        points.p4_lowerrightx(7);
        points.p4_lowerrighty(8);
        ctrl->get_papersize(kFrontSide, &area, &margins);
        ctrl->get_4points(kFrontSide, &points, &margins);
        ExpectMeasuredArea(area);
        EXPECT_EQ(5, points.p4_upperleftx());
        EXPECT_EQ(6, points.p4_upperlefty());
        EXPECT_EQ(7, points.p4_lowerrightx());
        EXPECT_EQ(8, points.p4_lowerrighty());
    }
}

// A null block is refused with one error line and changes nothing.
TEST_F(CtrlTest, NullBlocksChangeNothing)
{
    s_.autosize = true;
    auto ctrl = Make(false);
    ctrl->init_detect4points();
    const auto before = ctrl->side_records(kFrontSide).points;
    CStreamCmd margins(S::TYPE_AREA_INFORMATION, S::ID_MARGINS);
    const std::function<void()> calls[] = {[&] { ctrl->set_paper_length(kFrontSide, nullptr); },
                                           [&] { ctrl->set_margin(kFrontSide, nullptr); },
                                           [&] { ctrl->get_4points(kFrontSide, nullptr, &margins); },
                                           [&] { ctrl->get_papersize(kFrontSide, nullptr, &margins); },
                                           [&] { ctrl->get_papersize(kFrontSide, &margins, nullptr); }};
    for (const auto& call : calls) {
        ClearLog();
        call();
        const Strings t = Texts();
        ASSERT_EQ(1u, t.size());
        EXPECT_EQ(0u, t[0].find("[ERROR]")) << t[0];
    }
    EXPECT_EQ(0, std::memcmp(&before, &ctrl->side_records(kFrontSide).points, sizeof before));
}

// The blank-page decision on the scanner's change points: skip when their
// sum is at most the model's threshold for the parameter (30 for a
// negative one), the scanner's depth and its x resolution.
TEST_F(CtrlTest, BlankPageDecisionOnTheScannersCounts)
{
    s_.spp_scanner = 1;
    s_.xdpi_scanner = 200;
    struct Case {
        bool skip_asked;
        long param;
        long over; // count - threshold
        bool skip;
    } cases[] = {{true, 40, 0, true}, {true, 40, 1, false}, {true, 40, -1, true},
                 {true, -5, 0, true}, {true, -5, 1, false}, {false, 40, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.param << " " << c.over);
        s_.skip_blank_page = c.skip_asked;
        s_.blank_page_param = c.param;
        auto ctrl = Make(false);
        const long th = GetThresh(c.param < 0 ? 30 : c.param, 8, 200, false);
        ASSERT_GT(th, 20);
        // Front counts decide the front, back counts the back.
        const long x = th + c.over - 20;
        ctrl->set_blankpage_info(x, 20, 0, 10000);
        ClearLog();
        EXPECT_EQ(c.skip, ctrl->skip_page(kFrontSide));
        EXPECT_FALSE(ctrl->skip_page(kBackSide));
        const Strings t = Texts();
        ASSERT_GE(t.size(), 2u);
        EXPECT_EQ("CLLiPmCtrlTamor::skip_page() start", t[0]);
        if (c.skip_asked)
            EXPECT_EQ("CLLiPmCtrlTamor::skip_page() end " + std::string(c.skip ? "skip" : "not skip") + " (th, num)=(" +
                          std::to_string(th) + ", " + std::to_string(x + 20) + ")",
                      t[1]);
        else
            EXPECT_EQ("CLLiPmCtrlTamor::skip_page() end not skip", t[1]);
    }
}

TEST_F(CtrlTest, RotationAndPatchCodeFromWhatThePipelineFound)
{
    auto ctrl = Make(false);
    const struct {
        int angle;
        long code;
    } angles[] = {{90, 1}, {180, 2}, {270, 3}, {-90, 3}, {45, 0}, {0, 0}, {-180, 0}};
    for (const auto& a : angles) {
        ctrl->side_records(kBackSide).direction.nDeg = a.angle;
        ClearLog();
        EXPECT_EQ(a.code, ctrl->get_angle_of_rotation(kBackSide)) << a.angle;
        EXPECT_EQ((Strings{"CLLiPmCtrlTamor::get_angle_of_rotation(1) start", "angle is " + std::to_string(a.angle),
                           "CLLiPmCtrlTamor::get_angle_of_rotation() end " + std::to_string(a.code)}),
                  Texts());
        EXPECT_EQ(0, ctrl->get_angle_of_rotation(kFrontSide));
    }
    const struct {
        unsigned long detected;
        long type;
    } patches[] = {{1, 1}, {2, 2}, {4, 3}, {8, 4}, {16, 5}, {32, 6}, {3, 0}, {64, 0}, {0, 0}, {0xFFFFFFFFul, 0}};
    for (const auto& p : patches) {
        ctrl->side_records(kFrontSide).patch.uiDetected = p.detected;
        EXPECT_EQ(p.type, ctrl->get_patchcode_type(kFrontSide)) << p.detected;
        EXPECT_EQ(0, ctrl->get_patchcode_type(kBackSide));
    }
}

// The whole-page operations on gray pages of the scanner's form: a batch
// page of one side and of two, and a prescan replay, generic and folio.
// (Two sides are cut by the sensors' offset, 100 lines at 300 dpi.)
TEST_F(CtrlTest, WholePageOperationsRunThePipeline)
{
    s_ = SmallSide(48, 240, 1);
    struct Case {
        const char* entry;
        std::function<bool(CLLiPmCtrlTamor&, CImg (&)[2], CImg (&)[2])> run;
        int outputs;
    } cases[] = {
        {"FilterSimplex",
         [](CLLiPmCtrlTamor& c, CImg(&in)[2], CImg(&out)[2]) {
             c.init1(&in[0]);
             return c.SimplexFilter(&out[0], &in[0]);
         },
         1},
        {"FilterDuplex",
         [](CLLiPmCtrlTamor& c, CImg(&in)[2], CImg(&out)[2]) {
             c.init1(in);
             return c.DuplexFilter(&out[0], &out[1], &in[0], &in[1]);
         },
         2},
        {"NormalFilterSimplex",
         [](CLLiPmCtrlTamor& c, CImg(&in)[2], CImg(&out)[2]) {
             c.init2(&in[0]);
             return c.NormalFilter(&out[0], &in[0]);
         },
         1},
        {"NormalFilterFolio",
         [](CLLiPmCtrlTamor& c, CImg(&in)[2], CImg(&out)[2]) {
             c.init2(&in[0]);
             return c.FolioFilter(&out[0], &in[0]);
         },
         1},
    };
    for (const Case& c : cases) {
        const std::string entry = c.entry;
        SCOPED_TRACE(entry);
        auto ctrl = Make(false);
        CImg in[2], out[2];
        for (CImg& page : in)
            ASSERT_TRUE(page.createImg(48, 240, 8, 1, Qor::IMG_ORDER_PIXEL, 300, 300));
        ClearLog();
        EXPECT_TRUE(c.run(*ctrl, in, out));
        for (int i = 0; i < c.outputs; ++i) {
            ASSERT_FALSE(out[i].isNull()) << i;
            EXPECT_EQ(8, filterkit::Info(out[i]).lBps);
        }
        const Strings t = From(entry + "() start");
        ASSERT_FALSE(t.empty());
        EXPECT_EQ(entry + "() end", t.back());
        for (const std::string& line : t)
            EXPECT_EQ(std::string::npos, line.find("error")) << line;
    }
}

// The scanner delivers a gray page for a gray or black-and-white request
// and applies none of the image options itself.  An option whose step
// cannot take the page's form (a colour step on a gray page, a binary
// clean-up on a page that is not 1-bit) must fail neither a batch page nor
// a prescan replay: it is left out and the page comes out as asked.  On a
// page that can take it the option stays.
TEST_F(CtrlTest, PageOptionsItsFormCannotTakeAreLeftOut)
{
    using Set = std::function<void(tagLLIPMCTRL_SETTINGS&)>;
    const struct Case {
        const char* name;
        long scan_spp, app_spp, app_bps;
        Set set;
        bool kept; // the step stays attached
    } cases[] = {
        {"drop-out, gray", 1, 1, 8, [](tagLLIPMCTRL_SETTINGS& s) { s.dropout[0] = s.dropout[1] = 1; }, false},
        {"drop-out, black and white", 1, 1, 1, [](tagLLIPMCTRL_SETTINGS& s) { s.dropout[0] = s.dropout[1] = 2; },
         false},
        {"colour emphasis, gray", 1, 1, 8,
         [](tagLLIPMCTRL_SETTINGS& s) { s.coloremphasis[0] = s.coloremphasis[1] = 3; }, false},
        {"bleed-through, gray", 1, 1, 8, [](tagLLIPMCTRL_SETTINGS& s) { s.erase_bleedthrough[0] = true; }, false},
        {"automatic colour, gray", 1, 1, 8,
         [](tagLLIPMCTRL_SETTINGS& s) {
             s.auto_colormode = true;
             s.auto_colormode_type = 5;
         },
         false},
        {"dot and notch erasure, colour", 3, 3, 8,
         [](tagLLIPMCTRL_SETTINGS& s) { s.dot_erasure = s.notch_erasure = true; }, false},
        {"text clean-up, gray", 1, 1, 8, [](tagLLIPMCTRL_SETTINGS& s) { s.ftf = 3; }, false},
        {"drop-out, colour", 3, 3, 8, [](tagLLIPMCTRL_SETTINGS& s) { s.dropout[0] = s.dropout[1] = 1; }, true},
        {"dot erasure, black and white", 1, 1, 1, [](tagLLIPMCTRL_SETTINGS& s) { s.dot_erasure = true; }, true},
    };
    enum Run {
        BATCH_FRONT,
        BATCH_BACK,
        REPLAY
    };
    for (const Case& c : cases) {
        for (Run run : {BATCH_FRONT, BATCH_BACK, REPLAY}) {
            SCOPED_TRACE(std::string(c.name) + (run == BATCH_FRONT  ? ", front"
                                                : run == BATCH_BACK ? ", back"
                                                                    : ", replay"));
            s_ = SmallSide(64, 80, c.scan_spp);
            s_.spp_application = c.app_spp;
            s_.bps_application = c.app_bps;
            c.set(s_);
            auto ctrl = Make();
            CImg page;
            ASSERT_TRUE(page.createImg(0, 0, 64, 80, 64 * c.scan_spp, 8, c.scan_spp, Qor::IMG_ORDER_PIXEL, 300, 300));
            auto& in = filterkit::Info(page);
            for (long i = 0; i < 64 * 80 * c.scan_spp; ++i)
                in.lpImage[i] = static_cast<unsigned char>(i * 7 % 251);
            if (run == REPLAY) {
                ctrl->init2(&page);
            } else {
                ctrl->set_side(run == BATCH_BACK ? kBackSide : kFrontSide);
                ctrl->init1(&page);
            }
            const auto& n = ctrl->simplex_info().normal_filter_info;
            const bool attached = n.pDropOutColorInfo != nullptr || n.pEmphasisColorInfo != nullptr ||
                                  n.pEraseBackPageInfo != nullptr || n.pDetectColorOrGrayInfo != nullptr ||
                                  n.pBinIPFilterInfo != nullptr || n.pEPubFilterInfo != nullptr;
            EXPECT_EQ(c.kept, attached);
            CImg out;
            ASSERT_TRUE(run == REPLAY ? ctrl->NormalFilter(&out, &page) : ctrl->SimplexFilter(&out, &page));
            EXPECT_EQ(c.app_bps, filterkit::Info(out).lBps);
            EXPECT_EQ(c.app_spp, filterkit::Info(out).lSpp);
        }
    }
}
} // namespace llipm_ctrl_tamor_test
