// The two-sided shadow-edge detector on a pair and the black-background
// side-edge detector on one page: an A4 sheet at 300 dpi turned by 1 degree,
// fed in 100-line bands; next to OpenCV's threshold, findContours and
// minAreaRect on the same page.  Each reports its angle error and its worst
// corner error (pixels) as counters.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "QorIp/size/DetectSizeWithDuplex2.h"
#include "QorIp/size/DetectSlantAndSizeSideEdge.h"
#include "TurnedSheet.h"

using namespace qorbench;

namespace {

// Measures two sheet detectors for speed and accuracy on pages whose angle and corners are known.
// Duplex and SideEdge each wrap a page in a descriptor, feed it to a new detector band by band
// inside Timed, and then work out the errors outside it. Run pairs either one with Contours on a
// single sheet and publishes both sets of errors. The detectors need their calls in order:
// initialise, bands from the top down, close, then read the result.
constexpr long kBandLines = 100;

double Duplex(double& angleErr, double& cornerErr)
{
    const Sheet& f = FrontSheet();
    const Sheet& b = BackSheet();
    CImg::tagIMGSET a{const_cast<unsigned char*>(f.gray.data()), f.width, f.height, f.width, kPageDpi, kPageDpi, 8, 0};
    CImg::tagIMGSET c{const_cast<unsigned char*>(b.gray.data()), b.width, b.height, b.width, kPageDpi, kPageDpi, 8, 0};
    CDetectSizeWithDuplex2::tagOPTION o{};
    o.size = sizeof o;
    o.inset = 0;
    o.edgeThresholdF = o.edgeThresholdB = o.darkThresholdF = o.darkThresholdB = -1;
    CDetectSizeWithDuplex2::tagDETECTSIZEINFO front{}, back{};
    const double t = Timed([&] {
        CDetectSizeWithDuplex2 d;
        d.Initialize(a, c, o, false);
        for (long y = 0; y < f.height; y += kBandLines) {
            CImg::tagIMGSET ba = a, bc = c;
            ba.img += y * f.width;
            bc.img += y * f.width;
            ba.height = bc.height = std::min(kBandLines, f.height - y);
            y == 0 ? d.first(ba, bc) : d.mid(ba, bc);
        }
        const CImg::tagIMGSET none{};
        d.last(none, none);
        // The side field selects whose result is read, 1 for the front and 0 for the back. Both
        // reads are timed, but the errors below come from the front alone.
        o.side = 1;
        d.result(front, o);
        o.side = 0;
        d.result(back, o);
    });
    angleErr = AngleError(front.slant, kAngleDeg);
    cornerErr = f.cornerError(front.pt);
    return t;
}

double SideEdge(double& angleErr, double& cornerErr)
{
    const Sheet& s = SheetOnBlack();
    tagQORIMAGEINFO r{};
    r.ulSize = sizeof r;
    r.lpImage = const_cast<unsigned char*>(s.gray.data());
    r.lWidth = s.width;
    r.lHeight = s.height;
    r.lSync = s.width;
    r.lBps = 8;
    r.lSpp = 1;
    r.lXResolution = r.lYResolution = kPageDpi;
    CDetectSlantAndSize_SideEdge::tagOPTION o{};
    o.size = sizeof o;
    // Midway between background and paper, the same level that the peer gets for this sheet.
    o.threshold = (kBlack + kPaper) / 2;
    o.minRun = 2000;
    Qor::tagPOINT slant{}, pt[4]{};
    const double t = Timed([&] {
        CDetectSlantAndSize_SideEdge d;
        d.Initialize(&r, &o);
        for (long y = 0; y < s.height; y += kBandLines) {
            tagQORIMAGEINFO band = r;
            band.lpImage += y * s.width;
            band.lHeight = std::min(kBandLines, s.height - y);
            d.Image(&band);
        }
        d.Calc(&o);
        d.GetResult(nullptr, &slant, pt);
    });
    angleErr = AngleError(slant, kAngleDeg);
    cornerErr = s.cornerError(pt);
    return t;
}

// Every call of a callable overwrites its two errors, so the counters show those of the last
// round, not a mean or a worst case.
template <class Ours> void Run(benchmark::State& state, Ours&& ours, const Sheet& peerPage, int threshold)
{
    cv::setNumThreads(1);
    double ourAngle = 0, ourCorner = 0, cvAngle = 0, cvCorner = 0;
    AgainstPeer(
        state, "cv threshold+findContours+minAreaRect", [&] { return ours(ourAngle, ourCorner); },
        [&] { return Contours(peerPage, threshold, cvAngle, cvCorner); });
    state.counters["qorip_angle_err_deg"] = ourAngle;
    state.counters["qorip_corner_err_px"] = ourCorner;
    state.counters["peer_angle_err_deg"] = cvAngle;
    state.counters["peer_corner_err_px"] = cvCorner;
}

void DuplexSize_Pair_Bands(benchmark::State& state) { Run(state, Duplex, FrontSheet(), (kPlaten + kPaper) / 2); }
void SideEdge_Gray_Bands(benchmark::State& state) { Run(state, SideEdge, SheetOnBlack(), (kBlack + kPaper) / 2); }

} // namespace

BENCHMARK(DuplexSize_Pair_Bands)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SideEdge_Gray_Bands)->UseManualTime()->Unit(benchmark::kMillisecond);
