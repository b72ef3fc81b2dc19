// Rotation entry points and their whole-page functions.
#include "QorIp/geometry/RotatePage.h"

#include <atomic>
#include <cmath>
#include <cstdlib>

#include "QorIp/core/IpAlloc.h"
#include "QorIp/core/CheckedMath.h"
#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"
#include "QorIp/geometry/RotateEngine.h"

using namespace Qor::Ip;

namespace {

constexpr long kGrayBits = 8;
constexpr long kColorBits = 24;
constexpr long kColorBytes = 3;
constexpr long kHalvingFactor = 2;
// The text image against the source pixels it can take (see
// CordinateToDetectTextImage).
constexpr int64_t kFillRim = 2;
constexpr int64_t kTextImageOverSource = 2;
constexpr unsigned long kOneSampleOrder = 1;
// Fixed-point gray weights of the text image (sum 1024).
constexpr unsigned kTextWeightR = 306, kTextWeightG = 601, kTextWeightB = 117;
constexpr int kTextWeightShift = 10;
constexpr double kSlantVectorScale = 1024.0;

// The record's end of the paper size, and of the handle.
constexpr std::size_t kPaperSizeEnd = offsetof(tagROTATEINFO, bAlignRight);
constexpr std::size_t kHandleEnd = offsetof(tagROTATEINFO, bPage);

std::atomic<unsigned long> g_debugFlag{0};

// A ROTATE_ERROR_* code of a failure the library raised inside.
long RotateCodeOf(int code) { return code == IP_ERROR_NOMEMORY ? ROTATE_ERROR_NOMEMORY : ROTATE_ERROR_BADPARAM; }

template <class F> long RotateGuarded(F&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return RotateCodeOf(IpCodeOfCurrentException());
    }
}

bool IsRotatable(const tagQORIMAGEINFO* img)
{
    if (!IpCheckImage(img))
        return false;
    long bits = img->lBps * img->lSpp;
    return bits == kGrayBits || bits == kColorBits;
}

int64_t Distance(const Qor::tagPOINT& a, const Qor::tagPOINT& b)
{
    const int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
    if (dx == 0 || dy == 0)
        return std::llabs(dx) + std::llabs(dy);
    return IntegerLength(dx, dy);
}

int32_t ToCoord(double v)
{
    if (std::isnan(v))
        return 0;
    v = std::trunc(v);
    if (v < INT32_MIN)
        return INT32_MIN;
    if (v > INT32_MAX)
        return INT32_MAX;
    return static_cast<int32_t>(v);
}

int32_t ToCoord(int64_t v)
{
    return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v)));
}

std::unique_ptr<CImageInfo> NewGrayImage(long width, long height, long xres, long yres)
{
    auto img = IpMakeUnique<CImageInfo>(width, height, kGrayBits, 1, kOneSampleOrder);
    if (img->Info() == nullptr || img->Info()->lpImage == nullptr)
        IpRaise(IP_ERROR_NOMEMORY);
    img->Info()->lXResolution = xres;
    img->Info()->lYResolution = yres;
    return img;
}

} // namespace

namespace Qor {
namespace Ip {

int64_t IntegerLength(int64_t dx, int64_t dy)
{
    using u128 = unsigned __int128;
    const u128 sum = u128(std::llabs(dx)) * u128(std::llabs(dx)) + u128(std::llabs(dy)) * u128(std::llabs(dy));
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<long double>(sum)));
    while (u128(r) * r > sum)
        --r;
    while (u128(r + 1) * (r + 1) <= sum)
        ++r;
    return static_cast<int64_t>(r);
}

} // namespace Ip
} // namespace Qor

long RotateImagePage(tagQORIMAGEINFO* src, tagQORIMAGEINFO* dst, tagROTATEINFO* info)
{
    if (info == nullptr || info->ulSize != kRotateInfoSize || info->bPage == 0)
        return ROTATE_ERROR_BADPARAM;
    long rc = CreateRotateImageHandle(info);
    if (rc != ROTATE_OK)
        return rc;
    rc = RotateImage(src, dst, info);
    ReleaseRotateImageHandle(info);
    return rc;
}

