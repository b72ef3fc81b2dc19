/*
 * Turns a page held in memory by the angle in m_info, which setInfo checks and IP passes on to
 * Rotate90x. That method reduces the angle, settles the refusals and picks a routine: quarter
 * turns go by sample count and depth to a gray, colour or 1-bit one that fills a second page, and
 * the two half turns have their own. The second page takes the image's place through attachImg
 * once its routine has succeeded; pixel-order colour at 180 degrees is turned inside its own
 * buffer instead. MirrorBin builds the 1-bit mirror from the byte routines at the end.
 */
#include "llipm/geometry/Rotate90x.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "QorIp/geometry/LineMirror.h"
#include "QorIp/geometry/QuarterTurn.h"
#include "llipm/framework/ImageCheck.h"
#include "llipm/framework/LineReverse.h"

namespace Qor {
namespace LLiPm {

namespace {

constexpr long kQuarter = 90;
constexpr long kFullTurn = 360;
constexpr long kColorSpp = 3;
// The piece of a line the in-place half turn keeps aside: whole pixels of
// 3 and 6 bytes.
constexpr long kKeptPieceBytes = 3072;

// Bit i of b goes to bit 7 - i of the entry: 0x06 has bits 1 and 2 set and yields 0x40 | 0x20 =
// 0x60.
constexpr std::array<unsigned char, 256> MakeBitReverse()
{
    std::array<unsigned char, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned r = 0;
        for (unsigned i = 0; i < 8; ++i)
            if (b & (1u << i))
                r |= 0x80u >> i;
        t[b] = static_cast<unsigned char>(r);
    }
    return t;
}

// For n = 10, binary 1010, the inner loop hits at i = 0 and i = 2, so the entry is 1 | 1 << 16 =
// 0x00010001.
constexpr std::array<uint32_t, 16> MakeNibbleSpread()
{
    std::array<uint32_t, 16> t{};
    for (unsigned n = 0; n < 16; ++n) {
        uint32_t w = 0;
        for (unsigned i = 0; i < 4; ++i) // bit 3 - i into byte i
            if (n & (8u >> i))
                w |= uint32_t{1} << (8 * i);
        t[n] = w;
    }
    return t;
}

tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

// The order exactly one above IMG_ORDER_LINE does not count as JPEG; it goes on to the layout
// checks.
bool IsJpeg(const tagIMAGEINFO& info) { return info.ulRGBOrder > IMG_ORDER_LINE + 1; }

// The layouts the turns read: 1-bit, 8 and 16-bit one-sample pages, 8 and
// 16-bit three-sample pages, in pixel or line order.
RTN CheckTurnable(const CImg& image)
{
    return CheckImage(image, {{1, 1, IMG_ORDER_PIXEL},
                              {8, 1, IMG_ORDER_PIXEL},
                              {16, 1, IMG_ORDER_PIXEL},
                              {8, kColorSpp, IMG_ORDER_PIXEL},
                              {16, kColorSpp, IMG_ORDER_PIXEL},
                              {8, kColorSpp, IMG_ORDER_LINE},
                              {16, kColorSpp, IMG_ORDER_LINE}});
}

// RTN_DEBUG for a depth the turns do not move; RTN_NOSPT for a JPEG stream.
RTN CheckDepth(const tagIMAGEINFO& info)
{
    // Asked first, because a JPEG record with 8-bit samples would pass the depth test below.
    if (IsJpeg(info))
        return RTN_NOSPT;
    bool bin = info.lBps == 1 && info.lSpp == 1;
    bool bytes = (info.lBps == 8 || info.lBps == 16) && (info.lSpp == 1 || info.lSpp == kColorSpp);
    return bin || bytes ? RTN_OK : RTN_DEBUG;
}

// 16-bit colour gives 16 * 3 / 8 = 6. A 1-bit page gives 0, so callers rule that depth out before
// using the result as a size or a divisor.
long PixelBytes(const tagIMAGEINFO& info) { return info.lBps * info.lSpp / 8; }

// A new page of the record's geometry; RTN_PAR when refused, RTN_NOMEM
// without a buffer.
RTN CreatePage(CImg& page, const tagIMAGEINFO& record, bool cleared)
{
    // A cleared page is for turns that leave some bytes unwritten, such as line padding; in an
    // uncleared one those bytes would be undefined.
    bool made = cleared ? page.createImg(&record) : page.createImgUncleared(&record);
    if (!made)
        return RTN_PAR;
    return page.isNull() ? RTN_NOMEM : RTN_OK;
}

// dst holds src turned by a quarter: width and height exchanged, same format.
bool FitsTurned(const tagIMAGEINFO& dst, const tagIMAGEINFO& src)
{
    // The line strides are not compared, here or in FitsSame, so a turn has to step through each
    // page by that page's own lSync.
    return dst.lWidth == src.lHeight && dst.lHeight == src.lWidth && dst.lBps == src.lBps && dst.lSpp == src.lSpp &&
           dst.ulRGBOrder == src.ulRGBOrder;
}

bool FitsSame(const tagIMAGEINFO& dst, const tagIMAGEINFO& src)
{
    return dst.lWidth == src.lWidth && dst.lHeight == src.lHeight && dst.lBps == src.lBps && dst.lSpp == src.lSpp &&
           dst.ulRGBOrder == src.ulRGBOrder;
}

RTN CheckPair(CImg& dst, CImg& src, bool turned)
{
    if (src.isNull() || dst.isNull())
        return RTN_PAR;
    // The depth goes first so that a JPEG stream or an odd depth keeps its own code; the layout
    // check below turns any failure into RTN_PAR.
    RTN rc = CheckDepth(Info(src));
    if (rc != RTN_OK)
        return rc;
    if (CheckTurnable(src) != RTN_OK || CheckTurnable(dst) != RTN_OK)
        return RTN_PAR;
    bool fits = turned ? FitsTurned(Info(dst), Info(src)) : FitsSame(Info(dst), Info(src));
    return fits ? RTN_OK : RTN_PAR;
}

Ip::TurnGeometry Geometry(CImg& dst, CImg& src)
{
    const tagIMAGEINFO& s = Info(src);
    const tagIMAGEINFO& d = Info(dst);
    // The destination width is not passed on: both callers run CheckPair first, which has shown it
    // equal to the source height.
    return Ip::TurnGeometry{s.lpImage, s.lSync, s.lWidth, s.lHeight, d.lpImage, d.lSync, d.lHeight};
}

// Line of n pixels of 1, 2, 3 or 6 bytes written reversed into out.
void CopyReversed(unsigned char* out, const unsigned char* in, long n, long bytes)
{
    Ip::CopyPixelsReversed(out, in, n, bytes);
}

// True when the lines' pixels fill the whole buffer, so that a turn which
// writes every pixel needs no cleared page.
bool NoPadding(const tagIMAGEINFO& info)
{
    // An 8-bit gray line of 100 pixels with a stride of 104 fails here, as a turn would leave 4
    // bytes of each line unwritten.
    return info.lSync == info.lWidth * PixelBytes(info) &&
           info.tImageSize == static_cast<unsigned long>(info.lSync) * static_cast<unsigned long>(info.lHeight);
}

} // namespace

// The extern declarations in the header give these const tables external linkage. Both are
// constant-initialized, so constructors of other static objects can already read them.
const std::array<unsigned char, 256> kBitReverse = MakeBitReverse();
const std::array<uint32_t, 16> kNibbleSpread = MakeNibbleSpread();

// The angle starts at 0, so IP without an accepted record leaves the page alone and returns
// RTN_OK.
CRotate90x::CRotate90x() : m_info{kRotate90xInfoSize, 0} {}

CRotate90x::~CRotate90x() = default;

const char* CRotate90x::getName() const { return "Rotate90x"; }

RTN CRotate90x::setInfo(CImg&, void* record)
{
    if (record == nullptr)
        return RTN_PAR;
    // Checked in a local copy, so a refused record leaves the previous angle in force. The
    // remainder test also accepts negative multiples such as -90, which Rotate90x refuses later.
    tagROTATE90XINFO info;
    std::memcpy(&info, record, sizeof info);
    if (info.ulSize != kRotate90xInfoSize || info.lDegree % kQuarter != 0)
        return RTN_PAR;
    m_info = info;
    return RTN_OK;
}

RTN CRotate90x::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }

