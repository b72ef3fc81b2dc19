// ImageMask: everything outside the outline painted white.
#include "QorIp/frame/ImageMask.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "QorIp/core/BitCopy.h"
#include "QorIp/core/CheckedMath.h"
#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"
#include "QorIp/core/IpUnits.h"
#include "QorIp/core/RecordCopy.h"

using Qor::tagPOINT;

namespace Qor {
namespace Ip {

namespace {

// Margins beyond any page, kept where products cannot overflow.
constexpr int64_t kMarginLimit = int64_t{1} << 30;
constexpr unsigned char kWhiteBinary = 0;
constexpr unsigned char kWhiteSample = 255;

// A point of a moved segment, in whole words so that moving a caller's
// point cannot overflow.
struct Spot {
    int64_t x;
    int64_t y;
};

// The x of the edge a-b at line y.  A caller's outline may hold points of
// any word: a product of two differences then passes 64 bits.
int64_t MiddleOf(const Spot& a, const Spot& b, int64_t y)
{
    if (a.y == b.y)
        return (a.x + b.x) / 2;
    return a.x + Qor::MulDivWide(y - a.y, b.x - a.x, b.y - a.y);
}

// n pixels from x of line y set to value.
void FillSpan(const tagQORIMAGEINFO& image, long y, long x, long n, unsigned char value)
{
    unsigned char* line = image.lpImage + static_cast<std::ptrdiff_t>(y) * IpLineStride(image);
    if (image.lBps == 1) {
        BitSet(line, x, value != 0, n);
        return;
    }
    const long planes = IpPlanes(image);
    const long samples = IpIsPlanar(image.ulRGBOrder) ? 1 : image.lSpp;
    for (long k = 0; k < planes; ++k)
        std::memset(line + static_cast<std::ptrdiff_t>(k) * image.lSync + x * samples, value,
                    static_cast<std::size_t>(n * samples));
}

void FillBetween(const tagQORIMAGEINFO& image, int64_t top, int64_t bottom, const Spot& a1, const Spot& b1,
                 const Spot& a2, const Spot& b2, unsigned char value)
{
    const int64_t first = std::max<int64_t>(0, top);
    const int64_t last = std::min<int64_t>(image.lHeight - 1, bottom);
    for (int64_t y = first; y <= last; ++y) {
        const int64_t xa = std::max<int64_t>(0, MiddleOf(a1, b1, y));
        const int64_t xb = std::min<int64_t>(image.lWidth, MiddleOf(a2, b2, y));
        if (xb > xa)
            FillSpan(image, static_cast<long>(y), static_cast<long>(xa), static_cast<long>(xb - xa), value);
    }
}

Spot SpotOf(const tagPOINT& p) { return Spot{p.x, p.y}; }

// The segment p..q moved d pixels at right angles to it, towards +x
// (inward 1, a left outline) or -x (inward -1, a right one).
void Move(const tagPOINT& p, const tagPOINT& q, int64_t d, int inward, Spot& p2, Spot& q2)
{
    const double dx = static_cast<double>(q.x) - p.x;
    const double dy = static_cast<double>(q.y) - p.y;
    const double len = std::hypot(dx, dy);
    const int64_t ox = static_cast<int64_t>(std::floor(static_cast<double>(d) * std::fabs(dy) / len + 0.5));
    const int64_t oy = static_cast<int64_t>(std::floor(static_cast<double>(d) * std::fabs(dx) / len + 0.5));
    const int64_t sx = inward;
    const int64_t sy = dx > 0 ? -inward : (dx < 0 ? inward : 0);
    p2 = Spot{p.x + sx * ox, p.y + sy * oy};
    q2 = Spot{q.x + sx * ox, q.y + sy * oy};
}

bool MaskableImage(const tagQORIMAGEINFO* image)
{
    if (image == nullptr || !IpCheckImage(image))
        return false;
    return (image->lBps == 1 && image->lSpp == 1) || (image->lBps == 8 && (image->lSpp == 1 || image->lSpp == 3));
}

long MaskBody(tagQORIMAGEINFO* image, tagDETOUTLINEINFO* info)
{
    if (info == nullptr || info->ulSize < offsetof(tagDETOUTLINEINFO, lThreshold) || !MaskableImage(image))
        IpRaise(IP_ERROR_BADPARAM);
    tagDETOUTLINEINFO rec = IpRecordCopy(*info, info->ulSize);
    if (rec.bOutline == 0) {
        const long r = DetectOutline(image, info);
        if (r != 0)
            return r;
        rec = IpRecordCopy(*info, info->ulSize);
    }
    const tagQORIMAGEINFO& page = *image;
    const unsigned char value = page.lBps == 1 ? kWhiteBinary : kWhiteSample;
    // Inwards by -lMargin, held to the limit; the limit is compared with
    // before negating, as the most negative margin has no opposite.
    const int64_t margin = rec.lMargin >= 0 ? 0 : (rec.lMargin < -kMarginLimit ? kMarginLimit : -int64_t{rec.lMargin});
    const int64_t d =
        std::min<int64_t>(kMarginLimit, IpMicronsToPixels(static_cast<long>(margin), std::max(0L, page.lXResolution)));
    const long nl = rec.pLeftPoints != nullptr ? rec.lLeftCount : 0;
    const long nr = rec.pRightPoints != nullptr ? rec.lRightCount : 0;
    if (nl <= 1)
        return 0;
    const tagPOINT* L = rec.pLeftPoints;
    const tagPOINT* R = rec.pRightPoints;
    const int64_t w = page.lWidth;
    const int64_t h = page.lHeight;
    const Spot left0{0, 0}, left1{0, 1}, right0{w, 0}, right1{w, 1};
    // Above the first point and below the last, across the whole width.
    if (L[0].y > 0)
        FillBetween(page, 0, L[0].y + d - 1, left0, left1, right0, right1, value);
    if (L[nl - 1].y < h - 1)
        FillBetween(page, L[nl - 1].y + 1 - d, h - 1, left0, left1, right0, right1, value);
    for (long i = 0; i + 1 < nl; ++i) {
        if (L[i].y == L[i + 1].y)
            continue;
        Spot p;
        Spot q;
        Move(L[i], L[i + 1], d, 1, p, q);
        FillBetween(page, std::min(p.y, q.y), std::max(p.y, q.y), left0, left1, p, q, value);
    }
    for (long i = 0; i + 1 < nr; ++i) {
        if (R[i].y == R[i + 1].y)
            continue;
        Spot p;
        Spot q;
        Move(R[i], R[i + 1], d, -1, p, q);
        // From the pixel after the moved outline.
        p.x += 1;
        q.x += 1;
        FillBetween(page, std::min(p.y, q.y), std::max(p.y, q.y), p, q, right0, right1, value);
    }
    return 0;
}

} // namespace

long GetMiddlePoint(const tagPOINT& a, const tagPOINT& b, long y)
{
    return static_cast<long>(MiddleOf(SpotOf(a), SpotOf(b), y));
}

void FillTrapezoid(const tagQORIMAGEINFO& image, long top, long bottom, const tagPOINT& a1, const tagPOINT& b1,
                   const tagPOINT& a2, const tagPOINT& b2, unsigned char value)
{
    FillBetween(image, top, bottom, SpotOf(a1), SpotOf(b1), SpotOf(a2), SpotOf(b2), value);
}

long Clip(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src, const Qor::tagRECT& rect)
{
    tagCLIPVIEWINFO clip{};
    clip.ulSize = kClipViewInfoSize;
    clip.lSrcX = rect.left;
    clip.lSrcY = rect.top;
    clip.lWidth = rect.right;
    clip.lHeight = rect.bottom;
    return ClipView(dst, src, &clip);
}

} // namespace Ip
} // namespace Qor

long ImageMask(tagQORIMAGEINFO* image, tagDETOUTLINEINFO* info)
{
    using namespace Qor::Ip;
    IpSetLastError(IP_ERROR_NONE);
    return IpCallGuarded<long>(-1, true, [&] { return MaskBody(image, info); });
}