namespace ROTATEIMAGE_COMMON_FUNCTION {

void SetDebugFlag(unsigned long flags) { g_debugFlag.store(flags, std::memory_order_relaxed); }

unsigned long GetDebugFlag() { return g_debugFlag.load(std::memory_order_relaxed); }

void RotateFourPoint(Qor::tagPOINT& p1, Qor::tagPOINT& p2, Qor::tagPOINT& p3, Qor::tagPOINT& p4, double angle)
{
    if (angle == 0)
        return;
    const int64_t cx = p1.x + (int64_t(p4.x) - p1.x) / 2;
    const int64_t cy = p1.y + (int64_t(p4.y) - p1.y) / 2;
    const double c = std::cos(angle), s = std::sin(angle);
    auto turn = [&](Qor::tagPOINT& p) {
        const double dx = double(p.x - cx), dy = double(p.y - cy);
        p = Qor::tagPOINT{ToCoord(cx + c * dx - s * dy), ToCoord(cy + s * dx + c * dy)};
    };
    turn(p1);
    turn(p3);
    p2 = Qor::tagPOINT{ToCoord(2 * cx - p3.x), ToCoord(2 * cy - p3.y)};
    p4 = Qor::tagPOINT{ToCoord(2 * cx - p1.x), ToCoord(2 * cy - p1.y)};
}

void CalcNewFourPoint(tagROTATEINFO& info, double angle)
{
    if (info.ulSize < kRotateInfoTextSlantEnd)
        return;
    tagROTATEINFO paper = info;
    GetRotateImagePaperSize(&paper);
    const int64_t w = paper.lDstWidth, h = paper.lDstHeight;
    // The output width is the caller's word: one too far from the paper's
    // places no corner.
    int64_t d = 0;
    if (info.bAlignRight != 0 && !Qor::CheckedSub(int64_t{info.lDstWidth}, w, d))
        return;
    info.newLeftTop = Qor::tagPOINT{ToCoord(d), 0};
    info.newLeftBottom = Qor::tagPOINT{ToCoord(d), ToCoord(h)};
    info.newRightTop = Qor::tagPOINT{ToCoord(d + w), 0};
    info.newRightBottom = Qor::tagPOINT{ToCoord(d + w), ToCoord(h)};
    RotateFourPoint(info.newLeftTop, info.newLeftBottom, info.newRightTop, info.newRightBottom, angle);
    info.newSlantVector =
        Qor::tagPOINT{ToCoord(std::sin(angle) * kSlantVectorScale), ToCoord(std::cos(angle) * kSlantVectorScale)};
}

std::unique_ptr<CImageInfo> ToGrayImage(const tagQORIMAGEINFO& src)
{
    auto gray = NewGrayImage(src.lWidth, src.lHeight, src.lXResolution, src.lYResolution);
    const tagQORIMAGEINFO& g = *gray->Info();
    for (long y = 0; y < src.lHeight; ++y) {
        const unsigned char* in = src.lpImage + y * IpLineStride(src);
        unsigned char* out = g.lpImage + y * g.lSync;
        for (long x = 0; x < src.lWidth; ++x, in += kColorBytes)
            out[x] = static_cast<unsigned char>((kTextWeightR * in[0] + kTextWeightG * in[1] + kTextWeightB * in[2]) >>
                                                kTextWeightShift);
    }
    return gray;
}

std::unique_ptr<CImageInfo> ToHalveImage(const tagQORIMAGEINFO& src)
{
    const long w = src.lWidth / kHalvingFactor, h = src.lHeight / kHalvingFactor;
    auto half = NewGrayImage(w, h, src.lXResolution / kHalvingFactor, src.lYResolution / kHalvingFactor);
    const tagQORIMAGEINFO& d = *half->Info();
    for (long y = 0; y < h; ++y) {
        const unsigned char* a = src.lpImage + (2 * y) * src.lSync;
        const unsigned char* b = a + src.lSync;
        unsigned char* out = d.lpImage + y * d.lSync;
        for (long x = 0; x < w; ++x)
            out[x] = static_cast<unsigned char>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1]) / 4);
    }
    return half;
}

