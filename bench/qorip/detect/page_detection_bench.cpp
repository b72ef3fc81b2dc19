// Colour-gap correction on an A4 300 dpi colour page, whole and in 100-line
// bands, next to OpenCV's cv::LUT over the same page (one lookup per sample:
// the floor of any per-pixel classification); and the area-average
// reduction of that page to 75 dpi next to cv::resize with INTER_AREA.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "PeerPage.h"
#include "QorIp/color/ColorGap.h"
#include "QorIp/filters/ResCon.h"

using namespace qorbench;

namespace {

constexpr long kBandLines = 100;
constexpr long kReducedDpi = 75;

// The page pattern as a line-sequential colour sensor sees it: red a line
// early, blue a line late, so that every stroke has its fringes.
struct ColourPage {
    ColourPage() : mat(static_cast<int>(kPageHeight), static_cast<int>(kPageWidth), CV_8UC3)
    {
        for (long y = 0; y < kPageHeight; ++y) {
            unsigned char* line = mat.ptr(static_cast<int>(y));
            for (long x = 0; x < kPageWidth; ++x) {
                line[3 * x] = PagePixel(x, y + 1);
                line[3 * x + 1] = PagePixel(x, y);
                line[3 * x + 2] = PagePixel(x, y > 0 ? y - 1 : 0);
            }
        }
    }
    // A record over m's pixels.
    static tagQORIMAGEINFO Record(cv::Mat& m, long lines)
    {
        // The record borrows m's pixels and owns nothing, so m must outlive it. Fields not set
        // below stay zero.
        tagQORIMAGEINFO r{};
        r.ulSize = kQorImageInfoSize;
        r.lpImage = m.data;
        r.lWidth = m.cols;
        r.lHeight = lines;
        // The stride comes from the matrix, not from lWidth * 3: a rowRange view keeps its
        // parent's step, so bands and whole pages both walk correctly.
        r.lSync = static_cast<long>(m.step[0]);
        r.lBps = 8;
        r.lSpp = 3;
        r.lXResolution = r.lYResolution = kPageDpi;
        return r;
    }
    cv::Mat mat;
};

// The output starts empty in each call, so cv::LUT's allocation is part of the time, while its
// release falls after the timed lambda.
double LutOnce(const cv::Mat& page, const cv::Mat& lut)
{
    cv::Mat out;
    return Timed([&] {
        cv::LUT(page, lut, out);
        benchmark::DoNotOptimize(out.data);
    });
}

cv::Mat GrayLut()
{
    // Three channels give each sample its own table: a pixel (200, 200, 200) becomes (200, 55,
    // 100).
    cv::Mat lut(1, 256, CV_8UC3);
    for (int i = 0; i < 256; ++i)
        lut.at<cv::Vec3b>(0, i) =
            cv::Vec3b(static_cast<uchar>(i), static_cast<uchar>(255 - i), static_cast<uchar>(i / 2));
    return lut;
}

void ColorGapCorrect_Page_vs_cvLUT(benchmark::State& state)
{
    cv::setNumThreads(1);
    ColourPage page;
    cv::Mat lut = GrayLut();
    AgainstPeer(
        state, "OpenCV cv::LUT",
        [&] {
            // The correction runs in place, with rec as both source and destination. A new copy
            // each round, made before the clock starts, keeps page.mat unchanged for the next
            // round and for the peer.
            cv::Mat copy = page.mat.clone();
            tagQORIMAGEINFO rec = ColourPage::Record(copy, kPageHeight);
            COLORGAPINFO info{};
            info.ulSize = kColorGapInfoSize;
            info.bLastBand = 1;
            return Timed([&] { benchmark::DoNotOptimize(ColorGapCorrect(&rec, &rec, &info)); });
        },
        [&] { return LutOnce(page.mat, lut); });
}
BENCHMARK(ColorGapCorrect_Page_vs_cvLUT)->UseManualTime()->Unit(benchmark::kMillisecond);

void ColorGapCorrect_Bands_vs_cvLUT(benchmark::State& state)
{
    cv::setNumThreads(1);
    ColourPage page;
    cv::Mat lut = GrayLut();
    // Holds a full band plus kColorGapDelayLines rows. Every band is written from row 0 again, so
    // earlier output is overwritten and only the time is kept.
    cv::Mat out(static_cast<int>(kBandLines + kColorGapDelayLines), static_cast<int>(kPageWidth), CV_8UC3);
    AgainstPeer(
        state, "OpenCV cv::LUT",
        [&] {
            // One info serves all bands of a page and is zeroed anew for each round; it must not
            // be reset inside the loop.
            COLORGAPINFO info{};
            info.ulSize = kColorGapInfoSize;
            return Timed([&] {
                for (long y = 0; y < kPageHeight; y += kBandLines) {
                    // The last band may be short: 250 lines would split into 100, 100 and 50, and
                    // bLastBand is set at y = 200 because 200 + 50 reaches the height.
                    const long lines = std::min(kBandLines, kPageHeight - y);
                    cv::Mat rows = page.mat.rowRange(static_cast<int>(y), static_cast<int>(y + lines));
                    tagQORIMAGEINFO src = ColourPage::Record(rows, lines);
                    tagQORIMAGEINFO dst = ColourPage::Record(out, out.rows);
                    info.bLastBand = y + lines >= kPageHeight ? 1 : 0;
                    benchmark::DoNotOptimize(ColorGapCorrect(&dst, &src, &info));
                }
            });
        },
        [&] { return LutOnce(page.mat, lut); });
}
BENCHMARK(ColorGapCorrect_Bands_vs_cvLUT)->UseManualTime()->Unit(benchmark::kMillisecond);

void AreaReduction_To75_vs_cvResizeArea(benchmark::State& state)
{
    cv::setNumThreads(1);
    ColourPage page;
    tagQORIMAGEINFO rec = ColourPage::Record(page.mat, kPageHeight);
    // Multiplying before dividing matters in integers: 75 / 300 alone is 0. The quotient is
    // truncated, so a width of 2483 would give 620.
    const cv::Size reduced(static_cast<int>(kPageWidth * kReducedDpi / kPageDpi),
                           static_cast<int>(kPageHeight * kReducedDpi / kPageDpi));
    AgainstPeer(
        state, "OpenCV cv::resize INTER_AREA",
        [&] {
            return Timed([&] {
                // The reducer is built and destroyed inside the timed lambda, so its setup counts,
                // as the allocation of out does for cv::resize.
                Qor::Ip::CQorResCon con;
                con.init(kPageWidth, kPageHeight, kPageDpi, kPageDpi, kReducedDpi, kReducedDpi);
                con.image(&rec);
                benchmark::DoNotOptimize(con.lines());
            });
        },
        [&] {
            cv::Mat out;
            return Timed([&] {
                cv::resize(page.mat, out, reduced, 0, 0, cv::INTER_AREA);
                benchmark::DoNotOptimize(out.data);
            });
        });
}
BENCHMARK(AreaReduction_To75_vs_cvResizeArea)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