RTN CRotate90x::setInfoMiddle(CImg&, void*) { return RTN_OK; }

RTN CRotate90x::setInfoLast(CImg&, void*) { return RTN_OK; }

RTN CRotate90x::IP(CImg& image) { return Rotate90x(image); }

// Band calls cannot work here: the first output line of a quarter or half turn already needs the
// last line of the page.
RTN CRotate90x::IPFirst(CImg&) { return RTN_NOSPT; }

RTN CRotate90x::IPMiddle(CImg&) { return RTN_NOSPT; }

RTN CRotate90x::IPLast(CImg&) { return RTN_NOSPT; }

bool CRotate90x::rotate(CImg& image, int degree)
{
    // The filter lives for this one call. The result is also true where nothing had to move, as
    // for 0 degrees or an empty page.
    CRotate90x filter;
    tagROTATE90XINFO info{kRotate90xInfoSize, degree};
    return filter.setInfo(image, &info) == RTN_OK && filter.IP(image) == RTN_OK;
}

RTN CRotate90x::Rotate90x(CImg& image)
{
    // The remainder keeps the sign of the angle: 450 becomes 90 and -540 becomes -180. So -180
    // stays distinct from 180, and the two select different turns.
    long angle = m_info.lDegree % kFullTurn;
    if (angle == 0)
        return RTN_OK;
    if (angle == -kQuarter || angle == -3 * kQuarter)
        return RTN_NOSPT;
    // Comes after the angle test, so -90 is refused for an empty page too, and before the first
    // look at the page's record.
    if (image.isNull())
        return RTN_OK;
    const tagIMAGEINFO& old = Info(image);
    RTN rc = CheckDepth(old);
    if (rc != RTN_OK)
        return rc;
    bool quarter = angle == kQuarter || angle == 3 * kQuarter;
    // Must precede CheckTurnable, whose failure would report this unsupported order as RTN_PAR
    // instead of RTN_NOSPT.
    if (quarter && old.ulRGBOrder != IMG_ORDER_PIXEL && old.ulRGBOrder != IMG_ORDER_LINE)
        return RTN_NOSPT;
    if (CheckTurnable(image) != RTN_OK)
        return RTN_PAR;
    // Leaves before a second page is made, since Rotate180 allocates its own where it needs one.
    if (angle == 2 * kQuarter)
        return Rotate180(image);

    CImg turned;
    if (angle == -2 * kQuarter) {
        // Cleared, because the backside turn copies no more than the shorter of the two strides
        // per line.
        rc = CreatePage(turned, old, true);
        if (rc == RTN_OK)
            rc = Rotate180Backside(turned, image);
    } else {
        // Three-sample line order passes CheckTurnable for the sake of the 180 degree turn, so the
        // quarter turns have to refuse it here.
        bool lineOrder = old.ulRGBOrder == IMG_ORDER_LINE && old.lSpp > 1;
        if (lineOrder)
            return RTN_NOSPT;
        tagIMAGEINFO record = old;
        // The record starts as a copy, which keeps format and resolutions; the old page's buffer
        // pointer must not go along into the new page's record.
        record.lpImage = nullptr;
        record.lWidth = old.lHeight;
        record.lHeight = old.lWidth;
        // Rounded up to whole bytes without further padding: a 1-bit page 100 lines high gets (100
        // + 7) / 8 = 13 bytes per new line, a 24-bit one 300.
        record.lSync = (old.lBps * old.lSpp * record.lWidth + 7) / 8;
        record.tImageSize = static_cast<unsigned long>(record.lSync) * static_cast<unsigned long>(record.lHeight);
        // The turns write every byte of the new lines.
        rc = CreatePage(turned, record, false);
        if (rc == RTN_OK)
            rc = angle == kQuarter ? Rotate90(turned, image) : Rotate270(turned, image);
    }
    // The caller's page is replaced here and nowhere earlier in this method, so a failed turn just
    // drops the new page.
    if (rc == RTN_OK)
        image.attachImg(turned);
    return rc;
}

