// Pages of the algorithm library's benchmarks: A4 at 300 dpi (2480 x 3508),
// filled with a fixed text-like pattern, as the library's working image and
// as the peers' own image types over the same pixels.  Every benchmark runs
// on one thread (OpenCV is told so) and reports its time next to its peer's
// with the goal "within 1.0x of the peer's time" as a figure, never a gate.
#pragma once

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <leptonica/allheaders.h>
#include <opencv2/core.hpp>

#include "QorIp/core/ImageInfoPtr.h"

namespace qorbench {

constexpr long kPageWidth = 2480;
constexpr long kPageHeight = 3508;
constexpr long kPageDpi = 300;

// Pixel value of (x, y) in the page pattern: dark strokes on light paper.
inline unsigned char PagePixel(long x, long y)
{
    unsigned h = static_cast<unsigned>(x * 73856093u) ^ static_cast<unsigned>(y * 19349663u);
    bool ink = ((y / 40) % 2 == 0) && ((x / 12 + y / 7) % 5 == 0);
    return ink ? static_cast<unsigned char>(20 + h % 40) : static_cast<unsigned char>(200 + h % 50);
}

// A gray or binary page as the library's owned working image.
inline std::unique_ptr<CImageInfo> LibraryPage(long bps)
{
    auto img = std::make_unique<CImageInfo>(kPageWidth, kPageHeight, bps, 1, 1);
    tagQORIMAGEINFO* r = img->Info();
    r->lXResolution = kPageDpi;
    r->lYResolution = kPageDpi;
    for (long y = 0; y < kPageHeight; ++y) {
        unsigned char* line = r->lpImage + y * r->lSync;
        for (long x = 0; x < kPageWidth; ++x) {
            unsigned char v = PagePixel(x, y);
            if (bps == 8)
                line[x] = v;
            else if (v < 128)
                line[x / 8] |= static_cast<unsigned char>(0x80u >> (x % 8));
        }
    }
    return img;
}

struct PixDeleter {
    void operator()(PIX* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

// The same 1-bit page as a leptonica PIX (1 is black there too; its words
// hold the first pixel in the top bit of each 32-bit word).
inline PixPtr LeptonicaBinaryPage(const CImageInfo& page)
{
    const tagQORIMAGEINFO* r = page.Info();
    PixPtr pix(pixCreate(r->lWidth, r->lHeight, 1));
    l_uint32* data = pixGetData(pix.get());
    l_int32 wpl = pixGetWpl(pix.get());
    for (long y = 0; y < r->lHeight; ++y)
        for (long x = 0; x < r->lWidth; ++x)
            if (r->lpImage[y * r->lSync + x / 8] & (0x80u >> (x % 8)))
                SET_DATA_BIT(data + y * wpl, x);
    return pix;
}

// The same 8-bit page as a leptonica PIX.
inline PixPtr LeptonicaGrayPage(const CImageInfo& page)
{
    const tagQORIMAGEINFO* r = page.Info();
    PixPtr pix(pixCreate(r->lWidth, r->lHeight, 8));
    l_uint32* data = pixGetData(pix.get());
    l_int32 wpl = pixGetWpl(pix.get());
    for (long y = 0; y < r->lHeight; ++y)
        for (long x = 0; x < r->lWidth; ++x)
            SET_DATA_BYTE(data + y * wpl, x, r->lpImage[y * r->lSync + x]);
    return pix;
}

// The same 8-bit page as an OpenCV matrix (own copy).
inline cv::Mat OpenCvGrayPage(const CImageInfo& page)
{
    const tagQORIMAGEINFO* r = page.Info();
    cv::Mat m(static_cast<int>(r->lHeight), static_cast<int>(r->lWidth), CV_8UC1);
    for (long y = 0; y < r->lHeight; ++y)
        std::memcpy(m.ptr(static_cast<int>(y)), r->lpImage + y * r->lSync, static_cast<std::size_t>(r->lWidth));
    return m;
}

// Seconds that f takes.
template <class F> double Timed(F&& f)
{
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One benchmark measures the library and its peer on the same page, round
// by round in turn: ours() and peer() each return the seconds of their timed
// work (set-up such as copying the page stays outside).  The benchmark's own
// time is the library's (register it with UseManualTime); the counters give
// both times and their ratio, whose goal is at most 1.0.
template <class Ours, class Peer>
void AgainstPeer(benchmark::State& state, const char* peerName, Ours&& ours, Peer&& peer)
{
    double oursTotal = 0, peerTotal = 0;
    long rounds = 0;
    for (auto _ : state) {
        double a = ours();
        double b = peer();
        state.SetIterationTime(a);
        oursTotal += a;
        peerTotal += b;
        ++rounds;
    }
    if (rounds == 0)
        return;
    state.counters["qorip_ms"] = 1e3 * oursTotal / rounds;
    state.counters["peer_ms"] = 1e3 * peerTotal / rounds;
    state.counters["qorip_vs_peer"] = peerTotal > 0 ? oursTotal / peerTotal : 0;
    state.SetLabel(std::string("peer ") + peerName + ", goal qorip_vs_peer <= 1.0");
}

} // namespace qorbench
