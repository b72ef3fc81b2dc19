// The page detectors' image classes: factories, the common operations and
// the per-format pixel access and conversions.
#include "QorIp/detect/DetectorImg.h"

#include <algorithm>
#include <cstring>

#include "QorIp/detect/DetectCodes.h"
#include "QorIp/core/IpAlloc.h"

using Qor::Ip::IpAllocBytes;
using Qor::Ip::IpFreeBytes;
using Qor::Ip::IpNewNoThrow;

namespace {

constexpr long kBppBinary = 1;
constexpr long kBppGray = 8;
constexpr long kBppColor = 24;
constexpr unsigned long kLineOrder = 1;
constexpr long kColorBytes = 3;
constexpr long kBlackThreshold = 128;

enum class ImgKind {
    None,
    Binary,
    Gray,
    Color,
    ColorLines
};

// The pixel order matters at 24 bits alone, and just the value 1 selects line order there; other
// values count as interleaved. A depth other than 1, 8 or 24 gives None, which makes both
// factories return null.
ImgKind KindOf(const CImg::tagIMGSET& set)
{
    switch (set.bpp) {
    case kBppBinary: return ImgKind::Binary;
    case kBppGray: return ImgKind::Gray;
    case kBppColor: return set.pixelorder == kLineOrder ? ImgKind::ColorLines : ImgKind::Color;
    default: return ImgKind::None;
    }
}

// The least bytes a line of the format holds (both colour orders: 3 x width).
long LeastSync(long bpp, long width)
{
    // One bit pixels are rounded up to whole bytes: a width of 10 needs (10 + 7) / 8 = 2 bytes,
    // against 10 in gray and 30 in colour.
    if (bpp == kBppBinary)
        return (width + 7) / 8;
    return bpp == kBppGray ? width : width * kColorBytes;
}

// Widths past this cannot have a line length that fits a long.
constexpr long kMaxWidth = static_cast<long>(0x7FFFFFFFL);

// Sample 0 is the lowest byte of a packed value and Pack is the inverse: the samples 1, 2, 3 make
// 0x030201. The colour get and put methods rely on this pairing.
unsigned char Sample(unsigned long value, int k) { return static_cast<unsigned char>(value >> (8 * k)); }

unsigned long Pack(unsigned char s0, unsigned char s1, unsigned char s2)
{
    return static_cast<unsigned long>(s0) | static_cast<unsigned long>(s1) << 8 | static_cast<unsigned long>(s2) << 16;
}

// Fills a new image (null passes through) line by line from src.
template <class Fill> CImg* ConvertLines(CImg* out, const CImg& src, Fill fill)
{
    // A failed allocation in blank arrives here as null and goes straight back to the caller, so
    // the converters need no check of their own. The new image must have at least as many lines as
    // src.
    if (out == nullptr)
        return nullptr;
    for (long y = 0; y < src.height(); ++y)
        fill(src.line(y), out->line(y));
    return out;
}

} // namespace

CImg::~CImg()
{
    // Pixels wrapped by Set belong to the caller and are left alone; just the buffer that make
    // allocated is freed.
    if (m_bOwner)
        IpFreeBytes(m_pImg);
}

// Shared by both factories. With own false the image refers to the caller's pixels, which must
// outlive it; with own true it gets a buffer of its own, filled from set.img or left blank when
// that is null.
template <class T> CImg* CImg::make(const tagIMGSET& set, bool own)
{
    if (set.width > kMaxWidth)
        return nullptr;
    const long least = LeastSync(set.bpp, set.width);
    long sync = set.sync;
    if (own) {
        if (set.width < 1 || set.height < 1)
            return nullptr;
        // A line length of 0 asks for tightly packed lines. When set.img is given as well, the
        // source is then read as packed too.
        if (sync == 0)
            sync = least;
    }
    // Holds for wrapped and owned images alike, so that pixel access within the width stays inside
    // a line. The test against 1 also turns away a wrapped image of width 0, whose least length is
    // 0.
    if (sync < least || sync < 1)
        return nullptr;
    std::size_t bytes = 0;
    if (own) {
        // The product is checked in 64 bits before it is narrowed to size_t for the allocation.
        if (static_cast<unsigned long long>(sync) * static_cast<unsigned long long>(set.height) >
            static_cast<unsigned long long>(kMaxWidth) * kMaxWidth)
            return nullptr;
        bytes = static_cast<std::size_t>(sync) * static_cast<std::size_t>(set.height);
    }
    T* img = IpNewNoThrow<T>();
    if (img == nullptr)
        return nullptr;
    img->m_lWidth = set.width;
    img->m_lHeight = set.height;
    img->m_lXdpi = set.xdpi;
    img->m_lYdpi = set.ydpi;
    img->m_lBpp = set.bpp;
    img->m_lSync = sync;
    if (!own) {
        img->m_pImg = set.img;
    } else {
        img->m_pImg = IpAllocBytes(bytes, set.img == nullptr);
        if (img->m_pImg == nullptr) {
            // The owner flag is still unset here, so the destructor does not try to free the
            // missing buffer.
            delete img;
            return nullptr;
        }
        img->m_bOwner = true;
        // Whole lines are copied with their padding, so the source must hold sync times height
        // bytes.
        if (set.img != nullptr)
            std::memcpy(img->m_pImg, set.img, bytes);
    }
    // Bands added later are written from the first line onwards; append moves this position.
    img->m_pAddPos = img->m_pImg;
    return img;
}

