// The band controller: which filter calls each band of a page gets in each
// mode, what comes back to the caller, gathering and joining of whole-page
// bands, and the step's failures.  The traces are worked out by hand from
// the controller's rules, never taken from a run.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "QorIp/core/IpAlloc.h"
#include "QorIp/core/QorLogger.h"
#include "llipm/framework/IPController.h"
#include "vs/support/RecordingFilter.h"
#include "support/TempRoot.h"

using Qor::IMG_ORDER_JPEG;
using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::QorLogger;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;
using qortest::RecordingFilter;

// A namespace of the file's own: it builds in one unit with other tests.
namespace band_controller_test {

// With 8-bit gray a line takes 4 bytes, so a band of n lines holds 4 * n; the byte counts expected
// below rest on this (6 lines: 24).
constexpr long kWidth = 4;
constexpr long kDpi = 300;
// The step log prints the state as a number, as the last test shows: FIRST is 1 and LAST is 3. The
// sequences also use 7 and -1, which are none of these four states.
const tagIMAGESTATE PAGE = IMAGE_STATE_PAGE;
const tagIMAGESTATE FIRST = IMAGE_STATE_FIRST;
const tagIMAGESTATE MIDDLE = IMAGE_STATE_MIDDLE;
const tagIMAGESTATE LAST = IMAGE_STATE_LAST;

// The converted pointer is dereferenced unchecked, so test isNull() first where the image may be
// empty. The reference points into the image's own record and must not be kept past it.
const tagIMAGEINFO& Info(const CImg& img) { return *static_cast<const tagIMAGEINFO*>(img); }

// lines of 8-bit gray (or 8-bit colour in the given order), every byte
// fill; no lines: an empty image.
void MakeBand(CImg& img, long lines, unsigned char fill, long spp = 1, unsigned long order = IMG_ORDER_PIXEL,
              long width = kWidth)
{
    // Dropping the old content first makes the early return below leave an empty image even when
    // img was in use.
    img.deleteImg();
    if (lines == 0)
        return;
    // A failed ASSERT in a helper only returns from the helper: the test is marked failed, but its
    // body goes on with whatever img holds.
    ASSERT_TRUE(img.createImg(width, lines, 8, spp, order, kDpi, kDpi));
    ASSERT_FALSE(img.isNull());
    tagIMAGEINFO* info = img;
    // tImageSize spans all lines and samples, so no byte is left unset.
    std::memset(info->lpImage, fill, info->tImageSize);
}

// A JPEG piece: bytes fill, fill + 1, ... (the join does not decode them).
void MakePiece(CImg& img, unsigned long size, unsigned char fill)
{
    // size is the byte length of the piece, not derived from the dimensions; the join adds these
    // lengths up.
    ASSERT_TRUE(img.createJpg(kWidth, 8, 3, kDpi, kDpi, size));
    tagIMAGEINFO* info = img;
    // Counting up from fill makes each byte tell its piece and place: with fills 0x10, 0x20 and
    // 0x30, a 0x21 is the second byte of the second piece.
    for (unsigned long i = 0; i < size; ++i)
        info->lpImage[i] = static_cast<unsigned char>(fill + i);
}

// Copies exactly tImageSize bytes, so comparing two results checks the length as well as the
// content.
std::vector<unsigned char> Bytes(const CImg& img)
{
    const tagIMAGEINFO& info = Info(img);
    return std::vector<unsigned char>(info.lpImage, info.lpImage + info.tImageSize);
}

// Builds the expected buffer from (byte, count) pairs: {0x11, 8}, {0x00, 4} gives eight bytes 0x11
// and then four zeros.
std::vector<unsigned char> Runs(std::initializer_list<std::pair<unsigned char, std::size_t>> runs)
{
    std::vector<unsigned char> bytes;
    for (const auto& run : runs)
        bytes.insert(bytes.end(), run.second, run.first);
    return bytes;
}

// A controller of the recording filter, made on the first step with the
// operation that is to fail (if any) armed.
struct Recorder {
    // In the initialiser the inner name is the parameter and the outer one the member. Null arms
    // nothing, so the filter keeps its normal answers.
    explicit Recorder(const char* failing = nullptr) : failing(failing) {}
    CIPController<RecordingFilter> controller;
    // Only the pointer is kept, so the text must outlive the Recorder; the case tables pass string
    // literals.
    const char* failing;
    // The controller owns the filter and gets it during a step, so read this after the first step,
    // and not after a clear() until another step has run.
    RecordingFilter* filter() const { return controller.filter(); }
    // The factory runs only when the controller has no filter, so it can be passed on every step.
    // The image goes by reference: what the controller takes out of it or puts into it is what the
    // test then sees.
    RTN step(long mode, CImg& image, tagIMAGESTATE state)
    {
        return RunStep(
            controller, mode,
            [this] {
                auto made = std::make_unique<RecordingFilter>();
                // The failure is armed before the filter is handed over, so it also catches the
                // very first call, such as setInfoFirst on the opening band.
                if (failing != nullptr)
                    made->answers[failing] = RTN_PAR;
                return made;
            },
            image, nullptr, state);
    }
};

// The tests arm failing allocations, byte counting and a global logger, all of which live outside
// the fixture. TearDown also runs after a failed ASSERT has left a test early, so no setting
// reaches the next test.
class BandControllerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Zero disarms the failure; a positive n arms it.
        ImgFailAllocationForTest(0);
        Qor::Ip::IpFailAllocationForTest(0);
        ImgCountBytesForTest(false);
        QorLogger::releaseGlobalLogger();
    }
};