RTN CRotate90x::Rotate90(CImg& dst, CImg& src)
{
    // Samples are tested before depth, so the 1-bit and gray routines get one-sample pages from
    // here.
    if (Info(src).lSpp > 1)
        return Rotate90_Color(dst, src);
    if (Info(src).lBps == 1)
        return Rotate90or270_Bin(dst, src, kQuarter);
    return Rotate90_Gray(dst, src);
}

RTN CRotate90x::Rotate270(CImg& dst, CImg& src)
{
    if (Info(src).lSpp > 1)
        return Rotate270_Color(dst, src);
    if (Info(src).lBps == 1)
        return Rotate90or270_Bin(dst, src, 3 * kQuarter);
    return Rotate270_Gray(dst, src);
}

namespace {

// The gray (one sample of whole bytes) or pixel-order colour quarter turn.
RTN TurnWholePixels(CImg& dst, CImg& src, bool color, bool clockwise)
{
    // CheckPair would let line-order colour through, as its layout list serves the half turn as
    // well; moving whole pixels needs the samples side by side.
    if (color && Info(src).ulRGBOrder == IMG_ORDER_LINE)
        return RTN_NOSPT;
    RTN rc = CheckPair(dst, src, true);
    if (rc != RTN_OK)
        return rc;
    // A gray method given a colour page, or the reverse, is an error. 1-bit is excluded because
    // its PixelBytes is 0.
    bool isColor = Info(src).lSpp == kColorSpp;
    if (isColor != color || Info(src).lBps == 1)
        return RTN_PAR;
    Ip::TurnPixels(Geometry(dst, src), PixelBytes(Info(src)), clockwise);
    return RTN_OK;
}

} // namespace

