/*
 * Multiplies every pixel of an 8-bit, three-sample, pixel-order band by a 3 x 3 fixed-point matrix
 * and writes the result over it. setInfo copies the caller's record, and the four band calls all
 * go to SRGBConversion, which picks the matrix from the held Type and walks the lines.
 * SRGBConversionLine then chooses how wide the sums in ConvertPixels must be. The record is taken
 * with the first band and stays in force for the bands after it.
 */
#include "llipm/model/SRGBConversion.h"

#include <cstdlib>
#include <cstring>

#include "llipm/framework/ImageCheck.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

namespace {

constexpr long kColorBps = 8;
constexpr long kColorSpp = 3;
constexpr int kMatrixShift = 10; // coefficients in 1/1024
constexpr long kRounding = 1L << (kMatrixShift - 1);

// Coefficients up to this size keep a pixel's sums inside a long; a matrix
// with larger ones (only a caller's own can have them) is summed in 128 bits.
constexpr long kNarrowCoefficient = 1L << 40;

template <typename Sum> void ConvertPixels(unsigned char* line, long pixels, const long m[3][3])
{
    for (long p = 0; p < pixels; ++p, line += kColorSpp) {
        const Sum in[3] = {line[0], line[1], line[2]};
        for (int k = 0; k < 3; ++k) {
            // With Tamor's matrix, (255, 255, 255) gives 1022 x 255 + 512 = 261122 in row 0, which
            // the shift turns into 255. (0, 255, 0) gives -287 x 255 + 512 = -72673 in row 2,
            // shifted to -71 and held at 0.
            const Sum v = (m[k][0] * in[0] + m[k][1] * in[1] + m[k][2] * in[2] + kRounding) >> kMatrixShift;
            line[k] = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
}

bool IsNarrow(const long m[3][3])
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (m[r][c] > kNarrowCoefficient || m[r][c] < -kNarrowCoefficient)
                return false;
    return true;
}

} // namespace

// The zeroed record has Type 0, so a band converted before setInfo takes the feeder matrix.
CSRGBConversion::CSRGBConversion() : m_info() {}

CSRGBConversion::~CSRGBConversion() = default;

const char* CSRGBConversion::getName() const { return "SRGBConversion"; }

RTN CSRGBConversion::IP(CImg& image) { return SRGBConversion(image); }
RTN CSRGBConversion::IPFirst(CImg& image) { return SRGBConversion(image); }
RTN CSRGBConversion::IPMiddle(CImg& image) { return SRGBConversion(image); }
RTN CSRGBConversion::IPLast(CImg& image) { return SRGBConversion(image); }

RTN CSRGBConversion::setInfo(CImg&, void* record)
{
    if (record == nullptr)
        return RTN_PAR;
    const auto* info = static_cast<const tagSRGBCONVERSIONINFO*>(record);
    if (info->ulSize != kSRGBConversionInfoSize)
        return RTN_PAR;
    std::memcpy(&m_info, info, sizeof m_info);
    return RTN_OK;
}

RTN CSRGBConversion::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }
RTN CSRGBConversion::setInfoMiddle(CImg&, void*) { return RTN_OK; }
RTN CSRGBConversion::setInfoLast(CImg&, void*) { return RTN_OK; }

RTN CSRGBConversion::SRGBConversion(CImg& image)
{
    const tagIMAGEINFO* info = image;
    // The format is tested before Type is looked at, so a gray band passes even when the held Type
    // is unknown.
    if (image.isNull() || info->lBps != kColorBps || info->lSpp != kColorSpp || info->ulRGBOrder != IMG_ORDER_PIXEL)
        return RTN_OK;

    long m[3][3];
    switch (m_info.Type) {
    case SRGB_CONVERSION_FEEDER: getSRGBMatrixFeeder(m, 0); break;
    case SRGB_CONVERSION_FLATBED: getSRGBMatrixFlatbed(m, 0); break;
    case SRGB_CONVERSION_GIVEN: std::memcpy(m, m_info.Matrix, sizeof m); break;
    default: return RTN_PAR;
    }
    if (CheckImage(image, {{kColorBps, kColorSpp, IMG_ORDER_PIXEL}}) != RTN_OK)
        return RTN_PAR;

    unsigned char* line = info->lpImage;
    for (long y = 0; y < info->lHeight; ++y, line += info->lSync)
        SRGBConversionLine(line, info->lWidth, m);
    return RTN_OK;
}

void CSRGBConversion::SRGBConversionLine(unsigned char* line, long pixels, long m[3][3])
{
    if (line == nullptr || m == nullptr || pixels <= 0)
        return;
    if (IsNarrow(m))
        ConvertPixels<long>(line, pixels, m);
    else
        ConvertPixels<__int128>(line, pixels, m);
}

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
