// Detector type 10: slant and size from two frame edge profiles.
#include "QorIp/detect/DetectSlantAndSizeFromFrame.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "QorIp/detect/DetectCodes.h"
#include "QorIp/frame/FrameSlant.h"

using Qor::tagPOINT;
using namespace Qor::Ip;

namespace {

constexpr long kMaxResolution = SHRT_MAX; // resolutions travel as 16-bit values
// The result bits that need the profile analysis. A request with none of them set returns 0 before
// the profile kind and pointers are looked at.
constexpr unsigned long kResultBits =
    DETECTSLANTSIZEEX_RESULT_RECT | DETECTSLANTSIZEEX_RESULT_POINTS | DETECTSLANTSIZEEX_RESULT_SLANT;

// Zero would be no usable scale, and a larger value would not survive the cast to short in
// GetSlant.
bool ResolutionOk(long dpi) { return dpi >= 1 && dpi <= kMaxResolution; }

} // namespace

// Checks the input, turns the second profile into distances from base, runs FrameSlant on 16-bit
// copies and, for transposed profiles, swaps the axes of the results back. The caller's arrays
// stay unchanged. On false the members keep their earlier values, as nothing is written before the
// checks pass.
bool CWhiteBkg4PtDetector::GetSlant(const int32_t* first, const int32_t* second, long n, long base, long xres,
                                    long yres)
{
    if (first == nullptr || second == nullptr || n < 1 || !ResolutionOk(xres) || !ResolutionOk(yres))
        return false;
    // The range is tested before the vectors below narrow each entry to short, since a wrapped
    // value would pass for a real edge position.
    const auto fits = [](int32_t v) { return v >= SHRT_MIN && v <= SHRT_MAX; };
    if (!std::all_of(first, first + n, fits) || !std::all_of(second, second + n, fits))
        return false;
    // With largest values of 900 in the first profile and 1000 in the second, base becomes 1000,
    // and a second entry of 980 turns into 1000 - 980 = 20 in the loop below.
    if (base < 0)
        base = std::max(*std::max_element(first, first + n), *std::max_element(second, second + n));
    std::vector<short> a(first, first + n), b(second, second + n);
    // h is negative when no entry of either profile is 0 or more, or when a given base turns
    // negative in 16 bits. The second profile's largest value then stands in for it; in the first
    // case the loop has nothing to convert.
    short h = static_cast<short>(base);
    if (h < 0)
        h = *std::max_element(b.begin(), b.end());
    // Negative entries mark positions without an edge and stay as they are. Mirroring a -1 against
    // 1000 would give 1001, which reads as a real distance.
    for (short& e : b)
        if (e >= 0)
            e = static_cast<short>(h - e);
    FrameSlant::get_slant_fromFrame(a.data(), b.data(), n, base, static_cast<short>(xres), static_cast<short>(yres),
                                    &m_slant, m_pt, m_rect);
    // After the swap a slant with a zero part is set to {0, 1}, whichever part was zero: {1, 0}
    // and {0, 1} both end there.
    if (m_bTranspose != 0) {
        std::swap(m_slant.x, m_slant.y);
        if (m_slant.x == 0 || m_slant.y == 0)
            m_slant = tagPOINT{0, 1};
        for (tagPOINT* p : {m_pt, m_rect})
            for (int i = 0; i < 4; ++i)
                std::swap(p[i].x, p[i].y);
    }
    return true;
}

// A null or short image record changes nothing, so the values taken earlier, or the initial 100,
// stay in force. Both InitProc and ResultProc call this, so an image given at the result step
// wins.
void CDetectSlantAndSize_FromFrame::TakeResolutions(const tagQORIMAGEINFO* image)
{
    if (image != nullptr && image->ulSize >= kQorImageInfoSize) {
        m_lXResolution = image->lXResolution;
        m_lYResolution = image->lYResolution;
    }
}

long CDetectSlantAndSize_FromFrame::InitProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC*)
{
    TakeResolutions(image);
    return kDetectOk;
}

// Works on a zeroed local copy filled only as far as cbsize reaches, so a field beyond the record
// reads as 0: a record ending before profileKind has kind 0 and gets kDetectUnsupported. Error
// returns skip copyBack and leave the caller's record untouched.
long CDetectSlantAndSize_FromFrame::ResultProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record)
{
    if (record == nullptr)
        return kDetectBadParam;
    tagDETECTSLANTSIZEEX_FROMFRAME local{};
    const std::size_t size = std::min<std::size_t>(record->cbsize, sizeof local);
    std::memcpy(&local, record, size);
    TakeResolutions(image);
    // Writes back no more bytes than were read and leaves cbsize out. A record no longer than
    // cbsize itself gets nothing.
    const auto copyBack = [&] {
        constexpr std::size_t head = sizeof local.head.cbsize;
        if (size > head)
            std::memcpy(reinterpret_cast<unsigned char*>(record) + head,
                        reinterpret_cast<unsigned char*>(&local) + head, size - head);
    };
    const unsigned long flags = local.head.resultFlags;
    if ((flags & kResultBits) == 0) {
        copyBack();
        return kDetectOk;
    }
    if (local.profileKind != DETECTSLANTSIZEEX_PROFILE_PLAIN &&
        local.profileKind != DETECTSLANTSIZEEX_PROFILE_TRANSPOSED)
        return kDetectUnsupported;
    if (local.firstProfile == nullptr || local.secondProfile == nullptr)
        return kDetectBadParam;
    CWhiteBkg4PtDetector det;
    det.m_bTranspose = local.profileKind == DETECTSLANTSIZEEX_PROFILE_TRANSPOSED ? 1 : 0;
    if (!det.GetSlant(local.firstProfile, local.secondProfile, local.profileLength, -1, m_lXResolution, m_lYResolution))
        return kDetectBadParam;
    // The bounding box of the four rectangle points, with both ends counted: x from 10 to 109
    // gives a width of 100. The difference is taken in 64 bits so that extreme coordinates do not
    // overflow before the cast.
    if ((flags & DETECTSLANTSIZEEX_RESULT_RECT) != 0) {
        int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
        for (const tagPOINT& p : det.m_rect) {
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
        local.head.rectXY = Qor::tagSIZE{x0, y0};
        local.head.rectSize = Qor::tagSIZE{static_cast<int32_t>(static_cast<int64_t>(x1) - x0 + 1),
                                           static_cast<int32_t>(static_cast<int64_t>(y1) - y0 + 1)};
    }
    if ((flags & DETECTSLANTSIZEEX_RESULT_POINTS) != 0) {
        // The slant decides at which corner m_pt starts. With x greater than y, entry 0 is the
        // left top; otherwise, equal parts included, entry 3 is, and the other corners shift along
        // with it.
        const bool wide = det.m_slant.x > det.m_slant.y;
        local.head.leftTop = wide ? det.m_pt[0] : det.m_pt[3];
        local.head.rightTop = wide ? det.m_pt[1] : det.m_pt[0];
        local.head.rightBottom = wide ? det.m_pt[2] : det.m_pt[1];
        local.head.leftBottom = wide ? det.m_pt[3] : det.m_pt[2];
    }
    if ((flags & DETECTSLANTSIZEEX_RESULT_SLANT) != 0)
        local.head.slantVector = det.m_slant;
    copyBack();
    return kDetectOk;
}
