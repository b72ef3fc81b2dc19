// The whole scan engine through CreateVS against the scanner emulator, read
// page by page as an application reads it.  After every command the
// emulator received, the sheets whose image READs have started are compared
// with the sheets whose pages the application has released: the read-ahead
// limit must hold at every moment.  Pages are compared with the emulator's
// reference rasters of the sides it delivered.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "Jpeg.h"
#include "Raster.h"
#include "support/ReferenceRoads.h"
#include "support/WaitFor.h"
#include "vs/QorVSLinuxClass/VSFixture.h"

namespace qortest {

enum EngineMode {
    ENGINE_BW,
    ENGINE_GRAY,
    ENGINE_COLOUR
};

struct EngineParams {
    EngineMode mode = ENGINE_GRAY;
    bool duplex = false;
    bool compressed = false; // the application asks for JPEG pages
    bool skip_blank = false;
    bool rapid_recovery = false;
    long dpi = 100;
    long width = 200; // pixels at dpi
    long length = 300;
    long brightness[2] = {128, 128}; // front, back
    bool tone = true;                // brightness and contrast are sent per window
    long edge_emphasis = 3;          // the driver API's default level
    long disable_image_process = 0;  // VS_DISABLE_IMAGEPROCESS bits
};

// The application's default contrast step (1 to 7).
constexpr long kDefaultContrast = 4;

// A page as the application received it.
struct EnginePage {
    long width = 0, height = 0, sync = 0, size = 0, bps = 0, spp = 0, cmp = 0;
    scanemu::Raster raster;          // gray or colour pages (JPEG pages decoded)
    std::vector<unsigned char> bits; // 1-bit pages: one byte per pixel, 1 black
};

class EngineTest : public VSTest {
protected:
    // Mean absolute difference per sample that the scanner's JPEG at
    // quality 90 leaves on the emulator's synthetic pages, and that a second
    // JPEG pass at the same quality at most doubles.
    static constexpr double kJpegTolerance = 3.0;
    static constexpr double kTwiceJpegTolerance = 6.0;
    // 1-bit pages: pixels whose reference gray lies within this distance of
    // the threshold (128) may fall either way after the JPEG transfer.
    static constexpr int kNearThreshold = 64;

    void TearDown() override
    {
        vs_.reset();
        VSTest::TearDown();
    }

    // The emulator with the options (e.g. "--sheets", "3") and the virtual
    // scanner on it, set up with the parameters.
    void Prepare(const std::vector<std::string>& args, const EngineParams& p)
    {
        scanemu::ScenarioBuilder b;
        std::string err;
        ASSERT_TRUE(b.ApplyArgs(args, &err)) << err;
        ASSERT_EQ(VS2_OK, Create(b.Build()));
        params_ = p;
        vs().set(VS_DPI, p.dpi);
        vs().set(VS_WIDTH, p.width);
        vs().set(VS_LENGTH, p.length);
        vs().set(VS_SPP, p.mode == ENGINE_COLOUR ? 3 : 1);
        vs().set(VS_BPS, p.mode == ENGINE_BW ? 1 : 8);
        vs().set(VS_SIDE, p.duplex ? 1 : 0);
        vs().set(VS_SCANAHEAD, 1);
        vs().set(VS_COMP, p.compressed ? 1 : 0);
        vs().set(VS_JPEGQUALITY, 90);
        vs().set(VS_EDGE_EMPHASIS, p.edge_emphasis);
        vs().set(VS_DISABLE_IMAGEPROCESS, p.disable_image_process);
        // Brightness and contrast as the driver API sends them by default,
        // for the front (window 1) and the back (window -1).
        for (long window : {1L, -1L}) {
            if (!p.tone)
                break; // left unset (0), as a caller of the library may
            vs().setmulti(VS_BRIGHTNESS, p.brightness[window < 0 ? 1 : 0], window);
            vs().setmulti(VS_CONTRAST, kDefaultContrast, window);
        }
        vs().set(VS_SKIPBLANKPAGE, p.skip_blank ? 1 : 0);
        vs().set(VS_BLANKPAGE_PARAM, 1);
        vs().set(VS_RAPID_RECOVERY, p.rapid_recovery ? 1 : 0);
        pages_per_sheet_ = p.duplex ? 2 : 1;
        limit_ = Limit(p);
        released_ = 0;
        violations_ = 0;
        sheets_before_ = 0;
        slotless_pages_ = 0;
        scanner_->core.SetAfterCommand([this](const scanemu::CommandRecord& r) {
            if (r.counters.sheets_started - sheets_before_ - ReleasedSheets() > limit_)
                ++violations_;
        });
    }