RTN CRotate90x::Rotate90_Gray(CImg& dst, CImg& src) { return TurnWholePixels(dst, src, false, true); }

RTN CRotate90x::Rotate270_Gray(CImg& dst, CImg& src) { return TurnWholePixels(dst, src, false, false); }

RTN CRotate90x::Rotate90_Color(CImg& dst, CImg& src) { return TurnWholePixels(dst, src, true, true); }

RTN CRotate90x::Rotate270_Color(CImg& dst, CImg& src) { return TurnWholePixels(dst, src, true, false); }

// The source is read as it is: the page a caller hands over is never
// touched, whatever happens later.
RTN CRotate90x::Rotate90or270_Bin(CImg& dst, CImg& src, long angle)
{
    if (angle != kQuarter && angle != 3 * kQuarter)
        return RTN_PAR;
    RTN rc = CheckPair(dst, src, true);
    if (rc != RTN_OK)
        return rc;
    // CheckPair also passes gray and colour pairs, which the bit turn below must not get.
    if (Info(src).lBps != 1 || Info(src).lSpp != 1)
        return RTN_PAR;
    Ip::TurnBinary(Geometry(dst, src), angle == kQuarter);
    return RTN_OK;
}

RTN CRotate90x::Rotate180(CImg& image)
{
    if (image.isNull())
        return RTN_OK;
    RTN rc = CheckDepth(Info(image));
    if (rc != RTN_OK)
        return rc;
    // Colour leaves here because it may be turned in place; the code below always works through a
    // second page.
    if (Info(image).lSpp > 1)
        return Rotate180_Color(image);
    if (CheckTurnable(image) != RTN_OK)
        return RTN_PAR;
    CImg turned;
    bool gray = Info(image).lBps != 1;
    // Gray without padding overwrites the whole buffer, so clearing would be wasted. 1-bit pages
    // are always cleared: Rotate180_Bin copies just the bytes holding pixels, yet MirrorBin then
    // reads the full stride.
    rc = CreatePage(turned, Info(image), !(gray && NoPadding(Info(image))));
    if (rc != RTN_OK)
        return rc;
    rc = Info(image).lBps == 1 ? Rotate180_Bin(turned, image) : Rotate180_Gray(turned, image);
    if (rc == RTN_OK)
        image.attachImg(turned);
    return rc;
}

