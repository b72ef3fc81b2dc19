// The slant-and-size entry point, detector type 13, command 5 (a whole page
// at once) on an A4 sheet at 300 dpi turned by 1 degree: one-sided gray, a
// two-sided gray pair, and colour on a black background.  Next to it
// OpenCV's threshold, findContours and minAreaRect on the same page (both
// pages of the pair).  The trim margins are 0, so that the corners found
// are the sheet's own; each reports its angle error and its worst corner
// error (pixels) as counters.
#include <benchmark/benchmark.h>

#include "QorIp/detect/DetectSlantAndSizeEx.h"
#include "TurnedSheet.h"

using namespace qorbench;

namespace {

constexpr unsigned long kAllResults = 31;

enum class Mode {
    Simplex,
    Duplex,
    BlackBack
};

// Describes a packed 8-bit page: a row takes width * spp bytes, with no padding. The record only
// borrows the pixels, so the vector must outlive it; the const_cast is needed because lpImage is
// not a pointer to const.
tagQORIMAGEINFO Record(const Sheet& s, const std::vector<unsigned char>& px, long spp)
{
    tagQORIMAGEINFO r{};
    r.ulSize = sizeof r;
    r.lpImage = const_cast<unsigned char*>(px.data());
    r.lWidth = s.width;
    r.lHeight = s.height;
    r.lSync = s.width * spp;
    r.tImageSize = static_cast<unsigned long>(r.lSync * s.height);
    r.lBps = 8;
    r.lSpp = spp;
    r.lXResolution = r.lYResolution = kPageDpi;
    return r;
}

// A caller's records for type 13 in one mode, defaults but no trimming.
struct Caller {
    tagDETECTSLANTSIZEEX_SCANNERINFO scanner{};
    tagDETECTSLANTSIZEEX_SCANINFO scan{};
    tagDETECTSLANTSIZEEX_SETTINGINFO setting{};
    tagDETECTSLANTSIZEEX_ONERADIATE_EX rec{};

    explicit Caller(Mode mode)
    {
        scanner.cbsize = kDetectSlantSizeExScannerInfoSize;
        scanner.sensorPos[0] = scanner.sensorPos[1] = {-1, -1};
        scanner.bIsBackBlack = mode == Mode::BlackBack;
        scan.cbsize = kDetectSlantSizeExScanInfoSize;
        scan.shadowID = 2;
        scan.DuplexScan = mode == Mode::Duplex;
        setting.cbsize = kDetectSlantSizeExSettingSize;
        setting.distance = -1;
        // Walks the five threshold arrays by pointer and puts -1 in the first two slots of each,
        // the same value that distance and dwReserved1 get.
        for (long* v : {setting.simplex_edge_th, setting.duplex_edge_th, setting.duplex_br_th,
                        setting.duplex_cs_edge_th, setting.duplex_cs_br_th})
            v[0] = v[1] = -1;
        setting.dwReserved1 = -1;
        rec.head.cbsize = kDetectSlantSizeExOneRadiateExSize;
        rec.head.detectorType = DETECTSLANTSIZEEX_TYPE_ONERADIATE_EX;
        rec.head.resultFlags = kAllResults;
        rec.head.command = DETECTSLANTSIZEEX_CMD_PAGE;
        // rec points at its sibling members, so the object must stay where it was built until the
        // call is over. A copy would still point into the first object, which is why copying is
        // deleted below.
        rec.pScannerInfo = &scanner;
        rec.pScanInfo = &scan;
        rec.pSettingInfo = &setting;
    }
    // Runs when the Caller in Detect goes out of scope, after Timed has returned, so giving back
    // the handle is not part of the measured time.
    ~Caller() { ReleaseSlantSizeExHandle(&rec.head); }
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;
};

// Builds new records for each run, times the single call, then works out the errors from the
// header inside rec. The time is returned; the errors and the return code go out through the
// references.
double Detect(Mode mode, const std::vector<unsigned char>& front, const std::vector<unsigned char>& back,
              double& angleErr, double& cornerErr, long& rc)
{
    const Sheet& page = mode == Mode::BlackBack ? SheetOnBlack() : FrontSheet();
    const long spp = mode == Mode::BlackBack ? 3 : 1;
    // b is filled in whatever the mode, but linked into the scan information only for Duplex. Both
    // records are locals that outlive the call.
    tagQORIMAGEINFO f = Record(page, front, spp), b = Record(BackSheet(), back, spp);
    Caller k(mode);
    k.scan.pImg = mode == Mode::Duplex ? &b : nullptr;
    const double t = Timed([&] { rc = DetectSlantAndSizeEx(&f, &k.rec.head); });
    const tagDETECTSLANTSIZEEXBASIC& r = k.rec.head;
    const Qor::tagPOINT found[4] = {r.leftTop, r.rightTop, r.leftBottom, r.rightBottom};
    angleErr = AngleError(r.slantVector, kAngleDeg);
    cornerErr = page.cornerError(found);
    return t;
}

void Run(benchmark::State& state, Mode mode)
{
    cv::setNumThreads(1);
    const Sheet& page = mode == Mode::BlackBack ? SheetOnBlack() : FrontSheet();
    // front owns its pixels in either case. mat below wraps the same bytes without copying them,
    // so front has to live until AgainstPeer returns.
    const std::vector<unsigned char> front = mode == Mode::BlackBack ? page.colour() : page.gray;
    const std::vector<unsigned char>& back = BackSheet().gray;
    const cv::Mat mat(static_cast<int>(page.height), static_cast<int>(page.width),
                      mode == Mode::BlackBack ? CV_8UC3 : CV_8UC1, const_cast<unsigned char*>(front.data()));
    // Halfway between background and paper, so that thresholding separates the sheet from either
    // background.
    const int threshold = ((mode == Mode::BlackBack ? kBlack : kPlaten) + kPaper) / 2;
    // The lambdas below write these by reference whenever they run, so the counters show the
    // values of the last run and not an average.
    double ourAngle = 0, ourCorner = 0, cvAngle = 0, cvCorner = 0, backAngle = 0, backCorner = 0;
    long rc = 0;
    AgainstPeer(
        state, "cv threshold+findContours+minAreaRect",
        [&] { return Detect(mode, front, back, ourAngle, ourCorner, rc); },
        [&] {
            // For a pair the peer's time is the sum over both sheets, since the call it is
            // compared with gets both. The back's errors go to variables of their own, so the peer
            // counters describe the front sheet alone.
            double t = Contours(mat, page, threshold, cvAngle, cvCorner);
            if (mode == Mode::Duplex)
                t += Contours(BackSheet(), threshold, backAngle, backCorner);
            return t;
        });
    state.counters["qorip_rc"] = static_cast<double>(rc);
    state.counters["qorip_angle_err_deg"] = ourAngle;
    state.counters["qorip_corner_err_px"] = ourCorner;
    state.counters["peer_angle_err_deg"] = cvAngle;
    state.counters["peer_corner_err_px"] = cvCorner;
}

void SlantSizeEx_Simplex_Gray_Page(benchmark::State& state) { Run(state, Mode::Simplex); }
void SlantSizeEx_Duplex_Pair_Page(benchmark::State& state) { Run(state, Mode::Duplex); }
void SlantSizeEx_BlackBack_Colour_Page(benchmark::State& state) { Run(state, Mode::BlackBack); }

} // namespace

BENCHMARK(SlantSizeEx_Simplex_Gray_Page)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SlantSizeEx_Duplex_Pair_Page)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SlantSizeEx_BlackBack_Colour_Page)->UseManualTime()->Unit(benchmark::kMillisecond);
