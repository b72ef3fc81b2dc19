// The model pipeline: its records and their checks, which steps a page
// reaches in each process mode, the settings the model steps build, the
// working-copy changes of the colour-or-gray decision, card scanning's
// turn, failures that end a page, and the entry functions on a handle and
// on the process-wide pipeline.  Expected values are worked by hand from
// the step tables.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "QorIp/core/QorLogger.h"
#include "llipm/filters/ColorGapCorrect.h"
#include "llipm/geometry/CutOut.h"
#include "llipm/filters/DetectColorOrGray.h"
#include "llipm/filters/DetectPatchCode.h"
#include "llipm/filters/DetectResolutionFilter.h"
#include "llipm/model/SRGBConversion.h"
#include "llipm/model/SRGBMatrix.h"
#include "llipm/geometry/MakePage.h"
#include "llipm/geometry/RmvShadow.h"
#include "llipm/calibration/Shading.h"
#include "llipm/geometry/SkewCorrection.h"
#include "llipm/model/SpecialFilter.h"
#include "llipm/model/WispenLogger.h"
#include "support/BareJpeg.h"
#include "support/TempRoot.h"
#include "vs/Tamor_LLiPm/ModelEntries.h"
#include "vs/Tamor_LLiPm/ModelPipeline.h"
#include "vs/support/FilterTestKit.h"

using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;
using namespace Qor::LLiPm::Tamor;
using filterkit::Bytes;
using filterkit::Data;
using filterkit::Info;

// A namespace of the file's own: it builds in one unit with other tests.
namespace special_filter_test {

// The default resolution of the test pages. The scaled values worked out below, such as margins
// halved at 150 dpi, start from it.
constexpr long kDpi = 300;
// The order Simplex writes into the input description. The two-sided banded test replaces it with
// IMG_ORDER_LINE because it feeds raw lines instead of a stream.
constexpr unsigned long kJpegOrder = 3;

// The pipeline with its record, back image and controllers open.
class OpenFilter : public CSpecialFilter {
public:
    using CSpecialFilter::m_chainInfo;
    using CSpecialFilter::m_collectArrayForSimplex;
    using CSpecialFilter::m_colorGapCorrect;
    using CSpecialFilter::m_cutOffset;
    using CSpecialFilter::m_cutOut;
    using CSpecialFilter::m_detectColorOrGray;
    using CSpecialFilter::m_detectRes;
    using CSpecialFilter::m_fixPage;
    using CSpecialFilter::m_imgBack;
    using CSpecialFilter::m_info;
    using CSpecialFilter::m_lVariant;
    using CSpecialFilter::m_makePage;
    using CSpecialFilter::m_patchCode;
    using CSpecialFilter::m_rmvShadow;
    using CSpecialFilter::m_shading;
    using CSpecialFilter::m_skewCorrection;
    using CSpecialFilter::m_sRGBConversion;
};

// Makes a one-sided record that setInfo accepts as it stands: each nested record carries its size,
// and the pointers and switches stay zero. A test then turns on just the step it is about.
tagFILTERSIMPLEXINFO Simplex(long width, long height, long spp, long dpi = kDpi)
{
    // Starting from zero matters, as a null pointer in the settings means that the step is not
    // asked for.
    tagFILTERSIMPLEXINFO r{};
    r.ulSize = sizeof r;
    r.input_image = filterkit::Description(width, height, spp, kJpegOrder, dpi);
    r.output_image = filterkit::Description(width, height, spp, IMG_ORDER_PIXEL, dpi);
    r.normal_filter_info.ulSize = kNormalFilterInfoV5;
    r.special_filter_info.ulSize = sizeof(tagSPECIALFILTERINFO);
    return r;
}

// Copies one Simplex record into both sides, so front and back start with equal settings and a
// test changes one of them to see a difference. The width is that of one side; a raw joined input
// image in these tests is twice as wide.
tagFILTERDUPLEXINFO Duplex(long width, long height, long spp)
{
    const tagFILTERSIMPLEXINFO s = Simplex(width, height, spp);
    tagFILTERDUPLEXINFO r{};
    r.ulSize = sizeof r;
    r.input_image = s.input_image;
    r.output_image = s.output_image;
    r.normal_filter_info_front = r.normal_filter_info_back = s.normal_filter_info;
    r.special_filter_info_front = r.special_filter_info_back = s.special_filter_info;
    return r;
}

// A page whose samples follow (x * 5 + y * 3), as a JPEG stream.
Bytes Stream(long width, long height, int spp)
{
    // Rows are packed without padding, so the row stride is width * spp in the fill as well as in
    // the call to the encoder.
    Bytes px(width * height * spp);
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width * spp; ++x)
            px[y * width * spp + x] = static_cast<unsigned char>(x * 5 + y * 3);
    // JPEG loses detail, so the formula gives only the input. Tests compare with what Decoded
    // makes of the same stream, not with x * 5 + y * 3.
    return qortest::BareEncode(px.data(), width, height, spp, width * spp, 90);
}

// Puts the bytes from "from" on, at most count of them, into a JPEG image. A start at or past the
// end leaves a null image, which is how the tests send an empty last piece. With a 1000-byte
// stream, from 753 and count 251 give the 247 bytes that are left. It returns void because a fatal
// gtest assertion needs that.
void StreamImage(CImg& img, const Bytes& stream, long width, long spp, std::size_t from = 0,
                 std::size_t count = std::string::npos)
{
    // The comparison comes first since the subtraction is unsigned and would wrap for a start past
    // the end. The default count, npos, is cut down here to the rest of the stream.
    count = from >= stream.size() ? 0 : std::min(count, stream.size() - from);
    if (count == 0) {
        img.deleteImg();
        return;
    }
    ASSERT_TRUE(img.createJpg(width, 8, spp, kDpi, kDpi, count));
    std::memcpy(Info(img).lpImage, stream.data() + from, count);
}

// Decodes with the test support's own decoder, so the expected samples do not come from the
// pipeline under test.
Bytes Decoded(const Bytes& stream)
{
    qortest::BareImage ref;
    qortest::BareDecode(stream.data(), stream.size(), ref);
    return ref.pixels;
}

// A page in pixel order, 8 bits, filled with value.
void Plain(CImg& img, long width, long height, long spp, unsigned char value, long dpi = kDpi)
{
    ASSERT_TRUE(img.createImg(width, height, 8, spp, IMG_ORDER_PIXEL, dpi, dpi));
    std::memset(Info(img).lpImage, value, Info(img).tImageSize);
}

// Rows whose samples hold their row number plus base.
void Rows(CImg& img, long width, long height, int base)
{
    ASSERT_TRUE(img.createImg(width, height, 8, 1, IMG_ORDER_PIXEL, kDpi, kDpi));
    for (long y = 0; y < height; ++y)
        std::memset(Info(img).lpImage + y * Info(img).lSync, (base + y) & 0xFF, width);
}

// A step's filter that keeps the record it was given and leaves the page.
template <class Filter, class Record> class Kept : public Filter {
public:
    // Copies the record's bytes, so the test can read them after the step has returned. Pointers
    // inside the copy still lead to the original objects. The step must hand over at least
    // sizeof(Record) bytes.
    RTN setInfo(CImg&, void* record) override
    {
        std::memcpy(&seen, record, sizeof seen);
        return RTN_OK;
    }
    // Success without touching the page keeps the test on the record that the step built, apart
    // from what the real filter would do with it.
    RTN IP(CImg&) override { return RTN_OK; }
    // Zero until setInfo is called, so a size word of 0 afterwards shows that the step did not
    // run.
    Record seen{};
};

// A detector that keeps its record and answers what the test sets through
// the record's result pointer.
template <class Filter, class Record, int32_t* Record::*Result> class Answering : public Kept<Filter, Record> {
public:
    explicit Answering(int32_t answer) : answer(answer) {}
    // Writes through the pointer kept by setInfo, so setInfo has to come first; before it the
    // pointer in the zeroed record is null. The step then reads the answer as if a real detector
    // had found it.
    RTN IP(CImg&) override
    {
        *(this->seen.*Result) = answer;
        return RTN_OK;
    }
    int32_t answer;
};
using FixedColorOrGray = Answering<CDetectColorOrGray, CDetectColorOrGray::INFO, &CDetectColorOrGray::INFO::plResult>;
using FixedResolution = Answering<CDetectRes, tagDETECTRESINFO, &tagDETECTRESINFO::plResolution>;
using KeptSRGB = Kept<CSRGBConversion, tagSRGBCONVERSIONINFO>;
using KeptSkew = Kept<CSkewCorrection, CSkewCorrection::INFO>;
using KeptShadow = Kept<CRmvShadow, CRmvShadow::INFO>;

// Every test in a private root, the image-side log on.
class SpecialFilterTest : public testing::Test {
protected:
    // The log file has to exist before a pipeline is made, because the logger opens only when it
    // finds its file. The root member is already built when this body runs.
    SpecialFilterTest() { qortest::Touch(root("/tmp/LLiPm.log")); }
    std::vector<std::string> LogLines() { return qortest::ReadLines(root("/tmp/LLiPm.log")); }
    // Reads the file anew on each call and compares whole lines, so a message with other numbers
    // or extra text does not count.
    bool Logged(const std::string& line)
    {
        for (const std::string& l : LogLines())
            if (l == line)
                return true;
        return false;
    }
    qortest::TempRoot root;
};

// A record is known by its size word, and only the exact one-sided and two-sided sizes pass. Each
// refusal also leaves a line in the log.
TEST_F(SpecialFilterTest, RefusesANullRecordAndEveryOtherSize)
{
    {
        // The block ends the filter's life before the log is read.
        OpenFilter f;
        CImg img;
        EXPECT_EQ(RTN_PAR, f.setInfo(img, nullptr));
        const unsigned long word = sizeof(unsigned long);
        // One word too short and one too long for each of the two valid sizes, so neither a "less
        // than" nor an "at least" test in setInfo would pass.
        for (unsigned long size : {sizeof(tagFILTERSIMPLEXINFO) - word, sizeof(tagFILTERSIMPLEXINFO) + word,
                                   sizeof(tagFILTERDUPLEXINFO) - word, sizeof(tagFILTERDUPLEXINFO) + word}) {
            // The buffer is as long as the size it claims, and the size word goes at its start,
            // where the pipeline looks for it. The rest stays zero.
            std::vector<unsigned char> record(size);
            std::memcpy(record.data(), &size, sizeof size);
            EXPECT_EQ(RTN_PAR, f.setInfoFirst(img, record.data())) << size;
        }
    }
    EXPECT_TRUE(Logged("CSpecialFilter::setInfo return RTN_PAR. (lpInfo == 0)"));
    // The calls above went through setInfoFirst, yet the line names setInfo. The smallest and the
    // largest of the four sizes are looked up.
    for (unsigned long size : {sizeof(tagFILTERSIMPLEXINFO) - sizeof(long), sizeof(tagFILTERDUPLEXINFO) + sizeof(long)})
        EXPECT_TRUE(
            Logged("CSpecialFilter::setInfo return RTN_PAR. (" + std::to_string(size) + " is not match info sizes.)"))
            << size;
}

