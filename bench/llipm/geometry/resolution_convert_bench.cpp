// The resolution conversion next to OpenCV's cv::resize and leptonica's
// pixScaleAreaMap on an A4 24-bit colour page, one thread: 600 -> 300 and
// 300 -> 150 against the area average of both peers, 300 -> 200 (the 2:3
// filter) against INTER_AREA and 200 -> 400 (bicubic) against INTER_CUBIC.
// Each round converts a fresh copy of the page (the copy is not timed);
// the filter's time includes setInfo, which builds its tables per page.
// Goals, as figures only: no slower than the peer for reductions, within
// 1.2x of it for the bicubic enlargement.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "../qorip/PeerPage.h"
#include "llipm/geometry/ResolutionConvert.h"

using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;
using namespace qorbench;

namespace {

// Measures one resolution filter against two peer libraries on identical pixels. A synthetic page
// is drawn at the source resolution and copied once into the peer's own image type; both then stay
// unchanged while AgainstPeer runs the two sides in turn. The filter side works on a new copy each
// round, and its seconds become the benchmark's time. Output sizes are truncated the same way for
// the filter and for OpenCV, so those two produce equal dimensions.
tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

// The page pattern as an A4 24-bit colour page at dpi.
CImg ColourPage(long dpi)
{
    // Multiplying before dividing keeps the fraction until the end: at 200 dpi, 2480 * 200 / 300
    // gives 1653, while 200 / 300 first would give 0.
    const long width = kPageWidth * dpi / kPageDpi;
    const long height = kPageHeight * dpi / kPageDpi;
    CImg page;
    page.createImg(width, height, 8, 3, IMG_ORDER_PIXEL, dpi, dpi);
    tagIMAGEINFO& i = Info(page);
    for (long y = 0; y < height; ++y) {
        unsigned char* line = i.lpImage + y * i.lSync;
        for (long x = 0; x < width; ++x) {
            // Maps back to the 300 dpi pattern, so strokes keep their physical size: at 600 dpi
            // each pattern pixel fills a 2 x 2 block, at 200 dpi x = 2 reads column 3.
            const unsigned char v = PagePixel(x * kPageDpi / dpi, y * kPageDpi / dpi);
            // Offsets of 0, 40 and 80 make the channels differ. The cast wraps modulo 256, so a
            // paper value of 230 becomes 230, 14, 54.
            for (long c = 0; c < 3; ++c)
                line[x * 3 + c] = static_cast<unsigned char>(v + 40 * c);
        }
    }
    return page;
}

// Returns a matrix with its own pixels, in the page's channel order without a swap to BGR.
cv::Mat PeerMat(CImg& page)
{
    tagIMAGEINFO& i = Info(page);
    cv::Mat m(static_cast<int>(i.lHeight), static_cast<int>(i.lWidth), CV_8UC3);
    // Rows are copied singly because the page steps by lSync bytes, which need not equal the
    // matrix's row step.
    for (long y = 0; y < i.lHeight; ++y)
        std::memcpy(m.ptr(static_cast<int>(y)), i.lpImage + y * i.lSync, static_cast<std::size_t>(i.lWidth * 3));
    return m;
}

// The same page as a leptonica 32-bit RGB PIX.
PixPtr PeerPix(CImg& page)
{
    tagIMAGEINFO& i = Info(page);
    PixPtr pix(pixCreate(i.lWidth, i.lHeight, 32));
    l_uint32* data = pixGetData(pix.get());
    const l_int32 wpl = pixGetWpl(pix.get());
    for (long y = 0; y < i.lHeight; ++y) {
        const unsigned char* line = i.lpImage + y * i.lSync;
        for (long x = 0; x < i.lWidth; ++x) {
            l_uint32 px = 0;
            composeRGBPixel(line[x * 3], line[x * 3 + 1], line[x * 3 + 2], &px);
            // wpl counts 32-bit words, not bytes, and one pixel fills one word, so x indexes
            // directly.
            data[y * wpl + x] = px;
        }
    }
    return pix;
}

// Derives the new size from the page's own resolution, which must not be zero. A 4960 pixel width
// at 600 dpi becomes 2480 at 300.
tagRESOLUTIONCONVERTINFO Record(CImg& page, long newDpi)
{
    const tagIMAGEINFO& in = Info(page);
    tagRESOLUTIONCONVERTINFO r{};
    r.ulSize = kResolutionConvertInfoSize;
    r.lNewWidth = static_cast<int32_t>(in.lWidth * newDpi / in.lXResolution);
    r.lNewHeight = static_cast<int32_t>(in.lHeight * newDpi / in.lYResolution);
    r.lNewXResolution = static_cast<int32_t>(newDpi);
    r.lNewYResolution = static_cast<int32_t>(newDpi);
    r.lOldWidth = static_cast<int32_t>(in.lWidth);
    r.lOldHeight = static_cast<int32_t>(in.lHeight);
    r.lOldXResolution = static_cast<int32_t>(in.lXResolution);
    r.lOldYResolution = static_cast<int32_t>(in.lYResolution);
    return r;
}

// One whole-page conversion of a copy of page; the seconds of setInfo + IP.
double ConvertCopy(const CImg& page, long newDpi, benchmark::State& state)
{
    // IP works on the image it is given, so a shared page would reach the second round already
    // converted.
    CImg copy(page);
    CResolutionConvertNormal filter;
    // The record must be filled before IP runs, since it takes the old size and resolution from
    // the copy.
    tagRESOLUTIONCONVERTINFO r = Record(copy, newDpi);
    RTN rtn = RTN_OK;
    const double t = Timed([&] {
        rtn = filter.setInfo(copy, &r);
        if (rtn == RTN_OK)
            rtn = filter.IP(copy);
    });
    // Checked after the clock stops; a failure marks the whole benchmark as an error instead of
    // reporting a misleading time.
    if (rtn != RTN_OK)
        state.SkipWithError("resolution conversion failed");
    return t;
}

// Must run after AgainstPeer, which sets a label with a fixed goal of 1.0; the later label
// replaces it.
void Goal(benchmark::State& state, const char* peer, const char* goal)
{
    state.SetLabel(std::string("peer ") + peer + ", goal qorip_vs_peer <= " + goal);
}

void AgainstCvResize(benchmark::State& state, long oldDpi, long newDpi, int interpolation, const char* peer,
                     const char* goal)
{
    cv::setNumThreads(1);
    CImg page = ColourPage(oldDpi);
    cv::Mat m = PeerMat(page);
    // Same truncation as in Record: 300 to 200 dpi gives 1653 x 2338. With this size given and
    // both factors 0, OpenCV derives its scale from the sizes, here 2480 / 1653, slightly above
    // 1.5.
    const cv::Size size(static_cast<int>(Info(page).lWidth * newDpi / oldDpi),
                        static_cast<int>(Info(page).lHeight * newDpi / oldDpi));
    AgainstPeer(
        state, peer, [&] { return ConvertCopy(page, newDpi, state); },
        [&] {
            return Timed([&] {
                // Declared inside the timed work, so every round pays for allocating the result.
                cv::Mat out;
                cv::resize(m, out, size, 0, 0, interpolation);
                benchmark::DoNotOptimize(out.data);
            });
        });
    Goal(state, peer, goal);
}

void AgainstScaleAreaMap(benchmark::State& state, long oldDpi, long newDpi)
{
    CImg page = ColourPage(oldDpi);
    PixPtr pix = PeerPix(page);
    // The casts come before the division because 300 / 600 in integers would be 0.
    const l_float32 scale = static_cast<l_float32>(newDpi) / static_cast<l_float32>(oldDpi);
    AgainstPeer(
        state, "leptonica pixScaleAreaMap", [&] { return ConvertCopy(page, newDpi, state); },
        [&] {
            return Timed([&] {
                // The result is also freed within the timed work, when the pointer leaves scope.
                PixPtr out(pixScaleAreaMap(pix.get(), scale, scale));
                benchmark::DoNotOptimize(out.get());
            });
        });
    Goal(state, "leptonica pixScaleAreaMap", "1.0");
}

void ResConv_Color600to300_vs_cvResizeArea(benchmark::State& s)
{
    AgainstCvResize(s, 600, 300, cv::INTER_AREA, "OpenCV cv::resize INTER_AREA", "1.0");
}
void ResConv_Color300to150_vs_cvResizeArea(benchmark::State& s)
{
    AgainstCvResize(s, 300, 150, cv::INTER_AREA, "OpenCV cv::resize INTER_AREA", "1.0");
}
void ResConv_Color300to200_vs_cvResizeArea(benchmark::State& s)
{
    AgainstCvResize(s, 300, 200, cv::INTER_AREA, "OpenCV cv::resize INTER_AREA", "1.0");
}
// The source is 1653 x 2338 pixels and the result 3306 x 4676.
void ResConv_Color200to400Bicubic_vs_cvResizeCubic(benchmark::State& s)
{
    AgainstCvResize(s, 200, 400, cv::INTER_CUBIC, "OpenCV cv::resize INTER_CUBIC", "1.2");
}
void ResConv_Color600to300_vs_pixScaleAreaMap(benchmark::State& s) { AgainstScaleAreaMap(s, 600, 300); }
void ResConv_Color300to150_vs_pixScaleAreaMap(benchmark::State& s) { AgainstScaleAreaMap(s, 300, 150); }

} // namespace

// Manual time makes the library report the seconds from ConvertCopy; wall time would also include
// the page copies and the peer's rounds.
BENCHMARK(ResConv_Color600to300_vs_cvResizeArea)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ResConv_Color600to300_vs_pixScaleAreaMap)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ResConv_Color300to150_vs_cvResizeArea)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ResConv_Color300to150_vs_pixScaleAreaMap)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ResConv_Color300to200_vs_cvResizeArea)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ResConv_Color200to400Bicubic_vs_cvResizeCubic)->UseManualTime()->Unit(benchmark::kMillisecond);
