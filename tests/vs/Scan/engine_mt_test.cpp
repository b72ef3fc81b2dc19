// Batches through the whole scan engine (CreateVS, the batch job with its
// threads, the image stages with the model's hook, the end stage) against
// the scanner emulator: every sheet arrives once, in order, at the size the
// parameters announce and with the emulator's pixels; faults end the batch
// with their VS error; abort ends it at any point.  Every test runs under a
// watchdog.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "support/WaitFor.h"
#include "vs/Image/Img.h"
#include "vs/support/EngineFixture.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace engine_mt_test {

using qortest::EngineMode;
using qortest::EnginePage;
using qortest::EngineParams;

namespace {

class EngineBatchTest : public qortest::EngineTest {};

const char* ModeName(EngineMode m)
{
    return m == qortest::ENGINE_BW ? "1 bit" : m == qortest::ENGINE_GRAY ? "gray" : "colour";
}

TEST_F(EngineBatchTest, EverySheetArrivesOnceInOrderWithItsPixels)
{
    struct Case {
        int sheets;
        bool duplex;
        EngineMode mode;
        bool compressed;
        long dpi;
    } cases[] = {
        {1, false, qortest::ENGINE_GRAY, false, 100},  {2, true, qortest::ENGINE_GRAY, true, 100},
        {3, true, qortest::ENGINE_COLOUR, false, 100}, {4, false, qortest::ENGINE_COLOUR, true, 100},
        {10, false, qortest::ENGINE_BW, false, 100},   {5, true, qortest::ENGINE_BW, true, 100},
        {10, true, qortest::ENGINE_COLOUR, true, 100}, {2, true, qortest::ENGINE_BW, false, 300},
        {1, false, qortest::ENGINE_GRAY, false, 400},  {2, true, qortest::ENGINE_COLOUR, false, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sheets << " sheets " << (c.duplex ? "duplex " : "simplex ")
                                        << ModeName(c.mode) << (c.compressed ? " compressed " : " ") << c.dpi
                                        << " dpi");
        qortest::Watchdog dog("batch");
        EngineParams p;
        p.mode = c.mode;
        p.duplex = c.duplex;
        p.compressed = c.compressed;
        p.dpi = c.dpi;
        std::vector<std::string> args = {"--sheets", std::to_string(c.sheets)};
        if (c.mode == qortest::ENGINE_COLOUR)
            args.insert(args.end(), {"--mode", "color"});
        Prepare(args, p);
        ASSERT_EQ(VS2_OK, vs().scan());
        std::vector<EnginePage> pages;
        EXPECT_EQ(VS2_NOPAGE, ReadAll(c.sheets, pages));

        const std::size_t count = static_cast<std::size_t>(c.sheets * (c.duplex ? 2 : 1));
        std::vector<std::size_t> sides;
        for (std::size_t i = 0; i < count; ++i)
            sides.push_back(i);
        ExpectShows(pages, sides);
        for (const EnginePage& page : pages) {
            EXPECT_EQ(p.width, page.width);
            EXPECT_EQ(p.length, page.height);
            // The device library does not ask JPEG of 1-bit pages.
            EXPECT_EQ(c.compressed && c.mode != qortest::ENGINE_BW ? 1 : 0, page.cmp);
            if (page.cmp == 0) {
                EXPECT_EQ(c.mode == qortest::ENGINE_BW ? 1 : 8, page.bps);
                EXPECT_EQ(c.mode == qortest::ENGINE_COLOUR ? 3 : 1, page.spp);
                EXPECT_EQ(page.sync * page.height, page.size);
            }
        }
        EXPECT_EQ(0, violations_) << "more sheets started than the read-ahead limit allows";
        EXPECT_EQ(c.sheets, vs().get(VS_PAPERCOUNT) / (c.duplex ? 2 : 1));
        vs_.reset();
    }
}

// Colour at 300 dpi with edge emphasis off: what remains is the colour-gap
// correction, which only turns pixels gray ((r + 2g + b) / 4 in all three
// samples).  Measured with this test's batch (3 duplex sheets of the
// emulator's colour originals, 200 x 300 pixels, 360000 pixels in all):
// 0 pixels grayed.  The bound, 0.1 %, leaves room for a few fringes and
// catches a correction that grays whole areas.
constexpr double kMaxGrayedShare = 0.001;

TEST_F(EngineBatchTest, ColourGapCorrectionOnlyGraysPixels)
{
    qortest::Watchdog dog("colour gap");
    EngineParams p;
    p.mode = qortest::ENGINE_COLOUR;
    p.duplex = true;
    p.dpi = 300;
    p.disable_image_process = 2; // edge emphasis off
    Prepare({"--sheets", "3", "--mode", "color"}, p);
    ASSERT_EQ(VS2_OK, vs().scan());
    std::vector<EnginePage> pages;
    EXPECT_EQ(VS2_NOPAGE, ReadAll(3, pages));
    auto delivered = scanner_->core.Deliveries();
    ASSERT_EQ(6u, pages.size());
    ASSERT_EQ(6u, delivered.size());
    long grayed = 0, total = 0; // pixels
    for (std::size_t i = 0; i < pages.size(); ++i) {
        qortest::BareImage side;
        qortest::BareDecode(delivered[i]->stream->data(), delivered[i]->stream->size(), side);
        ASSERT_EQ(side.width, pages[i].width);
        ASSERT_EQ(side.height, pages[i].height);
        ASSERT_EQ(3, pages[i].raster.components);
        long other = 0;
        for (std::size_t at = 0; at < side.pixels.size(); at += 3) {
            const uint8_t* d = &side.pixels[at];
            const uint8_t* g = &pages[i].raster.pixels[at];
            ++total;
            if (g[0] == d[0] && g[1] == d[1] && g[2] == d[2])
                continue;
            const int gray = (d[0] + 2 * d[1] + d[2]) >> 2;
            if (g[0] == gray && g[1] == gray && g[2] == gray)
                ++grayed;
            else
                ++other;
        }
        EXPECT_EQ(0, other) << "page " << i << ": pixels neither kept nor grayed";
    }
    EXPECT_LT(double(grayed) / double(total), kMaxGrayedShare) << grayed << " of " << total << " grayed";
}

// Each side takes its own brightness: in black and white it moves the
// slice (at 255 only the darkest pixels stay black).
TEST_F(EngineBatchTest, FrontAndBackPagesTakeTheirOwnBrightness)
{
    struct Case {
        long front, back;
    } cases[] = {{128, 255}, {255, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "front " << c.front << ", back " << c.back);
        qortest::Watchdog dog("brightness");
        EngineParams p;
        p.mode = qortest::ENGINE_BW;
        p.duplex = true;
        p.brightness[0] = c.front;
        p.brightness[1] = c.back;
        Prepare({"--sheets", "2", "--duplex"}, p);
        ASSERT_EQ(VS2_OK, vs().scan());
        std::vector<EnginePage> pages;
        EXPECT_EQ(VS2_NOPAGE, ReadAll(2, pages));
        ExpectShows(pages, {0, 1, 2, 3});
        vs_.reset();
    }
}

// A caller of the device library may leave the windows' brightness and
// contrast unset (0): black-and-white pages are then the scanner's pages
// binarised at the slice of brightness 0, without a tone curve, on both
// sides (the reference road without a curve), not pages of black.
TEST_F(EngineBatchTest, BlackAndWhiteWindowsWithoutBrightnessOrContrastGiveTheScannersPages)
{
    for (bool duplex : {false, true}) {
        SCOPED_TRACE(duplex ? "duplex" : "simplex");
        qortest::Watchdog dog("unset tone");
        EngineParams p;
        p.mode = qortest::ENGINE_BW;
        p.duplex = duplex;
        p.tone = false;
        std::vector<std::string> args = {"--sheets", "2"};
        if (duplex)
            args.push_back("--duplex");
        Prepare(args, p);
        ASSERT_EQ(VS2_OK, vs().scan());
        std::vector<EnginePage> pages;
        EXPECT_EQ(VS2_NOPAGE, ReadAll(2, pages));
        ExpectShows(pages, duplex ? std::vector<std::size_t>{0, 1, 2, 3} : std::vector<std::size_t>{0, 1});
        for (const EnginePage& page : pages) {
            const long black = std::count(page.bits.begin(), page.bits.end(), 1);
            EXPECT_LT(black, long(page.bits.size()) / 2) << "a page mostly black";
        }
        vs_.reset();
    }
}

// A scanner that sends a side one line shorter than its window (a whole,
// valid stream): in every mode the page has the lines the scanner sent,
// each as the reference road makes it of the stream, and the batch goes
// on with the next sheet at the window's size.
TEST_F(EngineBatchTest, ASideALineShortGivesThePageOfTheLinesSent)
{
    struct Case {
        EngineMode mode;
        bool duplex;
        const char* damage;
        std::size_t short_page; // index of the page from the short side
    } cases[] = {
        {qortest::ENGINE_BW, false, "short@2", 1},         {qortest::ENGINE_GRAY, false, "short@2", 1},
        {qortest::ENGINE_COLOUR, false, "short@2", 1},     {qortest::ENGINE_BW, true, "short@1:back", 1},
        {qortest::ENGINE_COLOUR, true, "short@2:back", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << ModeName(c.mode) << (c.duplex ? " duplex " : " simplex ") << c.damage);
        qortest::Watchdog dog("short side");
        EngineParams p;
        p.mode = c.mode;
        p.duplex = c.duplex;
        p.dpi = 400; // colour pages equal their road above 300 dpi
        std::vector<std::string> args = {"--sheets", "3", "--damage", c.damage};
        if (c.mode == qortest::ENGINE_COLOUR)
            args.insert(args.end(), {"--mode", "color"});
        if (c.duplex)
            args.push_back("--duplex");
        Prepare(args, p);
        ASSERT_EQ(VS2_OK, vs().scan());
        std::vector<EnginePage> pages;
        EXPECT_EQ(VS2_NOPAGE, ReadAll(3, pages));
        std::vector<std::size_t> sides;
        for (std::size_t i = 0; i < (c.duplex ? 6u : 3u); ++i)
            sides.push_back(i);
        ExpectShows(pages, sides);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(p.width, pages[i].width) << "page " << i;
            EXPECT_EQ(i == c.short_page ? p.length - 1 : p.length, pages[i].height) << "page " << i;
            EXPECT_EQ(pages[i].sync * pages[i].height, pages[i].size) << "page " << i;
        }
        vs_.reset();
    }
}