// The pipeline works on a two-sided layout inside, so a one-sided record is spread over both
// halves. Later steps can then read the settings by side without asking which kind of record came
// in.
TEST_F(SpecialFilterTest, OneSidedRecordGivesBothSidesTheSameSettings)
{
    tagGRAYTOBINARYINFO bin{kGrayToBinarySettingSize, 0, 128, 0};
    tagREMOVESHADOWINFO shadow{sizeof(tagREMOVESHADOWINFO), 100, 3, 4};
    tagFILTERSIMPLEXINFO r = Simplex(8, 8, 1);
    r.normal_filter_info.pGrayToBinaryInfo = &bin;
    r.special_filter_info.pRemoveShadowInfo = &shadow;
    OpenFilter f;
    CImg img;
    ASSERT_EQ(RTN_OK, f.setInfo(img, &r));
    // The inner record has two halves but keeps the caller's one-sided size, which still tells the
    // two kinds of page apart.
    EXPECT_EQ(sizeof(tagFILTERSIMPLEXINFO), f.m_info.ulSize);
    // A byte comparison covers the pointers too: both sides refer to the caller's own records, not
    // to separate copies.
    EXPECT_EQ(0, std::memcmp(&f.m_info.normal_filter_info_front, &f.m_info.normal_filter_info_back,
                             sizeof(tagNORMALFILTERINFO)));
    EXPECT_EQ(0, std::memcmp(&f.m_info.special_filter_info_front, &f.m_info.special_filter_info_back,
                             sizeof(tagSPECIALFILTERINFO)));
    EXPECT_EQ(&shadow, f.m_info.special_filter_info_back.pRemoveShadowInfo);
    // The working copy for the generic steps is filled on both sides as well.
    EXPECT_EQ(&bin, f.m_chainInfo.normal_filter_info_back.pGrayToBinaryInfo);
    EXPECT_EQ(0u, f.m_info.bFolio);
}

// setInfo refuses settings whose steps would lack their input. Automatic size and deskew each need
// the four-point record; card scanning needs that and the feeding direction.
TEST_F(SpecialFilterTest, AutomaticSizeDeskewAndCardScanNeedTheirRecords)
{
    tagDETECT4POINTSINFO points{};
    points.ulSize = kDetect4PointsInfoSize;
    tagFEEDINGDIRECTIONINFO feed{sizeof(tagFEEDINGDIRECTIONINFO), 0, 0, 0, 0};
    struct Case {
        bool autoSize, skew;
        unsigned long card;
        bool points, feed;
        RTN expected;
    };
    // Columns: automatic size, deskew, card scan, four points given, feeding direction given,
    // answer. Card scanning counts by its low byte: 0x100 is off and passes without records, while
    // 0x101 is on and is refused.
    const Case cases[] = {
        {false, false, 0, false, false, RTN_OK},      {true, false, 0, false, false, RTN_PAR},
        {false, true, 0, false, false, RTN_PAR},      {true, true, 0, true, false, RTN_OK},
        {false, false, 1, true, false, RTN_PAR},      {false, false, 1, false, true, RTN_PAR},
        {false, false, 1, true, true, RTN_OK},        {false, false, 0x100, false, false, RTN_OK}, // high byte only
        {false, false, 0x101, false, false, RTN_PAR},
    };
    for (const Case& c : cases) {
        // The settings go to one side and the other keeps its plain defaults, so a refusal for the
        // back shows that setInfo looks beyond the front.
        for (bool back : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.autoSize << c.skew << c.card << c.points << c.feed << back);
            tagFILTERDUPLEXINFO r = Duplex(8, 8, 1);
            tagNORMALFILTERINFO& s = back ? r.normal_filter_info_back : r.normal_filter_info_front;
            tagSPECIALFILTERINFO& m = back ? r.special_filter_info_back : r.special_filter_info_front;
            s.bAutoSize = c.autoSize;
            s.bSkewCorrection = c.skew;
            m.bCardScan = c.card;
            m.pDetect4PointsInfo = c.points ? &points : nullptr;
            m.pFeedingDirectionInfo = c.feed ? &feed : nullptr;
            OpenFilter f;
            CImg img;
            EXPECT_EQ(c.expected, f.setInfo(img, &r));
            // Asked for the changed side directly, the check gives the same answer as setInfo,
            // also after setInfo has refused.
            EXPECT_EQ(c.expected, f.checkParamError(back ? SIDE_BACK : SIDE_FRONT));
        }
    }
}

// Process mode 0 decodes and lays out in pixel order and stops; no mode
// runs the whole chain (here the cut-out to the output window); mode 1
// takes the page as collected.
TEST_F(SpecialFilterTest, ProcessModesDecideHowMuchRuns)
{
    const long w = 48, h = 40;
    const Bytes stream = Stream(w, h, 3);
    // The reference for mode 0, the one case whose result keeps the full 48 x 40 pixels of the
    // stream.
    const Bytes decoded = Decoded(stream);
    tagPROCESSMODEINFO decompress{sizeof(tagPROCESSMODEINFO), PROCESS_MODE_DECOMPRESS};
    tagPROCESSMODEINFO collected{sizeof(tagPROCESSMODEINFO), PROCESS_MODE_COLLECTED};
    // A mode that is neither of the two named ones behaves like no mode at all: the stream is
    // decoded and the whole chain runs.
    tagPROCESSMODEINFO other{sizeof(tagPROCESSMODEINFO), 7};

    struct Case {
        tagPROCESSMODEINFO* mode;
        bool jpeg;
        long width, height;
        bool cutOut;
    };
    // Mode 0 keeps 48 x 40, while the other three end at the 20 x 16 output window. The collected
    // case gets no stream, since that mode expects a page already decoded.
    const Case cases[] = {
        {&decompress, true, w, h, false},
        {nullptr, true, 20, 16, true},
        {&other, true, 20, 16, true},
        {&collected, false, 20, 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode == nullptr ? -1 : static_cast<long>(c.mode->ulMode));
        tagFILTERSIMPLEXINFO r = Simplex(w, h, 3);
        r.output_image.lWidth = 20;
        r.output_image.lHeight = 16;
        r.special_filter_info.pProcessModeInfo = c.mode;
        OpenFilter f;
        CImg img;
        if (c.jpeg)
            StreamImage(img, stream, w, 3);
        else
            Plain(img, w, h, 3, 77);
        // The record goes in before the page runs: IP takes its settings from what setInfo stored.
        ASSERT_EQ(RTN_OK, f.setInfo(img, &r));
        ASSERT_EQ(RTN_OK, f.IP(img));
        EXPECT_EQ(c.width, Info(img).lWidth);
        EXPECT_EQ(c.height, Info(img).lHeight);
        EXPECT_EQ(IMG_ORDER_PIXEL, Info(img).ulRGBOrder);
        // A step makes its filter when it is first needed, so on a new pipeline hasFilter tells
        // whether the page reached that step.
        EXPECT_EQ(c.jpeg, f.m_collectArrayForSimplex[0].hasFilter());
        EXPECT_EQ(c.cutOut, f.m_cutOut[0].hasFilter());
        EXPECT_EQ(c.cutOut, f.m_fixPage[0].hasFilter());
        if (c.mode == &decompress) {
            EXPECT_EQ(decoded, Data(img));
        }
    }
}

// The cut-out takes the page to its window: a longer page loses the lines
// below the window, a page shorter than its window (the scanner sent fewer
// lines) keeps the lines it has and gains none.
TEST_F(SpecialFilterTest, CutOutGivesAShortPageNoLineItHasNot)
{
    const long w = 20, window = 16;
    struct Case {
        long lines; // of the page
        // With a window of 16 lines, pages of 15, 16, 20 and 1 lines give 15, 16, 16 and 1: the
        // smaller of the two heights.
        long expected;
    } cases[] = {{window - 1, window - 1}, {window, window}, {window + 4, window}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        tagFILTERSIMPLEXINFO r = Simplex(w, window, 1);
        tagPROCESSMODEINFO collected{sizeof(tagPROCESSMODEINFO), PROCESS_MODE_COLLECTED};
        r.special_filter_info.pProcessModeInfo = &collected;
        OpenFilter f;
        CImg img;
        Rows(img, w, c.lines, 40);
        ASSERT_EQ(RTN_OK, f.setInfo(img, &r));
        ASSERT_EQ(RTN_OK, f.IP(img));
        // Without this a page that already fits could pass because the cut-out was skipped.
        ASSERT_TRUE(f.m_cutOut[0].hasFilter());
        ASSERT_EQ(w, Info(img).lWidth);
        ASSERT_EQ(c.expected, Info(img).lHeight);
        for (long y = 0; y < c.expected; ++y)
            EXPECT_EQ(40 + y, Info(img).lpImage[y * Info(img).lSync]) << "line " << y;
    }
}

// In mode 0 a joined two-sided page is split and laid out in pixel order, and then the chain
// stops. The front replaces the image handed in and the back waits in m_imgBack.
TEST_F(SpecialFilterTest, TwoSidedModeZeroStopsAfterMakingBothPages)
{
    const long w = 3, h = 2;
    CImg img;
    // Six pixels per line: the two sides of three pixels lie next to each other in one image.
    ASSERT_TRUE(img.createImg(2 * w, h, 8, 3, IMG_ORDER_LINE, kDpi, kDpi));
    for (unsigned long i = 0; i < Info(img).tImageSize; ++i)
        Info(img).lpImage[i] = static_cast<unsigned char>(i);
    tagPROCESSMODEINFO decompress{sizeof(tagPROCESSMODEINFO), PROCESS_MODE_DECOMPRESS};
    tagFILTERDUPLEXINFO r = Duplex(w, h, 3);
    // Only the front's record carries the mode, and still both sides are made and the offset cut
    // is not reached.
    r.special_filter_info_front.pProcessModeInfo = &decompress;
    OpenFilter f;
    ASSERT_EQ(RTN_OK, f.setInfo(img, &r));
    ASSERT_EQ(RTN_OK, f.IP(img));
    for (CImg* side : {&img, &f.m_imgBack}) {
        ASSERT_FALSE(side->isNull());
        EXPECT_EQ(w, Info(*side).lWidth);
        EXPECT_EQ(IMG_ORDER_PIXEL, Info(*side).ulRGBOrder);
    }
    EXPECT_TRUE(f.m_makePage[0].hasFilter());
    EXPECT_TRUE(f.m_makePage[1].hasFilter());
    // The offset cut and the page fix come after the pages are made, so their missing filters mark
    // the point where mode 0 stops.
    EXPECT_FALSE(f.m_cutOffset[0].hasFilter());
    EXPECT_FALSE(f.m_fixPage[0].hasFilter());
}

