// The working image's pixel, line and rectangle operations and its edits.
#include <algorithm>
#include <cstring>

#include "QorIp/core/CheckedMath.h"
#include "QorIp/core/ImageInfo.h"
#include "QorIp/core/IpAlloc.h"
#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"

using namespace Qor::Ip;

namespace {

// Pixel 0 of a binary line sits in the top bit of byte 0. PGET2 and PSET2 shift this right by x &
// 7, so x = 10 means byte 1 and mask 0x20.
constexpr unsigned char kTopBit = 0x80;

bool IsGray(const tagQORIMAGEINFO& r) { return r.lSpp == 1 && (r.lBps == 8 || r.lBps == 16); }

// For such an image the three plane lines of line y lie lSync bytes apart, which the sync + x and
// 2 * sync + x offsets rely on.
bool IsPlanarColor8(const tagQORIMAGEINFO& r) { return r.lSpp == 3 && r.lBps == 8 && IpIsPlanar(r.ulRGBOrder); }

bool HasPixels(const tagQORIMAGEINFO* r) { return r != nullptr && r->lpImage != nullptr; }

// The clipped extent [from, to) of a run start..start+length inside [0, limit).
struct Span {
    long from;
    long to;
    bool empty() const { return to <= from; }
    long size() const { return to - from; }
};

// A negative start loses its part before 0: Clip(-3, 10, 20) gives [0, 7). A length of zero or
// less gives an empty span, and a sum that overflows a long is taken as reaching the limit.
Span Clip(long start, long length, long limit)
{
    long from = std::max(start, 0L);
    long end = 0;
    if (length <= 0 || !Qor::CheckedAdd(start, length, end))
        end = length <= 0 ? from : limit;
    long to = std::min(end, limit);
    // A start past the limit gives an empty span, never a negative size: Clip(30, 5, 20) is [30,
    // 30).
    return Span{from, std::max(from, to)};
}

} // namespace

// Inverts all tImageSize bytes, padding included, so a second call restores the buffer exactly.
void CImageInfo::Reverse()
{
    if (!HasPixels(m_pInfo))
        return;
    unsigned char* p = m_pInfo->lpImage;
    for (unsigned long i = 0; i < m_pInfo->tImageSize; ++i)
        p[i] = static_cast<unsigned char>(~p[i]);
}

// The pixels are inverted only when the flag changes. The result is the flag after the call, which
// equals v.
bool CImageInfo::SetBlackIs(bool v)
{
    if (m_bBlackIs != v) {
        Reverse();
        m_bBlackIs = !m_bBlackIs;
    }
    return m_bBlackIs;
}

bool CImageInfo::SetWhiteIs(bool v) { return !SetBlackIs(!v); }

// Returns the masked bit in place, not 1: a set pixel at x = 10 gives 32. Positions outside the
// image read as 0.
long CImageInfo::PGET2(long x, long y) const
{
    const unsigned char* line = LineAt(y);
    if (line == nullptr || x < 0 || x >= m_pInfo->lWidth || x / 8 >= m_pInfo->lSync)
        return 0;
    return line[x / 8] & (kTopBit >> (x & 7));
}

void CImageInfo::PSET2(long x, long y, bool on)
{
    unsigned char* line = LineAt(y);
    if (line == nullptr || x < 0 || x >= m_pInfo->lWidth || x / 8 >= m_pInfo->lSync)
        return;
    unsigned char bit = static_cast<unsigned char>(kTopBit >> (x & 7));
    if (on)
        line[x / 8] |= bit;
    else
        line[x / 8] &= static_cast<unsigned char>(~bit);
}

// The 8-bit and 16-bit accessors address byte y * lSync + x (x twice for 16
// bits), whatever the image's order.
long CImageInfo::PGET8(long x, long y) const
{
    if (!HasPixels(m_pInfo) || x < 0 || y < 0 || x >= m_pInfo->lWidth || x >= m_pInfo->lSync || y >= m_pInfo->lHeight)
        return 0;
    return m_pInfo->lpImage[static_cast<std::size_t>(y) * m_pInfo->lSync + x];
}

