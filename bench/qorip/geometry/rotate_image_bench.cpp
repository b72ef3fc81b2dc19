// Deskew of an A4 300 dpi page turned by 2 degrees (bilinear, white fill),
// gray and colour, next to leptonica's pixRotate and OpenCV's
// cv::warpAffine with INTER_LINEAR; the gray conversion of a colour page
// next to cv::cvtColor; the text slant of a 1-bit page next to leptonica's
// pixFindSkewSweep.
#include <cmath>
#include <cstring>

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include "PeerPage.h"
#include "QorIp/QorIp.h"

using namespace qorbench;

namespace {

// Times the library's rotation, gray conversion and text slant detection against the same work in
// leptonica and OpenCV. Each benchmark builds one library page, copies it into the peer's own
// image type before the clock starts, and hands AgainstPeer two callables that each return the
// time of one run. The four rotation benchmarks share RotateAgainst, where a Deskew prepares the
// library's record and output image once. Results only go to DoNotOptimize and are not compared,
// so a difference in output would not show here.
constexpr double kDegrees = 2.0;
constexpr double kPi = 3.14159265358979323846;
constexpr long kMargin = 200; // the document lies this far inside the page
constexpr unsigned long kWhite = 0xFFFFFF;

// The page's colour: the gray pattern with the samples slightly apart.
std::unique_ptr<CImageInfo> LibraryColourPage()
{
    auto img = std::make_unique<CImageInfo>(kPageWidth, kPageHeight, 8, 3, 0);
    tagQORIMAGEINFO* r = img->Info();
    r->lXResolution = kPageDpi;
    r->lYResolution = kPageDpi;
    for (long y = 0; y < kPageHeight; ++y) {
        unsigned char* line = r->lpImage + y * r->lSync;
        for (long x = 0; x < kPageWidth; ++x) {
            unsigned char v = PagePixel(x, y);
            line[3 * x] = v;
            // Each XOR flips one bit, so these samples lie 16 and 32 away from the first, up or
            // down, without overflow: 200 gives the pixel 200, 216, 232.
            line[3 * x + 1] = static_cast<unsigned char>(v ^ 0x10);
            line[3 * x + 2] = static_cast<unsigned char>(v ^ 0x20);
        }
    }
    return img;
}

PixPtr LeptonicaPage(const CImageInfo& page)
{
    const tagQORIMAGEINFO* r = page.Info();
    bool colour = r->lSpp == 3;
    // Leptonica holds RGB as one 32-bit word a pixel. Its wpl counts such words, not bytes, hence
    // the l_uint32 pointer in the row step below.
    PixPtr pix(pixCreate(r->lWidth, r->lHeight, colour ? 32 : 8));
    l_uint32* data = pixGetData(pix.get());
    l_int32 wpl = pixGetWpl(pix.get());
    for (long y = 0; y < r->lHeight; ++y) {
        const unsigned char* in = r->lpImage + y * r->lSync;
        l_uint32* out = data + y * wpl;
        for (long x = 0; x < r->lWidth; ++x) {
            if (colour) {
                l_uint32 px;
                composeRGBPixel(in[3 * x], in[3 * x + 1], in[3 * x + 2], &px);
                out[x] = px;
            } else {
                // Leptonica orders pixels from the top byte of each word down, so a plain byte
                // store would reverse them in fours on a little-endian machine.
                SET_DATA_BYTE(out, x, in[x]);
            }
        }
    }
    return pix;
}

cv::Mat OpenCvPage(const CImageInfo& page)
{
    const tagQORIMAGEINFO* r = page.Info();
    int type = r->lSpp == 3 ? CV_8UC3 : CV_8UC1;
    cv::Mat m(static_cast<int>(r->lHeight), static_cast<int>(r->lWidth), type);
    // Copied row by row because source rows start lSync bytes apart, which may be more than width
    // times samples; a single memcpy would then shear the picture.
    for (long y = 0; y < r->lHeight; ++y)
        std::memcpy(m.ptr(static_cast<int>(y)), r->lpImage + y * r->lSync,
                    static_cast<std::size_t>(r->lWidth * r->lSpp));
    return m;
}

// The whole-page record of a document kMargin inside the page, turned by
// kDegrees about the page centre, and its output image.
struct Deskew {
    explicit Deskew(const CImageInfo& page)
    {
        const tagQORIMAGEINFO* r = page.Info();
        const double a = kDegrees * kPi / 180, c = std::cos(a), s = std::sin(a);
        const double cx = r->lWidth / 2.0, cy = r->lHeight / 2.0;
        const double hw = (r->lWidth - 2 * kMargin) / 2.0, hh = (r->lHeight - 2 * kMargin) / 2.0;
        // Turns an offset from the centre and drops the fraction. As y grows downwards, a positive
        // angle is clockwise: on a 2480 by 3508 page hw is 1040 and hh 1554, so the left top
        // corner lands at (254, 164) and the right top one lower, at y 237.
        auto corner = [&](double dx, double dy) {
            return Qor::tagPOINT{static_cast<int32_t>(cx + c * dx - s * dy),
                                 static_cast<int32_t>(cy + s * dx + c * dy)};
        };
        std::memset(&info, 0, sizeof info);
        info.ulSize = kRotateInfoSize;
        info.leftTop = corner(-hw, -hh);
        info.rightTop = corner(hw, -hh);
        info.leftBottom = corner(-hw, hh);
        info.rightBottom = corner(hw, hh);
        info.lBitsPerPixel = r->lBps * r->lSpp;
        info.lSrcWidth = r->lWidth;
        info.bInterpolate = 1;
        info.bPage = 1;
        info.lBackgroundMode = 2;
        info.crBackground = kWhite;
        // Must follow the corners and precede the output image: lDstWidth and lDstHeight are zero
        // from the memset until this call sets them.
        GetRotateImagePaperSize(&info);
        out = std::make_unique<CImageInfo>(info.lDstWidth, info.lDstHeight, 8, r->lSpp, 0);
    }
    tagROTATEINFO info;
    std::unique_ptr<CImageInfo> out;
};

// An spp of 3 selects the colour page, any other value the gray one. Both peer pages are built
// whichever peer is chosen, outside the timed part.
void RotateAgainst(benchmark::State& state, long spp, bool leptonica)
{
    cv::setNumThreads(1);
    std::unique_ptr<CImageInfo> page = spp == 3 ? LibraryColourPage() : LibraryPage(8);
    Deskew job(*page);
    PixPtr pix = LeptonicaPage(*page);
    cv::Mat m = OpenCvPage(*page);
    const double radians = kDegrees * kPi / 180;
    auto ours = [&] {
        return Timed([&] {
            // A fresh copy each round keeps anything RotateImage writes into the record out of the
            // next one. The output image is reused, while the peers allocate theirs inside the
            // timed call.
            tagROTATEINFO info = job.info;
            benchmark::DoNotOptimize(RotateImage(page->Info(), job.out->Info(), &info));
        });
    };
    if (leptonica) {
        AgainstPeer(state, "leptonica pixRotate", ours, [&] {
            return Timed([&] {
                // pixRotate takes radians with clockwise positive, so the minus sign turns against
                // the slant in the record. The zero width and height keep the result at the page's
                // own size.
                PixPtr turned(
                    pixRotate(pix.get(), static_cast<l_float32>(-radians), L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0));
                benchmark::DoNotOptimize(turned.get());
            });
        });
        return;
    }
    // Here the angle is in degrees and positive means anticlockwise, so +2 is the same turn as
    // leptonica's -0.0349 radians.
    cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(m.cols / 2.0f, m.rows / 2.0f), kDegrees, 1.0);
    AgainstPeer(state, "OpenCV cv::warpAffine INTER_LINEAR", ours, [&] {
        return Timed([&] {
            cv::Mat turned;
            cv::warpAffine(m, turned, turn, m.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(255));
            benchmark::DoNotOptimize(turned.data);
        });
    });
}

