// Edge emphasis at level 3 as the framework runs it (in place, gray pages
// through CEdgeFuncV3, pixel-order colour pages through CEdgeFuncColorV3RGB),
// the whole page through EdgeFuncEx and in 16 bands through EdgeFuncStartEx,
// EdgeFuncContEx and EdgeFuncFinishEx, next to OpenCV's cv::filter2D with
// the 3 x 3 four-neighbour sharpening kernel (8-bit in and out, all
// channels) on the same page.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "PeerPage.h"
#include "QorIp/QorIp.h"

using namespace qorbench;

namespace {

constexpr long kBands = 16;

struct Page {
    long spp;
    std::vector<unsigned char> pixels;
    // Describes a run of lines starting at row y as a view into pixels. Nothing is copied, so what
    // the filter writes through the record changes the page itself, and the vector must not be
    // resized meanwhile.
    tagQORIMAGEINFO Record(long y, long lines)
    {
        tagQORIMAGEINFO r{};
        r.ulSize = kQorImageInfoSize;
        r.lpImage = pixels.data() + y * kPageWidth * spp;
        r.lWidth = kPageWidth;
        r.lHeight = lines;
        r.lSync = kPageWidth * spp;
        r.tImageSize = static_cast<unsigned long>(r.lSync * lines);
        r.lBps = 8;
        r.lSpp = spp;
        r.lXResolution = kPageDpi;
        r.lYResolution = kPageDpi;
        return r;
    }
};

Page MakePage(long spp)
{
    Page p{spp, std::vector<unsigned char>(static_cast<std::size_t>(kPageWidth * kPageHeight * spp))};
    // Each further channel reads the pattern 7 columns and 3 rows away from the one before, so the
    // channels of a colour page do not all have their edges in the same places.
    for (long y = 0; y < kPageHeight; ++y)
        for (long x = 0; x < kPageWidth; ++x)
            for (long k = 0; k < spp; ++k)
                p.pixels[static_cast<std::size_t>((y * kPageWidth + x) * spp + k)] =
                    static_cast<unsigned char>(PagePixel(x + 7 * k, y + 3 * k));
    return p;
}

// Level 3's record as the framework fills it.
tagEDGEINFO Level3(long spp)
{
    tagEDGEINFO info{};
    info.ulSize = kEdgeInfoParamSize;
    info.ucUseParameter = 1;
    // Gray and colour differ in the function number, the image kind and the first threshold and
    // divisor; the remaining values are shared.
    if (spp == 1) {
        info.ulFunction = 3;
        info.lImageKind = EDGE_KIND_GRAY;
        info.lThreshold1 = 224;
        info.lDivisor1 = 8;
    } else {
        info.ulFunction = 515;
        info.lImageKind = EDGE_KIND_PIXEL_COLOR;
        info.lThreshold1 = 255;
        info.lDivisor1 = 16;
    }
    info.lMultiplier1 = 1;
    info.lThreshold2 = 192;
    info.lMultiplier2 = 1;
    info.lDivisor2 = 32;
    return info;
}

// Source and destination are the same record, so the page is sharpened in place and the caller
// must supply new pixels before the next run. Creating and releasing the handle is part of the
// measured time.
double Whole(Page& page)
{
    tagEDGEINFO info = Level3(page.spp);
    tagQORIMAGEINFO r = page.Record(0, kPageHeight);
    return Timed([&] {
        CreateEdgeFuncHandle(&info);
        EdgeFuncEx(&r, &r, &info);
        ReleaseEdgeFuncHandle(&info);
        benchmark::DoNotOptimize(page.pixels.data());
    });
}

// Each band in place; the last one, with the held line, into its own image.
double Banded(Page& page, std::vector<unsigned char>& tail)
{
    tagEDGEINFO info = Level3(page.spp);
    const long band = kPageHeight / kBands;
    // The last band takes the remainder of the division. A height of 3508 would give 15 bands of
    // 219 lines and a last one of 223.
    const long lastLines = kPageHeight - band * (kBands - 1);
    tagQORIMAGEINFO last{};
    return Timed([&] {
        CreateEdgeFuncHandle(&info);
        // Covers all bands but the last. The bands must go in from top to bottom under the same
        // info, with Start for the first and Cont for the others.
        for (long i = 0; i + 1 < kBands; ++i) {
            tagQORIMAGEINFO r = page.Record(i * band, band);
            if (i == 0)
                EdgeFuncStartEx(&r, &r, &info);
            else
                EdgeFuncContEx(&r, &r, &info);
        }
        tagQORIMAGEINFO src = page.Record(band * (kBands - 1), lastLines);
        // Copies the source record for its width, row size and resolution, then redirects it to
        // tail. The output has one line more than the source, so writing it in place would run
        // past the end of the page.
        last = src;
        last.lpImage = tail.data();
        last.lHeight = lastLines + 1;
        EdgeFuncFinishEx(&last, &src, &info);
        benchmark::DoNotOptimize(tail.data());
    });
}

double Peer(const cv::Mat& m)
{
    // The weights add up to 5 - 4 = 1, so flat areas keep their value. A pixel of 110 among
    // neighbours of 100 becomes 550 - 400 = 150. The kernel is built once, before the timed part.
    static const cv::Mat kernel = (cv::Mat_<float>(3, 3) << 0, -1, 0, -1, 5, -1, 0, -1, 0);
    return Timed([&] {
        cv::Mat out;
        // A depth of -1 keeps the 8-bit type of the source, so results outside 0 to 255 are
        // clamped.
        cv::filter2D(m, out, -1, kernel);
        benchmark::DoNotOptimize(out.data);
    });
}

void Run(benchmark::State& state, long spp, bool banded)
{
    cv::setNumThreads(1);
    const Page original = MakePage(spp);
    Page work = original;
    // Counted in lines, the last band has at most kBands - 1 more than the others, and the held
    // line adds one, so kPageHeight / kBands + kBands lines are just enough in the worst case.
    std::vector<unsigned char> tail(static_cast<std::size_t>(kPageWidth * spp * (kPageHeight / kBands + kBands)));
    // Wraps original and not work, so the peer reads the untouched page however often the in-place
    // filter has run. filter2D writes to a Mat of its own.
    cv::Mat m(static_cast<int>(kPageHeight), static_cast<int>(kPageWidth), spp == 1 ? CV_8UC1 : CV_8UC3,
              const_cast<unsigned char*>(original.pixels.data()));
    AgainstPeer(
        state, "OpenCV cv::filter2D 3x3 sharpen",
        [&] {
            work.pixels = original.pixels; // a fresh page, not timed
            return banded ? Banded(work, tail) : Whole(work);
        },
        [&] { return Peer(m); });
}

void EdgeV3_Gray_Whole_vs_filter2D(benchmark::State& state) { Run(state, 1, false); }
void EdgeV3_Gray_16Bands_vs_filter2D(benchmark::State& state) { Run(state, 1, true); }
void EdgeV3RGB_Color_Whole_vs_filter2D(benchmark::State& state) { Run(state, 3, false); }
void EdgeV3RGB_Color_16Bands_vs_filter2D(benchmark::State& state) { Run(state, 3, true); }
BENCHMARK(EdgeV3_Gray_Whole_vs_filter2D)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(EdgeV3_Gray_16Bands_vs_filter2D)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(EdgeV3RGB_Color_Whole_vs_filter2D)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(EdgeV3RGB_Color_16Bands_vs_filter2D)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