void CImageInfo::PSET8(long x, long y, long v)
{
    if (!HasPixels(m_pInfo) || x < 0 || y < 0 || x >= m_pInfo->lWidth || x >= m_pInfo->lSync || y >= m_pInfo->lHeight)
        return;
    m_pInfo->lpImage[static_cast<std::size_t>(y) * m_pInfo->lSync + x] = static_cast<unsigned char>(v);
}

long CImageInfo::PGET16(long x, long y) const
{
    if (!HasPixels(m_pInfo) || x < 0 || y < 0 || x >= m_pInfo->lWidth || 2 * x + 1 >= m_pInfo->lSync ||
        y >= m_pInfo->lHeight)
        return 0;
    uint16_t v;
    // memcpy is used because the address need not be aligned for a 16-bit load; the bytes are in
    // machine order.
    std::memcpy(&v, m_pInfo->lpImage + static_cast<std::size_t>(y) * m_pInfo->lSync + 2 * x, sizeof v);
    return v;
}

void CImageInfo::PSET16(long x, long y, long v)
{
    if (!HasPixels(m_pInfo) || x < 0 || y < 0 || x >= m_pInfo->lWidth || 2 * x + 1 >= m_pInfo->lSync ||
        y >= m_pInfo->lHeight)
        return;
    uint16_t s = static_cast<uint16_t>(v);
    std::memcpy(m_pInfo->lpImage + static_cast<std::size_t>(y) * m_pInfo->lSync + 2 * x, &s, sizeof s);
}

void CImageInfo::PSET24(long x, long y, unsigned long c)
{
    unsigned char* line = LineAt(y);
    if (line == nullptr || m_pInfo->lSpp != 3 || x < 0 || x >= m_pInfo->lWidth)
        return;
    // The low byte of c becomes the first sample: c = 0x030201 stores 1, 2, 3. VertLine takes its
    // colour the other way round, high byte first.
    unsigned char lo = static_cast<unsigned char>(c);
    unsigned char mid = static_cast<unsigned char>(c >> 8);
    unsigned char hi = static_cast<unsigned char>(c >> 16);
    long sync = m_pInfo->lSync;
    if (IpIsPlanar(m_pInfo->ulRGBOrder)) {
        if (x >= sync)
            return;
        line[x] = lo;
        line[sync + x] = mid;
        line[2 * sync + x] = hi;
    } else {
        if (3 * x + 2 >= sync)
            return;
        line[3 * x] = lo;
        line[3 * x + 1] = mid;
        line[3 * x + 2] = hi;
    }
}

void CImageInfo::VertLine(long x, long y, long n, unsigned long c)
{
    if (!HasPixels(m_pInfo) || x < 0 || x >= m_pInfo->lWidth || x >= m_pInfo->lSync)
        return;
    bool gray = m_pInfo->lSpp == 1 && m_pInfo->lBps == 8;
    if (!gray && !IsPlanarColor8(*m_pInfo))
        return;
    Span lines = Clip(y, n, m_pInfo->lHeight);
    long sync = m_pInfo->lSync;
    for (long yy = lines.from; yy < lines.to; ++yy) {
        unsigned char* line = LineAt(yy);
        if (gray) {
            line[x] = static_cast<unsigned char>(c);
        } else {
            line[x] = static_cast<unsigned char>(c >> 16);
            line[sync + x] = static_cast<unsigned char>(c >> 8);
            line[2 * sync + x] = static_cast<unsigned char>(c);
        }
    }
}

// The padding is copied too, so buf must hold lSync bytes for gray and 3 * lSync for planar
// colour. Returns the bytes copied, 0 when the format is not served.
long CImageInfo::GetHLineData(unsigned char* buf, long y) const
{
    const unsigned char* line = LineAt(y);
    if (line == nullptr || buf == nullptr)
        return 0;
    long n = 0;
    if (IsGray(*m_pInfo))
        n = m_pInfo->lSync;
    else if (IsPlanarColor8(*m_pInfo))
        n = 3 * m_pInfo->lSync;
    if (n > 0)
        std::memcpy(buf, line, static_cast<std::size_t>(n));
    return n;
}