// A 16-bit image passes setInfo, which sees just the record, and is refused by IP when collection
// meets the image itself. The page must come back byte for byte as it was.
TEST_F(SpecialFilterTest, CollectionRefusesDepthsItCannotRead)
{
    CImg img;
    ASSERT_TRUE(img.createImg(4, 4, 16, 1, IMG_ORDER_PIXEL, kDpi, kDpi));
    std::memset(Info(img).lpImage, 0x5A, Info(img).tImageSize);
    const Bytes before = Data(img);
    tagFILTERSIMPLEXINFO r = Simplex(4, 4, 1);
    OpenFilter f;
    ASSERT_EQ(RTN_OK, f.setInfo(img, &r));
    EXPECT_EQ(RTN_PAR, f.IP(img));
    EXPECT_EQ(before, Data(img));
    EXPECT_EQ(16, Info(img).lBps);
}

// Colour-gap correction: colour pages below 400 dpi in y only.
TEST_F(SpecialFilterTest, ColourGapOnColourPagesBelow400Dpi)
{
    tagCOLORGAPCORRECTSWITCH gap{sizeof(tagCOLORGAPCORRECTSWITCH)};
    tagPROCESSMODEINFO collected{sizeof(tagPROCESSMODEINFO), PROCESS_MODE_COLLECTED};
    struct Case {
        long spp, dpi;
        bool runs;
    };
    // The limit itself is outside: 400 dpi does not run. The gray page at 300 dpi shows that a low
    // resolution is not enough without colour.
    for (const Case c : {Case{3, 300, true}, Case{3, 400, false}, Case{1, 300, false}}) {
        // Packs both values into one number for the failure text: 3300 is three samples at 300
        // dpi.
        SCOPED_TRACE(c.spp * 1000 + c.dpi);
        tagFILTERSIMPLEXINFO r = Simplex(16, 12, c.spp, c.dpi);
        r.special_filter_info.pColorGapCorrectInfo = &gap;
        r.special_filter_info.pProcessModeInfo = &collected;
        OpenFilter f;
        CImg img;
        Plain(img, 16, 12, c.spp, 128, c.dpi);
        ASSERT_EQ(RTN_OK, f.setInfo(img, &r));
        EXPECT_EQ(RTN_OK, f.IP(img));
        EXPECT_EQ(c.runs, f.m_colorGapCorrect[0].hasFilter());
    }
}

// The gray band of the colour-or-gray test: 144 - B[g] to 144 + A[g], g the
// gray level limited to 0 ... 7.
TEST_F(SpecialFilterTest, ColourOrGrayBandFollowsTheGrayLevel)
{
    struct Case {
        int32_t level;
        uint8_t low, high;
    };
    // Level -3 is taken as 0: 144 - 55 = 89 and 144 + 30 = 174. Level 1 gives 144 - 64 = 80 and
    // 144 + 45 = 189. Level 9 is taken as 7, where both widths are 0 and the band shrinks to 144
    // alone.
    for (const Case c : {Case{-3, 89, 174}, Case{1, 80, 189}, Case{9, 144, 144}}) {
        SCOPED_TRACE(c.level);
        tagDETECTCOLORORGRAYINFO detect{kDetectColorOrGrayInfoSize, 3, 20, COLOR_OR_GRAY_ANY, 0, 0, 0, c.level, 55};
        tagGRAYTOBINARYINFO bin{kGrayToBinarySettingSize, 0, 128, 0};
        tagFILTERSIMPLEXINFO r = Simplex(16, 12, 3);
        r.normal_filter_info.pDetectColorOrGrayInfo = &detect;
        // The step answers RTN_PAR without a binarisation record, so one is given although the
        // test is about the gray band.
        r.normal_filter_info.pGrayToBinaryInfo = &bin;
        OpenFilter f;
        CImg img;
        Plain(img, 16, 12, 3, 200);
        ASSERT_EQ(RTN_OK, f.setInfo(img, &r));
        // Calls the one step directly, so that no other step changes the page or the settings
        // first.
        ASSERT_EQ(RTN_OK, f.execDetectColorOrGray(img, SIDE_FRONT, IMAGE_STATE_PAGE));
        ASSERT_TRUE(f.m_detectColorOrGray[0].hasFilter());
        // Read from the real filter after the step; the controller keeps it, so the record it was
        // given can still be seen.
        const CDetectColorOrGray::INFO& info = f.m_detectColorOrGray[0].filter()->info();
        EXPECT_EQ(144, info.ucBinarizeThreshold);
        // The neutral gray curve reaches 255 at level 192 (191 gives 254).
        EXPECT_EQ(192, info.ucWhiteThreshold);
        EXPECT_EQ(c.low, info.ucGrayThresholdLow);
        EXPECT_EQ(c.high, info.ucGrayThresholdHigh);
        EXPECT_EQ(55u, info.ulGrayBlockThreshold);
        EXPECT_EQ(&detect, info.pDetectColorOrGrayInfo);
    }
}

// The decision changes the working copy of the page's settings.
TEST_F(SpecialFilterTest, ColourOrGrayDecisionSetsTheOutput)
{
    struct Case {
        int32_t answer;
        uint32_t method;
        long spp, bps;
        bool binary, edge, gamma;
    };
    // Gray gives 1 sample of 8 bits and drops binarisation and inversion. Binary gives 1 bit and
    // keeps both; with method 8 it also drops edge emphasis and gamma. Colour gives 3 samples of 8
    // bits, and the unknown answer 7 is treated like colour.
    const Case cases[] = {
        {COLOR_OR_GRAY_RESULT_GRAY, 0, 1, 8, false, true, true},
        {COLOR_OR_GRAY_RESULT_BINARY, 0, 1, 1, true, true, true},
        {COLOR_OR_GRAY_RESULT_BINARY, 8, 1, 1, true, false, false},
        {COLOR_OR_GRAY_RESULT_COLOR, 0, 3, 8, false, true, true},
        {7, 0, 3, 8, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.answer << "/" << c.method);
        tagDETECTCOLORORGRAYINFO detect{kDetectColorOrGrayInfoSize, 3, 20, COLOR_OR_GRAY_ANY, 0, 0, 0, 0, 0};
        tagGRAYTOBINARYINFO bin{kGrayToBinarySettingSize, c.method, 128, 0};
        tagEMPHASISEDGEINFO edge{kEmphasisEdgeSettingSize, 3};
        tagGRCINFO gamma{};
        gamma.ulSize = sizeof gamma;
        gamma.ucBrightness = 100;
        gamma.ucContrast = 120;
        tagFILTERSIMPLEXINFO r = Simplex(16, 12, 3);
        // The output starts as 1 bit and 1 sample, so the gray and colour cases pass only if the
        // step really rewrites it.
        r.output_image.lBps = 1;
        r.output_image.lSpp = 1;
        r.normal_filter_info.pDetectColorOrGrayInfo = &detect;
        r.normal_filter_info.pGrayToBinaryInfo = &bin;
        r.normal_filter_info.pEmphasisEdgeInfo = &edge;
        r.normal_filter_info.pGRCInfo = &gamma;
        // Inversion is switched on at the start to show that it lasts just as long as the
        // binarisation does.
        r.normal_filter_info.bInverse = 1;
        OpenFilter f;
        // Placed before the step runs, the fixed detector is used in place of a real one. The
        // controller takes ownership of it.
        f.m_detectColorOrGray[0].create(std::make_unique<FixedColorOrGray>(c.answer), IP_MODE_WHOLE_PAGE);
        CImg img;
        Plain(img, 16, 12, 3, 200);
        ASSERT_EQ(RTN_OK, f.setInfo(img, &r));
        ASSERT_EQ(RTN_OK, f.execDetectColorOrGray(img, SIDE_FRONT, IMAGE_STATE_PAGE));
        // The decision shows in m_chainInfo, the pipeline's own copy, from which the later generic
        // steps take their settings.
        const tagNORMALFILTERINFO& w = f.m_chainInfo.normal_filter_info_front;
        EXPECT_EQ(c.spp, f.m_chainInfo.output_image.lSpp);
        EXPECT_EQ(c.bps, f.m_chainInfo.output_image.lBps);
        EXPECT_EQ(c.binary, w.pGrayToBinaryInfo != nullptr);
        EXPECT_EQ(c.binary, w.bInverse != 0);
        EXPECT_EQ(c.edge, w.pEmphasisEdgeInfo != nullptr);
        EXPECT_EQ(c.gamma, w.pGRCInfo != nullptr);
        // The caller's record is the pipeline's to read, not to change.
        EXPECT_EQ(&bin, r.normal_filter_info.pGrayToBinaryInfo);
    }
}

// A detected resolution of 0 leaves page and corners; r > 0 converts the
// page to r dpi and rescales the corners by r / 300.
TEST_F(SpecialFilterTest, DetectedResolutionConvertsPageAndCorners)
{
    for (int32_t found : {0, 150}) {
        SCOPED_TRACE(found);
        // Made anew for each pass, because the step rescales the caller's four-point record in
        // place and the second pass must start from the original corners.
        tagDETECT4POINTSINFO points{};
        points.ulSize = kDetect4PointsInfoSize;
        points.LeftTop = {10, 20};
        points.RightBottom = {31, 41};
        points.rectDoc = {10, 20, 30, 40};
        tagFILTERSIMPLEXINFO r = Simplex(8, 6, 1);
        r.normal_filter_info.bDetectResolution = 1;
        r.special_filter_info.pDetect4PointsInfo = &points;
        OpenFilter f;
        // The fixed answer stands in for the measurement, so the test covers what the pipeline
        // does with a resolution and not how one is found.
        f.m_detectRes[0].create(std::make_unique<FixedResolution>(found), IP_MODE_WHOLE_PAGE);
        CImg img;
        Plain(img, 8, 6, 1, 90);
        ASSERT_EQ(RTN_OK, f.setInfo(img, &r));
        ASSERT_EQ(RTN_OK, f.execDetectResolution(img, SIDE_FRONT, IMAGE_STATE_PAGE));
        // At 150 the factor is 150 / 300, so 8 x 6 pixels become 4 x 3. Corners are cut to whole
        // pixels: 31 gives 15, not 16, and 41 gives 20. At 0 nothing is touched.
        const bool converted = found > 0;
        EXPECT_EQ(converted ? 4 : 8, Info(img).lWidth);
        EXPECT_EQ(converted ? 3 : 6, Info(img).lHeight);
        EXPECT_EQ(converted ? 150 : 300, Info(img).lXResolution);
        EXPECT_EQ(converted ? 5 : 10, points.LeftTop.x);
        EXPECT_EQ(converted ? 10 : 20, points.LeftTop.y);
        EXPECT_EQ(converted ? 15 : 31, points.RightBottom.x);
        EXPECT_EQ(converted ? 20 : 41, points.RightBottom.y);
        EXPECT_EQ(converted ? 15 : 30, points.rectDoc.right);
        EXPECT_EQ(converted ? 20 : 40, points.rectDoc.bottom);
    }
}

