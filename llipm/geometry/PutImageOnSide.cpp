/*
 * Joins the filter's image and a second image from the setting record into one wider image, a left
 * and a right part on each output line. setInfo starts a page and drops what was waiting;
 * PutImageOnSide then takes each band, outputs the lines both sides can fill and keeps the surplus
 * in m_imgLeft or m_imgRight. The last band or a whole page goes through endPage, which outputs
 * all lines and clears the page state again. A join is built in local images and moved into the
 * members only after the last step that can fail. The bit routines at the end share no state with
 * the join.
 */
#include "llipm/geometry/PutImageOnSide.h"

#include <algorithm>
#include <cstring>

#include "llipm/framework/ImageCheck.h"
#include "llipm/calibration/Shading.h"

namespace Qor {
namespace LLiPm {

namespace {

constexpr long kJoinBps = 8;
constexpr unsigned long kFlagMask = 0xFF;

const tagIMAGEINFO& Info(const CImg& img) { return *static_cast<const tagIMAGEINFO*>(img); }

long Lines(const CImg& img) { return img.isNull() ? 0 : Info(img).lHeight; }

// Same samples, order and resolutions: two parts of one output line.
bool SamePart(const tagIMAGEINFO& a, const tagIMAGEINFO& b)
{
    return a.lBps == b.lBps && a.lSpp == b.lSpp && a.ulRGBOrder == b.ulRGBOrder && a.lXResolution == b.lXResolution &&
           a.lYResolution == b.lYResolution;
}

// Lines of one side: the same width and line length as well.
bool SameSide(const tagIMAGEINFO& a, const tagIMAGEINFO& b)
{
    // Leftover copies waiting and new lines with one common lSync, so lines of another length
    // would land in the wrong place even at equal width.
    return SamePart(a, b) && a.lWidth == b.lWidth && a.lSync == b.lSync;
}

// RTN_NOSPT for layouts the join does not take (line-order colour, JPEG);
// RTN_PAR when the record does not match its buffer.
RTN CheckSide(const CImg& img)
{
    // An empty image passes, because a side may bring no lines in a band.
    if (img.isNull())
        return RTN_OK;
    const tagIMAGEINFO& info = Info(img);
    if (info.ulRGBOrder > IMG_ORDER_LINE + 1 || (info.lSpp > 1 && info.ulRGBOrder != IMG_ORDER_PIXEL))
        return RTN_NOSPT;
    if (info.lBps <= 0 || info.lSpp <= 0)
        return RTN_PAR;
    // Depth and sample count are the image's own, so this compares the record with its buffer and
    // does not limit the depth; PutImageOnSide does that later.
    return CheckImage(img, {{info.lBps, info.lSpp, IMG_ORDER_PIXEL}});
}

// A new image of the format's geometry with lines lines, zero-filled.
RTN Create(CImg& img, const tagIMAGEINFO& f, long width, long sync, long lines, RTN refused)
{
    // The caller chooses the answer for refused geometry, while an image still null after an
    // accepted call counts as lack of memory.
    if (!img.createImg(0, 0, width, lines, sync, f.lBps, f.lSpp, f.ulRGBOrder, f.lXResolution, f.lYResolution))
        return refused;
    return img.isNull() ? RTN_NOMEM : RTN_OK;
}

// The lines of a side not output: waiting ones from line from on, then new
// ones; an empty image when none is left.
RTN Leftover(CImg& out, const CImg& waiting, const CImg& fresh, long used)
{
    long pw = Lines(waiting);
    long pf = Lines(fresh);
    long fromWaiting = std::min(pw, used);
    long fromFresh = std::max(0L, used - pw);
    long rest = (pw - fromWaiting) + (pf - fromFresh);
    if (rest <= 0)
        return RTN_OK;
    const tagIMAGEINFO& f = Info(waiting.isNull() ? fresh : waiting);
    RTN rc = Create(out, f, f.lWidth, f.lSync, rest, RTN_DEBUG);
    if (rc != RTN_OK)
        return rc;
    std::size_t sync = static_cast<std::size_t>(f.lSync);
    unsigned char* dst = Info(out).lpImage;
    long row = 0;
    for (long i = fromWaiting; i < pw; ++i, ++row)
        std::memcpy(dst + row * sync, Info(waiting).lpImage + i * sync, sync);
    for (long i = fromFresh; i < pf; ++i, ++row)
        std::memcpy(dst + row * sync, Info(fresh).lpImage + i * sync, sync);
    return RTN_OK;
}

// Fills part of an output line from the next line of waiting, then of fresh.
struct PartSource {
    const CImg* waiting;
    const CImg* fresh;
    long bytes;  // of the part's pixels on an output line
    long offset; // of the part on the output line