// Packs column x from top to bottom without gaps, so buf needs lHeight * lBps / 8 bytes, which is
// also the result.
long CImageInfo::GetVLineData(unsigned char* buf, long x) const
{
    if (!HasPixels(m_pInfo) || buf == nullptr || !IsGray(*m_pInfo) || x < 0 || x >= m_pInfo->lWidth)
        return 0;
    long bytes = m_pInfo->lBps / 8;
    if ((x + 1) * bytes > m_pInfo->lSync)
        return 0;
    for (long y = 0; y < m_pInfo->lHeight; ++y)
        std::memcpy(buf + y * bytes, LineAt(y) + x * bytes, static_cast<std::size_t>(bytes));
    return m_pInfo->lHeight * bytes;
}

// w bytes from each of h lines, starting at byte x of line y, into buf whose
// lines are lSync apart; the rectangle is clipped to the lines' bytes.
long CImageInfo::GetRectData(unsigned char* buf, long x, long y, long w, long /*ignored*/, long h) const
{
    if (!HasPixels(m_pInfo) || buf == nullptr || !IsGray(*m_pInfo))
        return 0;
    Span cols = Clip(x, w, m_pInfo->lSync);
    Span lines = Clip(y, h, m_pInfo->lHeight);
    if (cols.empty() || lines.empty())
        return 0;
    long copied = 0;
    for (long yy = lines.from; yy < lines.to; ++yy) {
        std::size_t at = static_cast<std::size_t>(yy - y) * m_pInfo->lSync + (cols.from - x);
        std::memcpy(buf + at, LineAt(yy) + cols.from, static_cast<std::size_t>(cols.size()));
        copied += cols.size();
    }
    return copied;
}

// rect.right and rect.bottom are passed as width and height, not as edges; RectSum and Trim read a
// rectangle the same way.
long CImageInfo::GetRectData(unsigned char* buf, const Qor::tagRECT& rect) const
{
    return GetRectData(buf, rect.left, rect.top, rect.right, 0, rect.bottom);
}

// Adds up bytes, not samples, so left and width are in bytes too. count receives the number of
// bytes summed.
unsigned long CImageInfo::RectSum(const Qor::tagRECT& rect, unsigned long& count) const
{
    count = 0;
    if (!HasPixels(m_pInfo))
        return 0;
    // The smaller of the two keeps the padding out of the sum and the reads inside the line.
    long lineBytes = std::min(IpLineBytes(*m_pInfo), m_pInfo->lSync);
    Span cols = Clip(rect.left, rect.right, lineBytes);
    Span lines = Clip(rect.top, rect.bottom, m_pInfo->lHeight);
    if (cols.empty() || lines.empty())
        return 0;
    unsigned long sum = 0;
    for (long yy = lines.from; yy < lines.to; ++yy) {
        const unsigned char* p = LineAt(yy) + cols.from;
        for (long i = 0; i < cols.size(); ++i)
            sum += p[i];
    }
    count = static_cast<unsigned long>(cols.size()) * static_cast<unsigned long>(lines.size());
    return sum;
}

unsigned char CImageInfo::RectAve(const Qor::tagRECT& rect) const
{
    unsigned long dwDot = 0;
    unsigned long sum = RectSum(rect, dwDot);
    // A rectangle that misses the image aborts the process here, before the division by zero.
    IpAssert(dwDot != 0, "dwDot");
    // Adding half the count rounds to the nearest value: sum 10 over 4 bytes gives (10 + 2) / 4 =
    // 3.
    return static_cast<unsigned char>((sum + dwDot / 2) / dwDot);
}