// sRGB: a given matrix (type 2) stays; otherwise the photo matrix with the
// gray-and-colour gamma option, the feeder matrix for a variant above 0;
// no step with both drop-out colour and erase back page on the front.
TEST_F(SpecialFilterTest, SRGBMatrixRules)
{
    tagDROPOUTCOLORINFO dropOut{kDropOutColorInfoSize, CHANNEL_COLOR_RED, nullptr, nullptr, 0, 0};
    tagERASEBACKPAGEINFO erase{kEraseBackPageInfoSize, 3, 200};
    struct Case {
        long type;
        uint32_t option;
        int variant;
        bool dropAndErase;
        bool runs;
        long expectedType;
        int matrix; // 0 the caller's, 1 photo, 2 feeder
    };
    // In order: type 2 wins over option and variant; option 1 takes the photo matrix; variant 1
    // takes the feeder matrix; with neither, the caller's type 0 record passes unchanged; drop-out
    // colour together with erase back page skips the step. Where the pipeline picks a matrix, the
    // type becomes 2.
    const Case cases[] = {
        {2, 1, 1, false, true, 2, 0}, {0, 1, 0, false, true, 2, 1}, {0, 0, 1, false, true, 2, 2},
        {0, 0, 0, false, true, 0, 0}, {0, 0, 0, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << c.option << c.variant << c.dropAndErase);
        tagSRGBCONVERSIONINFO given{};
        given.ulSize = kSRGBConversionInfoSize;
        given.Type = c.type;
        // The nine values 1000 to 1008 are all different, so a matrix that was replaced, or copied
        // with rows and columns swapped, is noticed.
        for (int i = 0; i < 9; ++i)
            given.Matrix[i / 3][i % 3] = 1000 + i;
        tagFILTERSIMPLEXINFO r = Simplex(8, 6, 3);
        r.normal_filter_info.ulGRCOption = c.option;
        if (c.dropAndErase) {
            r.normal_filter_info.pDropOutColorInfo = &dropOut;
            r.normal_filter_info.pEraseBackPageInfo = &erase;
        }
        r.special_filter_info.pSRGBConversionInfo = &given;
        OpenFilter f;
        // The variant is a member of the pipeline and not part of the record, so it is set
        // directly.
        f.m_lVariant = c.variant;
        auto kept = std::make_unique<KeptSRGB>();
        // Taken before the move, since the controller owns the filter afterwards. The pointer is
        // good for as long as the controller keeps that filter.
        KeptSRGB* seen = kept.get();
        f.m_sRGBConversion[0].create(std::move(kept), IP_MODE_BANDS);
        CImg img;
        Plain(img, 8, 6, 3, 90);
        ASSERT_EQ(RTN_OK, f.setInfo(img, &r));
        ASSERT_EQ(RTN_OK, f.execSRGBConversion(img, SIDE_FRONT, IMAGE_STATE_PAGE));
        if (!c.runs) {
            // The size word is still 0, so the step returned success without handing over a
            // record.
            EXPECT_EQ(0u, seen->seen.ulSize);
            continue;
        }
        EXPECT_EQ(c.expectedType, seen->seen.Type);
        // Begins as the caller's matrix and is overwritten in the photo and feeder cases by the
        // functions named below. The test thus checks which matrix is chosen, not the numbers in
        // it.
        long expected[3][3];
        std::memcpy(expected, given.Matrix, sizeof expected);
        if (c.matrix == 1)
            getSRGBMatrixFeederPhoto(expected, c.variant);
        if (c.matrix == 2)
            getSRGBMatrixFeeder(expected, c.variant);
        EXPECT_EQ(0, std::memcmp(expected, seen->seen.Matrix, sizeof expected));
        EXPECT_EQ(c.type, given.Type); // the caller's record is untouched
    }
}

// setInfo lets the missing record pass; the refusal comes from the step itself, when it looks for
// its threshold settings.
TEST_F(SpecialFilterTest, ColourOrGrayNeedsABinarisationRecord)
{
    tagDETECTCOLORORGRAYINFO detect{kDetectColorOrGrayInfoSize, 3, 20, COLOR_OR_GRAY_ANY, 0, 0, 0, 0, 0};
    tagFILTERSIMPLEXINFO r = Simplex(16, 12, 3);
    r.normal_filter_info.pDetectColorOrGrayInfo = &detect;
    OpenFilter f;
    CImg img;
    Plain(img, 16, 12, 3, 200);
    ASSERT_EQ(RTN_OK, f.setInfo(img, &r));
    EXPECT_EQ(RTN_PAR, f.execDetectColorOrGray(img, SIDE_FRONT, IMAGE_STATE_PAGE));
}

// With resolution detection on and 1-bit output asked for, binarisation method 0 is changed to 13.
// The change is made in the caller's own record and is still there when the call returns.
TEST_F(SpecialFilterTest, ResolutionDetectionTurnsMethodZeroIntoDoubledResolution)
{
    tagGRAYTOBINARYINFO bin{kGrayToBinarySettingSize, 0, 128, 0};
    tagFILTERSIMPLEXINFO r = Simplex(16, 12, 1);
    r.output_image.lBps = 1;
    r.normal_filter_info.pGrayToBinaryInfo = &bin;
    r.normal_filter_info.bDetectResolution = 1;
    CImg img, out;
    Plain(img, 16, 12, 1, 200);
    ASSERT_EQ(RTN_OK, NormalFilterSimplex(out, img, &r, true));
    EXPECT_EQ(13u, bin.Method);
}

// A pipeline filter whose creation fails ends the page with RTN_NOMEM; the
// next page makes it again.
TEST_F(SpecialFilterTest, FailedCreationGivesNoMemoryAndTheNextPageWorks)
{
    // The stream has the size of the output window, so the good page at the end equals the plain
    // decoded stream with nothing cut off.
    const Bytes stream = Stream(16, 8, 1);
    tagFILTERSIMPLEXINFO r = Simplex(16, 8, 1);
    OpenFilter f;
    // The hook is called with the name of the filter about to be made. Throwing for MakePage alone
    // lets the steps before it work and stops the page at a known place.
    f.setCreateHookForTest([](const char* name) {
        if (std::strcmp(name, "MakePage") == 0)
            throw std::bad_alloc();
    });
    CImg img;
    StreamImage(img, stream, 16, 1);
    ASSERT_EQ(RTN_OK, f.setInfo(img, &r));
    EXPECT_EQ(RTN_NOMEM, f.IP(img));
    // The failed creation leaves the slot empty, not half filled, which is what lets the next page
    // try again.
    EXPECT_FALSE(f.m_makePage[0].hasFilter());
    EXPECT_FALSE(f.m_cutOut[0].hasFilter()); // the page ended there
    f.setCreateHookForTest(nullptr);
    // Loads the stream and the record again, so the second page does not depend on what the failed
    // one left behind.
    StreamImage(img, stream, 16, 1);
    ASSERT_EQ(RTN_OK, f.setInfo(img, &r));
    EXPECT_EQ(RTN_OK, f.IP(img));
    EXPECT_EQ(Decoded(stream), Data(img));
}

// setInfo would refuse deskew without corners, so the step's own check for them is reached here by
// taking the record away after setInfo.
TEST_F(SpecialFilterTest, DeskewRunsOnTheFourPointRecord)
{
    tagDETECT4POINTSINFO points{};
    points.ulSize = kDetect4PointsInfoSize;
    // Deskew with its four-point record set runs its filter: an upright
    // document of 6 x 5 pixels is cut out of the page in its own size.
    points.LeftTop = {1, 2};
    // Right and bottom are the first pixels outside the document: 7 - 1 = 6 wide and 7 - 2 = 5
    // high.
    points.RightTop = {7, 2};
    points.LeftBottom = {1, 7};
    points.RightBottom = {7, 7};
    tagFILTERSIMPLEXINFO r = Simplex(8, 8, 1);
    r.normal_filter_info.bSkewCorrection = 1;
    r.normal_filter_info.bAutoSize = 1;
    r.special_filter_info.pDetect4PointsInfo = &points;
    OpenFilter f;
    CImg img;
    Plain(img, 8, 8, 1, 9);
    ASSERT_EQ(RTN_OK, f.setInfo(img, &r));
    EXPECT_EQ(RTN_OK, f.execSkewCorrection(img, SIDE_FRONT, IMAGE_STATE_PAGE));
    EXPECT_TRUE(f.m_skewCorrection[0].hasFilter());
    EXPECT_EQ(6, Info(img).lWidth);
    EXPECT_EQ(5, Info(img).lHeight);
    // The page is filled with 9, so a background pixel drawn into the upright document would show.
    EXPECT_EQ(Bytes(6 * 5, 9), Data(img));
    EXPECT_FALSE(Logged("CSpecialFilter::execSkewCorrection return RTN_NOSPT. (not available on this pipeline)"));
    // Cleared in the pipeline's stored record, not in the caller's. The step then answers RTN_SEQ,
    // where setInfo would have said RTN_PAR.
    f.m_info.special_filter_info_front.pDetect4PointsInfo = nullptr;
    EXPECT_EQ(RTN_SEQ, f.execSkewCorrection(img, SIDE_FRONT, IMAGE_STATE_PAGE));
}

// Shadow removal: lengths and margins at the output resolution, the edge
// flag by side and feeding direction; a length of 0 skips the step.
TEST_F(SpecialFilterTest, ShadowRemovalSkipsAPageOfUnknownLength)
{
    // Length 0 with margins of 30 and 60: the length alone decides that the step is skipped.
    tagREMOVESHADOWINFO shadow{sizeof(tagREMOVESHADOWINFO), 0, 30, 60};
    tagPROCESSMODEINFO collected{sizeof(tagPROCESSMODEINFO), PROCESS_MODE_COLLECTED};
    tagFILTERSIMPLEXINFO r = Simplex(8, 8, 1);
    r.special_filter_info.pRemoveShadowInfo = &shadow;
    r.special_filter_info.pProcessModeInfo = &collected;
    OpenFilter f;
    CImg img;
    Plain(img, 8, 8, 1, 9);
    const Bytes before = Data(img);
    ASSERT_EQ(RTN_OK, f.setInfo(img, &r));
    EXPECT_EQ(RTN_OK, f.execRmvShadow(img, SIDE_FRONT, IMAGE_STATE_PAGE));
    // Skipping comes before the filter is made, and the caller still gets RTN_OK with the page
    // unchanged.
    EXPECT_FALSE(f.m_rmvShadow[0].hasFilter());
    EXPECT_EQ(before, Data(img));
}