CImg* CImg::Set(tagIMGSET& set)
{
    // Unlike Create, wrapping needs real pixels and a stated line length, as there is no buffer to
    // allocate and no default to fall back on.
    if (set.img == nullptr || set.sync == 0)
        return nullptr;
    switch (KindOf(set)) {
    case ImgKind::Binary: return make<CBinaryImg>(set, false);
    case ImgKind::Gray: return make<CGrayImg>(set, false);
    case ImgKind::Color: return make<CColorImg>(set, false);
    case ImgKind::ColorLines: return make<CColorImg2>(set, false);
    default: return nullptr;
    }
}

CImg* CImg::Create(tagIMGSET& set)
{
    switch (KindOf(set)) {
    case ImgKind::Binary: return make<CBinaryImg>(set, true);
    case ImgKind::Gray: return make<CGrayImg>(set, true);
    case ImgKind::Color: return make<CColorImg>(set, true);
    case ImgKind::ColorLines: return make<CColorImg2>(set, true);
    default: return nullptr;
    }
}

// ---- common operations ----

void CImg::imgset(tagIMGSET& set) const
{
    // The set receives the live pixel pointer, not a copy, so it is usable only while this image's
    // buffer exists.
    set.img = m_pImg;
    set.width = m_lWidth;
    set.height = m_lHeight;
    set.sync = m_lSync;
    set.xdpi = m_lXdpi;
    set.ydpi = m_lYdpi;
    set.bpp = m_lBpp;
    set.pixelorder = 0;
}

CImg* CImg::clone() const
{
    // The non-null pointer in the set is what makes Create copy the pixels instead of making a
    // blank image. The caller owns the result, or gets null on failure.
    tagIMGSET set;
    imgset(set);
    return Create(set);
}

CImg* CImg::change_pImg(unsigned char* img)
{
    // An owned buffer is kept, since replacing the pointer would leak it and have the destructor
    // free memory that the image did not allocate.
    if (!m_bOwner)
        m_pImg = img;
    return this;
}

bool CImg::holds(long x, long y, long w, long h) const
{
    // The sizes are compared with what remains after x and y, which avoids an overflow in x + w.
    // With x equal to the width nothing remains, and the minimum of 1 for w makes the test fail.
    return x >= 0 && y >= 0 && w >= 1 && h >= 1 && x <= m_lWidth && w <= m_lWidth - x && y <= m_lHeight &&
           h <= m_lHeight - y;
}

CImg* CImg::blank(long bpp, long width, long height, long sync) const
{
    tagIMGSET set{nullptr, width, height, sync, m_lXdpi, m_lYdpi, bpp, 0};
    return Create(set);
}

long CImg::past(long, long, CImg*) { return Qor::Ip::kDetectHrNotImplemented; }