// The rectangle is clipped to the image; the pointer moves to its first pixel
// unless the image owns its buffer (SetPtr refuses then).
void CImageInfo::Trim(const Qor::tagRECT& rect)
{
    if (!HasPixels(m_pInfo))
        return;
    Span cols = Clip(rect.left, rect.right, m_pInfo->lWidth);
    Span lines = Clip(rect.top, rect.bottom, m_pInfo->lHeight);
    long firstByte = cols.from * IpBitsPerPixelOfLine(m_pInfo->lBps, m_pInfo->lSpp, m_pInfo->ulRGBOrder) / 8;
    unsigned char* first = m_pInfo->lpImage + static_cast<std::size_t>(lines.from) * IpLineStride(*m_pInfo) + firstByte;
    SetWidth(cols.size());
    SetHeight(lines.size());
    SetPtr(first);
}

// ratio is the share of each side that is kept, centred: at 0.5 a width of 1000 gets margins of
// 250 and becomes 500.
void CImageInfo::Trim(double ratio)
{
    // The range test is negated as a whole so that NaN is refused too.
    if (!HasPixels(m_pInfo) || !(ratio >= 0.0 && ratio < 1.0))
        return;
    long mx = static_cast<long>(m_pInfo->lWidth * (1.0 - ratio) / 2.0);
    long my = static_cast<long>(m_pInfo->lHeight * (1.0 - ratio) / 2.0);
    Qor::tagRECT rect{static_cast<int32_t>(mx), static_cast<int32_t>(my),
                      static_cast<int32_t>(m_pInfo->lWidth - 2 * mx), static_cast<int32_t>(m_pInfo->lHeight - 2 * my)};
    Trim(rect);
}

// Copies src with its top left corner at (x, y), cut to both images. false means refused with
// nothing written; true may also mean that nothing overlapped.
bool CImageInfo::PutImage(long x, long y, const CImageInfo& src)
{
    const tagQORIMAGEINFO* s = src.m_pInfo;
    tagQORIMAGEINFO* d = m_pInfo;
    if (!HasPixels(d) || !HasPixels(s) || d->lBps != s->lBps || d->lSpp != s->lSpp)
        return false;
    if (x < -d->lWidth || x > d->lWidth || y < -d->lHeight || y > d->lHeight)
        return false;
    Span lines = Clip(y, s->lHeight, d->lHeight);
    if (d->lBps == 1) {
        // Binary lines are copied by bytes with no bit shifting, so only column 0 can be the
        // target.
        if (x != 0)
            return false;
        long bits = std::min(d->lWidth, s->lWidth);
        long whole = std::min({bits / 8, d->lSync, s->lSync});
        long rest = bits / 8 < std::min(d->lSync, s->lSync) ? bits % 8 : 0;
        // Mask of the last partial byte: 19 pixels give whole = 2, rest = 3 and mask 0xE0, so
        // to[2] takes three bits from the source and keeps its own lower five.
        unsigned char mask = static_cast<unsigned char>(0xFF00u >> rest);
        for (long yy = lines.from; yy < lines.to; ++yy) {
            unsigned char* to = LineAt(yy);
            const unsigned char* from = src.LineAt(yy - y);
            std::memcpy(to, from, static_cast<std::size_t>(whole));
            if (rest != 0)
                to[whole] = static_cast<unsigned char>((to[whole] & ~mask) | (from[whole] & mask));
        }
        return true;
    }
    if (IsGray(*d)) {
        long bytes = d->lBps / 8;
        Span cols = Clip(x, s->lWidth, d->lWidth);
        // The run stops at the clipped columns or at the end of either line, whichever comes
        // first. With x = -5 it starts at target sample 0 and source sample 5.
        long run = std::min({cols.size() * bytes, d->lSync - cols.from * bytes, s->lSync - (cols.from - x) * bytes});
        if (run <= 0)
            return true;
        for (long yy = lines.from; yy < lines.to; ++yy)
            std::memmove(LineAt(yy) + cols.from * bytes, src.LineAt(yy - y) + (cols.from - x) * bytes,
                         static_cast<std::size_t>(run));
        return true;
    }
    // 24-bit colour: only planar into planar, the three plane lines of each
    // line.
    if (!IsPlanarColor8(*d) || !IsPlanarColor8(*s))
        return false;
    Span cols = Clip(x, s->lWidth, d->lWidth);
    long run = std::min({cols.size(), d->lSync - cols.from, s->lSync - (cols.from - x)});
    if (run <= 0)
        return true;
    for (long yy = lines.from; yy < lines.to; ++yy) {
        unsigned char* to = LineAt(yy) + cols.from;
        const unsigned char* from = src.LineAt(yy - y) + (cols.from - x);
        for (long k = 0; k < 3; ++k)
            std::memmove(to + k * d->lSync, from + k * s->lSync, static_cast<std::size_t>(run));
    }
    return true;
}

