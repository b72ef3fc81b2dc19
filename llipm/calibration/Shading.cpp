// The shading filter: its records, the platen colour and gain building.
// The correction cores are in ShadingCore.cpp.
#include "llipm/calibration/Shading.h"

#include <cstdint>
#include <new>

#include "llipm/framework/ImageCheck.h"
#include "llipm/Qor/QorImgEdit.h"
#include "llipm/calibration/ShadingSamples.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

namespace {

constexpr long kBps8 = 8;
constexpr long kBps16 = 16;
constexpr long kColorSpp = 3;
constexpr long kGainFraction = 4096;
constexpr int kBlackShift = 4; // 16-bit black samples to the gains' scale
constexpr int kOrgShift = 4;   // 16-bit white samples to 8 bits

// Targets of gain building, by index.  The one row is all 0 (gains of 0 for
// every usable white sample) and serves every index.
struct GainTargets {
    int gray;
    int red;
    int green;
    int blue;
};
constexpr GainTargets kGainTargets[] = {{0, 0, 0, 0}};

// Sums each colour plane of a one-line image and divides by the width. Sample must be the type
// that matches bps, since the row is read through a Sample pointer. avg is written only after the
// checks have passed, and only in the fields of the image's kind: a gray line leaves the three
// colour fields as the caller set them.
template <typename Sample> RTN Average(CImg& image, long bps, CShading::tagSHADING_AVARAGE& avg)
{
    const tagIMAGEINFO* info = image;
    if (image.isNull() || info->lBps != bps || info->lHeight != 1 || info->lWidth <= 0)
        return RTN_PAR;
    if (CheckImage(image,
                   {{bps, 1, IMG_ORDER_PIXEL}, {bps, kColorSpp, IMG_ORDER_PIXEL}, {bps, kColorSpp, IMG_ORDER_LINE}}) !=
        RTN_OK)
        return RTN_PAR;
    if (bps == kBps16 && !SuitsSamples16(image))
        return RTN_PAR;
    const long width = info->lWidth;
    const bool color = info->lSpp == kColorSpp;
    const bool lineOrder = color && info->ulRGBOrder == IMG_ORDER_LINE;
    const long planes = color ? kColorSpp : 1;
    const long limit = sizeof(Sample) == 1 ? 255 : 65535;
    unsigned short means[kColorSpp] = {};
    for (long p = 0; p < planes; ++p) {
        unsigned long long sum = 0;
        // In line order each plane has its own row, lSync apart; the offset is added before the
        // cast, so it is not scaled by the sample size. In pixel order the planes share one row
        // and the loop picks every third sample, starting at p.
        const auto* row = reinterpret_cast<const Sample*>(info->lpImage + (lineOrder ? p * info->lSync : 0));
        for (long i = 0; i < width; ++i)
            sum += lineOrder || !color ? row[i] : row[i * kColorSpp + p];
        // The cast drops the fraction: samples 10 and 13 average to 11.
        const long mean = static_cast<long>(static_cast<long double>(sum) / width);
        means[p] = static_cast<unsigned short>(mean > limit ? limit : mean);
    }
    if (color) {
        avg.usRed = means[0];
        avg.usGreen = means[1];
        avg.usBlue = means[2];
    } else {
        avg.usGray = means[0];
    }
    avg.isColor = color;
    return RTN_OK;
}

} // namespace

CShading::CShading() : m_platen() {}

CShading::~CShading() = default;

const char* CShading::getName() const { return "Shading"; }

RTN CShading::IP(CImg& image) { return Shading(image); }
RTN CShading::IPFirst(CImg& image) { return Shading(image); }
RTN CShading::IPMiddle(CImg& image) { return Shading(image); }
RTN CShading::IPLast(CImg& image) { return Shading(image); }

// Returns success without touching the image, so the four entry points above leave the page as it
// is.
RTN CShading::Shading(CImg&) { return RTN_OK; }

RTN CShading::setInfo(CImg&, void* record)
{
    if (record == nullptr)
        return RTN_PAR;
    // The size word is read on its own first; the record is treated as a tagSHADINGINFO only once
    // that word matches.
    const unsigned long size = *static_cast<const unsigned long*>(record);
    if (size != kShadingInfoSize)
        return RTN_PAR;
    const auto* info = static_cast<const tagSHADINGINFO*>(record);
    CImg white(info->imgWhite);
    CImg black(info->imgBlack);
    // An empty source image gives an empty copy, which is no error. Only a copy whose emptiness
    // differs from its source's counts as failed, and this is settled for both images before
    // either held one is replaced.
    if (white.isNull() != info->imgWhite.isNull() || black.isNull() != info->imgBlack.isNull())
        return RTN_NOMEM;
    m_imgWhite.attachImg(white);
    m_imgBlack.attachImg(black);
    return RTN_OK;
}