// Patch sheets between documents: each page reports the patch code printed
// on it (VS_PATCHCODE_TYPE: 1 to 6 for Patch 1, 2, 3, 4, 6 and T), every
// other page 0, and the pages arrive as the reference road.  The emulator
// prints the codes 1.75 in below the leading edge, centred on the A4 sheet
// (4.25 in from the scan area's left edge): a window of 6 x 4 in holds
// them.  The expected orientation (VS_PATCHORIENT 180 degrees) reads a
// code printed upside down as printed; a code on a document page and one on
// a back side are found too.
TEST_F(EngineBatchTest, PatchSheetsReportTheirCode)
{
    struct Case {
        const char* name;
        EngineMode mode;
        bool duplex;
        long dpi;
        long orientation; // VS_PATCHORIENT
        std::vector<std::string> sheets;
        std::vector<long> types; // per page
        bool tone = true;        // brightness and contrast sent
    } cases[] = {
        {"gray simplex 200 dpi",
         qortest::ENGINE_GRAY,
         false,
         200,
         0,
         {"--sheets", "3", "--sheet", "1:patchcode=T,front=blank", "--sheet", "3:patchcode=4,orient=90"},
         {6, 0, 4}},
        {"black and white duplex 300 dpi, upside down",
         qortest::ENGINE_BW,
         true,
         300,
         180,
         {"--sheets", "2", "--duplex", "--sheet", "1:patchcode=1,orient=180,front=blank", "--sheet",
          "2:patchcode=3,orient=270,patchside=back"},
         {1, 0, 0, 3}},
        {"black and white simplex 200 dpi, brightness and contrast unset",
         qortest::ENGINE_BW,
         false,
         200,
         0,
         {"--sheets", "2", "--sheet", "1:patchcode=2"},
         {2, 0},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qortest::Watchdog dog("patch codes");
        EngineParams p;
        p.mode = c.mode;
        p.duplex = c.duplex;
        p.dpi = c.dpi;
        p.width = 6 * c.dpi;
        p.length = 4 * c.dpi;
        p.tone = c.tone;
        Prepare(c.sheets, p);
        vs().set(VS_PATCHCODE, 1);
        vs().set(VS_PATCHORIENT, c.orientation);
        ASSERT_EQ(VS2_OK, vs().scan());
        std::vector<EnginePage> pages;
        std::vector<long> types;
        const long sheets = static_cast<long>(c.types.size()) / (c.duplex ? 2 : 1);
        for (;;) {
            EnginePage page;
            if (NextPage(page) != VS2_OK)
                break;
            types.push_back(vs().get(VS_PATCHCODE_TYPE));
            pages.push_back(std::move(page));
            Release(sheets);
        }
        std::vector<std::size_t> sides;
        for (std::size_t i = 0; i < c.types.size(); ++i)
            sides.push_back(i);
        ExpectShows(pages, sides);
        EXPECT_EQ(c.types, types);
        vs_.reset();
    }
}

TEST_F(EngineBatchTest, BlankSheetIsSkippedWhenAsked)
{
    qortest::Watchdog dog("blank");
    EngineParams p;
    p.skip_blank = true;
    Prepare({"--sheets", "3", "--sheet", "2:front=blank"}, p);
    ASSERT_EQ(VS2_OK, vs().scan());
    std::vector<EnginePage> pages;
    EXPECT_EQ(VS2_NOPAGE, ReadAll(3, pages));
    ExpectShows(pages, {0, 2});
    EXPECT_EQ(1, vs().get(VS_SKIPPEDPAPERCOUNT));
    EXPECT_EQ(0, violations_);
}

TEST_F(EngineBatchTest, FaultsEndTheBatchWithTheirError)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool rapid_recovery;
        std::size_t pages;
        long end;
    } cases[] = {
        {"jam", {"--sheets", "5", "--fault", "jam@3"}, false, 2, VS2_JAM},
        {"double feed", {"--sheets", "5", "--fault", "doublefeed@3"}, false, 2, VS2_DOUBLEFEED},
        {"double feed at eject", {"--sheets", "5", "--fault", "doublefeed@3:eject"}, false, 2, VS2_DOUBLEFEED},
        {"rapid recovery", {"--sheets", "5", "--fault", "doublefeed@3:eject"}, true, 3, VS2_NOPAGE},
        {"cover open", {"--sheets", "5", "--fault", "cover@3"}, false, 2, VS2_COVEROPEN},
        {"empty feeder", {"--sheets", "0"}, false, 0, VS2_NOPAGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qortest::Watchdog dog(c.name);
        EngineParams p;
        p.rapid_recovery = c.rapid_recovery;
        Prepare(c.args, p);
        ASSERT_EQ(VS2_OK, vs().scan());
        std::vector<EnginePage> pages;
        long status = -1;
        long end = VS2_OK;
        for (;;) {
            EnginePage page;
            end = NextPage(page);
            if (end != VS2_OK)
                break;
            status = vs().get(VS_LASTPAGE_STATUS);
            pages.push_back(std::move(page));
            // The faulty sheet ends the feeding: no waiting for sheets beyond it.
            Release(5, false);
        }
        EXPECT_EQ(c.end, end);
        std::vector<std::size_t> sides;
        for (std::size_t i = 0; i < c.pages; ++i)
            sides.push_back(i);
        ExpectShows(pages, sides);
        if (c.rapid_recovery) {
            EXPECT_EQ(6, status) << "the double-fed page says so";
        } else if (!pages.empty()) {
            EXPECT_EQ(0, status);
        }
        EXPECT_EQ(0, violations_);
        vs_.reset();
    }
}