// Brings both axes to the lower of the two resolutions by picking source pixels, without
// averaging. The result is a new image that the caller owns, even when the resolutions already
// match; null means a resolution below 1 or a failed creation.
CImg* CImg::rivise_resolution()
{
    if (m_lXdpi < 1 || m_lYdpi < 1)
        return nullptr;
    if (m_lXdpi == m_lYdpi)
        return clone();
    const bool thinLines = m_lXdpi < m_lYdpi;
    const long long dense = thinLines ? m_lYdpi : m_lXdpi;
    const long long sparse = thinLines ? m_lXdpi : m_lYdpi;
    // At 300 x 600 dpi the width stays and 1000 lines become 1000 * 300 / 600 = 500. The 64-bit
    // factors keep the product from overflowing, and a size that rounds down to 0 makes Create
    // fail.
    const long w = thinLines ? m_lWidth : static_cast<long>(m_lWidth * sparse / dense);
    const long h = thinLines ? static_cast<long>(m_lHeight * sparse / dense) : m_lHeight;
    tagIMGSET set{nullptr, w, h, 0, static_cast<long>(sparse), static_cast<long>(sparse), m_lBpp, 0};
    CImg* out = Create(set);
    if (out == nullptr)
        return nullptr;
    for (long y = 0; y < h; ++y) {
        const long sy = thinLines ? static_cast<long>(y * dense / sparse) : y;
        for (long x = 0; x < w; ++x) {
            const long sx = thinLines ? x : static_cast<long>(x * dense / sparse);
            out->put(x, y, get(sx, sy));
        }
    }
    return out;
}

long CImg::rect(Qor::tagRECT& rc, Qor::tagPOINT* points)
{
    // Each side is the first line or column met from its own edge inwards.
    auto firstInLine = [&](long y) {
        for (long x = 0; x < m_lWidth; ++x)
            if (black(x, y, kBlackThreshold))
                return x;
        return -1L;
    };
    auto firstInColumn = [&](long x) {
        for (long y = 0; y < m_lHeight; ++y)
            if (black(x, y, kBlackThreshold))
                return y;
        return -1L;
    };
    auto point = [](long x, long y) { return Qor::tagPOINT{static_cast<int32_t>(x), static_cast<int32_t>(y)}; };

    // Steps count lines (or columns) from `from`; the side is where the
    // first one holding black stands, or one step past the last.
    auto side = [&](long from, long step, long count, bool lines, Qor::tagPOINT& p) {
        long i = from;
        for (long k = 0; k < count; ++k, i += step) {
            const long j = lines ? firstInLine(i) : firstInColumn(i);
            if (j >= 0) {
                p = lines ? point(j, i) : point(i, j);
                break;
            }
        }
        return static_cast<int32_t>(i);
    };
    rc.top = side(m_lHeight - 1, -1, m_lHeight, true, points[1]);
    rc.left = side(0, 1, m_lWidth, false, points[0]);
    rc.right = side(m_lWidth - 1, -1, m_lWidth, false, points[2]);
    rc.bottom = side(0, 1, m_lHeight, true, points[3]);
    return 0;
}

CImg* CImg::cutout_lines(long w, long h) const
{
    // The new image takes over this image's line length, which is what allows the lines to be
    // copied as one block. The caller must have checked that h does not exceed the height.
    CImg* out = blank(m_lBpp, w, h, m_lSync);
    if (out != nullptr)
        std::memcpy(out->m_pImg, m_pImg, static_cast<std::size_t>(m_lSync) * static_cast<std::size_t>(h));
    return out;
}

CImg* CImg::cutout_bytes(long x, long y, long w, long h, long bytes) const
{
    // The line length is kept although the cut-out may be narrower, so the copy leaves the rest of
    // each new line untouched.
    CImg* out = blank(m_lBpp, w, h, m_lSync);
    if (out == nullptr)
        return nullptr;
    for (long i = 0; i < h; ++i)
        std::memcpy(out->line(i), line(y + i) + x, static_cast<std::size_t>(bytes));
    return out;
}

CImg* CImg::cutout(long x, long y, long w, long h)
{
    if (!holds(x, y, w, h))
        return nullptr;
    return cutout_lines(w, h);
}

void CImg::revers()
{
    // Works in place on all bytes, line padding included; for a wrapped image this changes the
    // caller's pixels.
    const std::size_t n = static_cast<std::size_t>(m_lSync) * static_cast<std::size_t>(m_lHeight);
    for (std::size_t i = 0; i < n; ++i)
        m_pImg[i] = static_cast<unsigned char>(~m_pImg[i]);
}

