// The collection step decoding an A4 300 dpi colour JPEG page that the band
// controller gathers from 1 MB pieces (whole-page mode), next to a bare
// libjpeg-turbo decode of the same stream; and the cut-out of the decoded
// page onto a canvas with a black margin, of the page less its margin and
// of the whole page onto a canvas of its size, next to OpenCV making the
// same image (cv::copyMakeBorder, a region's clone, a clone).  One thread;
// each round makes fresh pieces or a fresh copy of the page first (not
// timed).  Goal, as a figure only: within 1.0x of the peer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>

#include "../qorip/PeerPage.h"
#include "llipm/model/CollectArray.h"
#include "llipm/geometry/CutOut.h"
#include "llipm/framework/IPController.h"
#include "tests/support/BareJpeg.h"

using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;
using namespace Qor::LLiPm::Tamor;
using namespace qorbench;

namespace {

constexpr std::size_t kPieceBytes = 1 << 20;
constexpr long kMargin = 32; // canvas margin of the cut-out on every side

tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

// The page pattern in colour, encoded as the scanner would send it.
const std::vector<unsigned char>& PageStream()
{
    static const std::vector<unsigned char> stream = [] {
        std::vector<unsigned char> px(static_cast<std::size_t>(kPageWidth * kPageHeight * 3));
        for (long y = 0; y < kPageHeight; ++y)
            for (long x = 0; x < kPageWidth; ++x) {
                const unsigned char v = PagePixel(x, y);
                for (long c = 0; c < 3; ++c)
                    px[static_cast<std::size_t>((y * kPageWidth + x) * 3 + c)] = static_cast<unsigned char>(v + 40 * c);
            }
        return qortest::BareEncode(px.data(), static_cast<int>(kPageWidth), static_cast<int>(kPageHeight), 3,
                                   kPageWidth * 3, 90);
    }();
    return stream;
}

// The stream cut into pieces of at most kPieceBytes, as JPEG images.
std::vector<CImg> Pieces(const std::vector<unsigned char>& stream)
{
    std::vector<CImg> pieces((stream.size() + kPieceBytes - 1) / kPieceBytes);
    for (std::size_t i = 0, at = 0; i < pieces.size(); ++i, at += kPieceBytes) {
        const std::size_t n = std::min(kPieceBytes, stream.size() - at);
        pieces[i].createJpg(kPageWidth, 8, 3, kPageDpi, kPageDpi, n);
        std::memcpy(Info(pieces[i]).lpImage, stream.data() + at, n);
    }
    return pieces;
}

// Gathers the pieces through the controller and decodes them; the page
// ends in the last piece.  The seconds of the chain steps.
double CollectPieces(std::vector<CImg>& pieces, benchmark::State& state)
{
    CIPController<CCollectArrayForJpeg> controller;
    auto make = [] { return std::make_unique<CCollectArrayForJpeg>(false); };
    tagCOLLECTARRAYINFO rec{};
    rec.ulSize = sizeof(rec);
    rec.lWidth = kPageWidth;
    rec.lHeight = kPageHeight;
    RTN rtn = RTN_OK;
    const double t = Timed([&] {
        for (std::size_t i = 0; i < pieces.size() && rtn == RTN_OK; ++i) {
            const tagIMAGESTATE s = i + 1 == pieces.size() ? IMAGE_STATE_LAST
                                    : i == 0               ? IMAGE_STATE_FIRST
                                                           : IMAGE_STATE_MIDDLE;
            rtn = RunStep(controller, IP_MODE_WHOLE_PAGE, make, pieces[i], &rec, s);
        }
    });
    if (rtn != RTN_OK || Info(pieces.back()).lHeight != kPageHeight)
        state.SkipWithError("collection step failed");
    return t;
}

void CollectArray_JpegPage1MBPieces_vs_bareDecode(benchmark::State& state)
{
    const std::vector<unsigned char>& stream = PageStream();
    qortest::BareImage bare;
    AgainstPeer(
        state, "libjpeg-turbo bare decode",
        [&] {
            std::vector<CImg> pieces = Pieces(stream);
            return CollectPieces(pieces, state);
        },
        [&] { return Timed([&] { qortest::BareDecode(stream.data(), stream.size(), bare); }); });
    state.counters["stream_MB"] = static_cast<double>(stream.size()) / (1 << 20);
}

// The cut-out of the decoded page by info, next to peer making the same
// image from the page's matrix.
template <class Peer>
void CutOutAgainst(benchmark::State& state, const CCutOut::INFO& info, const char* peerName, Peer peer)
{
    cv::setNumThreads(1);
    qortest::BareImage decoded;
    const std::vector<unsigned char>& stream = PageStream();
    qortest::BareDecode(stream.data(), stream.size(), decoded);
    CImg page;
    page.createImg(kPageWidth, kPageHeight, 8, 3, IMG_ORDER_PIXEL, kPageDpi, kPageDpi);
    for (long y = 0; y < kPageHeight; ++y)
        std::memcpy(Info(page).lpImage + y * Info(page).lSync, decoded.pixels.data() + y * kPageWidth * 3,
                    static_cast<std::size_t>(kPageWidth * 3));
    const cv::Mat m(static_cast<int>(kPageHeight), static_cast<int>(kPageWidth), CV_8UC3, decoded.pixels.data());
    AgainstPeer(
        state, peerName,
        [&] {
            CImg copy(page);
            CCutOut filter;
            CCutOut::INFO record = info;
            RTN rtn = RTN_OK;
            const double t = Timed([&] {
                rtn = filter.setInfo(copy, &record);
                if (rtn == RTN_OK)
                    rtn = filter.IP(copy);
            });
            if (rtn != RTN_OK)
                state.SkipWithError("cut-out failed");
            return t;
        },
        [&] {
            return Timed([&] {
                cv::Mat out = peer(m);
                benchmark::DoNotOptimize(out.data);
            });
        });
}

CCutOut::INFO CutOutWindow(long x, long y, long w, long h, long dx, long dy, long cw, long ch)
{
    return CCutOut::INFO{sizeof(CCutOut::INFO), x, y, w, h, dx, dy, cw, ch, nullptr};
}

// The page on a canvas with a black margin.
void CutOut_ColorPageMargin_vs_cvCopyMakeBorder(benchmark::State& state)
{
    const int margin = static_cast<int>(kMargin);
    CutOutAgainst(state,
                  CutOutWindow(0, 0, kPageWidth, kPageHeight, kMargin, kMargin, kPageWidth + 2 * kMargin,
                               kPageHeight + 2 * kMargin),
                  "OpenCV cv::copyMakeBorder", [margin](const cv::Mat& m) {
                      cv::Mat out;
                      cv::copyMakeBorder(m, out, margin, margin, margin, margin, cv::BORDER_CONSTANT,
                                         cv::Scalar::all(0));
                      return out;
                  });
}

// The page less its margin: the window covers the whole canvas.
void CutOut_ColorPageInside_vs_cvRoiCopy(benchmark::State& state)
{
    const long w = kPageWidth - 2 * kMargin;
    const long h = kPageHeight - 2 * kMargin;
    const cv::Rect roi(static_cast<int>(kMargin), static_cast<int>(kMargin), static_cast<int>(w), static_cast<int>(h));
    CutOutAgainst(state, CutOutWindow(kMargin, kMargin, w, h, 0, 0, w, h), "OpenCV Mat(roi).clone",
                  [roi](const cv::Mat& m) { return m(roi).clone(); });
}

// The whole page on a canvas of its own size: the page comes out as it was.
void CutOut_ColorPageWhole_vs_cvClone(benchmark::State& state)
{
    CutOutAgainst(state, CutOutWindow(0, 0, kPageWidth, kPageHeight, 0, 0, kPageWidth, kPageHeight), "OpenCV Mat.clone",
                  [](const cv::Mat& m) { return m.clone(); });
}

} // namespace

BENCHMARK(CollectArray_JpegPage1MBPieces_vs_bareDecode)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CutOut_ColorPageMargin_vs_cvCopyMakeBorder)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CutOut_ColorPageInside_vs_cvRoiCopy)->UseManualTime()->Unit(benchmark::kMillisecond);
// A fixed count of rounds: ours takes next to no time, and each round's
// untimed copy of the page would otherwise run for minutes.
BENCHMARK(CutOut_ColorPageWhole_vs_cvClone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