RTN CShading::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }
// Only the first page's record is taken; the middle and last variants accept anything, even null,
// and keep the held references.
RTN CShading::setInfoMiddle(CImg&, void*) { return RTN_OK; }
RTN CShading::setInfoLast(CImg&, void*) { return RTN_OK; }

RTN CShading::fixPlatenImage(CImg& image) { return fixPlatenImage(image, tagRECT{0, 0, 0, 0}); }

RTN CShading::fixPlatenImage(CImg& image, tagRECT rect)
{
    if (image.isNull())
        return RTN_PAR;
    const tagIMAGEINFO* info = image;
    // This test and the depth test come before the canvas swap below, so a refused image keeps its
    // own buffer.
    if ((info->lSpp == kColorSpp) != m_platen.isColor)
        return RTN_PAR;
    if (info->lBps != kBps8) // the painter takes 8-bit gray and 24-bit colour
        return RTN_PAR;
    if (info->ulRGBOrder == IMG_ORDER_LINE) {
        // Callers pass new, empty canvases: a pixel-order one takes its place.
        CImg canvas;
        // Two failures are told apart: createImg returning false means a geometry it does not
        // take, while success with an empty image means that memory ran out.
        if (!canvas.createImg(info->lWidth, info->lHeight, info->lBps, info->lSpp, IMG_ORDER_PIXEL, info->lXResolution,
                              info->lYResolution))
            return RTN_PAR;
        if (canvas.isNull())
            return RTN_NOMEM;
        image.attachImg(canvas);
    }
    // The quad lists blue, green, red, and its fourth byte carries the gray level. Both kinds are
    // filled in whatever m_platen.isColor says, as the test above has already matched it to the
    // image.
    const tagRGBQUAD colour = {
        static_cast<uint8_t>(m_platen.usBlue & 0xFF),
        static_cast<uint8_t>(m_platen.usGreen & 0xFF),
        static_cast<uint8_t>(m_platen.usRed & 0xFF),
        static_cast<uint8_t>(m_platen.usGray & 0xFF),
    };
    return CImgEdit::FillColor(image, colour, rect) ? RTN_OK : RTN_PAR;
}

RTN CShading::makeShadingAvarage8(CImg& image, tagSHADING_AVARAGE& avg)
{
    return Average<unsigned char>(image, kBps8, avg);
}

RTN CShading::makeShadingAvarage16(CImg& image, tagSHADING_AVARAGE& avg)
{
    return Average<unsigned short>(image, kBps16, avg);
}

RTN CShading::makeShadingData(CImg& whiteLine)
{
    tagSHADING_AVARAGE avg = {};
    const tagIMAGEINFO* info = whiteLine;
    // Depths other than 16 go to the 8-bit routine, which refuses all but 8, so no separate depth
    // check is needed here.
    const RTN result =
        info->lBps == kBps16 ? makeShadingAvarage16(whiteLine, avg) : makeShadingAvarage8(whiteLine, avg);
    // The whole record is replaced, so the fields of the other kind become 0, unlike in
    // calcPlatenColor, which leaves them alone.
    if (result == RTN_OK)
        m_platen = avg;
    return result;
}

RTN CShading::calcPlatenColor(const tagSHADING_AVARAGE& avgWhite, const tagSHADING_AVARAGE& avgBlack,
                              const tagSHADING_AVARAGE& avgWhiteOrg)
{
    if (avgWhite.isColor != avgBlack.isColor || avgWhite.isColor != avgWhiteOrg.isColor)
        return RTN_PAR;
    // The corrected level of the original white: below 0 (a black reference
    // above the white) stays 0, a dark platen stays dark.
    auto level = [](unsigned short gain, unsigned short black, unsigned short org) {
        const long w = (org >> kOrgShift) & 0xFF;
        // Multiplying before dividing keeps the gain's fraction: w 200, black 8 and gain 6144
        // (1.5) give 192 * 6144 / 4096 = 288, which is then held at 255.
        const long v = (w - black) * static_cast<long>(gain) / kGainFraction;
        return static_cast<unsigned short>(v < 0 ? 0 : v >= 256 ? 255 : v);
    };
    if (avgWhite.isColor) {
        m_platen.usRed = level(avgWhite.usRed, avgBlack.usRed, avgWhiteOrg.usRed);
        m_platen.usGreen = level(avgWhite.usGreen, avgBlack.usGreen, avgWhiteOrg.usGreen);
        m_platen.usBlue = level(avgWhite.usBlue, avgBlack.usBlue, avgWhiteOrg.usBlue);
    } else {
        m_platen.usGray = level(avgWhite.usGray, avgBlack.usGray, avgWhiteOrg.usGray);
    }
    m_platen.isColor = avgWhite.isColor;
    return RTN_OK;
}