    // The read-ahead limit of the settings: one sheet for colour duplex
    // above 300 dpi, colour simplex above 400, gray or black-and-white
    // duplex above 400; three otherwise.
    static long Limit(const EngineParams& p)
    {
        const bool colour = p.mode == ENGINE_COLOUR;
        if ((colour && p.duplex && p.dpi > 300) || (colour && !p.duplex && p.dpi > 400) ||
            (!colour && p.duplex && p.dpi > 400))
            return 1;
        return 3;
    }
    // Sheets of the batch whose pages the application has released.
    long ReleasedSheets() const { return std::max(0L, released_ - slotless_pages_) / pages_per_sheet_; }
    long Started() { return scanner_->core.GetCounters().sheets_started; }

    // The next page, or the VS result that ended the reading.
    long NextPage(EnginePage& out)
    {
        IVSImage* img = nullptr;
        const long r = vs().image(&img);
        if (r != VS2_OK)
            return r;
        out = EnginePage{};
        out.width = img->width();
        out.height = img->height();
        out.sync = img->sync();
        out.size = img->size();
        out.bps = img->bps();
        out.spp = img->spp();
        out.cmp = img->cmp();
        Convert(img, out);
        last_ = img;
        return VS2_OK;
    }
    // Gives the page handed out last back.  With fill, the scanner side is
    // first given the time to run as far ahead as the limit lets it (up to
    // the sheets it has), so that the limit is reached before each release.
    void Release(long sheets, bool fill = true)
    {
        if (fill) {
            const long reachable = std::min(sheets, sheets_before_ + ReleasedSheets() + limit_);
            EXPECT_TRUE(WaitFor([&] { return Started() >= reachable; }))
                << "read-ahead stalls at " << Started() << " of " << reachable;
            LetItRun();
        }
        ++released_; // counted before the release, so the check never runs ahead of it
        last_->Release();
        last_ = nullptr;
    }
    // Reads pages until the end; returns the VS result of the end.
    long ReadAll(long sheets, std::vector<EnginePage>& pages, bool fill = true)
    {
        for (;;) {
            EnginePage page;
            const long r = NextPage(page);
            if (r != VS2_OK)
                return r;
            pages.push_back(std::move(page));
            Release(sheets, fill);
        }
    }

    // Whether a page shows a delivered side of the emulator.
    testing::AssertionResult Shows(const EnginePage& page, const scanemu::SideImage& side)
    {
        const scanemu::Raster& ref = *side.reference;
        if (page.width != ref.width || page.height != ref.height)
            return testing::AssertionFailure()
                   << "page " << page.width << "x" << page.height << ", side " << ref.width << "x" << ref.height;
        if (page.bps == 1) {
            scanemu::Raster gray = scanemu::ToGray(ref);
            long wrong = 0;
            for (std::size_t i = 0; i < gray.pixels.size(); ++i) {
                const int g = gray.pixels[i];
                if (std::abs(g - 128) >= kNearThreshold && (g < 128) != (page.bits[i] != 0))
                    ++wrong;
            }
            if (wrong == 0)
                return testing::AssertionSuccess();
            return testing::AssertionFailure() << wrong << " pixels away from the threshold differ";
        }
        if (page.raster.components != ref.components)
            return testing::AssertionFailure() << page.raster.components << " samples, side " << ref.components;
        const double diff = scanemu::MeanAbsDiff(ref, page.raster);
        const double limit = page.cmp != 0 ? kTwiceJpegTolerance : kJpegTolerance;
        if (diff >= 0 && diff < limit)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "mean difference " << diff << " (limit " << limit << ")";
    }

    // Pages the reference road gives exactly: those the application takes
    // uncompressed, but for colour at 300 dpi and below, whose colour-gap
    // correction the reference leaves out.
    bool Exact(const EnginePage& page) const
    {
        return page.cmp == 0 && (params_.mode != ENGINE_COLOUR || params_.dpi > 300);
    }

    // The black-and-white slice of the brightnesses the tests use (an
    // unset brightness is 0).
    static int SliceOf(long brightness)
    {
        EXPECT_TRUE(brightness == 0 || brightness == 128 || brightness == 255) << brightness;
        return brightness == 255 ? 47 : brightness == 0 ? kRefUnsetBinarySlice : kRefBinarySlice;
    }
    long BrightnessOf(int side) const { return params_.tone ? params_.brightness[side] : 0; }