// Every mode over band sequences: the filter's calls, each call's result and
// the lines each call leaves in the caller's image (-1: empty).
TEST_F(BandControllerTest, CallsResultsAndImagesPerModeAndSequence)
{
    // One call to the controller: the state it is given and the size of the band that goes with
    // it.
    struct Step {
        tagIMAGESTATE state;
        long lines; // 0: an empty band
    };
    // steps, results and linesAfter run in parallel, one entry per call. trace covers the whole
    // sequence instead, as "operation:lines" with "-" for an empty image, so a call that reaches
    // no filter operation adds nothing to it.
    struct Case {
        const char* what;
        long mode;
        std::vector<Step> steps;
        const char* failing; // the filter answers RTN_PAR from this operation
        const char* trace;
        std::vector<RTN> results;
        std::vector<long> linesAfter;
    };
    // The rule behind the traces: the first band with lines gets the First calls, later ones
    // Middle, and LAST the Last calls. If no lines came before LAST, it gets the whole-page calls
    // setInfo and IP. FIRST starts the page over. An example in mode 4: bands of 2, 3 and 4 lines
    // give no filter call and an empty image twice, then the last step runs setInfo:9 IP:9 and
    // returns 9 lines.
    const Case cases[] = {
        {"whole page", 0, {{PAGE, 5}}, nullptr, "setInfo:5 IP:5", {RTN_OK}, {5}},
        {"three bands",
         0,
         {{FIRST, 2}, {MIDDLE, 3}, {LAST, 4}},
         nullptr,
         "setInfoFirst:2 IPFirst:2 setInfoMiddle:3 IPMiddle:3 setInfoLast:4 IPLast:4",
         {RTN_OK, RTN_OK, RTN_OK},
         {2, 3, 4}},
        {"empty first band: the first lines get the first calls",
         0,
         {{FIRST, 0}, {MIDDLE, 3}, {MIDDLE, 2}, {LAST, 1}},
         nullptr,
         "setInfoFirst:3 IPFirst:3 setInfoMiddle:2 IPMiddle:2 setInfoLast:1 IPLast:1",
         {RTN_OK, RTN_OK, RTN_OK, RTN_OK},
         {-1, 3, 2, 1}},
        {"empty middle band is skipped",
         0,
         {{FIRST, 2}, {MIDDLE, 0}, {LAST, 1}},
         nullptr,
         "setInfoFirst:2 IPFirst:2 setInfoLast:1 IPLast:1",
         {RTN_OK, RTN_OK, RTN_OK},
         {2, -1, 1}},
        {"mode 0: empty last band not passed on",
         0,
         {{FIRST, 2}, {LAST, 0}},
         nullptr,
         "setInfoFirst:2 IPFirst:2",
         {RTN_OK, RTN_OK},
         {2, -1}},
        {"mode 2: empty last band passed on",
         2,
         {{FIRST, 2}, {LAST, 0}},
         nullptr,
         "setInfoFirst:2 IPFirst:2 setInfoLast:- IPLast:-",
         {RTN_OK, RTN_OK},
         {2, -1}},
        {"mode 3: empty last band passed on",
         3,
         {{FIRST, 2}, {MIDDLE, 1}, {LAST, 0}},
         nullptr,
         "setInfoFirst:2 IPFirst:2 setInfoMiddle:1 IPMiddle:1 setInfoLast:- IPLast:-",
         {RTN_OK, RTN_OK, RTN_OK},
         {2, 1, -1}},
        {"mode 5 behaves like 0",
         5,
         {{FIRST, 2}, {MIDDLE, 1}, {LAST, 0}},
         nullptr,
         "setInfoFirst:2 IPFirst:2 setInfoMiddle:1 IPMiddle:1",
         {RTN_OK, RTN_OK, RTN_OK},
         {2, 1, -1}},
        {"only empty bands: the last is a whole page",
         0,
         {{FIRST, 0}, {MIDDLE, 0}, {LAST, 0}},
         nullptr,
         "setInfo:- IP:-",
         {RTN_OK, RTN_OK, RTN_OK},
         {-1, -1, -1}},
        {"mode 3, lines only in the last band: a whole page",
         3,
         {{FIRST, 0}, {LAST, 4}},
         nullptr,
         "setInfo:4 IP:4",
         {RTN_OK, RTN_OK},
         {-1, 4}},
        {"mode 0, a page after an unfinished one",
         0,
         {{FIRST, 2}, {MIDDLE, 3}, {FIRST, 4}, {LAST, 1}},
         nullptr,
         "setInfoFirst:2 IPFirst:2 setInfoMiddle:3 IPMiddle:3 setInfoFirst:4 IPFirst:4 "
         "setInfoLast:1 IPLast:1",
         {RTN_OK, RTN_OK, RTN_OK, RTN_OK},
         {2, 3, 4, 1}},
        {"mode 0, two pages",
         0,
         {{FIRST, 2}, {LAST, 3}, {FIRST, 4}, {LAST, 0}},
         nullptr,
         "setInfoFirst:2 IPFirst:2 setInfoLast:3 IPLast:3 setInfoFirst:4 IPFirst:4",
         {RTN_OK, RTN_OK, RTN_OK, RTN_OK},
         {2, 3, 4, -1}},
        {"mode 4: bands gathered, joined page processed once",
         4,
         {{FIRST, 2}, {MIDDLE, 3}, {LAST, 4}},
         nullptr,
         "setInfo:9 IP:9",
         {RTN_OK, RTN_OK, RTN_OK},
         {-1, -1, 9}},
        {"mode 4: empty bands are not gathered",
         4,
         {{FIRST, 0}, {MIDDLE, 3}, {MIDDLE, 0}, {LAST, 2}},
         nullptr,
         "setInfo:5 IP:5",
         {RTN_OK, RTN_OK, RTN_OK, RTN_OK},
         {-1, -1, -1, 5}},
        {"mode 4: a page after an unfinished one drops its bands",
         4,
         {{FIRST, 2}, {MIDDLE, 3}, {FIRST, 4}, {LAST, 1}},
         nullptr,
         "setInfo:5 IP:5",
         {RTN_OK, RTN_OK, RTN_OK, RTN_OK},
         {-1, -1, -1, 5}},
        {"mode 4: a whole page drops gathered bands",
         4,
         {{FIRST, 2}, {PAGE, 5}, {LAST, 1}},
         nullptr,
         "setInfo:5 IP:5 setInfo:1 IP:1",
         {RTN_OK, RTN_OK, RTN_OK},
         {-1, 5, 1}},
        {"failing setInfoFirst still ends the first band",
         0,
         {{FIRST, 2}, {MIDDLE, 3}, {LAST, 1}},
         "setInfoFirst",
         "setInfoFirst:2 setInfoMiddle:3 IPMiddle:3 setInfoLast:1 IPLast:1",
         {RTN_PAR, RTN_OK, RTN_OK},
         {2, 3, 1}},
        {"failing setInfo skips IP", 0, {{PAGE, 5}}, "setInfo", "setInfo:5", {RTN_PAR}, {5}},
        {"failing setInfoMiddle skips IPMiddle",
         0,
         {{FIRST, 1}, {MIDDLE, 2}, {LAST, 0}},
         "setInfoMiddle",
         "setInfoFirst:1 IPFirst:1 setInfoMiddle:2",
         {RTN_OK, RTN_PAR, RTN_OK},
         {1, 2, -1}},
        {"mode 4: a failing page still ends the page",
         4,
         {{FIRST, 2}, {LAST, 1}, {LAST, 2}},
         "IP",
         "setInfo:3 IP:3 setInfo:2 IP:2",
         {RTN_OK, RTN_PAR, RTN_PAR},
         {-1, 3, 2}},
        {"state 7: RTN_DEBUG, the page goes on",
         0,
         {{FIRST, 2}, {tagIMAGESTATE(7), 2}, {LAST, 1}},
         nullptr,
         "setInfoFirst:2 IPFirst:2 setInfoLast:1 IPLast:1",
         {RTN_OK, RTN_DEBUG, RTN_OK},
         {2, 2, 1}},
        {"state -1 in mode 4 gathers nothing",
         4,
         {{FIRST, 2}, {tagIMAGESTATE(-1), 2}, {LAST, 1}},
         nullptr,
         "setInfo:3 IP:3",
         {RTN_OK, RTN_DEBUG, RTN_OK},
         {-1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new controller per case, so that neither the page flag nor gathered bands carry over
        // from the case before.
        Recorder r(c.failing);
        std::vector<RTN> results;
        std::vector<long> lines;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            // The band dies at the end of each round, so lines gathered in mode 4 survive only
            // because the controller has taken them over.
            CImg band;
            MakeBand(band, c.steps[i].lines, static_cast<unsigned char>(i + 1));
            results.push_back(r.step(c.mode, band, c.steps[i].state));
            // The record may be read only when the image is not null; -1 cannot be mistaken for a
            // line count.
            lines.push_back(band.isNull() ? -1 : Info(band).lHeight);
        }
        // The trace is read through this pointer below, so a missing filter has to stop the test
        // here.
        ASSERT_NE(nullptr, r.filter());
        EXPECT_EQ(c.results, results);
        // In mode 4 the joined page comes back even when the filter fails: with IP armed, FIRST 2
        // and LAST 1 give RTN_PAR and 3 lines. The next LAST of 2 lines is then processed as 2,
        // which shows that the list was emptied.
        EXPECT_EQ(c.linesAfter, lines);
        EXPECT_EQ(std::string(c.trace), r.filter()->trace());
    }
}

// Compares buffer addresses before and after: the same address means that the pixels changed owner
// without a copy.
TEST_F(BandControllerTest, SingleGatheredBandIsMovedNotCopied)
{
    struct Case {
        const char* what;
        std::vector<std::pair<tagIMAGESTATE, long>> before; // steps ahead of the band
        tagIMAGESTATE state;                                // the band's own step
    };
    const Case cases[] = {
        {"last band only", {}, LAST},
        {"one band among empty ones", {{FIRST, 0}, {MIDDLE, 0}}, MIDDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder r;
        // Empty bands are not stored, so the list holds just one band when the page ends and there
        // is nothing to join.
        for (const auto& step : c.before) {
            CImg empty;
            ASSERT_EQ(RTN_OK, r.step(IP_MODE_WHOLE_PAGE, empty, step.first));
        }
        CImg band;
        MakeBand(band, 3, 0x5A);
        // Kept only to compare addresses; it is not read through after the step.
        const unsigned char* buffer = Info(band).lpImage;
        ASSERT_EQ(RTN_OK, r.step(IP_MODE_WHOLE_PAGE, band, c.state));
        // A band given before LAST leaves the caller at once, and the page comes back in the image
        // of the closing step. Attaching that image to band lets the checks below serve both
        // cases.
        if (c.state != LAST) {
            EXPECT_TRUE(band.isNull());
            CImg last;
            ASSERT_EQ(RTN_OK, r.step(IP_MODE_WHOLE_PAGE, last, LAST));
            band.attachImg(last);
        }
        EXPECT_EQ(buffer, Info(band).lpImage);
        EXPECT_EQ(buffer, r.filter()->lastBuffer); // the filter saw that buffer
        EXPECT_EQ(3, Info(band).lHeight);
    }
}

// Raw bands are joined line after line; JPEG pieces into one stream.
TEST_F(BandControllerTest, JoinedPageHoldsEveryBandInOrder)
{
    // lineBytes is the width of 4 times the samples: 4 for gray, 12 for colour in either order.
    struct Case {
        const char* what;
        long spp;
        unsigned long order;
        long lineBytes; // per image line, all planes
    };
    const Case cases[] = {
        {"gray", 1, IMG_ORDER_PIXEL, 4},
        {"colour, pixel order", 3, IMG_ORDER_PIXEL, 12},
        {"colour, line order", 3, IMG_ORDER_LINE, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder r;
        CImg a, b, d;
        // Each band is filled with a single value, so the comparison proves the order and length
        // of the bands, not the order of samples within a line.
        MakeBand(a, 2, 0x11, c.spp, c.order);
        MakeBand(b, 1, 0x22, c.spp, c.order);
        MakeBand(d, 3, 0x33, c.spp, c.order);
        ASSERT_EQ(RTN_OK, r.step(IP_MODE_WHOLE_PAGE, a, FIRST));
        ASSERT_EQ(RTN_OK, r.step(IP_MODE_WHOLE_PAGE, b, MIDDLE));
        ASSERT_EQ(RTN_OK, r.step(IP_MODE_WHOLE_PAGE, d, LAST));
        // The page is returned in the image of the LAST step, here d, which went in with 3 lines
        // and comes out with 2 + 1 + 3 = 6.
        const tagIMAGEINFO& page = Info(d);
        EXPECT_EQ(6, page.lHeight);
        EXPECT_EQ(c.order, page.ulRGBOrder);
        // 24 bytes for gray and 72 for colour.
        EXPECT_EQ(static_cast<unsigned long>(6 * c.lineBytes), page.tImageSize);
        EXPECT_EQ(Runs({{0x11, 2 * c.lineBytes}, {0x22, c.lineBytes}, {0x33, 3 * c.lineBytes}}), Bytes(d));
    }

    // JPEG pieces are put end to end byte for byte: 3 + 4 + 2 = 9 bytes with nothing between them.
    Recorder r;
    CImg p1, p2, p3;
    MakePiece(p1, 3, 0x10);
    MakePiece(p2, 4, 0x20);
    MakePiece(p3, 2, 0x30);
    ASSERT_EQ(RTN_OK, r.step(IP_MODE_WHOLE_PAGE, p1, FIRST));
    ASSERT_EQ(RTN_OK, r.step(IP_MODE_WHOLE_PAGE, p2, MIDDLE));
    ASSERT_EQ(RTN_OK, r.step(IP_MODE_WHOLE_PAGE, p3, LAST));
    EXPECT_EQ(IMG_ORDER_JPEG, Info(p3).ulRGBOrder);
    EXPECT_EQ(9u, Info(p3).tImageSize);
    EXPECT_EQ(kWidth, Info(p3).lWidth);
    EXPECT_EQ((std::vector<unsigned char>{0x10, 0x11, 0x12, 0x20, 0x21, 0x22, 0x23, 0x30, 0x31}), Bytes(p3));
}

// Callers shorten records in place: a band whose buffer holds more than its
// lines gives only its lines, one that holds fewer leaves zeros; the page
// has exactly the size of its lines.
TEST_F(BandControllerTest, BandsShorterOrLongerThanTheirLinesGiveAnExactPage)
{
    Recorder r;
    CImg longer, shorter, last;
    MakeBand(longer, 4, 0x11); // 16 bytes, record says 2 lines
    // Only the line count is changed; tImageSize still says 16. The join therefore has to take 2 *
    // 4 = 8 bytes by lines, not the whole buffer.
    static_cast<tagIMAGEINFO*>(longer)->lHeight = 2;
    MakeBand(shorter, 3, 0x22); // 3 lines, record says 8 bytes of them
    // Three lines need 12 bytes and the record now vouches for 8, so the last 4 have to appear as
    // zeros in the page.
    static_cast<tagIMAGEINFO*>(shorter)->tImageSize = 8;
    MakeBand(last, 1, 0x33);
    ASSERT_EQ(RTN_OK, r.step(IP_MODE_WHOLE_PAGE, longer, FIRST));
    ASSERT_EQ(RTN_OK, r.step(IP_MODE_WHOLE_PAGE, shorter, MIDDLE));
    ASSERT_EQ(RTN_OK, r.step(IP_MODE_WHOLE_PAGE, last, LAST));
    // 2 + 3 + 1 lines make 6, or 24 bytes: 8 from the first band, 8 and 4 zeros from the second, 4
    // from the last.
    EXPECT_EQ(6, Info(last).lHeight);
    EXPECT_EQ(24u, Info(last).tImageSize);
    EXPECT_EQ(Runs({{0x11, 8}, {0x22, 8}, {0x00, 4}, {0x33, 4}}), Bytes(last));
}

TEST_F(BandControllerTest, BandOfAnotherFormatIsRefusedAndKeptByTheCaller)
{
    struct Case {
        const char* what;
        long spp;
        unsigned long order;
        long width;
    };
    const Case cases[] = {
        {"another width", 1, IMG_ORDER_PIXEL, 5},
        {"another sample count", 3, IMG_ORDER_PIXEL, kWidth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder r;
        // Counting is switched on before the bands are made, so that both their buffers are in the
        // total checked below.
        ImgCountBytesForTest(true);
        CImg first, odd;
        MakeBand(first, 2, 0x11);
        MakeBand(odd, 3, 0x22, c.spp, c.order, c.width);
        // A copy of the record, including its buffer pointer: the later memcmp shows that the
        // caller still has the same buffer as well as the same sizes.
        const tagIMAGEINFO before = Info(odd);
        ASSERT_EQ(RTN_OK, r.step(IP_MODE_WHOLE_PAGE, first, FIRST));
        // The refusal comes at the gathering step, not at the join, so the caller learns which
        // band does not fit.
        EXPECT_EQ(RTN_PAR, r.step(IP_MODE_WHOLE_PAGE, odd, MIDDLE));
        EXPECT_EQ(0, std::memcmp(&before, &Info(odd), sizeof before));
        EXPECT_EQ(Runs({{0x22, before.tImageSize}}), Bytes(odd));
        // the page's gathered band is dropped: only the caller's band lives
        EXPECT_EQ(before.tImageSize, ImgLiveBytesForTest());
        // The filter exists since the first step, but gathering and refusing call none of its
        // operations.
        EXPECT_EQ("", r.filter()->trace());
    }

    // the same band arriving last is refused without running the filter
    Recorder r;
    CImg first, odd;
    MakeBand(first, 2, 0x11);
    MakeBand(odd, 1, 0x22, 1, IMG_ORDER_PIXEL, 5);
    ASSERT_EQ(RTN_OK, r.step(IP_MODE_WHOLE_PAGE, first, FIRST));
    // The format check also comes ahead of the join on LAST, so the caller gets back its own band
    // of width 5 and not a partial page.
    EXPECT_EQ(RTN_PAR, r.step(IP_MODE_WHOLE_PAGE, odd, LAST));
    EXPECT_EQ(5, Info(odd).lWidth);
    EXPECT_EQ("", r.filter()->trace());
}

// The list's own storage (the band's node, the vector's room) failing.
TEST_F(BandControllerTest, BandThatCannotBeStoredGivesNoMemoryAndStaysWithTheCaller)
{
    // n selects which allocation fails, counted from the moment of arming: 1 is the node, 2 the
    // vector's room. Both have to leave the same state behind.
    for (long n : {1L, 2L}) {
        SCOPED_TRACE(n);
        Recorder r;
        CImg warmup;
        // With the filter already there, the RTN_NOMEM below cannot come from its creation. This
        // step also puts the leading "setInfo:- IP:-" into the trace.
        ASSERT_EQ(RTN_OK, r.step(IP_MODE_WHOLE_PAGE, warmup, PAGE)); // filter made
        CImg band;
        MakeBand(band, 2, 0x11);
        const unsigned char* buffer = Info(band).lpImage;
        Qor::Ip::IpFailAllocationForTest(n);
        EXPECT_EQ(RTN_NOMEM, r.step(IP_MODE_WHOLE_PAGE, band, FIRST));
        // Disarmed before the next step, which has to succeed.
        Qor::Ip::IpFailAllocationForTest(0);
        // The same buffer and height show that the band was not half taken.
        EXPECT_EQ(buffer, Info(band).lpImage);
        EXPECT_EQ(2, Info(band).lHeight);
        // the controller is ready for a new page
        EXPECT_EQ(RTN_OK, r.step(IP_MODE_WHOLE_PAGE, band, LAST));
        EXPECT_EQ("setInfo:- IP:- setInfo:2 IP:2", r.filter()->trace());
    }
}

TEST_F(BandControllerTest, JoinWithoutMemoryGivesNoMemoryAndTheNextPageDropsTheBands)
{
    Recorder r;
    ImgCountBytesForTest(true);
    CImg a, b, d;
    MakeBand(a, 2, 0x11);
    MakeBand(b, 3, 0x22);
    MakeBand(d, 1, 0x33);
    ASSERT_EQ(RTN_OK, r.step(IP_MODE_WHOLE_PAGE, a, FIRST));
    ASSERT_EQ(RTN_OK, r.step(IP_MODE_WHOLE_PAGE, b, MIDDLE));
    // Armed only after the three bands exist and two are gathered, so the allocation that fails is
    // one made by the last step.
    ImgFailAllocationForTest(1);
    EXPECT_EQ(RTN_NOMEM, r.step(IP_MODE_WHOLE_PAGE, d, LAST));
    ImgFailAllocationForTest(0);
    EXPECT_EQ("", r.filter()->trace());
    // 2 + 3 + 1 lines of 4 bytes; the last band was taken into the list before the join failed.
    EXPECT_EQ(24u, ImgLiveBytesForTest()); // the three bands wait in the list
    // The failed join does not end the page: the flag still says that lines have come, and the
    // bands are held until a new page starts.
    EXPECT_FALSE(r.controller.isFirst());

    CImg page;
    MakeBand(page, 5, 0x44);
    EXPECT_EQ(RTN_OK, r.step(IP_MODE_WHOLE_PAGE, page, PAGE));
    // 5 lines of 4 bytes; the 24 bytes of the old bands are gone.
    EXPECT_EQ(20u, ImgLiveBytesForTest()); // only the new page
    EXPECT_EQ("setInfo:5 IP:5", r.filter()->trace());
}

TEST_F(BandControllerTest, FailedCreationGivesNoMemoryAndTheNextCallCreates)
{
    CIPController<RecordingFilter> controller;
    int attempts = 0;
    // attempts is captured by reference, so the count lasts across both steps: the first call
    // throws and the second delivers a filter.
    auto make = [&attempts] {
        if (++attempts == 1)
            throw std::bad_alloc();
        return std::make_unique<RecordingFilter>();
    };
    CImg band;
    MakeBand(band, 2, 0x11);
    EXPECT_EQ(RTN_NOMEM, RunStep(controller, IP_MODE_BANDS, make, band, nullptr, PAGE));
    // A failed creation leaves the controller without a filter, which is what makes the next step
    // ask the factory again.
    EXPECT_FALSE(controller.hasFilter());
    EXPECT_EQ(RTN_OK, RunStep(controller, IP_MODE_BANDS, make, band, nullptr, PAGE));
    ASSERT_TRUE(controller.hasFilter());
    EXPECT_EQ("setInfo:2 IP:2", controller.filter()->trace());

    // a factory that answers null is out of memory too
    CIPController<RecordingFilter> other;
    // The typed empty pointer gives the lambda the right return type; a bare nullptr would make it
    // std::nullptr_t.
    auto none = [] { return std::unique_ptr<RecordingFilter>(); };
    EXPECT_EQ(RTN_NOMEM, RunStep(other, IP_MODE_BANDS, none, band, nullptr, PAGE));
    EXPECT_FALSE(other.hasFilter());
}

// A filter whose page processing throws, as a careless filter might.
class ThrowingFilter : public RecordingFilter {
public:
    // allocation chooses what IP throws: true for std::bad_alloc, false for a plain int.
    explicit ThrowingFilter(bool allocation) : allocation_(allocation) {}
    // Only IP is replaced, so a PAGE step passes the inherited setInfo and throws in the middle of
    // its work.
    RTN IP(CImg&) override
    {
        if (allocation_)
            throw std::bad_alloc();
        // An int is not a std::exception, so only a handler for everything can stop it.
        throw 42;
    }

private:
    bool allocation_;
};

TEST_F(BandControllerTest, NoExceptionLeavesAStep)
{
    CImg band;
    MakeBand(band, 2, 0x11);
    // A controller keeps its filter once made, so a second factory would not be asked; each kind
    // of exception needs a controller of its own.
    CIPController<RecordingFilter> nomem, other;
    // The kind of exception decides the answer: RTN_NOMEM for bad_alloc, RTN_PAR for anything
    // else.
    EXPECT_EQ(RTN_NOMEM,
              RunStep(
                  nomem, IP_MODE_BANDS, [] { return std::make_unique<ThrowingFilter>(true); }, band, nullptr, PAGE));
    EXPECT_EQ(RTN_PAR,
              RunStep(
                  other, IP_MODE_BANDS, [] { return std::make_unique<ThrowingFilter>(false); }, band, nullptr, PAGE));
    EXPECT_EQ(2, Info(band).lHeight);
}

TEST_F(BandControllerTest, FilterIsKeptAcrossPagesAndDeletedWithItsController)
{
    // Counts are compared with this starting value, so filters alive outside the test do not
    // matter.
    const int before = RecordingFilter::live();
    {
        Recorder r;
        CImg band;
        MakeBand(band, 2, 0x11);
        ASSERT_EQ(RTN_OK, r.step(IP_MODE_HOLD_LINES, band, PAGE));
        // The address identifies the filter: finding it unchanged after a second page shows that
        // it was not made anew.
        RecordingFilter* first = r.filter();
        ASSERT_EQ(RTN_OK, r.step(IP_MODE_HOLD_LINES, band, FIRST));
        ASSERT_EQ(RTN_OK, r.step(IP_MODE_HOLD_LINES, band, LAST));
        EXPECT_EQ(first, r.filter());
        EXPECT_EQ(IP_MODE_HOLD_LINES, r.controller.mode());
        EXPECT_EQ(before + 1, RecordingFilter::live());

        // a chain's reset deletes the filter and keeps mode and flag
        CImg gathered;
        MakeBand(gathered, 1, 0x22);
        r.controller.setMode(IP_MODE_WHOLE_PAGE);
        // Gathering one line turns isFirst() to false, which gives the check after clear() a value
        // worth keeping.
        ASSERT_EQ(RTN_OK, r.step(IP_MODE_WHOLE_PAGE, gathered, FIRST));
        r.controller.clear();
        EXPECT_FALSE(r.controller.hasFilter());
        EXPECT_EQ(IP_MODE_WHOLE_PAGE, r.controller.mode());
        EXPECT_FALSE(r.controller.isFirst());
        EXPECT_EQ(before, RecordingFilter::live());
        // After clear() the next step makes a new filter, as on first use.
        ASSERT_EQ(RTN_OK, r.step(IP_MODE_BANDS, band, PAGE));
        EXPECT_EQ(before + 1, RecordingFilter::live());
    }
    // Leaving the block destroyed the Recorder, and its controller took the filter with it.
    EXPECT_EQ(before, RecordingFilter::live());
}

TEST_F(BandControllerTest, ControllerWithoutFilterAnswersParameterError)
{
    CIPController<RecordingFilter> controller;
    CImg band;
    MakeBand(band, 2, 0x11);
    // execIP is called directly because RunStep would make the missing filter first.
    EXPECT_EQ(RTN_PAR, execIP(controller, band, nullptr, PAGE));
    EXPECT_EQ(2, Info(band).lHeight);
}

// The log through the path seam: one line per call, name right-aligned in
// 30 columns; the join's complaint about an empty list.
TEST_F(BandControllerTest, EveryStepWritesOneLogLine)
{
    qortest::TempRoot root;
    qortest::Touch(root("/tmp/LLiPm.log"));
    ASSERT_NE(nullptr, QorLogger::createGlobalLogger("LLiPm.log"));
    Recorder r;
    CImg band;
    MakeBand(band, 2, 0x11);
    EXPECT_EQ(RTN_DEBUG, r.step(IP_MODE_BANDS, band, tagIMAGESTATE(7)));
    // The logger is released before the file is read, so that writing has ended.
    QorLogger::releaseGlobalLogger();
    // The parts are the name, the state in brackets and the result as a number: RTN_DEBUG appears
    // as 4. "Recorder" has 8 letters, so 22 spaces come before it.
    EXPECT_EQ((std::vector<std::string>{"                      Recorder.IP[7] return 4"}),
              qortest::ReadLines(root("/tmp/LLiPm.log")));

    ASSERT_NE(nullptr, QorLogger::createGlobalLogger("LLiPm.log"));
    Recorder gatherer;
    CImg empty;
    // An empty FIRST is not gathered, so LAST finds an empty list. The complaint stands ahead of
    // the line for LAST because a step logs itself after its work, and the result is still RTN_OK.
    EXPECT_EQ(RTN_OK, gatherer.step(IP_MODE_WHOLE_PAGE, empty, FIRST));
    EXPECT_EQ(RTN_OK, gatherer.step(IP_MODE_WHOLE_PAGE, empty, LAST));
    QorLogger::releaseGlobalLogger();
    EXPECT_EQ((std::vector<std::string>{
                  "                      Recorder.IP[1] return 0",
                  "CImgList::SpliceAndPopAll unexpected case. m_listImg.empty()",
                  "                      Recorder.IP[3] return 0",
              }),
              qortest::ReadLines(root("/tmp/LLiPm.log")));
    EXPECT_EQ("setInfo:- IP:-", gatherer.filter()->trace());
}

} // namespace band_controller_test