// The shadow record at the output resolution (300 -> 150 dpi); the edge
// flag set on the front, cleared on a side fed turned (whose margins swap
// places) and inverted on the back.  A back delivered on its own runs the
// one-sided road as the front, and keeps the back's edge (its trailing one).
TEST_F(SpecialFilterTest, ShadowRecordBySideAndFeedingDirection)
{
    tagREMOVESHADOWINFO shadow{sizeof(tagREMOVESHADOWINFO), 100, 30, 60};
    struct Case {
        tagSIDE side;
        bool oneSided;
        unsigned long direction;
        long top, flag, bottom;
    };
    // Columns: side, one-sided, direction, top margin, edge flag, bottom margin. At half the
    // resolution 30 and 60 become 15 and 30. For a back fed at 180 the margins swap to 30 and 15,
    // and the flag, cleared by the turn, is inverted to 1.
    const Case cases[] = {
        {SIDE_FRONT, false, 0, 15, 1, 30},  {SIDE_BACK, false, 0, 15, 0, 30}, {SIDE_FRONT, false, 180, 30, 0, 15},
        {SIDE_BACK, false, 180, 30, 1, 15}, {SIDE_FRONT, true, 0, 15, 1, 30}, {SIDE_BACK, true, 0, 15, 0, 30},
        {SIDE_BACK, true, 180, 30, 1, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << "/" << c.oneSided << "/" << c.direction);
        tagFEEDINGDIRECTIONINFO feed{sizeof(tagFEEDINGDIRECTIONINFO), c.direction, 0, 0, 0};
        tagFILTERDUPLEXINFO two = Duplex(8, 8, 1);
        tagFILTERSIMPLEXINFO one = Simplex(8, 8, 1);
        two.output_image.lYResolution = 150;
        one.output_image.lYResolution = 150;
        // A reference to the record that will be handed in, so the same lines below fill the
        // one-sided and the two-sided case.
        tagSPECIALFILTERINFO& m = c.oneSided            ? one.special_filter_info
                                  : c.side == SIDE_BACK ? two.special_filter_info_back
                                                        : two.special_filter_info_front;
        m.pRemoveShadowInfo = &shadow;
        m.pFeedingDirectionInfo = &feed;
        // The one-sided road runs every page as the front.
        const tagSIDE runAs = c.oneSided ? SIDE_FRONT : c.side;
        OpenFilter f;
        // Tells the pipeline that a page running as the front is really a back. Without it the
        // one-sided back would get the front's edge flag, 1 where 0 is expected.
        if (c.oneSided)
            f.setOneSidedSide(c.side);
        auto kept = std::make_unique<KeptShadow>();
        KeptShadow* seen = kept.get();
        // The filter goes into the slot of the side the page runs as, not of the side it shows;
        // for a one-sided back that is slot 0.
        f.m_rmvShadow[runAs].create(std::move(kept), IP_MODE_WHOLE_PAGE);
        CImg img;
        Plain(img, 8, 8, 1, 9);
        // The two addresses have different types, and the cast gives the conditional a common one.
        // The size word in each record tells setInfo which it got.
        ASSERT_EQ(RTN_OK, f.setInfo(img, c.oneSided ? static_cast<void*>(&one) : &two));
        ASSERT_EQ(RTN_OK, f.execRmvShadow(img, runAs, IMAGE_STATE_PAGE));
        // The zeroed copy now has a size, which proves that the step ran before its values are
        // compared.
        EXPECT_EQ(sizeof(CRmvShadow::INFO), seen->seen.ulSize);
        EXPECT_EQ(50, seen->seen.lLength);
        EXPECT_EQ(c.top, seen->seen.lTopMargin);
        EXPECT_EQ(c.flag, seen->seen.bShadowAtTop);
        EXPECT_EQ(c.bottom, seen->seen.lBottomMargin);
    }
}

// Automatic size crops to the four-point document rectangle; without the
// record it answers RTN_SEQ.
TEST_F(SpecialFilterTest, AutomaticSizeCropsToTheDocument)
{
    tagDETECT4POINTSINFO points{};
    points.ulSize = kDetect4PointsInfoSize;
    // Left, top, right, bottom, the last two exclusive: 6 - 2 = 4 columns and 4 - 1 = 3 lines.
    points.rectDoc = {2, 1, 6, 4};
    tagFILTERSIMPLEXINFO r = Simplex(8, 6, 1);
    r.normal_filter_info.bAutoSize = 1;
    r.special_filter_info.pDetect4PointsInfo = &points;
    OpenFilter f;
    CImg img;
    Rows(img, 8, 6, 0);
    ASSERT_EQ(RTN_OK, f.setInfo(img, &r));
    ASSERT_EQ(RTN_OK, f.execAutoSize(img, SIDE_FRONT, IMAGE_STATE_PAGE));
    EXPECT_EQ(4, Info(img).lWidth);
    ASSERT_EQ(3, Info(img).lHeight);
    EXPECT_EQ(1, Info(img).lpImage[0]);
    // Removed from the stored record after setInfo accepted it, to reach the step's own check.
    f.m_info.special_filter_info_front.pDetect4PointsInfo = nullptr;
    EXPECT_EQ(RTN_SEQ, f.execAutoSize(img, SIDE_FRONT, IMAGE_STATE_PAGE));
}