// Takes ownership of the converted band and deletes it after copying. Bands must come in page
// order, because each one continues where the last one ended.
void CImg::append(CImg* converted)
{
    if (converted == nullptr)
        return;
    // Lines past the page's height are dropped: with 90 of 100 lines filled, a band of 20 has 10
    // copied.
    const long room = std::max(0L, m_lHeight - m_lAddLines);
    const long n = std::min(converted->m_lHeight, room);
    // The shorter line length limits the copy, so neither the band's line nor the page's line is
    // overrun when their padding differs.
    const std::size_t bytes = static_cast<std::size_t>(std::min(m_lSync, converted->m_lSync));
    for (long i = 0; i < n; ++i) {
        std::memcpy(m_pAddPos, converted->line(i), bytes);
        m_pAddPos += m_lSync;
    }
    // The count grows by the band's full height, here to 110, so it can exceed the page; the
    // maximum with 0 above then leaves no room for later bands.
    m_lAddLines += converted->m_lHeight;
    delete converted;
}

// ---- 1 bit ----

void CBinaryImg::put(long x, long y, unsigned long value)
{
    if (!inside(x, y))
        return;
    unsigned char& b = line(y)[x / 8];
    // The leftmost pixel is the highest bit of its byte: x = 10 lies in byte 1 under the mask
    // 0x20.
    const unsigned char bit = static_cast<unsigned char>(0x80 >> (x % 8));
    b = static_cast<unsigned char>(value != 0 ? (b | bit) : (b & ~bit));
}

unsigned long CBinaryImg::get(long x, long y)
{
    return inside(x, y) && (line(y)[x / 8] & (0x80 >> (x % 8))) != 0 ? 1 : 0;
}

// The pixels are already two-valued, so the threshold plays no part and the caller gets a copy of
// its own.
CImg* CBinaryImg::binary(long) { return clone(); }

// The null result reaches append through CGrayImg::add, which then adds nothing and does not
// advance the page.
CImg* CBinaryImg::gray() { return nullptr; }

CImg* CBinaryImg::color() { return nullptr; }

// A set bit is black whatever the threshold, and a point outside the image is not black because
// get returns 0 there.
bool CBinaryImg::black(long x, long y, long) { return get(x, y) != 0; }

void CBinaryImg::revers() {}

void CBinaryImg::add(CImg*) {}

// ---- 8 bit ----

void CGrayImg::put(long x, long y, unsigned long value)
{
    if (inside(x, y))
        line(y)[x] = static_cast<unsigned char>(value);
}

unsigned long CGrayImg::get(long x, long y) { return inside(x, y) ? line(y)[x] : 0; }

CImg* CGrayImg::binary(long) { return nullptr; }

CImg* CGrayImg::gray() { return clone(); }

CImg* CGrayImg::color()
{
    const long w = width();
    // A line length of 0 makes blank use packed lines of 3 bytes per pixel, whatever padding the
    // gray source has.
    return ConvertLines(blank(kBppColor, w, height(), 0), *this, [w](const unsigned char* s, unsigned char* d) {
        for (long x = 0; x < w; ++x, d += kColorBytes)
            d[0] = d[1] = d[2] = s[x];
    });
}

bool CGrayImg::black(long x, long y, long threshold)
{
    // The bounds are tested here rather than left to get, whose 0 for an outside point would pass
    // as black. The threshold itself is not black.
    return inside(x, y) && static_cast<long>(line(y)[x]) < threshold;
}

CImg* CGrayImg::cutout(long x, long y, long w, long h)
{
    if (!holds(x, y, w, h))
        return nullptr;
    // One byte per pixel lets x and w serve directly as byte offset and byte count.
    return cutout_bytes(x, y, w, h, w);
}

void CGrayImg::add(CImg* src)
{
    // Converting first gives append a separate image that it may delete, so src stays with the
    // caller.
    if (src != nullptr)
        append(src->gray());
}

// ---- 24 bit, interleaved ----

void CColorImg::put(long x, long y, unsigned long value)
{
    if (!inside(x, y))
        return;
    unsigned char* p = line(y) + x * kColorBytes;
    p[0] = Sample(value, 0);
    p[1] = Sample(value, 1);
    p[2] = Sample(value, 2);
}

unsigned long CColorImg::get(long x, long y)
{
    if (!inside(x, y))
        return 0;
    const unsigned char* p = line(y) + x * kColorBytes;
    return Pack(p[0], p[1], p[2]);
}