    const unsigned char* line(long y) const
    {
        long pw = Lines(*waiting);
        if (y < pw)
            return Info(*waiting).lpImage + static_cast<std::size_t>(y) * Info(*waiting).lSync;
        if (y - pw < Lines(*fresh))
            return Info(*fresh).lpImage + static_cast<std::size_t>(y - pw) * Info(*fresh).lSync;
        return nullptr;
    }
};

} // namespace

// No second image is set yet, so a join before an accepted setting record answers RTN_PAR.
CPutImageOnSide::CPutImageOnSide() : m_info{kPutImageOnSideInfoSize, 0, nullptr, 0, nullptr, nullptr} {}

CPutImageOnSide::~CPutImageOnSide() = default;

const char* CPutImageOnSide::getName() const { return "PutImageOnSide"; }

void CPutImageOnSide::startPage()
{
    m_imgLeft.deleteImg();
    m_imgRight.deleteImg();
    m_leftFormat = SideFormat{};
    m_rightFormat = SideFormat{};
}

// The page is restarted before the record is looked at, so the waiting lines are dropped even when
// the record is refused.
RTN CPutImageOnSide::setInfo(CImg& image, void* record)
{
    startPage();
    return setInfoMiddle(image, record);
}

RTN CPutImageOnSide::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }

RTN CPutImageOnSide::setInfoMiddle(CImg&, void* record)
{
    if (record == nullptr)
        return RTN_PAR;
    // The record goes into a local copy first, so one of the wrong size leaves the settings in use
    // untouched.
    tagPUTIMAGEONSIDEINFO info;
    std::memcpy(&info, record, sizeof info);
    if (info.ulSize != kPutImageOnSideInfoSize)
        return RTN_PAR;
    m_info = info;
    return RTN_OK;
}

RTN CPutImageOnSide::setInfoLast(CImg& image, void* record) { return setInfoMiddle(image, record); }

RTN CPutImageOnSide::endPage(CImg& image)
{
    // The page state is cleared whatever the join answers, so a failed last band cannot pass its
    // waiting lines on to the next page.
    RTN rc = PutImageOnSide(image, false);
    startPage();
    return rc;
}

RTN CPutImageOnSide::IP(CImg& image) { return endPage(image); }

RTN CPutImageOnSide::IPLast(CImg& image) { return endPage(image); }

RTN CPutImageOnSide::IPFirst(CImg& image) { return PutImageOnSide(image, true); }

RTN CPutImageOnSide::IPMiddle(CImg& image) { return PutImageOnSide(image, true); }

namespace {

// Band call with one side without lines: the other side's new lines go
// below its waiting ones; nothing is output.
RTN Wait(CImg& waiting, CImg& fresh)
{
    if (fresh.isNull())
        return RTN_OK;
    if (!waiting.isNull() && !SameSide(Info(waiting), Info(fresh)))
        return RTN_PAR;
    // Joined apart and swapped in: a failed join leaves both as they were.
    CImg joined(waiting);
    if (!waiting.isNull() && joined.isNull())
        return RTN_NOMEM;
    if (!joined.appendImg(fresh))
        return RTN_NOMEM;
    waiting.attachImg(joined);
    fresh.deleteImg();
    return RTN_OK;
}

} // namespace

RTN CPutImageOnSide::PutImageOnSide(CImg& image, bool bandCall)
{
    // Joining an image to itself is refused, since left and right would then be the same object.
    if (m_info.pImage == nullptr || m_info.pImage == &image)
        return RTN_PAR;
    // Only the low byte of bRight counts: 0x01 puts the filter's image on the left, while 0x100
    // counts as zero and puts it on the right.
    bool filterLeft = (m_info.bRight & kFlagMask) != 0;
    CImg& left = filterLeft ? image : *m_info.pImage;
    CImg& right = filterLeft ? *m_info.pImage : image;
    for (const CImg* img : {&left, &right, &m_imgLeft, &m_imgRight}) {
        RTN rc = CheckSide(*img);
        if (rc != RTN_OK)
            return rc;
    }

    long leftLines = Lines(m_imgLeft) + Lines(left);
    long rightLines = Lines(m_imgRight) + Lines(right);
    // With no left lines at all, no output line can be completed, so the right side only collects.
    // The filter's image leaves empty, and the format is noted for the end of the page.
    if (bandCall && leftLines == 0) {
        RTN rc = Wait(m_imgRight, right);
        if (rc == RTN_OK && !m_imgRight.isNull())
            m_rightFormat = SideFormat{true, Info(m_imgRight)};
        if (rc == RTN_OK)
            image.deleteImg();
        return rc;
    }
    if (bandCall && rightLines == 0) {
        RTN rc = Wait(m_imgLeft, left);
        if (rc == RTN_OK && !m_imgLeft.isNull())
            m_leftFormat = SideFormat{true, Info(m_imgLeft)};
        if (rc == RTN_OK)
            image.deleteImg();
        return rc;
    }
    // Only the end of a page gets here, because a band without lines has already returned through
    // the branch above.
    if (leftLines == 0 && rightLines == 0) {
        image.deleteImg();
        return RTN_OK;
    }

    // Each part's format: from its new lines, its waiting ones, or what it
    // had earlier on the page; a side never seen is 0 pixels wide.
    auto format = [](const CImg& fresh, const CImg& waiting, const SideFormat& earlier, SideFormat& out) {
        if (!fresh.isNull() && !waiting.isNull() && !SameSide(Info(fresh), Info(waiting)))
            return RTN_PAR;
        if (!fresh.isNull())
            out = SideFormat{true, Info(fresh)};
        else if (!waiting.isNull())
            out = SideFormat{true, Info(waiting)};
        else
            out = earlier;
        out.info.lpImage = nullptr;
        return RTN_OK;
    };
    SideFormat lf, rf;
    if (format(left, m_imgLeft, m_leftFormat, lf) != RTN_OK || format(right, m_imgRight, m_rightFormat, rf) != RTN_OK)
        return RTN_PAR;
    // An unknown side borrows the other's format at width 0, so SamePart holds and the output is
    // as wide as the known side alone. At least one side is known here, since one of the line
    // counts is above zero.
    if (!lf.known) {
        lf.info = rf.info;
        lf.info.lWidth = 0;
        lf.info.lSync = 0;
    }
    if (!rf.known) {
        rf.info = lf.info;
        rf.info.lWidth = 0;
        rf.info.lSync = 0;
    }
    const tagIMAGEINFO& lfi = lf.info;
    const tagIMAGEINFO& rfi = rf.info;
    if (!SamePart(lfi, rfi))
        return RTN_PAR;

    long width = lfi.lWidth + rfi.lWidth;
    long bits;
    if (__builtin_mul_overflow(width, lfi.lBps * lfi.lSpp, &bits))
        return RTN_PAR;
    // Lines are padded to whole bytes or to whole 32-bit words. 101 gray pixels are 808 bits,
    // which gives 101 bytes in the first case and 26 words, or 104 bytes, in the second. Dividing
    // before rounding up avoids a sum that could overflow.
    long unit = m_info.ulMode == kPutImageOnSideByteLines ? 8 : 32;
    long sync = (bits / unit + (bits % unit != 0)) * unit / 8;
    // With 11 left lines and 8 right ones, a band outputs 8 and keeps 3 left lines; the end of the
    // page outputs 11, the last 3 without right pixels.
    long height = bandCall ? std::min(leftLines, rightLines) : std::max(leftLines, rightLines);
    CImg out;
    RTN rc = Create(out, lfi, width, sync, height, RTN_PAR);
    if (rc != RTN_OK)
        return rc;

    // Painting comes before the pixel copy, so the platen colour remains only where a side has no
    // line. pShading1 is given the rectangle of the filter image's part and pShading2 that of the
    // second image's, whichever side each is on. With pShading1 alone nothing is painted.
    if (m_info.pShading1 != nullptr) {
        if (lfi.lBps != kJoinBps)
            return RTN_NOSPT;
        if (m_info.pShading2 != nullptr) {
            auto* first = static_cast<Tamor::CShading*>(filterLeft ? m_info.pShading1 : m_info.pShading2);
            auto* second = static_cast<Tamor::CShading*>(filterLeft ? m_info.pShading2 : m_info.pShading1);
            int32_t l = static_cast<int32_t>(lfi.lWidth);
            int32_t w = static_cast<int32_t>(width);
            int32_t h = static_cast<int32_t>(height);
            // Each paints outside the rectangle given: the other part.
            (void)first->fixPlatenImage(out, tagRECT{0, 0, l, h});
            (void)second->fixPlatenImage(out, tagRECT{l, 0, w, h});
        }
    }
    if (lfi.lBps != kJoinBps)
        return lfi.lBps == 1 ? RTN_NOSPT : RTN_DEBUG;

    // At 8 bits a sample is one byte, so the left part's byte count is also where the right part
    // starts.
    long leftBytes = lfi.lWidth * lfi.lSpp;
    PartSource parts[] = {{&m_imgLeft, &left, leftBytes, 0}, {&m_imgRight, &right, rfi.lWidth * rfi.lSpp, leftBytes}};
    unsigned char* dst = Info(out).lpImage;
    for (long y = 0; y < height; ++y)
        for (const PartSource& part : parts)
            if (const unsigned char* src = part.line(y))
                std::memcpy(dst + static_cast<std::size_t>(y) * sync + part.offset, src,
                            static_cast<std::size_t>(part.bytes));

    // The leftovers are copied out while the old waiting lines still exist. A failure here returns
    // before any member or the filter's image has changed.
    CImg restLeft, restRight;
    rc = Leftover(restLeft, m_imgLeft, left, height);
    if (rc == RTN_OK)
        rc = Leftover(restRight, m_imgRight, right, height);
    if (rc != RTN_OK)
        return rc;

    // No step from here on returns an error. An unknown side's borrowed format is not stored, so
    // it stays unknown for later bands.
    if (lf.known)
        m_leftFormat = lf;
    if (rf.known)
        m_rightFormat = rf;
    m_imgLeft.deleteImg();
    m_imgLeft.attachImg(restLeft);
    m_imgRight.deleteImg();
    m_imgRight.attachImg(restRight);
    image.attachImg(out);
    return RTN_OK;
}

namespace {

// Bit 0 is the top bit of the first byte: bit 10 lies in byte 1 under mask 0x20. The other bits of
// the byte are kept.
void SetBit(unsigned char* p, long bit, bool on)
{
    unsigned char mask = static_cast<unsigned char>(0x80u >> (bit % 8));
    if (on)
        p[bit / 8] |= mask;
    else
        p[bit / 8] &= static_cast<unsigned char>(~mask);
}

void FillBits(unsigned char* dst, long bit, long n, bool on)
{
    if (dst == nullptr || bit < 0 || n <= 0)
        return;
    long end = bit + n;
    // Single bits run up to a byte boundary, whole bytes are set at once, and single bits finish.
    // From bit 3 with n = 20 that is 5 bits, 1 byte and 7 bits. More than 8 bits are required so
    // that the first loop, at most 7 steps, cannot pass the end.
    if (n > 8) {
        while (bit % 8 != 0)
            SetBit(dst, bit++, on);
        long bytes = (end - bit) / 8;
        std::memset(dst + bit / 8, on ? 0xFF : 0, static_cast<std::size_t>(bytes));
        bit += 8 * bytes;
    }
    while (bit < end)
        SetBit(dst, bit++, on);
}

} // namespace

void CPutImageOnSide::MemBitCpy(unsigned char* dst, long dstBit, unsigned char* src, long n)
{
    if (dst == nullptr || src == nullptr || dstBit < 0)
        return;
    // Source bits are read from the first byte's top bit on, whatever dstBit is, so the two bit
    // positions need not be aligned.
    for (long i = 0; i < n; ++i)
        SetBit(dst, dstBit + i, (src[i / 8] >> (7 - i % 8)) & 1);
}

void CPutImageOnSide::MemBitOn(unsigned char* dst, long bit, long n) { FillBits(dst, bit, n, true); }

void CPutImageOnSide::MemBitOff(unsigned char* dst, long bit, long n) { FillBits(dst, bit, n, false); }

} // namespace LLiPm
} // namespace Qor