// The deskew record word by word: corners, slant, the working page size,
// automatic size, the folio front and the side's shading filter for a whole
// page; then, from settings of full size, the text-slant measurement with
// the slice of the gamma brightness (the model's table: 128 -> 146,
// 200 -> 89) and the fixed backgrounds.
TEST_F(SpecialFilterTest, DeskewRecordWordByWord)
{
    // With this size the settings pointer stays null, which is different from a settings record
    // too short to hold its words.
    constexpr uint32_t kNoSettings = 0;
    constexpr int kNoGamma = -1;
    constexpr uint32_t kWhite = 0xFFFFFFFFu;
    struct Case {
        const char* name;
        tagSIDE side;
        bool folio;
        tagIMAGESTATE state;
        uint32_t genericSize, settingsSize, type, background;
        int brightness;
        // expected
        int32_t folioFront;
        bool shading;
        uint32_t colour;
        uint8_t contents, threshold;
    };
    const uint32_t full = kNormalFilterInfoV5;
    const uint32_t typeOnly = kSkewCorrectionInfoTypeSize;
    const uint32_t three = kSkewCorrectionInfoSize;
    // Types and backgrounds count only as far as the sizes reach. Background 1 or 2 gives a fixed
    // colour and no shading filter; 0, 3 or a missing word leaves the shading filter in. A gamma
    // record that is missing or has brightness 0 gives the slice 146, the same as 128; without
    // text-slant measurement the slice stays 0.
    const Case cases[] = {
        {"no settings", SIDE_FRONT, false, IMAGE_STATE_PAGE, full, kNoSettings, 0, 0, kNoGamma, 0, true, 0, 0, 0},
        {"last band", SIDE_BACK, false, IMAGE_STATE_LAST, full, kNoSettings, 0, 0, kNoGamma, 0, true, 0, 0, 0},
        {"folio front", SIDE_FRONT, true, IMAGE_STATE_PAGE, full, kNoSettings, 0, 0, kNoGamma, 1, true, 0, 0, 0},
        {"folio back", SIDE_BACK, true, IMAGE_STATE_PAGE, full, kNoSettings, 0, 0, kNoGamma, 0, true, 0, 0, 0},
        {"contents, no gamma", SIDE_FRONT, false, IMAGE_STATE_PAGE, full, three, 1, 0, kNoGamma, 0, true, 0, 1, 146},
        {"contents, gamma 0", SIDE_FRONT, false, IMAGE_STATE_PAGE, full, three, 1, 0, 0, 0, true, 0, 1, 146},
        {"contents, gamma 200", SIDE_BACK, false, IMAGE_STATE_PAGE, full, three, 1, 0, 200, 0, true, 0, 1, 89},
        {"paper, white", SIDE_FRONT, false, IMAGE_STATE_PAGE, full, three, 0, 1, 200, 0, false, kWhite, 0, 0},
        {"contents, black", SIDE_FRONT, false, IMAGE_STATE_PAGE, full, three, 1, 2, 200, 0, false, 0, 1, 89},
        {"other background", SIDE_FRONT, false, IMAGE_STATE_PAGE, full, three, 0, 3, 200, 0, true, 0, 0, 0},
        {"no third word", SIDE_FRONT, false, IMAGE_STATE_PAGE, full, typeOnly, 1, 1, 200, 0, true, 0, 1, 89},
        {"no type", SIDE_FRONT, false, IMAGE_STATE_PAGE, full, typeOnly - 1, 1, 1, 200, 0, true, 0, 0, 0},
        {"settings with the deskew word", SIDE_FRONT, false, IMAGE_STATE_PAGE, kNormalFilterInfoV4, three, 1, 1, 200, 0,
         false, kWhite, 1, 89},
        {"settings before the deskew word", SIDE_FRONT, false, IMAGE_STATE_PAGE, kNormalFilterInfoV3, three, 1, 1, 200,
         0, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tagDETECT4POINTSINFO points{};
        points.ulSize = kDetect4PointsInfoSize;
        // The corner values are all different, so a corner or a coordinate put in the wrong place
        // cannot pass.
        points.LeftTop = {10, 11};
        points.RightTop = {90, 21};
        points.LeftBottom = {5, 61};
        points.RightBottom = {85, 71};
        points.vectorSlant = {10, 80};
        tagGRCINFO gamma{};
        gamma.ulSize = sizeof gamma;
        // For kNoGamma the cast gives 255, which does no harm as the pointer to this record is
        // then left null.
        gamma.ucBrightness = static_cast<unsigned char>(c.brightness);
        // The settings the size leaves out hold what would switch them on.
        tagSKEWCORRECTIONINFO deskew{c.settingsSize, c.type, c.background};
        tagFILTERDUPLEXINFO r = Duplex(100, 80, 1);
        // Smaller than the 100 x 80 page, to show that the working page size comes from the output
        // description and not from the image.
        r.output_image.lWidth = 96;
        r.output_image.lHeight = 72;
        // The folio switch counts by its low byte, so 0x100 means off although the word is not 0.
        r.bFolio = c.folio ? 0x101 : 0x100;
        // Both sides get the same settings; the side under test is chosen by the call, and the
        // expected values differ between sides just in the folio case.
        for (tagNORMALFILTERINFO* s : {&r.normal_filter_info_front, &r.normal_filter_info_back}) {
            s->ulSize = c.genericSize;
            s->bSkewCorrection = 1;
            s->bAutoSize = 1;
            s->pGRCInfo = c.brightness == kNoGamma ? nullptr : &gamma;
            s->pSkewCorrectionInfo = c.settingsSize == kNoSettings ? nullptr : &deskew;
        }
        r.special_filter_info_front.pDetect4PointsInfo = &points;
        r.special_filter_info_back.pDetect4PointsInfo = &points;
        OpenFilter f;
        auto kept = std::make_unique<KeptSkew>();
        KeptSkew* seen = kept.get();
        f.m_skewCorrection[c.side].create(std::move(kept), IP_MODE_WHOLE_PAGE);
        // A shading filter is put in place first, so a pointer to it can be told from the null
        // expected with a fixed background.
        f.m_shading[c.side].create(std::make_unique<CShading>(), IP_MODE_BANDS);
        CImg img;
        Plain(img, 100, 80, 1, 9);
        ASSERT_EQ(RTN_OK, f.setInfo(img, &r));
        ASSERT_EQ(RTN_OK, f.execSkewCorrection(img, c.side, c.state));
        const CSkewCorrection::INFO& w = seen->seen;
        EXPECT_EQ(10, w.leftTop.x);
        EXPECT_EQ(11, w.leftTop.y);
        EXPECT_EQ(90, w.rightTop.x);
        EXPECT_EQ(21, w.rightTop.y);
        EXPECT_EQ(5, w.leftBottom.x);
        EXPECT_EQ(61, w.leftBottom.y);
        EXPECT_EQ(85, w.rightBottom.x);
        EXPECT_EQ(71, w.rightBottom.y);
        EXPECT_EQ(10, w.slantVector.x);
        EXPECT_EQ(80, w.slantVector.y);
        EXPECT_EQ(96, w.lPageWidth);
        EXPECT_EQ(72, w.lPageHeight);
        EXPECT_EQ(1, w.bAutoSize);
        EXPECT_EQ(c.folioFront, w.lFolioFront);
        EXPECT_EQ(c.shading ? f.m_shading[c.side].filter() : nullptr, w.pShading);
        // Compares the colour as one 32-bit word. Its expected bytes are all 0 or all 255, so the
        // order of the bytes in memory does not matter.
        uint32_t colour;
        std::memcpy(&colour, &w.crBackground, sizeof colour);
        EXPECT_EQ(c.colour, colour);
        EXPECT_EQ(c.contents, w.bContents);
        EXPECT_EQ(c.threshold, w.ucThreshold);
    }
}

// A dark square document turned by atan(40 / 399) (about 5.7 degrees) on a
// light page, its sides exactly 401 pixels long (401^2 = 399^2 + 40^2), a
// light mark 40..120 pixels from its left-top corner.
constexpr long kTurnedPageW = 480;
constexpr long kTurnedPageH = 460;
// A whole number of pixels by choice: the straightened document must be exactly 401 x 401, with no
// rounding in the expected size.
constexpr long kTurnedSide = 401;
constexpr int kTurnedDoc = 40;
// The levels 40, 190, 240 and the white 255 are well apart, so a sample shows whether it came from
// document, mark, platen or filled background.
constexpr int kTurnedMark = 190;
constexpr int kTurnedPlaten = 240;
constexpr long kTurnedMarkFrom = 40;
constexpr long kTurnedMarkTo = 120;

// Draws the page and fills the matching four-point record together, so that corners and pixels
// agree. The top edge runs 399 right and 40 down; the left edge is the same vector turned by a
// quarter, 40 left and 399 down.
void DrawTurnedDocument(CImg& img, tagDETECT4POINTSINFO& points)
{
    const Qor::tagPOINT leftTop{60, 10};
    points = tagDETECT4POINTSINFO{};
    points.ulSize = kDetect4PointsInfoSize;
    points.LeftTop = leftTop;
    points.RightTop = {60 + 399, 10 + 40};
    points.LeftBottom = {60 - 40, 10 + 399};
    // The left-top corner plus both edge vectors: (60 + 399 - 40, 10 + 40 + 399) = (419, 449),
    // still inside the 480 x 460 page.
    points.RightBottom = {60 + 399 - 40, 10 + 40 + 399};
    // The drop of the top edge first, then its run.
    points.vectorSlant = {40, 399};
    ASSERT_TRUE(img.createImg(kTurnedPageW, kTurnedPageH, 8, 1, IMG_ORDER_PIXEL, kDpi, kDpi));
    tagIMAGEINFO& i = Info(img);
    for (long y = 0; y < kTurnedPageH; ++y)
        for (long x = 0; x < kTurnedPageW; ++x) {
            // The pixel centre in the document's own axes.
            const double dx = x + 0.5 - leftTop.x, dy = y + 0.5 - leftTop.y;
            // u is the distance along the top edge and v the distance down the left edge. At the
            // right-top corner u = (399 * 399 + 40 * 40) / 401 = 401 and v = 0, so the document
            // covers 0 up to but not including 401 on both axes.
            const double u = (dx * 399 + dy * 40) / kTurnedSide;
            const double v = (-dx * 40 + dy * 399) / kTurnedSide;
            int level = kTurnedPlaten;
            if (u >= 0 && u < kTurnedSide && v >= 0 && v < kTurnedSide)
                level = u >= kTurnedMarkFrom && u < kTurnedMarkTo && v >= kTurnedMarkFrom && v < kTurnedMarkTo
                            ? kTurnedMark
                            : kTurnedDoc;
            i.lpImage[y * i.lSync + x] = static_cast<unsigned char>(level);
        }
}

// Every sample inside [x0, x1) x [y0, y1) equals level.
testing::AssertionResult AllAt(CImg& img, long x0, long y0, long x1, long y1, int level)
{
    // Stops at the first wrong sample and names its place and value; the unary plus prints the
    // value as a number, not as a character.
    const tagIMAGEINFO& i = Info(img);
    for (long y = y0; y < y1; ++y)
        for (long x = x0; x < x1; ++x)
            if (i.lpImage[y * i.lSync + x] != level)
                return testing::AssertionFailure() << "(" << x << ", " << y << ") is " << +i.lpImage[y * i.lSync + x];
    return testing::AssertionSuccess();
}

// The geometry chain straightens the document: in its own size with
// automatic size, else at the left-top of the chain's page size with the
// rest in the fixed white background.  Two pixels along the drawn edges
// are left out for the sampling.
TEST_F(SpecialFilterTest, TurnedPageComesBackStraight)
{
    for (const bool autoSize : {true, false}) {
        SCOPED_TRACE(autoSize ? "automatic size" : "page size");
        tagDETECT4POINTSINFO points;
        CImg img;
        DrawTurnedDocument(img, points);
        // Type 0 leaves out the text-slant measurement, so the angle rests on the four points
        // alone. White is fixed, so the area around the document has a known value.
        tagSKEWCORRECTIONINFO deskew{kSkewCorrectionInfoSize, 0, SKEW_BACKGROUND_WHITE};
        tagFILTERSIMPLEXINFO r = Simplex(kTurnedPageW, kTurnedPageH, 1);
        r.normal_filter_info.bSkewCorrection = 1;
        r.normal_filter_info.bAutoSize = autoSize ? 1 : 0;
        r.normal_filter_info.pSkewCorrectionInfo = &deskew;
        r.special_filter_info.pDetect4PointsInfo = &points;
        OpenFilter f;
        ASSERT_EQ(RTN_OK, f.setInfo(img, &r));
        // Runs the chain of model steps and not just deskew, so the result also shows that no
        // later step moves or cuts the straightened page again.
        ASSERT_EQ(RTN_OK, f.execSpecialFilter(img, SIDE_FRONT, IMAGE_STATE_PAGE));
        ASSERT_EQ(autoSize ? kTurnedSide : kTurnedPageW, Info(img).lWidth);
        ASSERT_EQ(autoSize ? kTurnedSide : kTurnedPageH, Info(img).lHeight);
        // Together with the start at 2 this leaves a border of two pixels unchecked, where
        // document and platen mix.
        const long in = kTurnedSide - 2;
        // Three areas are checked: the strip left of the mark, the mark itself and the part to its
        // right. A document turned the wrong way or mirrored would put the mark elsewhere.
        EXPECT_TRUE(AllAt(img, 2, 2, kTurnedMarkFrom - 2, in, kTurnedDoc));
        EXPECT_TRUE(
            AllAt(img, kTurnedMarkFrom + 2, kTurnedMarkFrom + 2, kTurnedMarkTo - 2, kTurnedMarkTo - 2, kTurnedMark));
        EXPECT_TRUE(AllAt(img, kTurnedMarkTo + 2, 2, in, in, kTurnedDoc));
        if (!autoSize) {
            EXPECT_TRUE(AllAt(img, kTurnedSide, 0, kTurnedPageW, kTurnedPageH, 255));
            EXPECT_TRUE(AllAt(img, 0, kTurnedSide, kTurnedPageW, kTurnedPageH, 255));
        }
    }
}

// A raw two-sided page (front in the left half of each line) handed to a
// handle in bands, first, middle and an empty last one, gives the same two
// sides as the whole page.
TEST_F(SpecialFilterTest, TwoSidedPiecesThroughAHandleMatchTheWholePage)
{
    const long w = 6, h = 9;
    tagPROCESSMODEINFO decompress{sizeof(tagPROCESSMODEINFO), PROCESS_MODE_DECOMPRESS};
    tagFILTERDUPLEXINFO r = Duplex(w, h, 1);
    // The bands hold raw lines, so the JPEG order written by Simplex does not fit.
    r.input_image.ulRGBOrder = IMG_ORDER_LINE;
    r.special_filter_info_front.pProcessModeInfo = &decompress;
    auto page = [&](long from, long lines, CImg& img) {
        img.deleteImg();
        if (lines == 0)
            return;
        ASSERT_TRUE(img.createImg(2 * w, lines, 8, 1, IMG_ORDER_LINE, kDpi, kDpi));
        for (long y = 0; y < lines; ++y)
            for (long x = 0; x < 2 * w; ++x)
                Info(img).lpImage[y * Info(img).lSync + x] =
                    static_cast<unsigned char>(x < w ? from + y : 200 - from - y);
    };
    // The deleter frees the handle on each way out, also when an ASSERT leaves the test early.
    std::unique_ptr<void, void (*)(void*)> handle(createLLiPm(), deleteLLiPm);
    ASSERT_NE(nullptr, handle.get());
    CImg whole, frontWhole, backWhole;
    page(0, h, whole);
    ASSERT_EQ(RTN_OK, FilterDuplex(handle.get(), frontWhole, backWhole, whole, &r));
    ASSERT_EQ(w, Info(frontWhole).lWidth);
    ASSERT_EQ(h, Info(frontWhole).lHeight);
    ASSERT_EQ(h, Info(backWhole).lHeight);
    // If the sides were equal, a mix-up of front and back in the bands would go unnoticed.
    EXPECT_NE(Data(frontWhole), Data(backWhole));

    Bytes front, back;
    struct Band {
        long from, lines;
    };
    // 4 + 3 + 2 lines make the 9 of the page. The empty fourth band goes through the last call,
    // which has to close the page without new lines. The handle has already run a whole page, so
    // the first call must also start over.
    const Band bands[] = {{0, 4}, {4, 3}, {7, 2}, {9, 0}};
    for (std::size_t b = 0; b < std::size(bands); ++b) {
        SCOPED_TRACE(b);
        CImg in, frontOut, backOut;
        page(bands[b].from, bands[b].lines, in);
        RTN result;
        if (b == 0)
            result = FilterDuplexFirst(handle.get(), frontOut, backOut, in, &r);
        else if (b + 1 == std::size(bands))
            result = FilterDuplexLast(handle.get(), frontOut, backOut, in, &r);
        else
            result = FilterDuplexMiddle(handle.get(), frontOut, backOut, in, &r);
        ASSERT_EQ(RTN_OK, result);
        const Bytes f = Data(frontOut), k = Data(backOut);
        // Joined in the order of the calls. The test fixes the sum of the bands, not how many
        // lines a single call must give back.
        front.insert(front.end(), f.begin(), f.end());
        back.insert(back.end(), k.begin(), k.end());
    }
    EXPECT_EQ(Data(frontWhole), front);
    EXPECT_EQ(Data(backWhole), back);
}

// The folio entry runs the folio chain on a page that already holds both
// sides: each half takes its side's gamma (neutral gray curve: 10 -> 14,
// 64 -> 111) and the result moves to out; without a record nothing moves.
TEST_F(SpecialFilterTest, FolioEntryTakesAJoinedPage)
{
    tagGRCINFO gamma{};
    gamma.ulSize = sizeof gamma;
    gamma.ucBrightness = 128;
    gamma.ucContrast = 128;
    tagFILTERDUPLEXINFO r = Duplex(8, 3, 1);
    r.bFolio = 1;
    r.normal_filter_info_front.pGRCInfo = &gamma;
    r.normal_filter_info_back.pGRCInfo = &gamma;
    CImg in, out;
    // Twice the 8 pixels of one side: columns 0 to 7 are the front and 8 to 15 the back.
    ASSERT_TRUE(in.createImg(16, 3, 8, 1, IMG_ORDER_PIXEL, kDpi, kDpi));
    for (long y = 0; y < 3; ++y)
        for (long x = 0; x < 16; ++x)
            Info(in).lpImage[y * Info(in).lSync + x] = x < 8 ? 10 : 64;
    // The output starts with an image of its own, so the refused call can be seen to leave it
    // alone and the good call to replace it.
    Plain(out, 2, 2, 1, 7);
    const Bytes outBefore = Data(out);
    EXPECT_EQ(RTN_PAR, NormalFilterFolio(out, in, nullptr));
    EXPECT_EQ(outBefore, Data(out));

    ASSERT_EQ(RTN_OK, NormalFilterFolio(out, in, &r));
    // The input is emptied by the call; a caller who still needs the joined page has to copy it
    // first.
    EXPECT_TRUE(in.isNull());
    ASSERT_EQ(16, Info(out).lWidth);
    ASSERT_EQ(3, Info(out).lHeight);
    for (long y = 0; y < 3; ++y)
        for (long x = 0; x < 16; ++x)
            EXPECT_EQ(x < 8 ? 14 : 111, Info(out).lpImage[y * Info(out).lSync + x]) << x << "," << y;
}

// clear drops the model filters except those of shading and patch codes.
TEST_F(SpecialFilterTest, ClearKeepsShadingAndPatchCodeFilters)
{
    tagPATCHCODEINFO patch{sizeof(tagPATCHCODEINFO), 0, 18, 0};
    tagPROCESSMODEINFO collected{sizeof(tagPROCESSMODEINFO), PROCESS_MODE_COLLECTED};
    tagFILTERSIMPLEXINFO r = Simplex(16, 12, 1);
    r.special_filter_info.pPatchCodeInfo = &patch;
    r.special_filter_info.pProcessModeInfo = &collected;
    OpenFilter f;
    CImg img;
    Plain(img, 16, 12, 1, 200);
    ASSERT_EQ(RTN_OK, f.setInfo(img, &r));
    // The page has to run first: filters are made on the way, and on a new pipeline clear would
    // have nothing to drop.
    ASSERT_EQ(RTN_OK, f.IP(img));
    // Shows that both filters exist before clear, so the checks after it tell what clear itself
    // removed or kept.
    ASSERT_TRUE(f.m_makePage[0].hasFilter());
    ASSERT_TRUE(f.m_patchCode[0].hasFilter());
    f.clear();
    EXPECT_FALSE(f.m_makePage[0].hasFilter());
    EXPECT_FALSE(f.m_cutOut[0].hasFilter());
    EXPECT_TRUE(f.m_patchCode[0].hasFilter());
}

// Card scanning turns the other way: 90 becomes 270 for the turn and the
// caller's record holds 90 again afterwards.
TEST_F(SpecialFilterTest, CardScanTurnsTheOtherWay)
{
    // Corners and feeding direction are given because card scanning is refused without them.
    tagDETECT4POINTSINFO points{};
    points.ulSize = kDetect4PointsInfoSize;
    tagFEEDINGDIRECTIONINFO feed{sizeof(tagFEEDINGDIRECTIONINFO), 0, 0, 0, 0};
    tagROTATE90XINFO rotate{kRotate90xInfoSize, 90};
    tagFILTERSIMPLEXINFO r = Simplex(3, 2, 1);
    r.normal_filter_info.pRotate90xInfo = &rotate;
    r.special_filter_info.bCardScan = 1;
    r.special_filter_info.pDetect4PointsInfo = &points;
    r.special_filter_info.pFeedingDirectionInfo = &feed;
    // 1 2 3        clockwise by 270:  3 6
    // 4 5 6                           2 5
    //                                 1 4
    CImg img, out;
    ASSERT_TRUE(img.createImg(3, 2, 8, 1, IMG_ORDER_PIXEL, kDpi, kDpi));
    const long sync = Info(img).lSync;
    // Samples 1 to 6 in reading order, so each one can be followed to its place after the turn.
    for (long y = 0; y < 2; ++y)
        for (long x = 0; x < 3; ++x)
            Info(img).lpImage[y * sync + x] = static_cast<unsigned char>(1 + y * 3 + x);
    // The turn by 270 is seen in the pixels and the 90 in the record after the call; both must
    // hold, or a second page with the same record would turn the wrong way.
    ASSERT_EQ(RTN_OK, NormalFilterSimplex(out, img, &r, true));
    EXPECT_EQ(90, rotate.lDegree);
    ASSERT_EQ(2, Info(out).lWidth);
    ASSERT_EQ(3, Info(out).lHeight);
    // The turned page is 2 pixels wide instead of 3, so its row length in memory is read anew and
    // not taken from the input.
    const long osync = Info(out).lSync;
    const unsigned char expected[3][2] = {{3, 6}, {2, 5}, {1, 4}};
    for (long y = 0; y < 3; ++y)
        for (long x = 0; x < 2; ++x)
            EXPECT_EQ(expected[y][x], Info(out).lpImage[y * osync + x]) << y << "," << x;
}

// The same stream through a handle in pieces (the last one empty) and
// through the process-wide pipeline whole gives the same page.
TEST_F(SpecialFilterTest, PiecesThroughAHandleMatchTheWholeStream)
{
    const long w = 48, h = 40;
    const Bytes stream = Stream(w, h, 3);
    tagFILTERSIMPLEXINFO r = Simplex(w, h, 3);
    // The window is smaller than the 48 x 40 page, so the cut-out must keep count of lines across
    // pieces to end at 30.
    r.output_image.lWidth = 40;
    r.output_image.lHeight = 30;
    CImg whole, wholeOut;
    StreamImage(whole, stream, w, 3);
    ASSERT_EQ(RTN_OK, FilterSimplex(wholeOut, whole, &r));

    void* handle = createLLiPm();
    ASSERT_NE(nullptr, handle);
    // Rounding up makes the fifth step land past the end. For 1000 bytes the step is 251: pieces
    // of 251, 251, 251 and 247 bytes, then an empty one at 1004.
    const std::size_t step = stream.size() / 4 + 1;
    Bytes pieces;
    CImg out;
    for (std::size_t at = 0;; at += step) {
        CImg piece;
        // The pieces are cut by bytes, not at line ends, so the decoder has to carry an unfinished
        // part over to the next call.
        StreamImage(piece, stream, w, 3, at, step);
        RTN result;
        // First, middle and last follow from the position. The last call always comes with the
        // empty piece, and its success ends the loop.
        if (at == 0)
            result = FilterSimplexFirst(handle, out, piece, &r);
        else if (at >= stream.size())
            result = FilterSimplexLast(handle, out, piece, &r);
        else
            result = FilterSimplexMiddle(handle, out, piece, &r);
        ASSERT_EQ(RTN_OK, result) << at;
        // Taken before the next call reuses out. A single call's share of lines is left open; only
        // the joined result is compared.
        const Bytes part = Data(out);
        pieces.insert(pieces.end(), part.begin(), part.end());
        if (at >= stream.size())
            break;
    }
    deleteLLiPm(handle);
    EXPECT_EQ(40, Info(wholeOut).lWidth);
    EXPECT_EQ(30, Info(wholeOut).lHeight);
    EXPECT_EQ(Data(wholeOut), pieces);
}

// A two-sided record handed to a one-sided entry is processed as two-sided:
// the front in out, the back kept in the pipeline.
TEST_F(SpecialFilterTest, TwoSidedRecordThroughAOneSidedEntry)
{
    const long w = 3, h = 2;
    CImg img, out;
    ASSERT_TRUE(img.createImg(2 * w, h, 8, 3, IMG_ORDER_LINE, kDpi, kDpi));
    tagPROCESSMODEINFO decompress{sizeof(tagPROCESSMODEINFO), PROCESS_MODE_DECOMPRESS};
    tagFILTERDUPLEXINFO r = Duplex(w, h, 3);
    r.special_filter_info_front.pProcessModeInfo = &decompress;
    void* handle = createLLiPm();
    ASSERT_NE(nullptr, handle);
    // The cast changes the type and not the record: its size word still says two-sided, and the
    // pipeline goes by that.
    ASSERT_EQ(RTN_OK, FilterSimplex(handle, out, img, reinterpret_cast<tagFILTERSIMPLEXINFO*>(&r)));
    EXPECT_EQ(w, Info(out).lWidth);
    CImg back;
    // A handle is the address of a CSpecialFilter. The one-sided entry has no argument for a back,
    // so the back is fetched from the pipeline.
    static_cast<CSpecialFilter*>(handle)->getBackImage(back);
    EXPECT_EQ(w, Info(back).lWidth);
    deleteLLiPm(handle);
}

// Two sides handed in collected: the offset cut (-100 lines at 300 dpi)
// takes the front's first 100 lines and cuts the back to the page length.
TEST_F(SpecialFilterTest, TwoSidedPageIsCutOnBothSides)
{
    tagPROCESSMODEINFO collected{sizeof(tagPROCESSMODEINFO), PROCESS_MODE_COLLECTED};
    // The page length is 120 lines, while each side arrives with 140. The extra lines are what the
    // cuts take away.
    tagFILTERDUPLEXINFO r = Duplex(8, 120, 1);
    r.output_image.lHeight = 0; // the cut-out keeps the height
    r.special_filter_info_front.pProcessModeInfo = &collected;
    CImg front, back, frontOut, backOut;
    // The front holds its line number and the back 50 more, so the first sample of each result
    // names the line it came from.
    Rows(front, 8, 140, 0);
    Rows(back, 8, 140, 50);
    ASSERT_EQ(RTN_OK, FilterDuplex(frontOut, backOut, front, back, &r));
    ASSERT_EQ(40, Info(frontOut).lHeight);
    EXPECT_EQ(100, Info(frontOut).lpImage[0]);
    ASSERT_EQ(120, Info(backOut).lHeight);
    EXPECT_EQ(50, Info(backOut).lpImage[0]);
    EXPECT_EQ(50 + 119, Info(backOut).lpImage[119 * Info(backOut).lSync]);
}

// A folio page: the back joined to the right of the front, each half with
// its own side's gamma, applied once (gray curve at neutral settings:
// 10 -> 14, 64 -> 111).
TEST_F(SpecialFilterTest, FolioPageJoinsTheSidesAndTakesTheirGamma)
{
    tagPROCESSMODEINFO collected{sizeof(tagPROCESSMODEINFO), PROCESS_MODE_COLLECTED};
    tagGRCINFO gamma{};
    gamma.ulSize = sizeof gamma;
    gamma.ucBrightness = 128;
    gamma.ucContrast = 128;
    tagFILTERDUPLEXINFO r = Duplex(8, 140, 1);
    r.output_image.lHeight = 0;
    r.bFolio = 1;
    r.normal_filter_info_front.pGRCInfo = &gamma;
    r.normal_filter_info_back.pGRCInfo = &gamma;
    r.special_filter_info_front.pProcessModeInfo = &collected;
    CImg front, back, frontOut, backOut;
    // The front is 100 lines longer than the back because the offset cut takes that many from it:
    // 240 - 100 = 140, the height of the back, so the two fit side by side.
    Plain(front, 8, 240, 1, 10);
    Plain(back, 8, 140, 1, 64);
    ASSERT_EQ(RTN_OK, FilterDuplex(frontOut, backOut, front, back, &r));
    ASSERT_EQ(16, Info(frontOut).lWidth);
    ASSERT_EQ(140, Info(frontOut).lHeight);
    const long sync = Info(frontOut).lSync;
    // First and last line, and in each the outer columns of both halves: 7 and 8 lie on the two
    // sides of the joint, where a wrong split of the gamma would show.
    for (long y : {0L, 139L}) {
        EXPECT_EQ(14, Info(frontOut).lpImage[y * sync]);
        EXPECT_EQ(14, Info(frontOut).lpImage[y * sync + 7]);
        EXPECT_EQ(111, Info(frontOut).lpImage[y * sync + 8]);
        EXPECT_EQ(111, Info(frontOut).lpImage[y * sync + 15]);
    }
    // The back is now part of the joined page, so there is no second image to hand out.
    EXPECT_TRUE(backOut.isNull());
}

// A successful two-sided last band hands the back out; one that fails
// after the sides were split keeps the back in the pipeline.
TEST_F(SpecialFilterTest, TwoSidedLastBandHandsTheBackOutOnlyOnSuccess)
{
    tagPROCESSMODEINFO decompress{sizeof(tagPROCESSMODEINFO), PROCESS_MODE_DECOMPRESS};
    tagDETECT4POINTSINFO points{};
    points.ulSize = kDetect4PointsInfoTrimSize;
    std::unique_ptr<void, void (*)(void*)> handle(createLLiPm(), deleteLLiPm);
    ASSERT_NE(nullptr, handle.get());
    auto* pipeline = static_cast<CSpecialFilter*>(handle.get());
    // The good band runs first on the shared handle. It leaves no back behind, so the back found
    // after the failing band must come from that band.
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        tagFILTERDUPLEXINFO r = Duplex(3, 2, 3);
        if (fails) {
            // Without a process mode the whole chain runs, so the page gets past the split and
            // then stops at the short four-point record.
            r.special_filter_info_front.pDetect4PointsInfo = &points; // refused: not whole
            r.special_filter_info_back.pDetect4PointsInfo = &points;
        } else {
            r.special_filter_info_front.pProcessModeInfo = &decompress;
        }
        CImg in, frontOut, backOut, left;
        ASSERT_TRUE(in.createImg(6, 2, 8, 3, IMG_ORDER_LINE, kDpi, kDpi));
        // A page can come as a single last band with no first call before it.
        EXPECT_EQ(fails ? RTN_PAR : RTN_OK, FilterDuplexLast(handle.get(), frontOut, backOut, in, &r));
        EXPECT_EQ(fails, backOut.isNull());
        EXPECT_EQ(fails, frontOut.isNull());
        // Takes the back out of the pipeline: null after success, as the call has handed it over,
        // and present after the failure.
        pipeline->getBackImage(left);
        EXPECT_EQ(!fails, left.isNull());
    }
}