long CordinateToDetectTextImage(tagQORIMAGEINFO* src, const tagROTATEINFO& info, std::unique_ptr<CImageInfo>& text)
{
    if (info.ulSize < kRotateInfoTextSlantEnd || info.pTextSlantInfo == nullptr || !IsRotatable(src))
        return ROTATE_ERROR_BADPARAM;
    tagROTATEINFO t = info;
    std::unique_ptr<CImageInfo> work;
    tagQORIMAGEINFO page = *src;
    if (page.lBps * page.lSpp == kColorBits) {
        if (IpIsPlanar(page.ulRGBOrder))
            return ROTATE_ERROR_BADPARAM;
        work = ToGrayImage(page);
        page = *work->Info();
    }
    t.lBitsPerPixel = kGrayBits; // the text image is gray whatever the source
    const long limit = info.pTextSlantInfo->lLimitResolution;
    // The limit is a record word: twice a limit beyond a long is beyond
    // every resolution.
    long twiceLimit = 0;
    while (limit > 0 && Qor::CheckedMul(kHalvingFactor, limit, twiceLimit) && page.lXResolution >= twiceLimit &&
           page.lWidth >= kHalvingFactor && page.lHeight >= kHalvingFactor) {
        work = ToHalveImage(page);
        page = *work->Info();
        for (Qor::tagPOINT* p : {&t.leftTop, &t.leftBottom, &t.rightTop, &t.rightBottom})
            *p = Qor::tagPOINT{p->x / 2, p->y / 2};
        t.lSrcWidth /= kHalvingFactor;
    }
    t.ulFlags &= ~ROTATE_FLAG_DETECT_TEXT_SLANT;
    t.hRotateImage = nullptr;
    GetRotateImagePaperSize(&t);
    if (t.lDstWidth <= 0 || t.lDstHeight <= 0 || t.lDstWidth > kIpMaxDimension || t.lDstHeight > kIpMaxDimension)
        return ROTATE_ERROR_BADPARAM;
    // The text image is cut from the source: a side longer than the
    // source's diagonal cannot lie on it, and the image would be mostly fill.
    const int64_t reach = IntegerLength(page.lWidth, page.lHeight);
    if (t.lDstWidth > reach || t.lDstHeight > reach)
        return ROTATE_ERROR_BADPARAM;
    // Nor can it be much larger than the source.  The rotation is rigid:
    // the unit squares about the text image's pixels stay apart, and those
    // of the pixels that land on a w x h source lie within it grown by a
    // pixel each side, so at most (w + 2)(h + 2) pixels take the source's.
    // A document lying on the source is no larger (a rectangle within a
    // rectangle); one that hangs off it by up to half is still measured
    // from the part on it.  Beyond that the text image is mostly fill (a
    // square on a one-line source would be a gigabyte).
    const int64_t fillable = (int64_t{page.lWidth} + kFillRim) * (int64_t{page.lHeight} + kFillRim);
    if (int64_t{t.lDstWidth} * t.lDstHeight > kTextImageOverSource * fillable)
        return ROTATE_ERROR_BADPARAM;
    // The corners come from the caller: the text image they span stays
    // within the layout limits too.
    if (IpSizeRule(IpPaddedSync(t.lDstWidth, kGrayBits), t.lDstHeight, 1, kOrderInterleaved) >
        static_cast<unsigned long>(kIpMaxImageBytes))
        return ROTATE_ERROR_BADPARAM;
    auto out = NewGrayImage(t.lDstWidth, t.lDstHeight, page.lXResolution, page.lYResolution);
    long rc = RotateImagePage(&page, out->Info(), &t);
    if (rc != ROTATE_OK)
        return rc;
    text = std::move(out);
    return ROTATE_OK;
}