    // Whether a page (not JPEG-compressed by the application) equals, pixel
    // for pixel, the reference road of the stream the emulator delivered.
    // With replay, the road of a prescan replay at the side's brightness.
    testing::AssertionResult EqualsRoad(const EnginePage& page, const scanemu::SideImage& side, bool replay = false)
    {
        if (!side.stream || !side.layout.jpeg)
            return testing::AssertionFailure() << "the side was not delivered as JPEG";
        const RefPage ref =
            replay
                ? RefReplayOfStream(*side.stream, page.bps == 1, int(params_.brightness[side.side]), true, params_.tone)
                : RefOfStream(*side.stream, page.bps == 1, SliceOf(BrightnessOf(side.side)), params_.tone);
        if (page.width != ref.width || page.height != ref.height)
            return testing::AssertionFailure()
                   << "page " << page.width << "x" << page.height << ", reference " << ref.width << "x" << ref.height;
        long wrong = 0, first = -1, page_black = 0, ref_black = 0;
        int got = 0, want = 0;
        const std::size_t row = (std::size_t(ref.width) + 7) / 8;
        if (page.bps == 1) {
            for (long y = 0; y < ref.height; ++y)
                for (long x = 0; x < ref.width; ++x) {
                    const int r = (ref.pixels[std::size_t(y) * row + std::size_t(x) / 8] >> (7 - x % 8)) & 1;
                    const int p = page.bits[std::size_t(y * ref.width + x)];
                    ref_black += r;
                    page_black += p;
                    if (r != p && wrong++ == 0)
                        first = y * ref.width + x, got = p, want = r;
                }
        } else {
            if (page.raster.components != ref.components)
                return testing::AssertionFailure()
                       << page.raster.components << " samples, reference " << ref.components;
            for (std::size_t i = 0; i < ref.pixels.size(); ++i)
                if (ref.pixels[i] != page.raster.pixels[i] && wrong++ == 0)
                    first = long(i), got = page.raster.pixels[i], want = ref.pixels[i];
        }
        if (wrong == 0)
            return testing::AssertionSuccess();
        auto failure = testing::AssertionFailure();
        failure << wrong << " samples differ from the reference, the first at " << first << " (" << got
                << " instead of " << want << ")";
        if (page.bps == 1)
            failure << "; black pixels " << page_black << ", reference " << ref_black;
        return failure;
    }

    // Every page shows the delivered sides listed (indexes into the
    // emulator's deliveries), in order.
    // The first `replayed` pages are replays of a prescan.
    void ExpectShows(const std::vector<EnginePage>& pages, const std::vector<std::size_t>& sides,
                     std::size_t replayed = 0)
    {
        auto delivered = scanner_->core.Deliveries();
        ASSERT_EQ(sides.size(), pages.size());
        for (std::size_t i = 0; i < pages.size(); ++i) {
            ASSERT_LT(sides[i], delivered.size());
            if (Exact(pages[i]))
                EXPECT_TRUE(EqualsRoad(pages[i], *delivered[sides[i]], i < replayed))
                    << "page " << i << ", sheet " << delivered[sides[i]]->sheet << " side "
                    << delivered[sides[i]]->side;
            else
                EXPECT_TRUE(Shows(pages[i], *delivered[sides[i]]))
                    << "page " << i << ", sheet " << delivered[sides[i]]->sheet << " side "
                    << delivered[sides[i]]->side;
        }
    }

    EngineParams params_;
    IVSImage* last_ = nullptr;
    long pages_per_sheet_ = 1;
    long limit_ = 3;
    std::atomic<long> released_{0};
    std::atomic<long> violations_{0};
    // A batch after a prescan: the prescan's sheets were started before
    // the batch, and its replayed pages hold none of the batch's slots.
    std::atomic<long> sheets_before_{0};
    std::atomic<long> slotless_pages_{0};

private:
    static void Convert(IVSImage* img, EnginePage& out)
    {
        if (img->cmp() != 0) {
            std::string err;
            EXPECT_TRUE(scanemu::DecodeJpeg(img->image(), static_cast<std::size_t>(img->size()), &out.raster, &err))
                << err;
            return;
        }
        if (img->bps() == 1) {
            out.bits.resize(static_cast<std::size_t>(img->width() * img->height()));
            for (long y = 0; y < img->height(); ++y)
                for (long x = 0; x < img->width(); ++x)
                    out.bits[y * img->width() + x] = (img->image()[y * img->sync() + x / 8] >> (7 - x % 8)) & 1;
            return;
        }
        out.raster = scanemu::Raster(static_cast<int>(img->width()), static_cast<int>(img->height()),
                                     static_cast<int>(img->spp()));
        for (long y = 0; y < img->height(); ++y)
            std::copy(img->image() + y * img->sync(), img->image() + y * img->sync() + out.raster.Stride(),
                      out.raster.Row(static_cast<int>(y)));
    }
};

} // namespace qortest