// Works in place, and the order of steps matters: black is subtracted from white while both are at
// full 16-bit scale, white then becomes gains, and only after that is black scaled down. The
// averages are taken from the finished tables. imgWhiteOrg must have a buffer of its own, because
// imgWhite no longer holds white levels when the original is averaged.
RTN CShading::makeShadingData(CImg& imgWhite, CImg& imgBlack, CImg& imgWhiteOrg, CImg&, int /*index*/)
{
    const tagIMAGEINFO* white = imgWhite;
    const tagIMAGEINFO* black = imgBlack;
    if (white->lBps != kBps16 || black->lBps != kBps16 || white->tImageSize != black->tImageSize ||
        !SuitsSamples16(imgWhite) || !SuitsSamples16(imgBlack))
        return RTN_PAR;
    if (!imgWhite.isNull() && CheckImage(imgWhite, {{kBps16, 1, IMG_ORDER_PIXEL},
                                                    {kBps16, kColorSpp, IMG_ORDER_PIXEL},
                                                    {kBps16, kColorSpp, IMG_ORDER_LINE}}) != RTN_OK)
        return RTN_PAR;

    const long samples = CountSamples16(imgWhite);
    // samples is counted on the white image and used for both, which the equal tImageSize checked
    // above allows. A black sample above the white one gives 0, as the unsigned result would
    // otherwise wrap to a large value.
    if (!imgWhite.isNull() && !imgBlack.isNull()) {
        unsigned short* w = Row16(imgWhite, 0);
        const unsigned short* b = Row16(imgBlack, 0);
        for (long i = 0; i < samples; ++i)
            w[i] = static_cast<unsigned short>(w[i] > b[i] ? w[i] - b[i] : 0);
    }

    const GainTargets& t = kGainTargets[0];
    if (!imgWhite.isNull()) {
        // The layout decides how targets are applied: gray is one run, line order is three rows
        // with one target each, and pixel order is one run of triples. The count passed is the
        // width in pixels, not samples, in all three cases.
        if (white->lSpp != kColorSpp) {
            makeWhiteDataLine(Row16(imgWhite, 0), white->lWidth, t.gray);
        } else if (white->ulRGBOrder == IMG_ORDER_LINE) {
            makeWhiteDataLine(Row16(imgWhite, 0), white->lWidth, t.red);
            makeWhiteDataLine(Row16(imgWhite, 1), white->lWidth, t.green);
            makeWhiteDataLine(Row16(imgWhite, 2), white->lWidth, t.blue);
        } else {
            makeWhiteDataLineColor(Row16(imgWhite, 0), white->lWidth, t.red, t.green, t.blue);
        }
    }
    if (!imgBlack.isNull()) {
        unsigned short* b = Row16(imgBlack, 0);
        // A black sample of 1600 becomes 100. Doing this before the subtraction above would take
        // away only a sixteenth of the black level.
        for (long i = 0, n = CountSamples16(imgBlack); i < n; ++i)
            b[i] = static_cast<unsigned short>(b[i] >> kBlackShift);
    }

    // imgWhite and imgBlack are already converted here, but the filter's own tables and platen
    // colour are still the old ones and stay so if an average fails. An empty image that got this
    // far is refused by the averaging.
    tagSHADING_AVARAGE avgWhite = {}, avgBlack = {}, avgOrg = {};
    RTN result = makeShadingAvarage16(imgWhite, avgWhite);
    if (result == RTN_OK)
        result = makeShadingAvarage16(imgBlack, avgBlack);
    if (result == RTN_OK)
        result = makeShadingAvarage16(imgWhiteOrg, avgOrg);
    if (result != RTN_OK)
        return result;

    // The filter holds the tables it made.
    CImg gains(imgWhite);
    CImg blacks(imgBlack);
    if (gains.isNull() || blacks.isNull())
        return RTN_NOMEM;
    // Called only once both copies exist, because it changes m_platen; a failed copy thus leaves
    // the old platen colour together with the old tables. It writes nothing itself when it
    // refuses.
    result = calcPlatenColor(avgWhite, avgBlack, avgOrg);
    if (result != RTN_OK)
        return result;
    m_imgWhite.attachImg(gains);
    m_imgBlack.attachImg(blacks);
    return RTN_OK;
}

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