// Noise in place of sheet 3's first image data: the pipeline cannot decode
// it; the pages before it arrive, then a hard error (a damaged page, not a
// memory failure) for that page, then the pages of the sheets after it, and
// no image stays alive.
TEST_F(EngineBatchTest, GarbledImageDataFailsItsPageAmongTheGoodPages)
{
    qortest::Watchdog dog("garbage");
    // A small sheet is one image READ (type 0): sheet 3's is the third.
    Prepare({"--sheets", "5", "--reply", "garbage@0x28/0^3*1"}, EngineParams{});
    Qor::LLiPm::ImgCountBytesForTest(true);
    ASSERT_EQ(VS2_OK, vs().scan());
    std::vector<EnginePage> pages;
    EXPECT_EQ(VS2_HARDERROR, ReadAll(5, pages, false));
    EXPECT_EQ(2u, pages.size());
    EXPECT_EQ(VS2_NOPAGE, ReadAll(5, pages, false));
    ExpectShows(pages, {0, 1, 3, 4});
    vs_.reset();
    EXPECT_EQ(0u, Qor::LLiPm::ImgLiveBytesForTest());
    Qor::LLiPm::ImgCountBytesForTest(false);
}

TEST_F(EngineBatchTest, AbortInTheMiddleEnds)
{
    qortest::Watchdog dog("abort");
    Prepare({"--sheets", "10"}, EngineParams{});
    ASSERT_EQ(VS2_OK, vs().scan());
    for (int i = 0; i < 3; ++i) {
        EnginePage page;
        ASSERT_EQ(VS2_OK, NextPage(page));
        Release(10);
    }
    EXPECT_EQ(VS2_OK, vs().abort());
    EXPECT_EQ(0, vs().scanning());
    EXPECT_LE(Started(), 3 + limit_);
    EXPECT_EQ(0, violations_);
}