bool CImageInfo::CutOffH(long y, long n)
{
    if (!HasPixels(m_pInfo))
        return false;
    Span cut = Clip(y, n, m_pInfo->lHeight);
    // Fewer than two lines after clipping are refused: y = 99, n = 10 at height 100 leaves one
    // line and returns false.
    if (cut.size() < 2)
        return false;
    long stride = IpLineStride(*m_pInfo);
    long height = m_pInfo->lHeight;
    unsigned char* p = m_pInfo->lpImage;
    std::memmove(p + static_cast<std::size_t>(cut.from) * stride, p + static_cast<std::size_t>(cut.to) * stride,
                 static_cast<std::size_t>(height - cut.to) * stride);
    SetHeight(height - cut.size());
    return true;
}

// Moves the whole buffer left by n samples: every line's samples from n on
// come to its start (the lines keep their sync).
bool CImageInfo::ShiftLeft(long n)
{
    if (!HasPixels(m_pInfo) || n < 0 || n > m_pInfo->lWidth)
        return false;
    const tagQORIMAGEINFO& r = *m_pInfo;
    bool served = (r.lBps == 8 || r.lBps == 16) && (r.lSpp == 1 || IpIsPlanar(r.ulRGBOrder));
    if (!served)
        return false;
    std::size_t by = static_cast<std::size_t>(n) * (r.lBps / 8);
    std::size_t size = std::min<std::size_t>(r.tImageSize, IpSizeRule(r));
    if (by > size)
        return false;
    // One move serves all lines. The first bytes of a line land in the tail of the line before,
    // past its new width: with sync and width 100 and n = 10, bytes 100 to 109 go to 90 to 99.
    std::memmove(r.lpImage, r.lpImage + by, size - by);
    SetWidth(r.lWidth - n);
    return true;
}

// Drops the first x columns and the last n: width 100, x = 10, n = 20 leaves old columns 10 to 79.
// The right end goes by the width alone.
bool CImageInfo::CutOffV(long x, long n)
{
    if (!HasPixels(m_pInfo) || n <= 0 || x < 0 || x > m_pInfo->lWidth - n)
        return false;
    if (!ShiftLeft(x))
        return false;
    SetWidth(m_pInfo->lWidth - n);
    return true;
}

bool CImageInfo::Shift(long n) { return n < 0 ? ShiftLeft(-n) : false; }

long CImageInfo::SetPack1(long x) { return SetPackN(1, x); }

// Re-lays every plane line to the least multiple of m bytes that holds its
// pixels, dropping its first x * lBps / 8 bytes (counted from each old line's
// start).  A longer layout that does not fit the buffer needs a new buffer,
// which only an image owning its buffer may take; otherwise nothing changes
// and 0 is returned.
long CImageInfo::SetPackN(long m, long x)
{
    if (!HasPixels(m_pInfo) || m <= 0 || x < 0)
        return 0;
    long need = IpLineBytes(*m_pInfo);
    // Rounds up to a multiple of m: need = 10 and m = 4 give 13 / 4 * 4 = 12.
    long newSync = (need + m - 1) / m * m;
    long offset = x * m_pInfo->lBps / 8;
    if (newSync <= 0 || offset >= m_pInfo->lSync)
        return 0;
    // Relay must run before SetSync, because it finds the old lines through the lSync still in the
    // record.
    if (!Relay(newSync, offset))
        return 0;
    return SetSync(newSync);
}

