// The patch-code step on an A4 300 dpi page (8.7 megapixels), one thread,
// next to a plain libjpeg-turbo decode of the same page (the cost every page
// already has when the scanner sends JPEG).  Pages without a patch code,
// the usual case, in gray, colour and 1-bit; and a gray page with a code.
// Goal, as a figure only: well under 1 ms per megapixel without a code
// (counter ms_per_MP).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "FilterPage.h"
#include "llipm/filters/DetectPatchCode.h"
#include "tests/support/BareJpeg.h"

using namespace Qor::LLiPm;
using namespace Qor::LLiPm::Tamor;
using namespace qorbench;

namespace {

constexpr int kQuality = 75;
constexpr double kMegapixel = 1e6;
constexpr unsigned long kPatch1 = 1;

// A Patch 1 (bars 1100: 0.20, 0.20, 0.08, 0.08 in with spaces of 0.08 in,
// 2.5 in long) drawn upright near the leading edge, in a white quiet zone.
void DrawPatch1(CImg& page)
{
    tagIMAGEINFO& i = Info(page);
    const long narrow = 24, wide = 60, length = 750;    // pixels at 300 dpi
    const long quiet = 240, x0 = 1000, y0 = quiet + 60; // the quiet zone stays on the page
    const long widths[] = {wide, narrow, wide, narrow, narrow, narrow, narrow};
    long total = 0;
    for (long w : widths)
        total += w;
    for (long y = y0 - quiet; y < y0 + length + quiet; ++y)
        for (long x = x0 - quiet; x < x0 + total + quiet; ++x)
            i.lpImage[y * i.lSync + x] = 255;
    long at = x0;
    for (std::size_t k = 0; k < sizeof widths / sizeof widths[0]; at += widths[k], ++k)
        for (long y = y0; y < y0 + length && k % 2 == 0; ++y)
            for (long x = at; x < at + widths[k]; ++x)
                i.lpImage[y * i.lSync + x] = 0;
}

void Detect(benchmark::State& state, long bps, long spp, bool patch)
{
    CImg page = FilterPage(bps, spp);
    if (patch)
        DrawPatch1(page);
    // The peer decodes the same page as the scanner would send it (gray or
    // colour JPEG; a 1-bit page is decoded as its gray original).
    CImg original = patch || bps != 1 ? page : FilterPage(8, 1);
    const tagIMAGEINFO& o = Info(original);
    const std::vector<unsigned char> stream =
        qortest::BareEncode(o.lpImage, static_cast<int>(o.lWidth), static_cast<int>(o.lHeight),
                            static_cast<int>(o.lSpp), o.lSync, kQuality);
    qortest::BareImage decoded;

    CDetectPatchCode filter;
    tagPATCHCODEINFO info{sizeof(tagPATCHCODEINFO), 0, 18, 0};
    unsigned long found = 0;
    AgainstPeer(
        state, "libjpeg-turbo decode",
        [&] {
            return Timed([&] {
                filter.setInfo(page, &info);
                benchmark::DoNotOptimize(filter.IP(page));
                found = info.uiDetected;
            });
        },
        [&] {
            return Timed([&] {
                qortest::BareDecode(stream.data(), stream.size(), decoded);
                benchmark::DoNotOptimize(decoded.pixels.data());
            });
        });
    if (found != (patch ? kPatch1 : 0))
        state.SkipWithError("wrong patch code");
    const double megapixels = static_cast<double>(Info(page).lWidth * Info(page).lHeight) / kMegapixel;
    state.counters["ms_per_MP"] = state.counters["qorip_ms"] / megapixels;
    state.SetLabel("beside a libjpeg-turbo decode of the page; goal ms_per_MP well under 1 without a code");
}

void PatchCode_Gray_NoCode(benchmark::State& s) { Detect(s, 8, 1, false); }
void PatchCode_Colour_NoCode(benchmark::State& s) { Detect(s, 8, 3, false); }
void PatchCode_Binary_NoCode(benchmark::State& s) { Detect(s, 1, 1, false); }
void PatchCode_Gray_Patch1(benchmark::State& s) { Detect(s, 8, 1, true); }

} // namespace

BENCHMARK(PatchCode_Gray_NoCode)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PatchCode_Colour_NoCode)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PatchCode_Binary_NoCode)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PatchCode_Gray_Patch1)->UseManualTime()->Unit(benchmark::kMillisecond);