TEST_F(EngineBatchTest, AbortBeforeTheFirstPageAnswersAtOnce)
{
    qortest::Watchdog dog("abort before the first page");
    Prepare({"--sheets", "10"}, EngineParams{});
    // The scanner holds the first image READ until the test lets it go.
    std::atomic<bool> hold{true};
    std::atomic<bool> held{false};
    scanner_->core.SetBeforeCommand([&](const uint8_t* cdb) {
        if (cdb[0] == 0x28 && cdb[2] == 0) {
            held = true;
            while (hold)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ASSERT_EQ(VS2_OK, vs().scan());
    ASSERT_TRUE(qortest::WaitFor([&] { return held.load(); }));
    std::thread abort([this] { vs().abort(); });
    // The abort reaches the job while the scanner still holds its READ:
    // asking for the last page's status did not wait for a page.
    const bool reached =
        qortest::WaitFor([&] { return Log().find("CBatchScan::~CBatchScan() start") != std::string::npos; });
    hold = false;
    abort.join();
    EXPECT_TRUE(reached) << "the abort waited for a page";
    EXPECT_EQ(1, Started()) << "no further sheet after the abort";
}

// Whether two pages are the same, byte for byte.
testing::AssertionResult SamePage(const EnginePage& a, const EnginePage& b)
{
    if (a.width != b.width || a.height != b.height || a.bps != b.bps || a.spp != b.spp || a.cmp != b.cmp)
        return testing::AssertionFailure() << a.width << "x" << a.height << " " << a.bps << "/" << a.spp << " against "
                                           << b.width << "x" << b.height << " " << b.bps << "/" << b.spp;
    if (a.bits != b.bits)
        return testing::AssertionFailure() << "the 1-bit pixels differ";
    if (a.raster.components != b.raster.components || a.raster.pixels != b.raster.pixels) {
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < std::min(a.raster.pixels.size(), b.raster.pixels.size()); ++i)
            wrong += a.raster.pixels[i] != b.raster.pixels[i];
        return testing::AssertionFailure() << wrong << " samples differ";
    }
    return testing::AssertionSuccess();
}

// A one-inch sheet at 400 dpi, one file pixel per scanned pixel: black
// bars with single-pixel notches and holes, and single black specks on the
// white between them, for the binary clean-up options.
scanemu::Raster SpeckledSheet()
{
    constexpr int kSide = 400;
    scanemu::Raster r(kSide, kSide, 1, 255);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const int band = y % 40;
            uint8_t& px = r.pixels[std::size_t(y) * kSide + std::size_t(x)];
            if (band >= 10 && band < 20)
                px = (band == 10 && x % 16 == 5) || (band == 15 && x % 16 == 9) ? 255 : 0; // notch, hole
            else if (band == 30 && x % 12 == 3)
                px = 0; // speck
        }
    return r;
}
// The one-inch sheet lies in the middle of the feeder (8.5 inches wide):
// its left edge at 3.75 inches, in pixels at 400 dpi.
constexpr long kSpeckledSheetLeft = 1500;

// With the scanner's gamma passed through, a batch page and a prescan
// replay of the same sheet take the same road: every image option the
// replay applies, the batch applies too, and each changes the page (the
// binary clean-ups on a sheet of specks and notches).  The emulator serves
// the batch's sheet with the prescanned sheet's sides (one cycle of one
// sheet); the batch hands the prescanned page over first (the replay),
// then its own.
TEST_F(EngineBatchTest, ImageOptionsGiveTheSamePageInABatchAsInAPrescanReplay)
{
    struct Option {
        long id;
        long value;
        long window; // 0: set, else setmulti on that window
    };
    struct Case {
        const char* name;
        EngineMode mode;
        std::vector<Option> options;
        bool specks = false; // the sheet of single-pixel specks and notches
    } cases[] = {
        {"edge emphasis", qortest::ENGINE_COLOUR, {{VS_EDGE_EMPHASIS, 5, 0}}},
        {"drop-out", qortest::ENGINE_COLOUR, {{VS_DROPOUT, 1, VS_WINDOW_FRONT}}},
        {"colour emphasis", qortest::ENGINE_COLOUR, {{VS_COLOREMPHASIS, 2, VS_WINDOW_FRONT}}},
        {"bleed-through", qortest::ENGINE_COLOUR, {{VS_ERASE_BLEEDTHROUGH, 1, 0}, {VS_ERASE_BLEEDTHROUGH_LEVEL, 3, 0}}},
        {"dot erasure", qortest::ENGINE_BW, {{VS_DOT_ERASURE, 1, 0}}, true},
        {"notch erasure", qortest::ENGINE_BW, {{VS_NOTCH_ERASURE, 1, 0}}, true},
        {"background equalisation", qortest::ENGINE_COLOUR, {{VS_BACKGROUND_COLOR_EQUALIZATION, 1, 0}}},
        {"fixed rotation", qortest::ENGINE_GRAY, {{VS_ROTATION, 180, 0}}},
        {"automatic colour", qortest::ENGINE_COLOUR, {{VS_AUTO_COLORMODE, 1, 0}, {VS_AUTO_COLORMODE_TYPE, 6, 0}}},
        {"automatic resolution", qortest::ENGINE_COLOUR, {{VS_AUTO_RESOLUTION, 1, 0}}},
        {"EPub level", qortest::ENGINE_BW, {{VS_THICKING_LINE, 3, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qortest::Watchdog dog(c.name);
        EngineParams p;
        p.mode = c.mode;
        p.dpi = 400;
        p.disable_image_process = 1; // gamma through
        std::vector<std::string> args = {"--sheets", "2", "--cycle", "1", "--mode", "color"};
        if (c.specks) {
            const std::string file = root_("/tmp/specks.pgm").string();
            ASSERT_TRUE(scanemu::WritePnm(file, SpeckledSheet()));
            args.insert(args.end(), {"--size", "25.4x25.4", "--content", "file:" + file});
        }
        Prepare(args, p);
        if (c.specks)
            vs().set(VS_XPOS, kSpeckledSheetLeft);
        for (const Option& o : c.options) {
            if (o.window == 0)
                vs().set(o.id, o.value);
            else
                vs().setmulti(o.id, o.value, o.window);
        }
        ASSERT_EQ(VS2_OK, vs().prescan());
        EnginePage prescanned;
        ASSERT_EQ(VS2_OK, NextPage(prescanned));
        last_->Release();
        last_ = nullptr;
        sheets_before_ = Started();
        slotless_pages_ = 1;
        ASSERT_EQ(VS2_OK, vs().scan());
        std::vector<EnginePage> pages;
        EXPECT_EQ(VS2_NOPAGE, ReadAll(2, pages));
        ASSERT_EQ(2u, pages.size());
        auto delivered = scanner_->core.Deliveries();
        ASSERT_EQ(2u, delivered.size());
        ASSERT_TRUE(delivered[0]->stream && delivered[1]->stream);
        ASSERT_EQ(*delivered[0]->stream, *delivered[1]->stream) << "the two sheets are one";
        EXPECT_TRUE(SamePage(prescanned, pages[0])) << "the replay in the batch";
        EXPECT_TRUE(SamePage(pages[0], pages[1])) << "the batch's own page";
        // The option took effect: the page is not the road without options.
        EXPECT_FALSE(EqualsRoad(pages[1], *delivered[1])) << "the option changed nothing";
        vs_.reset();
    }
}

// Each side takes its own drop-out colour: with edge emphasis off, at
// 400 dpi (no colour-gap correction) and with the scanner's gamma, a side
// without drop-out is the delivered side itself, and a side with drop-out
// colour c has the sample c of each delivered pixel in all three samples.
TEST_F(EngineBatchTest, FrontAndBackPagesTakeTheirOwnDropOut)
{
    struct Case {
        long front, back; // 0 none, 1 red, 2 green, 3 blue
    } cases[] = {{1, 3}, {0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "front " << c.front << ", back " << c.back);
        qortest::Watchdog dog("drop-out");
        EngineParams p;
        p.mode = qortest::ENGINE_COLOUR;
        p.duplex = true;
        p.dpi = 400;
        p.disable_image_process = 2; // edge emphasis off
        Prepare({"--sheets", "1", "--duplex", "--mode", "color"}, p);
        vs().setmulti(VS_DROPOUT, c.front, VS_WINDOW_FRONT);
        vs().setmulti(VS_DROPOUT, c.back, VS_WINDOW_BACK);
        ASSERT_EQ(VS2_OK, vs().scan());
        std::vector<EnginePage> pages;
        EXPECT_EQ(VS2_NOPAGE, ReadAll(1, pages));
        auto delivered = scanner_->core.Deliveries();
        ASSERT_EQ(2u, pages.size());
        ASSERT_EQ(2u, delivered.size());
        for (int side : {0, 1}) {
            const long dropout = side == 0 ? c.front : c.back;
            qortest::BareImage want;
            qortest::BareDecode(delivered[side]->stream->data(), delivered[side]->stream->size(), want);
            if (dropout != 0)
                for (std::size_t at = 0; at < want.pixels.size(); at += 3)
                    want.pixels[at] = want.pixels[at + 1] = want.pixels[at + 2] = want.pixels[at + dropout - 1];
            const EnginePage& page = pages[std::size_t(side)];
            ASSERT_EQ(want.width, page.width) << "side " << side;
            ASSERT_EQ(want.height, page.height) << "side " << side;
            ASSERT_EQ(3, page.raster.components) << "side " << side;
            EXPECT_TRUE(want.pixels == page.raster.pixels) << "side " << side;
        }
        vs_.reset();
    }
}

// "Backside 180" turns the back pages and leaves the fronts: a back page is
// its side's road turned by 180 degrees (the road's edge emphasis looks at
// the four neighbours alike, so turning before or after it is the same).
TEST_F(EngineBatchTest, BacksideRotationTurnsTheBackPages)
{
    qortest::Watchdog dog("backside 180");
    EngineParams p;
    p.duplex = true;
    Prepare({"--sheets", "2", "--duplex"}, p);
    vs().set(VS_BACKSIDE_180ROTATION, 1);
    ASSERT_EQ(VS2_OK, vs().scan());
    std::vector<EnginePage> pages;
    EXPECT_EQ(VS2_NOPAGE, ReadAll(2, pages));
    auto delivered = scanner_->core.Deliveries();
    ASSERT_EQ(4u, pages.size());
    ASSERT_EQ(4u, delivered.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "page " << i);
        qortest::RefPage want = qortest::RefOfStream(*delivered[i]->stream, false);
        if (delivered[i]->side == 1)
            std::reverse(want.pixels.begin(), want.pixels.end()); // one sample per pixel
        ASSERT_EQ(want.width, pages[i].width);
        ASSERT_EQ(want.height, pages[i].height);
        ASSERT_EQ(1, pages[i].raster.components);
        EXPECT_TRUE(want.pixels == pages[i].raster.pixels);
    }
}

// A READ of the application's through the driver (data type, qualifier or
// gamma byte 4, and a block of the caller's length).
int ReadInfo(CQorDriver& driver, int type, int byte4, int qualifier, std::vector<unsigned char>& into)
{
    unsigned char cdb[10] = {0x28,
                             0,
                             static_cast<unsigned char>(type),
                             0,
                             static_cast<unsigned char>(byte4 != 0 ? byte4 : qualifier >> 8),
                             static_cast<unsigned char>(qualifier),
                             static_cast<unsigned char>(into.size() >> 16),
                             static_cast<unsigned char>(into.size() >> 8),
                             static_cast<unsigned char>(into.size()),
                             0};
    return driver.CommandRead(cdb, 10, into.data(), static_cast<long>(into.size()));
}

long Big32(const std::vector<unsigned char>& b, std::size_t at)
{
    return long(int32_t(uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3]));
}

constexpr int kReadAreaInformation = 0x80;
constexpr int kImageArea = 0;
constexpr int kReadGamma = 0x03;

// Under automatic size the scanner measures each page itself: the image
// area the application reads for the page is the one the scanner sent.
TEST_F(EngineBatchTest, AutomaticSizeKeepsTheScannersImageArea)
{
    qortest::Watchdog dog("automatic size");
    Prepare({"--sheets", "2", "--size", "a5"}, EngineParams{});
    vs().set(VS_AUTOSIZE, 1);
    ASSERT_EQ(VS2_OK, vs().scan());
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(testing::Message() << "page " << i);
        EnginePage page;
        ASSERT_EQ(VS2_OK, NextPage(page));
        auto delivered = scanner_->core.Deliveries();
        ASSERT_LT(i, delivered.size());
        const scanemu::SideLayout& sent = delivered[i]->layout;
        ASSERT_GT(sent.area_width, 0);
        std::vector<unsigned char> area(16, 0xEE);
        ASSERT_EQ(0, ReadInfo(driver(), kReadAreaInformation, 0, kImageArea, area));
        EXPECT_EQ(sent.area_x, Big32(area, 0));
        EXPECT_EQ(sent.area_y, Big32(area, 4));
        EXPECT_EQ(sent.area_width, Big32(area, 8));
        EXPECT_EQ(sent.area_length, Big32(area, 12));
        EXPECT_EQ(sent.width_px, page.width);
        EXPECT_EQ(sent.height_px, page.height);
        Release(2);
    }
    EnginePage none;
    EXPECT_EQ(VS2_NOPAGE, NextPage(none));
}

// A gamma READ is answered with the model's tone curves for the window's
// brightness and contrast: gray for the gray table, colour for red, green
// and blue, each side with its own brightness.
TEST_F(EngineBatchTest, GammaReadGivesTheModelsCurves)
{
    qortest::Watchdog dog("gamma read");
    EngineParams p;
    p.duplex = true;
    p.brightness[0] = 128;
    p.brightness[1] = 200;
    Prepare({"--sheets", "1"}, p);
    ASSERT_EQ(VS2_OK, vs().scan());
    std::vector<EnginePage> pages;
    EXPECT_EQ(VS2_NOPAGE, ReadAll(1, pages));
    constexpr int kDownload = 0x80, kBack = 0x40; // gamma byte 4
    struct Case {
        const char* name;
        int colour; // gamma colour type
        bool gray;
    } cases[] = {{"gray", 0x02, true}, {"red", 0x10, false}, {"green", 0x08, false}, {"blue", 0x04, false}};
    for (const Case& c : cases)
        for (int side : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.name << (side == 0 ? " front" : " back"));
            const int brightness = int(p.brightness[side]);
            const qortest::ToneCurve want =
                c.gray ? qortest::RefGrayCurve(brightness) : qortest::RefColourCurve(brightness);
            std::vector<unsigned char> table(want.size(), 0);
            ASSERT_EQ(0, ReadInfo(driver(), kReadGamma, kDownload | c.colour | (side == 1 ? kBack : 0), 0, table));
            EXPECT_TRUE(std::equal(want.begin(), want.end(), table.begin()));
        }
}

} // namespace

} // namespace engine_mt_test