// The entry functions check handle and record before they touch an image, so a refused call leaves
// the caller's input and output as they were.
TEST_F(SpecialFilterTest, NullHandleAndNullRecordTouchNothing)
{
    CImg in, out;
    Plain(in, 4, 4, 1, 33);
    Plain(out, 2, 2, 1, 7);
    // Copies taken before the calls, to compare contents as well as answers.
    const Bytes inBefore = Data(in), outBefore = Data(out);
    tagFILTERSIMPLEXINFO r = Simplex(4, 4, 1);
    tagFILTERDUPLEXINFO d = Duplex(4, 4, 1);
    CImg back;
    void* handle = createLLiPm();
    ASSERT_NE(nullptr, handle);
    // One handle serves the calls with a null record. The answers are collected here and compared
    // after the handle is gone.
    const RTN results[] = {
        FilterSimplexFirst(nullptr, out, in, &r),         FilterSimplexMiddle(nullptr, out, in, &r),
        FilterSimplexLast(nullptr, out, in, &r),          FilterSimplex(nullptr, out, in, &r),
        FilterDuplexFirst(nullptr, out, back, in, &d),    FilterDuplex(nullptr, out, back, in, &d),
        FilterSimplexFirst(handle, out, in, nullptr),     FilterSimplex(out, in, nullptr),
        FilterDuplexLast(handle, out, back, in, nullptr), FilterDuplex(out, back, in, back, nullptr),
    };
    deleteLLiPm(handle);
    // Deleting a null handle has to be harmless.
    deleteLLiPm(nullptr);
    for (RTN result : results)
        EXPECT_EQ(RTN_PAR, result);
    EXPECT_EQ(inBefore, Data(in));
    EXPECT_EQ(outBefore, Data(out));
}

