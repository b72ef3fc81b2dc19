// The model pipeline's four-point and unusual-direction steps: the records
// the pipeline hands their filters, and generated pages through the entry
// functions with the real detector: a one-sided JPEG page at 3 degrees,
// whole and in bands, with automatic size; a two-sided pair and a page in
// a carrier sleeve; a page fed the other way round.  Corners must lie
// within 2 mm of the generated sheet's (3 mm in a sleeve).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QorIp/core/QorLogger.h"
#include "llipm/geometry/CorrectUnusualScanningDirection.h"
#include "llipm/geometry/Detect4Points.h"
#include "llipm/model/LLiPmCtrlTamor.h"
#include "llipm/model/SpecialFilter.h"
#include "support/BareJpeg.h"
#include "support/TempRoot.h"
#include "vs/Command/StreamCmd.h"
#include "vs/Tamor_LLiPm/ModelEntries.h"
#include "vs/support/FilterTestKit.h"
#include "vs/support/FoundCorners.h"
#include "vs/support/SyntheticPage.h"

using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;
using namespace Qor::LLiPm::Tamor;

// A namespace of the file's own: it builds in one unit with other tests.
namespace four_point_chain_test {

using qortest::PageSpec;
using qortest::ShadowSide;
using qortest::SyntheticPage;

constexpr unsigned long kJpegStream = 3;

tagIMAGEINFO& ImgInfo(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

// The pipeline with its four-point and unusual-direction controllers open.
class ChainWithSteps : public CSpecialFilter {
public:
    using CSpecialFilter::m_correctUnusualScanningDirection;
    using CSpecialFilter::m_detect4Points;
    using CSpecialFilter::m_detect4PointsDuplex;
};

// Filters that keep the record the pipeline gives them and do nothing.
template <class T> class Keeps : public T {
public:
    RTN setInfo(CImg&, void* record) override
    {
        std::memcpy(&seen, record, sizeof seen);
        ++calls;
        return RTN_OK;
    }
    RTN setInfoFirst(CImg& image, void* record) override { return setInfo(image, record); }
    RTN setInfoLast(CImg& image, void* record) override { return setInfo(image, record); }
    RTN IP(CImg&) override { return RTN_OK; }
    RTN IPLast(CImg&) override { return RTN_OK; }
    typename T::INFO seen{};
    int calls = 0;
};

tagFILTERSIMPLEXINFO Simplex(long width, long height, long spp, unsigned long order, long dpi)
{
    tagFILTERSIMPLEXINFO r{};
    r.ulSize = sizeof r;
    r.input_image = filterkit::Description(width, height, spp, order, dpi);
    r.output_image = filterkit::Description(width, height, spp, IMG_ORDER_PIXEL, dpi);
    r.normal_filter_info.ulSize = kNormalFilterInfoV5;
    r.special_filter_info.ulSize = sizeof(tagSPECIALFILTERINFO);
    return r;
}

tagFILTERDUPLEXINFO Duplex(long width, long height, long spp, long dpi)
{
    const tagFILTERSIMPLEXINFO s = Simplex(width, height, spp, IMG_ORDER_PIXEL, dpi);
    tagFILTERDUPLEXINFO r{};
    r.ulSize = sizeof r;
    r.input_image = s.input_image;
    r.output_image = s.output_image;
    r.normal_filter_info_front = r.normal_filter_info_back = s.normal_filter_info;
    r.special_filter_info_front = r.special_filter_info_back = s.special_filter_info;
    return r;
}

tagDETECT4POINTSINFO Points()
{
    tagDETECT4POINTSINFO d{};
    d.ulSize = kDetect4PointsInfoSize;
    return d;
}

// A generated page as an 8-bit image in pixel order (lines [from, from +
// count) of it).
CImg Raw(const SyntheticPage& p, long from = 0, long count = -1)
{
    if (count < 0)
        count = p.height;
    CImg img;
    if (count == 0)
        return img;
    EXPECT_TRUE(img.createImg(p.width, count, p.sync, 8, p.bpp / 8, IMG_ORDER_PIXEL, p.xdpi, p.ydpi));
    std::memcpy(ImgInfo(img).lpImage, p.bytes.data() + from * p.sync, static_cast<size_t>(count * p.sync));
    return img;
}

CImg Jpeg(const SyntheticPage& p)
{
    const std::vector<unsigned char> stream = qortest::BareEncode(
        p.bytes.data(), static_cast<int>(p.width), static_cast<int>(p.height), static_cast<int>(p.bpp / 8), p.sync, 92);
    CImg img;
    EXPECT_TRUE(img.createJpg(p.width, 8, p.bpp / 8, p.xdpi, p.ydpi, stream.size()));
    std::memcpy(ImgInfo(img).lpImage, stream.data(), stream.size());
    return img;
}

PageSpec A5(double angle, long dpi)
{
    PageSpec spec;
    spec.xdpi = spec.ydpi = dpi;
    spec.paper = {148, 210, angle, -1, -1};
    spec.shadow = ShadowSide::Leading;
    return spec;
}

// The corners within mm of the sheet's moved up by shiftLines.
void ExpectCorners(const tagDETECT4POINTSINFO& d, const qortest::SheetAnswer& sheet, long dpi, double mm,
                   const char* side, long shiftLines = 0)
{
    const Qor::tagPOINT pts[4] = {d.LeftTop, d.RightTop, d.LeftBottom, d.RightBottom};
    EXPECT_LE(qortest::WorstCornerMm(sheet, pts, dpi, dpi, static_cast<double>(shiftLines)), mm)
        << side << " " << qortest::PointsText(pts);
}

class FourPointChain : public testing::Test {
protected:
    FourPointChain() { qortest::Touch(root("/tmp/LLiPm.log")); }
    bool Logged(const std::string& line)
    {
        for (const std::string& l : qortest::ReadLines(root("/tmp/LLiPm.log")))
            if (l == line)
                return true;
        return false;
    }
    qortest::TempRoot root;
};

// ---------------------------------------------------------------- records

TEST_F(FourPointChain, OneSidedRecordsOfEachSide)
{
    tagDETECT4POINTSINFO points = Points();
    tagFEEDINGDIRECTIONINFO turned{sizeof(tagFEEDINGDIRECTIONINFO), kFeedingTurned, 100, 0, 0};
    tagFEEDINGDIRECTIONINFO usual{sizeof(tagFEEDINGDIRECTIONINFO), 0, 100, 0, 0};
    struct Case {
        tagSIDE side;
        tagFEEDINGDIRECTIONINFO* feed;
        long shadow;
        unsigned char baseBack;
    };
    for (const Case& c : {Case{SIDE_FRONT, nullptr, 1, 0}, Case{SIDE_BACK, &usual, 0, 0},
                          Case{SIDE_FRONT, &turned, 1, 1}, Case{SIDE_BACK, &turned, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << c.side << " " << (c.feed ? c.feed->ulDirection : 0));
        tagFILTERDUPLEXINFO r = Duplex(64, 48, 3, 300);
        r.special_filter_info_front.pDetect4PointsInfo = r.special_filter_info_back.pDetect4PointsInfo = &points;
        r.special_filter_info_front.pFeedingDirectionInfo = r.special_filter_info_back.pFeedingDirectionInfo = c.feed;
        ChainWithSteps f;
        auto kept = std::make_unique<Keeps<CDetect4Points>>();
        Keeps<CDetect4Points>* seen = kept.get();
        f.m_detect4Points[c.side].create(std::move(kept), IP_MODE_HOLD_LINES2);
        CImg img;
        ASSERT_TRUE(img.createImg(64, 48, 8, 3, IMG_ORDER_PIXEL, 300, 300));
        ASSERT_EQ(RTN_OK, f.setInfo(img, &r));
        ASSERT_EQ(RTN_OK, f.execDetect4Points(img, c.side, IMAGE_STATE_PAGE));
        ASSERT_EQ(1, seen->calls);
        const CDetect4Points::INFO& s = seen->seen;
        EXPECT_EQ(kDetect4PointsParamSize, s.ulSize);
        EXPECT_EQ(&points, s.pDetect4PointsInfo);
        for (const Qor::tagPOINT& p : s.sensorPos)
            EXPECT_TRUE(p.x == -1 && p.y == -1);
        EXPECT_EQ(64, s.lWidth);
        EXPECT_EQ(48, s.lHeight);
        EXPECT_EQ(c.shadow, s.shadowID);
        EXPECT_EQ(c.baseBack, s.bIsBaseBack);
        EXPECT_EQ(0, s.bIsBackBlack);
    }
}

// The two-sided record; the carrier flag is the back record's, read only
// from a record long enough to hold it.
TEST_F(FourPointChain, TwoSidedRecordAndItsCarrierFlag)
{
    tagFEEDINGDIRECTIONINFO turned{sizeof(tagFEEDINGDIRECTIONINFO), kFeedingTurned, 100, 0, 0};
    struct Case {
        unsigned char frontFlag, backFlag;
        unsigned long backSize;
        unsigned char carrier;
    };
    const Case cases[] = {
        {0, 0, kDetect4PointsInfoSize, 0},        {0, 1, kDetect4PointsInfoSize, 1},
        {1, 0, kDetect4PointsInfoSize, 0}, // the front's flag alone does not count
        {1, 1, kDetect4PointsInfoCarrierSize, 1}, {1, 1, kDetect4PointsInfoTrimSize, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.frontFlag) << int(c.backFlag) << " " << c.backSize);
        tagDETECT4POINTSINFO front = Points(), back = Points();
        front.bCarrierSheetMode = c.frontFlag;
        back.bCarrierSheetMode = c.backFlag;
        back.ulSize = c.backSize;
        tagFILTERDUPLEXINFO r = Duplex(64, 48, 3, 300);
        r.special_filter_info_front.pDetect4PointsInfo = &front;
        r.special_filter_info_back.pDetect4PointsInfo = &back;
        r.special_filter_info_back.pFeedingDirectionInfo = &turned;
        ChainWithSteps f;
        auto kept = std::make_unique<Keeps<CDetect4PointsDuplex>>();
        Keeps<CDetect4PointsDuplex>* seen = kept.get();
        f.m_detect4PointsDuplex.create(std::move(kept), IP_MODE_HOLD_LINES2);
        CImg img, backImg;
        ASSERT_TRUE(img.createImg(64, 48, 8, 3, IMG_ORDER_PIXEL, 300, 300));
        ASSERT_EQ(RTN_OK, f.setInfo(img, &r));
        ASSERT_EQ(RTN_OK, f.execDetect4PointsDuplex(img, backImg, IMAGE_STATE_PAGE));
        ASSERT_EQ(1, seen->calls);
        const CDetect4PointsDuplex::INFO& s = seen->seen;
        EXPECT_EQ(kDetect4PointsDuplexParamSize, s.ulSize);
        EXPECT_EQ(&front, s.pFrontInfo);
        EXPECT_EQ(&back, s.pBackInfo);
        EXPECT_EQ(-1, s.sensorPos[1].x);
        EXPECT_EQ(64, s.lWidth);
        EXPECT_EQ(48, s.lHeight);
        EXPECT_EQ(&backImg, s.pBackImage);
        EXPECT_EQ(-100, s.duplex_offset); // -8500 um at 300 dpi
        EXPECT_EQ(1, s.shadowID);
        EXPECT_EQ(0, s.bIsBaseBack[0]);
        EXPECT_EQ(1, s.bIsBaseBack[1]);
        EXPECT_EQ(c.carrier, s.bCarrierSheetMode);
    }
    // Without both records the step is off.
    tagDETECT4POINTSINFO front = Points();
    tagFILTERDUPLEXINFO r = Duplex(64, 48, 3, 300);
    r.special_filter_info_front.pDetect4PointsInfo = &front;
    ChainWithSteps f;
    CImg img, backImg;
    ASSERT_EQ(RTN_OK, f.setInfo(img, &r));
    EXPECT_EQ(RTN_OK, f.execDetect4PointsDuplex(img, backImg, IMAGE_STATE_PAGE));
    EXPECT_FALSE(f.m_detect4PointsDuplex.hasFilter());
}

// The turn by 180 degrees for either side with the front's length and the
// side's own margins; a side without its own record ends the page.
TEST_F(FourPointChain, UnusualDirectionRecordAndTheMissingBackRecord)
{
    tagDETECT4POINTSINFO points = Points();
    tagREMOVESHADOWINFO shadow{sizeof(tagREMOVESHADOWINFO), 100, 3, 4};
    tagFEEDINGDIRECTIONINFO front{sizeof(tagFEEDINGDIRECTIONINFO), kFeedingTurned, 3000, 5, 6};
    tagFEEDINGDIRECTIONINFO back{sizeof(tagFEEDINGDIRECTIONINFO), kFeedingTurned, 2000, 7, 8};
    tagFILTERDUPLEXINFO r = Duplex(64, 48, 3, 300);
    r.normal_filter_info_back.bAutoSize = 1;
    r.special_filter_info_front.pFeedingDirectionInfo = &front;
    r.special_filter_info_back.pFeedingDirectionInfo = &back;
    r.special_filter_info_back.pDetect4PointsInfo = &points;
    r.special_filter_info_back.pRemoveShadowInfo = &shadow;
    auto f = std::make_unique<ChainWithSteps>();
    auto kept = std::make_unique<Keeps<CCorrectUnusualScanningDirection>>();
    Keeps<CCorrectUnusualScanningDirection>* seen = kept.get();
    f->m_correctUnusualScanningDirection[SIDE_BACK].create(std::move(kept), IP_MODE_WHOLE_PAGE);
    CImg img;
    ASSERT_TRUE(img.createImg(64, 48, 8, 3, IMG_ORDER_PIXEL, 300, 300));
    ASSERT_EQ(RTN_OK, f->setInfo(img, &r));
    ASSERT_EQ(RTN_OK, f->execCorrectUnusualScanningDirection(img, SIDE_BACK, IMAGE_STATE_PAGE));
    const CCorrectUnusualScanningDirection::INFO& s = seen->seen;
    EXPECT_EQ(CCorrectUnusualScanningDirection::MODE_FRONT_180, s.lMode);
    EXPECT_EQ(3000, s.lLength);
    EXPECT_EQ(7, s.lTopMargin);
    EXPECT_EQ(8, s.lBottomMargin);
    EXPECT_EQ(&points, s.pDetect4PointsInfo);
    EXPECT_EQ(&shadow, s.pRemoveShadowInfo);
    EXPECT_EQ(1, s.bAutoSize);

    // The front's record without the back's: the back side's step refuses,
    // and the page through the pipeline ends there.
    r.special_filter_info_back.pFeedingDirectionInfo = nullptr;
    r.special_filter_info_back.pDetect4PointsInfo = nullptr;
    r.normal_filter_info_back.bAutoSize = 0;
    tagPROCESSMODEINFO collected{sizeof(tagPROCESSMODEINFO), PROCESS_MODE_COLLECTED};
    r.special_filter_info_front.pProcessModeInfo = &collected;
    r.input_image.lHeight = r.output_image.lHeight = 400; // room for the offset cut
    CImg frontIn, backIn, frontOut, backOut;
    ASSERT_TRUE(frontIn.createImg(64, 400, 8, 3, IMG_ORDER_PIXEL, 300, 300));
    ASSERT_TRUE(backIn.createImg(64, 400, 8, 3, IMG_ORDER_PIXEL, 300, 300));
    EXPECT_EQ(RTN_PAR, FilterDuplex(frontOut, backOut, frontIn, backIn, &r));
    EXPECT_TRUE(frontOut.isNull());
    f.reset(); // closes the log
    EXPECT_TRUE(Logged("CSpecialFilter::execCorrectUnusualScanningDirection return RTN_PAR. "
                       "(no feeding-direction record for side 1)"));
}

// ---------------------------------------------------------------- pages

// The slant the detector reads on a page: the page laid on the platen with
// a margin around it and run through the one-sided filter whole.
double SlantOnPlaten(CImg& page, tagDETECT4POINTSINFO& found)
{
    const tagIMAGEINFO& in = ImgInfo(page);
    const long margin = in.lXResolution / 4;
    CImg platen;
    EXPECT_TRUE(platen.createImg(in.lWidth + 2 * margin, in.lHeight + 2 * margin, 8, 1, IMG_ORDER_PIXEL,
                                 in.lXResolution, in.lYResolution));
    tagIMAGEINFO& out = ImgInfo(platen);
    std::memset(out.lpImage, 200, out.tImageSize);
    for (long y = 0; y < in.lHeight; ++y)
        std::memcpy(out.lpImage + (y + margin) * out.lSync + margin, in.lpImage + y * in.lSync,
                    static_cast<size_t>(in.lWidth));
    // The sheet's shadow along its leading edge.
    std::memset(out.lpImage + (margin - 2) * out.lSync + margin, 60, static_cast<size_t>(in.lWidth));
    std::memset(out.lpImage + (margin - 1) * out.lSync + margin, 60, static_cast<size_t>(in.lWidth));
    found = Points();
    CDetect4Points::INFO info{};
    info.ulSize = sizeof info;
    info.pDetect4PointsInfo = &found;
    info.sensorPos[0] = info.sensorPos[1] = {-1, -1};
    info.lWidth = out.lWidth;
    info.lHeight = out.lHeight;
    info.shadowID = 1;
    CDetect4Points detector;
    EXPECT_EQ(RTN_OK, detector.IPInterface(platen, &info));
    return qortest::SlantDegrees(found.vectorSlant, out.lXResolution, out.lYResolution);
}

// A one-sided page at 3 degrees, as the scanner's JPEG stream, through the
// whole pipeline: its corners; with automatic size the page is cut to the
// document's rectangle; with deskew and automatic size it comes out
// straight in the paper's size.  Process mode 0 stops before the
// detection.
TEST_F(FourPointChain, OneSidedJpegPage)
{
    const SyntheticPage page = qortest::DrawPage(A5(3, 200));
    struct Case {
        const char* name;
        bool autoSize, deskew;
        tagPROCESSMODEINFO* mode;
    };
    tagPROCESSMODEINFO decompress{sizeof(tagPROCESSMODEINFO), PROCESS_MODE_DECOMPRESS};
    for (const Case& c : {Case{"corners", false, false, nullptr}, Case{"automatic size", true, false, nullptr},
                          Case{"deskew", true, true, nullptr}, Case{"decompress only", false, false, &decompress}}) {
        SCOPED_TRACE(c.name);
        tagDETECT4POINTSINFO points = Points();
        points.LeftTop = {-7, -7};
        tagFILTERSIMPLEXINFO r = Simplex(page.width, page.height, 1, kJpegStream, page.xdpi);
        r.normal_filter_info.bAutoSize = c.autoSize ? 1 : 0;
        r.normal_filter_info.bSkewCorrection = c.deskew ? 1 : 0;
        r.special_filter_info.pDetect4PointsInfo = &points;
        r.special_filter_info.pProcessModeInfo = c.mode;
        std::unique_ptr<void, void (*)(void*)> handle(createLLiPm(), deleteLLiPm);
        CImg in = Jpeg(page), out;
        ASSERT_EQ(RTN_OK, FilterSimplex(handle.get(), out, in, &r));
        ASSERT_FALSE(out.isNull());
        if (c.mode != nullptr) {
            EXPECT_EQ(-7, points.LeftTop.x) << "no detection";
            EXPECT_EQ(page.height, ImgInfo(out).lHeight);
            continue;
        }
        ExpectCorners(points, page.paper, page.xdpi, 2.0, "front");
        EXPECT_LE(std::fabs(qortest::SlantDegrees(points.vectorSlant, page.xdpi, page.ydpi) - 3), 0.3);
        if (c.deskew) {
            const double mmX = page.xdpi / 25.4, mmY = page.ydpi / 25.4;
            EXPECT_NEAR(148, ImgInfo(out).lWidth / mmX, 2.0);
            EXPECT_NEAR(210, ImgInfo(out).lHeight / mmY, 2.0);
            tagDETECT4POINTSINFO straight{};
            EXPECT_LE(std::fabs(SlantOnPlaten(out, straight)), 0.3)
                << straight.vectorSlant.x << "," << straight.vectorSlant.y;
            // The sheet itself was found on the platen (not the platen).
            EXPECT_NEAR(148, (straight.rectDoc.right - straight.rectDoc.left) / mmX, 4.0);
            EXPECT_NEAR(210, (straight.rectDoc.bottom - straight.rectDoc.top) / mmY, 4.0);
        } else if (c.autoSize) {
            EXPECT_EQ(points.rectDoc.right - points.rectDoc.left, ImgInfo(out).lWidth);
            EXPECT_EQ(points.rectDoc.bottom - points.rectDoc.top, ImgInfo(out).lHeight);
        } else {
            EXPECT_EQ(page.width, ImgInfo(out).lWidth);
            EXPECT_EQ(page.height, ImgInfo(out).lHeight);
        }
    }
}

// The same page in bands on a pipeline handle, handed over collected, with
// an empty last band: the detector is fed band by band.
TEST_F(FourPointChain, OneSidedPageInBands)
{
    const SyntheticPage page = qortest::DrawPage(A5(-2, 200));
    tagDETECT4POINTSINFO points = Points();
    tagPROCESSMODEINFO collected{sizeof(tagPROCESSMODEINFO), PROCESS_MODE_COLLECTED};
    tagFILTERSIMPLEXINFO r = Simplex(page.width, page.height, 1, IMG_ORDER_PIXEL, page.xdpi);
    r.special_filter_info.pDetect4PointsInfo = &points;
    r.special_filter_info.pProcessModeInfo = &collected;
    std::unique_ptr<void, void (*)(void*)> handle(createLLiPm(), deleteLLiPm);
    long lines = 0;
    for (long y = 0;; y += 128) {
        const long h = std::max(0L, std::min(128L, page.height - y));
        CImg in = Raw(page, y, h), out;
        const RTN rc = y == 0   ? FilterSimplexFirst(handle.get(), out, in, &r)
                       : h == 0 ? FilterSimplexLast(handle.get(), out, in, &r)
                                : FilterSimplexMiddle(handle.get(), out, in, &r);
        ASSERT_EQ(RTN_OK, rc) << y;
        lines += out.isNull() ? 0 : ImgInfo(out).lHeight;
        if (h == 0)
            break;
    }
    EXPECT_EQ(page.height, lines);
    ExpectCorners(points, page.paper, page.xdpi, 2.0, "front");
}

// A front and back pair handed over as two collected images, and a page in
// a carrier sleeve (switched on by the back record's flag): both records.
TEST_F(FourPointChain, TwoSidedPairAndSleeve)
{
    for (bool sleeve : {false, true}) {
        SCOPED_TRACE(sleeve);
        PageSpec spec = A5(2, sleeve ? 150 : 200);
        if (sleeve) {
            spec.carrier = true;
            spec.sleeve = {216, 320, 0, -1, -1};
            spec.paper = {105, 148, -2, -1, -1};
            spec.marginMm = 10;
            spec.beltMm = 12;
        }
        // The sensors lie 8.5 mm apart: the back side's sheet comes that
        // much earlier, and the detector gives the front's corners as they
        // lie once the offset is cut off the front.
        const long offset = 8500 * spec.ydpi / 25400;
        const qortest::DuplexPages pages = qortest::DrawDuplex(spec, -offset);
        tagDETECT4POINTSINFO front = Points(), back = Points();
        if (sleeve) {
            front.Size = back.Size = {static_cast<int32_t>(std::lround(216 * spec.xdpi / 25.4)),
                                      static_cast<int32_t>(std::lround(320 * spec.ydpi / 25.4))};
            back.bCarrierSheetMode = 1;
        }
        tagPROCESSMODEINFO collected{sizeof(tagPROCESSMODEINFO), PROCESS_MODE_COLLECTED};
        tagFILTERDUPLEXINFO r = Duplex(pages.front.width, pages.front.height, 1, spec.xdpi);
        r.special_filter_info_front.pDetect4PointsInfo = &front;
        r.special_filter_info_back.pDetect4PointsInfo = &back;
        r.special_filter_info_front.pProcessModeInfo = &collected;
        CImg frontIn = Raw(pages.front), backIn = Raw(pages.back), frontOut, backOut;
        ASSERT_EQ(RTN_OK, FilterDuplex(frontOut, backOut, frontIn, backIn, &r));
        EXPECT_FALSE(frontOut.isNull());
        EXPECT_FALSE(backOut.isNull());
        const double mm = sleeve ? 3.0 : 2.0;
        ExpectCorners(front, pages.front.paper, spec.xdpi, mm, "front", offset);
        ExpectCorners(back, pages.back.paper, spec.xdpi, mm, "back");
    }
}

// A page fed the other way round: detected, then turned by 180 degrees
// with its four-point record; the page keeps the lines of its length.
TEST_F(FourPointChain, PageFedTheOtherWayRound)
{
    const SyntheticPage page = qortest::DrawPage(A5(3, 200));
    const long W = page.width;
    const long H = page.height - 20; // the length and margins cut 20 lines off
    tagDETECT4POINTSINFO points = Points();
    tagFEEDINGDIRECTIONINFO feed{sizeof(tagFEEDINGDIRECTIONINFO), kFeedingTurned, H - 10, 4, 6};
    tagPROCESSMODEINFO collected{sizeof(tagPROCESSMODEINFO), PROCESS_MODE_COLLECTED};
    tagFILTERSIMPLEXINFO r = Simplex(W, page.height, 1, IMG_ORDER_PIXEL, page.xdpi);
    r.output_image.lHeight = H;
    r.special_filter_info.pDetect4PointsInfo = &points;
    r.special_filter_info.pFeedingDirectionInfo = &feed;
    r.special_filter_info.pProcessModeInfo = &collected;
    std::unique_ptr<void, void (*)(void*)> handle(createLLiPm(), deleteLLiPm);
    CImg in = Raw(page), out;
    ASSERT_EQ(RTN_OK, FilterSimplex(handle.get(), out, in, &r));
    ASSERT_EQ(W, ImgInfo(out).lWidth);
    ASSERT_EQ(H, ImgInfo(out).lHeight);
    const long sync = ImgInfo(out).lSync;
    for (long y : {0L, H / 3, H - 1})
        for (long x : {0L, W / 2, W - 1})
            EXPECT_EQ(page.at(W - 1 - x, H - 1 - y), ImgInfo(out).lpImage[y * sync + x]) << x << "," << y;
    // The sheet's corners as they lie on the turned page.
    qortest::SheetAnswer turned = page.paper;
    for (auto& c : turned.corner) {
        c[0] = W - c[0];
        c[1] = H - c[1];
    }
    ExpectCorners(points, turned, page.xdpi, 2.0, "turned");
    EXPECT_LE(std::fabs(points.rectDoc.left - (W - page.paper.right)) * 25.4 / page.xdpi, 2.0);
    EXPECT_LE(std::fabs(points.rectDoc.top - (H - page.paper.bottom)) * 25.4 / page.ydpi, 2.0);
}

// The controller's four-point set-up, which no set-up of its own calls,
// called directly before the batch filter: the corners and the paper size
// go back to the scanner's blocks in its units (1/1200 inch here).
TEST_F(FourPointChain, ControllerSetUpGivesCornersAndPaperSize)
{
    const SyntheticPage page = qortest::DrawPage(A5(3, 200));
    tagLLIPMCTRL_SETTINGS s;
    s.width_application = s.width_scanner = page.width;
    s.length_application = s.length_scanner = page.height;
    s.xdpi_application = s.ydpi_application = s.xdpi_scanner = s.ydpi_scanner = page.xdpi;
    s.bps_application = s.bps_scanner = 8;
    s.spp_application = s.spp_scanner = 1;
    s.mud = 1200;
    s.autosize = true;
    CLLiPmCtrlTamor ctrl(nullptr, s, nullptr);
    CImg in = Raw(page), out;
    ctrl.set_side(ILLiPmCtrl::SIDE_FRONT);
    ctrl.init1(&in);
    ctrl.init_detect4points();
    ASSERT_TRUE(ctrl.SimplexFilter(&out, &in));
    EXPECT_EQ(page.width, ImgInfo(out).lWidth);

    const tagDETECT4POINTSINFO& found = ctrl.side_records(ILLiPmCtrl::SIDE_FRONT).points;
    ExpectCorners(found, page.paper, page.xdpi, 2.0, "front");
    auto units = [&](double pixels) { return static_cast<long>(pixels * 1200 / page.xdpi); };
    CStreamCmd points(CStreamCmd::TYPE_AREA_INFORMATION, CStreamCmd::ID_FOUR_POINTS_AFTER);
    ctrl.get_4points(ILLiPmCtrl::SIDE_FRONT, &points, nullptr);
    EXPECT_EQ(units(found.LeftTop.x), points.p4_upperleftx());
    EXPECT_EQ(units(found.LeftTop.y), points.p4_upperlefty());
    EXPECT_EQ(units(found.RightBottom.x), points.p4_lowerrightx());
    EXPECT_EQ(units(found.RightBottom.y), points.p4_lowerrighty());
    // Within 2 mm (94 units) of the sheet's own corners.
    EXPECT_NEAR(page.paper.corner[0][0] * 1200 / page.xdpi, points.p4_upperleftx(), 95);
    EXPECT_NEAR(page.paper.corner[2][1] * 1200 / page.ydpi, points.p4_lowerrighty(), 95);

    CStreamCmd margins(CStreamCmd::TYPE_AREA_INFORMATION, CStreamCmd::ID_MARGINS);
    CStreamCmd area(CStreamCmd::TYPE_AREA_INFORMATION, CStreamCmd::ID_IMAGE_AREA);
    ctrl.get_papersize(ILLiPmCtrl::SIDE_FRONT, &area, &margins);
    EXPECT_EQ(units(found.rectDoc.left), area.autosize_upperleftx());
    EXPECT_EQ(units(found.rectDoc.top), area.autosize_upperlefty());
    EXPECT_EQ(units(found.rectDoc.right - found.rectDoc.left), area.autosize_width());
    EXPECT_EQ(units(found.rectDoc.bottom - found.rectDoc.top), area.autosize_length());
    EXPECT_NEAR((page.paper.right - page.paper.left) * 1200 / page.xdpi, area.autosize_width(), 95);
}

} // namespace four_point_chain_test