void RotateImage_Gray_vs_pixRotate(benchmark::State& state) { RotateAgainst(state, 1, true); }
void RotateImage_Gray_vs_cvWarpAffine(benchmark::State& state) { RotateAgainst(state, 1, false); }
void RotateImage_Colour_vs_pixRotate(benchmark::State& state) { RotateAgainst(state, 3, true); }
void RotateImage_Colour_vs_cvWarpAffine(benchmark::State& state) { RotateAgainst(state, 3, false); }
BENCHMARK(RotateImage_Gray_vs_pixRotate)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(RotateImage_Gray_vs_cvWarpAffine)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(RotateImage_Colour_vs_pixRotate)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(RotateImage_Colour_vs_cvWarpAffine)->UseManualTime()->Unit(benchmark::kMillisecond);

void ToGrayRect_Colour_vs_cvCvtColor(benchmark::State& state)
{
    cv::setNumThreads(1);
    std::unique_ptr<CImageInfo> page = LibraryColourPage();
    CImageInfo gray(kPageWidth, kPageHeight, 8, 1, 1);
    cv::Mat m = OpenCvPage(*page);
    AgainstPeer(
        state, "OpenCV cv::cvtColor RGB2GRAY",
        [&] {
            return Timed([&] {
                tagTOGRAYFUNCINFO info{kToGrayFuncInfoSize, 0};
                benchmark::DoNotOptimize(ToGrayRect(gray.Info(), page->Info(), &info));
            });
        },
        [&] {
            return Timed([&] {
                cv::Mat g;
                // The first sample counts as red, as in LeptonicaPage; BGR2GRAY would swap the red
                // and blue weights.
                cv::cvtColor(m, g, cv::COLOR_RGB2GRAY);
                benchmark::DoNotOptimize(g.data);
            });
        });
}
BENCHMARK(ToGrayRect_Colour_vs_cvCvtColor)->UseManualTime()->Unit(benchmark::kMillisecond);

// The framework's limit of 150 dpi halves the page once; the peer sweeps
// the same +-3 degrees in 0.1 degree steps at reduction 2.
void DetectTextSlant_Binary_vs_pixFindSkewSweep(benchmark::State& state)
{
    std::unique_ptr<CImageInfo> page = LibraryPage(1);
    PixPtr pix = LeptonicaBinaryPage(*page);
    AgainstPeer(
        state, "leptonica pixFindSkewSweep",
        [&] {
            return Timed([&] {
                tagDETECTTEXTSLANTINFO info{};
                info.ulSize = kDetectTextSlantInfoSize;
                info.lLimitResolution = 150;
                benchmark::DoNotOptimize(DetectTextSlant(page->Info(), &info));
            });
        },
        [&] {
            return Timed([&] {
                l_float32 angle = 0;
                // Only the time is kept: the angle, in degrees, is dropped like the slant in info.
                benchmark::DoNotOptimize(pixFindSkewSweep(pix.get(), &angle, 2, 3.0f, 0.1f));
            });
        });
}
BENCHMARK(DetectTextSlant_Binary_vs_pixFindSkewSweep)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