long DetectTextSlant_for_RotateImage(tagQORIMAGEINFO* src, const tagROTATEINFO& info, double& angle)
{
    std::unique_ptr<CImageInfo> text;
    long rc = CordinateToDetectTextImage(src, info, text);
    if (rc != ROTATE_OK)
        return rc;
    long slant = DetectTextSlant(text->Info(), info.pTextSlantInfo);
    if (slant != 0)
        return RotateCodeOf(static_cast<int>(slant));
    angle = info.pTextSlantInfo->angle;
    return ROTATE_OK;
}

long RotateImagePageAndDetectTextSlant(tagQORIMAGEINFO* src, tagQORIMAGEINFO* dst, tagROTATEINFO& info)
{
    if (info.bPage == 0)
        return ROTATE_ERROR_BADPARAM;
    tagROTATEINFO copy = info;
    copy.hRotateImage = nullptr;
    double angle = 0;
    if ((info.ulFlags & ROTATE_FLAG_DETECT_TEXT_SLANT) != 0) {
        long rc = DetectTextSlant_for_RotateImage(src, copy, angle);
        if (rc != ROTATE_OK)
            return rc;
        if (dst == nullptr)
            return ROTATE_OK;
    } else if ((info.ulFlags & ROTATE_FLAG_ADD_TEXT_SLANT) != 0) {
        // The angle is the caller's double: one that is not a number (or
        // infinite) turns no page.
        if (info.pTextSlantInfo == nullptr || !std::isfinite(info.pTextSlantInfo->angle))
            return ROTATE_ERROR_BADPARAM;
        angle = info.pTextSlantInfo->angle;
    }
    // The engine refuses these sizes too; refused here, the output corners
    // stay as they were.
    if (dst == nullptr || !RotateSizesFit(info))
        return ROTATE_ERROR_BADPARAM;
    RotateFourPoint(copy.leftTop, copy.leftBottom, copy.rightTop, copy.rightBottom, angle);
    CalcNewFourPoint(info, -angle);
    return RotateImagePage(src, dst, &copy);
}

} // namespace ROTATEIMAGE_COMMON_FUNCTION

QOR_EXPORT long CreateRotateImageHandle(tagROTATEINFO* info)
{
    return RotateGuarded([&]() -> long {
        if (info == nullptr)
            return ROTATE_ERROR_BADPARAM;
        std::unique_ptr<CRotateImage> engine = IpMakeUnique<CRotateImage>();
        long rc = engine->Initialize(*info);
        if (rc != ROTATE_OK)
            return rc;
        // An engine the record still holds is overwritten: its owner may
        // hold it in another record too.
        info->hRotateImage = engine.release();
        return ROTATE_OK;
    });
}

QOR_EXPORT long RotateImage(tagQORIMAGEINFO* src, tagQORIMAGEINFO* dst, tagROTATEINFO* info)
{
    return RotateGuarded([&]() -> long {
        if (info == nullptr || info->ulSize != kRotateInfoSize || !IsRotatable(src))
            return ROTATE_ERROR_BADPARAM;
        if (info->hRotateImage != nullptr) {
            if (dst == nullptr)
                return ROTATE_ERROR_BADPARAM;
            return static_cast<CRotateImage*>(info->hRotateImage)->Rotate(src, dst, *info);
        }
        return ROTATEIMAGE_COMMON_FUNCTION::RotateImagePageAndDetectTextSlant(src, dst, *info);
    });
}

QOR_EXPORT long ReleaseRotateImageHandle(tagROTATEINFO* info)
{
    if (info == nullptr || info->ulSize < kHandleEnd)
        return ROTATE_OK;
    delete static_cast<CRotateImage*>(info->hRotateImage);
    info->hRotateImage = nullptr;
    return ROTATE_OK;
}

QOR_EXPORT long GetRotateImagePaperSize(tagROTATEINFO* info)
{
    if (info == nullptr || info->ulSize < kPaperSizeEnd)
        return ROTATE_ERROR_BADPARAM;
    info->lDstWidth = static_cast<long>(Distance(info->leftTop, info->rightTop));
    info->lDstHeight = static_cast<long>(Distance(info->leftTop, info->leftBottom));
    return ROTATE_OK;
}