// The offset is process-wide state: the first two checks expect it to be 0, and the test sets it
// back to 0 so that later tests find it so.
TEST(ModelEntries, OffsetAndDummyPixels)
{
    EXPECT_EQ(0, getOffset(300));
    EXPECT_EQ(0, duplex_offset_mud());
    struct Case {
        long offset, resolution, expected;
    };
    // The values fit offset * resolution / 25400, cut toward zero: 8500 * 300 / 25400 is 100.4 and
    // gives 100, and -8500 at 1200 dpi is -401.6 and gives -401.
    for (const Case c : {Case{8500, 300, 100}, Case{-8500, 300, -100}, Case{-8500, 1200, -401}}) {
        setOffset(c.offset);
        EXPECT_EQ(c.expected, getOffset(c.resolution)) << c.offset << "@" << c.resolution;
    }
    // After the last case, -401 lines, this answers the same amount without its sign.
    EXPECT_EQ(401, duplex_offset_mud());
    setOffset(0);
    for (long res : {300L, 600L})
        for (int variant : {0, 1})
            EXPECT_EQ(0, getDummyPixelCount(res, variant));
}

// The sensor of this model has no dummy pixels: at 300 and 600 dpi and in
// both variants the usable width is the whole width.
TEST(ModelEntries, WidthWithoutDummyPixelsIsTheWholeWidth)
{
    // Width 0 is included because a width of nothing must stay 0 and not go below it.
    for (long res : {300L, 600L})
        for (int variant : {0, 1})
            for (long width : {0L, 1L, 5100L}) {
                const tagDUMMYPIXELS d = CSpecialFilter::getDummyPixels(res, variant);
                EXPECT_EQ(0, d.lDummyFirst + d.lDummySecond + d.lDummyThird);
                EXPECT_EQ(width, CSpecialFilter::getMaxWidthWithoutDummyPixels(width, res, variant))
                    << res << "/" << variant;
            }
}

// The pipeline's logger is the image-side log: none while its file is
// absent; once it exists, the same logger whatever name later calls give,
// writing into that file.
TEST(ModelEntries, CreateLoggerOpensTheImageSideLog)
{
    qortest::TempRoot root;
    // The logger is shared by the process. One left over from an earlier test would be handed back
    // below and hide that the file is absent.
    Qor::QorLogger::releaseGlobalLogger();
    // Asking without a file does not create one; the same call succeeds once Touch has made it.
    EXPECT_EQ(nullptr, WispenLogger::createLogger("LLiPm.log"));
    qortest::Touch(root("/tmp/LLiPm.log"));
    Qor::QorLogger* logger = WispenLogger::createLogger("LLiPm.log");
    ASSERT_NE(nullptr, logger);
    EXPECT_TRUE(Qor::QorLogger::isLogOn());
    EXPECT_EQ(logger, WispenLogger::createLogger("Other.log"));
    Qor::QorLogger::writeLog("one line %d", 7);
    // Releases the logger before the file is read, and keeps later tests from inheriting one tied
    // to this private root.
    Qor::QorLogger::releaseGlobalLogger();
    // Exactly one line, so opening the logger and asking for it again wrote nothing of their own.
    EXPECT_EQ(std::vector<std::string>{"one line 7"}, qortest::ReadLines(root("/tmp/LLiPm.log")));
    EXPECT_FALSE(std::filesystem::exists(root("/tmp/Other.log")));
}

// Gray curve at neutral brightness and contrast (the gamma filter's own
// values), also for an empty image.
TEST(ModelEntries, GammaEntryFillsTheCurves)
{
    tagGRCINFO curve{};
    curve.ulSize = sizeof curve;
    curve.ucBrightness = 128;
    curve.ucContrast = 128;
    // The curve depends on the settings and not on pixels, so an image without data is enough to
    // have it filled.
    CImg empty;
    (void)LLiPm_GRC(empty, &curve, COLOR_MODE_GRAY, false);
    // The folio tests rest on 10 -> 14 and 64 -> 111, and the white threshold of the
    // colour-or-gray test on 192 -> 255.
    const std::pair<int, int> points[] = {{0, 0}, {10, 14}, {64, 111}, {128, 193}, {192, 255}};
    for (const auto& p : points)
        EXPECT_EQ(p.second, curve.table[0][p.first]) << p.first;
}

} // namespace special_filter_test