RTN CRotate90x::Rotate180_Gray(CImg& dst, CImg& src)
{
    RTN rc = CheckPair(dst, src, false);
    if (rc != RTN_OK)
        return rc;
    const tagIMAGEINFO& s = Info(src);
    const tagIMAGEINFO& d = Info(dst);
    if (s.lSpp != 1 || s.lBps == 1)
        return RTN_PAR;
    long bytes = PixelBytes(s);
    // Line i lands on line height - 1 - i and is reversed on the way. Reversal goes by units of
    // one pixel, so the two bytes of a 16-bit sample stay in order.
    for (long i = 0; i < s.lHeight; ++i) {
        const unsigned char* in = s.lpImage + static_cast<std::size_t>(i) * s.lSync;
        unsigned char* out = d.lpImage + static_cast<std::size_t>(s.lHeight - 1 - i) * d.lSync;
        CopyReversed(out, in, s.lWidth, bytes);
    }
    return RTN_OK;
}

RTN CRotate90x::Rotate180_Bin(CImg& dst, CImg& src)
{
    RTN rc = CheckPair(dst, src, false);
    if (rc != RTN_OK)
        return rc;
    const tagIMAGEINFO& s = Info(src);
    const tagIMAGEINFO& d = Info(dst);
    if (s.lSpp != 1 || s.lBps != 1)
        return RTN_PAR;
    // A half turn is a top-to-bottom flip followed by a left-to-right mirror. The flip moves whole
    // bytes, 2 for a line of 10 pixels, and MirrorBin does the rest within dst.
    std::size_t lineBytes = static_cast<std::size_t>((s.lWidth + 7) / 8);
    for (long i = 0; i < s.lHeight; ++i)
        std::memcpy(d.lpImage + static_cast<std::size_t>(s.lHeight - 1 - i) * d.lSync,
                    s.lpImage + static_cast<std::size_t>(i) * s.lSync, lineBytes);
    MirrorBin(dst);
    return RTN_OK;
}

void CRotate90x::MirrorBin(CImg& image)
{
    tagIMAGEINFO& info = Info(image);
    if (info.lSync <= 0 || info.lHeight <= 0)
        return;
    unsigned long lines = static_cast<unsigned long>(info.lSync) * static_cast<unsigned long>(info.lHeight);
    // Mirrors the full stride, padding included, so the pixels end up against the right end of the
    // line. With 10 pixels in 4 bytes, pixel 0 moves from bit 0 to bit 31.
    MemBitStepSwitch(info.lpImage, lines, static_cast<unsigned long>(info.lSync));
    // Brings the pixels back to the left edge. In the same example the shift is 32 - 10 = 22 bits,
    // and pixel 0 arrives at bit 9, its mirrored place.
    MemBitStepShift(info.lpImage, 8 * info.lSync - info.lWidth, info.lSync, info.lHeight);
    // Lines longer than their pixels' bytes keep stale bytes after the
    // whole-byte move; the bits after the last pixel are cleared.
    long full = info.lWidth / 8;
    long rest = info.lWidth % 8;
    for (long y = 0; y < info.lHeight; ++y) {
        unsigned char* line = info.lpImage + static_cast<std::size_t>(y) * info.lSync;
        long from = full;
        // For 10 pixels, full is 1 and rest is 2: byte 1 is masked with 0xC0 and clearing starts
        // at byte 2. With rest 0 no byte is shared, and line[full] could already lie beyond the
        // line.
        if (rest != 0) {
            line[full] &= static_cast<unsigned char>(0xFFu << (8 - rest));
            ++from;
        }
        std::memset(line + from, 0, static_cast<std::size_t>(info.lSync - from));
    }
}