// Moves the line data but leaves lSync to the caller. offset must be below the old sync, so that
// keep is at least 1.
bool CImageInfo::Relay(long newSync, long offset)
{
    tagQORIMAGEINFO& r = *m_pInfo;
    long oldSync = r.lSync;
    long planeLines = r.lHeight * IpPlanes(r);
    long keep = std::min(newSync, oldSync - offset); // bytes taken from each old line
    std::size_t newSize = static_cast<std::size_t>(newSync) * planeLines;
    unsigned char* p = r.lpImage;
    if (newSize > std::min<std::size_t>(r.tImageSize, IpSizeRule(r))) {
        if (!m_bOwnBuffer || m_bAllocTypeVirtualYes)
            return false;
        IpBytes grown(IpAllocBytes(newSize));
        if (!grown)
            return false;
        // IpAllocBytes zero-fills, so the bytes after keep in each new line are already 0.
        for (long i = 0; i < planeLines; ++i)
            std::memcpy(grown.get() + static_cast<std::size_t>(i) * newSync,
                        p + static_cast<std::size_t>(i) * oldSync + offset, static_cast<std::size_t>(keep));
        IpFreeBytes(p);
        r.lpImage = grown.release();
        return true;
    }
    if (newSync <= oldSync) {
        // Going forward is right here: line i's target starts no later than its source and ends
        // before the source of line i + 1.
        for (long i = 0; i < planeLines; ++i)
            std::memmove(p + static_cast<std::size_t>(i) * newSync, p + static_cast<std::size_t>(i) * oldSync + offset,
                         static_cast<std::size_t>(keep));
        if (keep < newSync)
            for (long i = 0; i < planeLines; ++i)
                std::memset(p + static_cast<std::size_t>(i) * newSync + keep, 0,
                            static_cast<std::size_t>(newSync - keep));
        return true;
    }
    // Longer lines in place: from the last line backward.
    for (long i = planeLines - 1; i >= 0; --i) {
        unsigned char* to = p + static_cast<std::size_t>(i) * newSync;
        std::memmove(to, p + static_cast<std::size_t>(i) * oldSync + offset, static_cast<std::size_t>(keep));
        std::memset(to + keep, 0, static_cast<std::size_t>(newSync - keep));
    }
    return true;
}

void CImageInfo::CrearUnusedArea(unsigned char v)
{
    if (!HasPixels(m_pInfo) || !IsPlanarColor8(*m_pInfo) || m_pInfo->lWidth >= m_pInfo->lSync)
        return;
    long planeLines = m_pInfo->lHeight * IpPlanes(*m_pInfo);
    long sync = m_pInfo->lSync;
    for (long i = 0; i < planeLines; ++i)
        std::memset(m_pInfo->lpImage + static_cast<std::size_t>(i) * sync + m_pInfo->lWidth, v,
                    static_cast<std::size_t>(sync - m_pInfo->lWidth));
}

// Only the width, sync, height, bits, samples and order are handed over, not the pixels or
// resolutions. Returns null without a record or when memory runs out.
std::unique_ptr<CImageInfo> CImageInfo::CreateSameSize() const
{
    if (m_pInfo == nullptr)
        return nullptr;
    const tagQORIMAGEINFO& r = *m_pInfo;
    try {
        auto image = IpMakeUnique<CImageInfo>(r.lWidth, r.lSync, r.lHeight, r.lBps, r.lSpp, r.ulRGBOrder);
        if (image->Info()->lpImage == nullptr)
            return nullptr;
        return image;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Copies the bytes of the layout rule, and never more than this image says
// it holds.
std::unique_ptr<CImageInfo> CImageInfo::CreateCopy() const
{
    std::unique_ptr<CImageInfo> copy = CreateSameSize();
    if (copy && m_pInfo->lpImage != nullptr) {
        std::size_t n = std::min(copy->Info()->tImageSize, m_pInfo->tImageSize);
        std::memcpy(copy->Info()->lpImage, m_pInfo->lpImage, n);
    }
    return copy;
}

bool CImageInfo::operator==(const CImageInfo& other) const { return CompareImageContent(*this, other, false) == 0; }

void CImageInfo::HorzLine(long, long, long, unsigned long) {}

void CImageInfo::ShiftRight(long) {}

long CImageInfo::MirrorLeftRight() { return 0; }