CImg* CColorImg::binary(long threshold)
{
    const long w = width();
    return ConvertLines(blank(kBppBinary, w, height(), 0), *this,
                        [w, threshold](const unsigned char* s, unsigned char* d) {
                            // The middle sample alone stands for the brightness, as in gray and
                            // black, so the three agree on what is dark.
                            s += 1;
                            // Bits are only ever set, never cleared, so the new image must start
                            // out as zeros. At x = 9 a sample of 100 under a threshold of 128 sets
                            // the mask 0x40 in byte 1.
                            for (long x = 0; x < w; ++x, s += kColorBytes)
                                if (static_cast<long>(*s) < threshold)
                                    d[x / 8] = static_cast<unsigned char>(d[x / 8] | (0x80 >> (x % 8)));
                        });
}

CImg* CColorImg::gray()
{
    const long w = width();
    return ConvertLines(blank(kBppGray, w, height(), 0), *this, [w](const unsigned char* s, unsigned char* d) {
        s += 1;
        for (long x = 0; x < w; ++x, s += kColorBytes)
            d[x] = *s;
    });
}

CImg* CColorImg::color() { return clone(); }

bool CColorImg::black(long x, long y, long threshold)
{
    return inside(x, y) && static_cast<long>(Sample(get(x, y), 1)) < threshold;
}

CImg* CColorImg::cutout(long x, long y, long w, long h)
{
    if (!holds(x, y, w, h))
        return nullptr;
    return cutout_bytes(x, y, w, h, w * kColorBytes);
}

void CColorImg::add(CImg* src)
{
    // color gives interleaved pixels from a gray band and from one in line order too, so bands of
    // either kind can be added to this page.
    if (src != nullptr)
        append(src->color());
}

// ---- 24 bit, line order ----

void CColorImg2::put(long x, long y, unsigned long value)
{
    if (!inside(x, y))
        return;
    // Each line holds three runs, one per sample, each a third of the line length: with 300 bytes,
    // pixel x has its samples at x, 100 + x and 200 + x. The least line length of 3 x width
    // ensures that a run holds the full width.
    const long plane = sync() / kColorBytes;
    unsigned char* p = line(y) + x;
    p[0] = Sample(value, 0);
    p[plane] = Sample(value, 1);
    p[2 * plane] = Sample(value, 2);
}

unsigned long CColorImg2::get(long x, long y)
{
    if (!inside(x, y))
        return 0;
    const long plane = sync() / kColorBytes;
    const unsigned char* p = line(y) + x;
    return Pack(p[0], p[plane], p[2 * plane]);
}

CImg* CColorImg2::color()
{
    const long w = width();
    // The run length comes from the source's line length, not its width, because padding makes the
    // runs longer than the pixels they hold.
    const long plane = sync() / kColorBytes;
    return ConvertLines(blank(kBppColor, w, height(), 0), *this, [w, plane](const unsigned char* s, unsigned char* d) {
        for (long x = 0; x < w; ++x, d += kColorBytes) {
            d[0] = s[x];
            d[1] = s[plane + x];
            d[2] = s[2 * plane + x];
        }
    });
}

// ---- uniform first line ----

bool is_artful_image_gray(CImg::tagIMGSET& set)
{
    if (set.img == nullptr)
        return false;
    // Just the first line is examined, so its bytes must be readable up to the width. A width of 1
    // or less counts as uniform.
    const unsigned char* p = set.img;
    for (long x = 1; x < set.width; ++x)
        if (p[x] != p[0])
            return false;
    return true;
}

bool is_artful_image_color(CImg::tagIMGSET& set)
{
    if (set.img == nullptr)
        return false;
    const unsigned char* p = set.img;
    // In line order each run is compared with its own first sample, so a line of one colour passes
    // although its three samples differ from one another.
    if (set.pixelorder != 0) {
        const long plane = set.sync / kColorBytes;
        for (long k = 0; k < kColorBytes; ++k) {
            const unsigned char* s = p + k * plane;
            for (long x = 1; x < set.width; ++x)
                if (s[x] != s[0])
                    return false;
        }
        return true;
    }
    for (long x = 1; x < set.width; ++x) {
        const unsigned char* s = p + x * kColorBytes;
        if (s[0] != p[0] || s[1] != p[1] || s[2] != p[2])
            return false;
    }
    return true;
}

bool is_artful_image(CImg::tagIMGSET& set)
{
    if (set.bpp == kBppGray)
        return is_artful_image_gray(set);
    if (set.bpp == kBppColor)
        return is_artful_image_color(set);
    // Other depths, 1 bit included, are never reported as uniform.
    return false;
}