RTN CRotate90x::Rotate180_Color(CImg& image)
{
    if (image.isNull())
        return RTN_OK;
    RTN rc = CheckDepth(Info(image));
    if (rc != RTN_OK)
        return rc;
    // The last refusal before the in-place path writes its first pixel, so that path cannot stop
    // with a half-turned page.
    if (CheckTurnable(image) != RTN_OK || Info(image).lSpp != kColorSpp)
        return RTN_PAR;
    tagIMAGEINFO& info = Info(image);
    long sampleBytes = info.lBps / 8;
    if (info.ulRGBOrder == IMG_ORDER_LINE) {
        CImg turned;
        rc = CreatePage(turned, info, true);
        if (rc != RTN_OK)
            return rc;
        const tagIMAGEINFO& d = Info(turned);
        // In line order lSync is the length of one colour plane, and a page line is three of them
        // in a row. Each plane is reversed on its own, so the plane sequence stays the same.
        std::size_t planeStep = static_cast<std::size_t>(info.lSync);
        std::size_t lineStep = planeStep * kColorSpp;
        for (long i = 0; i < info.lHeight; ++i)
            for (long c = 0; c < kColorSpp; ++c)
                CopyReversed(d.lpImage + (info.lHeight - 1 - i) * lineStep + c * planeStep,
                             info.lpImage + i * lineStep + c * planeStep, info.lWidth, sampleBytes);
        image.attachImg(turned);
        return RTN_OK;
    }
    // In place, line pairs from both ends: each piece of the upper line is
    // kept aside while the lower line's opposite piece lands on it reversed,
    // then lands reversed where that piece was.
    const long bytes = PixelBytes(info);
    // 1024 pixels of 3 bytes or 512 of 6, so a piece never splits a pixel.
    const long piece = kKeptPieceBytes / bytes;
    unsigned char kept[kKeptPieceBytes];
    for (long r = 0; r < info.lHeight / 2; ++r) {
        unsigned char* upper = info.lpImage + static_cast<std::size_t>(r) * info.lSync;
        unsigned char* lower = info.lpImage + static_cast<std::size_t>(info.lHeight - 1 - r) * info.lSync;
        // With 2500 pixels of 3 bytes, the pieces starting at 0, 1024 and 2048 pair with lower
        // pixels 1476, 452 and 0; the last piece has 452 pixels.
        for (long k = 0; k < info.lWidth; k += piece) {
            const long m = std::min(piece, info.lWidth - k);
            unsigned char* front = upper + k * bytes;
            unsigned char* back = lower + (info.lWidth - k - m) * bytes;
            std::memcpy(kept, front, static_cast<std::size_t>(m * bytes));
            CopyReversed(front, back, m, bytes);
            CopyReversed(back, kept, m, bytes);
        }
    }
    if (info.lHeight % 2 != 0) {
        unsigned char* mid = info.lpImage + static_cast<std::size_t>(info.lHeight / 2) * info.lSync;
        SwapReversed(mid, mid, info.lWidth, bytes);
    }
    return RTN_OK;
}

RTN CRotate90x::Rotate180Backside(CImg& dst, CImg& src)
{
    if (src.isNull() || dst.isNull())
        return RTN_PAR;
    const tagIMAGEINFO& s = Info(src);
    // Tested before CheckPair, which accepts 1-bit and line-order pages and would not report them
    // as unsupported.
    if (IsJpeg(s) || s.lBps == 1 || s.ulRGBOrder == IMG_ORDER_LINE)
        return RTN_NOSPT;
    if (s.ulRGBOrder != IMG_ORDER_PIXEL)
        return RTN_PAR;
    RTN rc = CheckPair(dst, src, false);
    if (rc != RTN_OK)
        return rc;
    const tagIMAGEINFO& d = Info(dst);
    // The strides may differ, and the shorter one keeps the copy inside both lines. Pixels keep
    // their column; just the line order is reversed.
    std::size_t bytes = static_cast<std::size_t>(std::min(s.lSync, d.lSync));
    for (long i = 0; i < s.lHeight; ++i)
        std::memcpy(d.lpImage + static_cast<std::size_t>(s.lHeight - 1 - i) * d.lSync,
                    s.lpImage + static_cast<std::size_t>(i) * s.lSync, bytes);
    return RTN_OK;
}

