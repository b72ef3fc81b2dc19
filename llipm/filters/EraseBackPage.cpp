/*
 * Lightens the brighter pixels of 8-bit colour bands in place and leaves darker ones as they are.
 * setInfo checks and stores a coefficient and a threshold, and the processing calls all run the
 * same per-pixel step with them. No pixel depends on another and nothing carries over between
 * bands, so only setInfo has to come first.
 */
#include "llipm/filters/EraseBackPage.h"

#include "llipm/framework/ImageCheck.h"

namespace Qor {
namespace LLiPm {

const std::array<uint32_t, 8> kEraseBackPageStrength = {0, 64, 128, 256, 512, 1024, 2048, 4096};

namespace {

constexpr long kColorSpp = 3;
constexpr uint32_t kMinCoefficient = 1;
constexpr uint32_t kMaxCoefficient = 7;
constexpr unsigned kScaleShift = 12;

// One pixel whose samples are a, b and c.
inline void Brighten(unsigned char& a, unsigned char& b, unsigned char& c, uint32_t k, uint32_t threshold)
{
    // The product of three samples is at most 16581375, and after the first shift 4048 times 4096
    // also fits 32 bits. With k 256, samples of 200 give 1953, then v = 122; at threshold 100 each
    // sample becomes 255. Samples of 60 give v = 3 and stay.
    const uint32_t v = (((uint32_t{a} * b * c) >> kScaleShift) * k) >> kScaleShift;
    if (v < threshold)
        return;
    // v can be far above 255, so the sum is limited before it is narrowed to a byte.
    a = static_cast<unsigned char>(a + v > 255 ? 255 : a + v);
    b = static_cast<unsigned char>(b + v > 255 ? 255 : b + v);
    c = static_cast<unsigned char>(c + v > 255 ? 255 : c + v);
}

} // namespace

CEraseBackPage::CEraseBackPage() : m_coefficient(0), m_threshold(0) {}
CEraseBackPage::~CEraseBackPage() = default;

const char* CEraseBackPage::getName() const { return "EraseBackPage"; }

RTN CEraseBackPage::setInfo(CImg& /*image*/, void* record)
{
    const tagERASEBACKPAGEINFO* info = static_cast<const tagERASEBACKPAGEINFO*>(record);
    if (info == nullptr || info->ulSize != kEraseBackPageInfoSize || info->ulCoefficient < kMinCoefficient ||
        info->ulCoefficient > kMaxCoefficient)
        return RTN_PAR;
    m_coefficient = info->ulCoefficient;
    m_threshold = info->ulThreshold;
    return RTN_OK;
}

RTN CEraseBackPage::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }

RTN CEraseBackPage::setInfoMiddle(CImg& /*image*/, void* /*record*/) { return RTN_OK; }

RTN CEraseBackPage::setInfoLast(CImg& /*image*/, void* /*record*/) { return RTN_OK; }

RTN CEraseBackPage::EraseBackPage(CImg& image)
{
    const tagIMAGEINFO& info = *static_cast<const tagIMAGEINFO*>(image);
    if (image.isNull())
        return RTN_OK;
    // Catches the 0 set by the constructor and keeps the table index in range.
    if (m_coefficient < kMinCoefficient || m_coefficient > kMaxCoefficient)
        return RTN_PAR;
    if (CheckImage(image, {{8, kColorSpp, IMG_ORDER_PIXEL}, {8, kColorSpp, IMG_ORDER_LINE}}) != RTN_OK)
        return RTN_PAR;

    const uint32_t k = kEraseBackPageStrength[m_coefficient];
    const uint32_t threshold = m_threshold;
    if (info.ulRGBOrder == IMG_ORDER_PIXEL) {
        for (long y = 0; y < info.lHeight; ++y) {
            unsigned char* p = info.lpImage + y * info.lSync;
            for (long x = 0; x < info.lWidth; ++x, p += kColorSpp)
                Brighten(p[0], p[1], p[2], k, threshold);
        }
    } else {
        for (long y = 0; y < info.lHeight; ++y) {
            unsigned char* r = info.lpImage + y * kColorSpp * info.lSync;
            unsigned char* g = r + info.lSync;
            unsigned char* b = g + info.lSync;
            for (long x = 0; x < info.lWidth; ++x)
                Brighten(r[x], g[x], b[x], k, threshold);
        }
    }
    return RTN_OK;
}

RTN CEraseBackPage::IP(CImg& image) { return EraseBackPage(image); }

RTN CEraseBackPage::IPFirst(CImg& image) { return EraseBackPage(image); }

RTN CEraseBackPage::IPMiddle(CImg& image) { return EraseBackPage(image); }

RTN CEraseBackPage::IPLast(CImg& image) { return EraseBackPage(image); }

} // namespace LLiPm
} // namespace Qor