void CRotate90x::MemBitSwitch(unsigned char* p, unsigned long n)
{
    for (unsigned long i = 0; i < n; ++i)
        p[i] = kBitReverse[p[i]];
}

void CRotate90x::MemSwitch(unsigned char* p, unsigned long n)
{
    if (n > 1)
        std::reverse(p, p + n);
}

void CRotate90x::MemStepSwitch(unsigned char* p, unsigned long n, unsigned long step)
{
    if (step == 0)
        return;
    for (unsigned long g = 0; g < n / step; ++g)
        MemSwitch(p + g * step, step);
}

void CRotate90x::MemBitStepSwitch(unsigned char* p, unsigned long n, unsigned long step)
{
    if (p == nullptr || n == 0 || step == 0)
        return;
    // Reversing bytes and then the bits in each mirrors a whole group: 0x12 0x34 becomes 0x34 0x12
    // and then 0x2C 0x48. The bit step covers all n bytes, including a remainder too short to form
    // a group.
    MemStepSwitch(p, n, step);
    MemBitSwitch(p, n);
}

void CRotate90x::MemReverseCopy(unsigned char* dst, unsigned char* src, long n)
{
    // The ranges must not overlap: reversing a line onto itself this way would overwrite its tail
    // before reading it.
    for (long i = 0; i < n; ++i)
        *(dst - i) = src[i];
}

void CRotate90x::RGBReverseCopy(unsigned char* dst, unsigned char* src, long n)
{
    for (long i = 0; i < n; ++i)
        std::memcpy(dst - 3 * i, src + 3 * i, 3);
}

void CRotate90x::RGBStepCopy(unsigned char* dst, unsigned char* src, long step, long n)
{
    // A step equal to the destination's line stride lays a source line down a column.
    for (long i = 0; i < n; ++i)
        std::memcpy(dst + step * i, src + 3 * i, 3);
}

void CRotate90x::MemStepShift(unsigned char* p, long pos, long step, long count)
{
    // A shift of a full group or more moves nothing here; it does not clear the group.
    if (pos <= 0 || pos >= step)
        return;
    for (long g = 0; g < count; ++g) {
        unsigned char* group = p + static_cast<std::size_t>(g) * static_cast<std::size_t>(step);
        // Source and target overlap whenever pos is less than half of step, hence memmove.
        std::memmove(group, group + pos, static_cast<std::size_t>(step - pos));
    }
}

void CRotate90x::MemBitStepShift(unsigned char* p, long bits, long step, long count)
{
    if (bits <= 0 || step <= 0)
        return;
    // Whole bytes first, then the remaining 0 to 7 bits: a shift of 22 moves 2 bytes and then 6
    // bits.
    MemStepShift(p, bits / 8, step, count);
    unsigned shift = static_cast<unsigned>(bits % 8);
    if (shift == 0)
        return;
    for (long g = 0; g < count; ++g) {
        unsigned char* group = p + static_cast<std::size_t>(g) * static_cast<std::size_t>(step);
        // Runs upwards so that group[i + 1] is still unshifted when its top bits are taken. With a
        // shift of 6, 0x01 followed by 0x40 gives 0x40 | 0x10 = 0x50.
        for (long i = 0; i + 1 < step; ++i)
            group[i] = static_cast<unsigned char>(group[i] << shift | group[i + 1] >> (8 - shift));
        // The last byte has no successor to borrow from, so zeros enter; the loop stops one short
        // to avoid reading the next group.
        group[step - 1] = static_cast<unsigned char>(group[step - 1] << shift);
    }
}

} // namespace LLiPm
} // namespace Qor
