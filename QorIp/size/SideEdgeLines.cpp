// Black-background side-edge detector: set-up, the line scans and the
// edge blocks.
#include <algorithm>
#include <climits>
#include <cstring>

#include "QorIp/core/CheckedMath.h"
#include "QorIp/core/IpLayout.h"
#include "QorIp/core/IpUnits.h"
#include "QorIp/detect/DetectCodes.h"
#include "QorIp/detect/SizeDetectMath.h"
#include "QorIp/size/DetectSlantAndSizeSideEdge.h"

using Qor::Ip::kDetectHrBadArg;
using Qor::Ip::kDetectHrBadRecord;
using Qor::Ip::kDetectHrNoMemory;
using Side = CDetectSlantAndSize_SideEdge;

namespace {

constexpr int32_t kNone = -1;
constexpr long kBps = 8;
// Lengths in micrometres, the unit Pixels takes; at 254 dpi a millimetre comes to 10 pixels and a
// centimetre to 100.
constexpr long kMm = 1000;
constexpr long kCm = 10000;

// resolution x micrometres / 25400, kept in range: the resolution is the
// caller's word, and a product past a long saturates by its sign.
long Pixels(long dpi, long um) { return Qor::Ip::Clamp32(static_cast<int64_t>(Qor::Ip::IpMicronsToPixels(um, dpi))); }

} // namespace

// Only the two tables are made here; their blocks follow as lines arrive, in AddAllocate.
Side::CDetectSlantAndSize_SideEdge() : m_pLeft(new BlockTable()), m_pRight(new BlockTable()) {}

Side::~CDetectSlantAndSize_SideEdge() { Release(); }

// Starts a new page: drops the previous one, takes over options and geometry, and turns the
// lengths into pixels for each axis. It must succeed before Image is called.
long Side::Initialize(tagQORIMAGEINFO* image, tagOPTION* option)
{
    if (image == nullptr || option == nullptr)
        return kDetectHrBadArg;
    if (!m_pLeft || !m_pRight)
        return kDetectHrNoMemory;
    // Comes before everything that fills the object, since it would wipe it again.
    Release();
    // The caller's size field limits the copy, so a shorter structure leaves the remaining options
    // as they were. A negative size becomes a huge unsigned one and is cut to sizeof(tagOPTION).
    const uint32_t given = static_cast<uint32_t>(option->size);
    const std::size_t bytes = std::min<std::size_t>(given, sizeof(tagOPTION));
    std::memcpy(&m_option, option, bytes);
    // The copy brought the caller's size along; the stored options are a full structure.
    m_option.size = static_cast<int32_t>(sizeof(tagOPTION));
    if (image->lBps != kBps)
        return kDetectHrBadArg;
    // A negative margin would start every line before its buffer.
    m_lSide = image->lXResolution <= INT32_MAX ? std::max(0L, Pixels(image->lXResolution, option->sideMargin)) : 0;
    m_info = tagQORIMAGEINFO{};
    m_info.lWidth = image->lWidth;
    m_info.lBps = image->lBps;
    m_info.lSpp = image->lSpp;
    m_info.ulRGBOrder = image->ulRGBOrder;
    m_info.lXResolution = image->lXResolution;
    m_info.lYResolution = image->lYResolution;
    // Edges are 32-bit values and lengths are formed from the resolutions
    // in 64 bits, so both stay within 32 bits.
    long bits = 0;
    const bool fewBits = Qor::CheckedMul(image->lBps, image->lSpp, bits) ? bits <= 7 : image->lBps < 0;
    if (image->lSpp < 1 || image->lSpp > INT32_MAX || fewBits || image->lWidth <= 0 || image->lXResolution <= 0 ||
        image->lYResolution <= 0 || image->lWidth > INT32_MAX || image->lXResolution > INT32_MAX ||
        image->lYResolution > INT32_MAX || image->lSpp > INT32_MAX) {
        // A refused page leaves no half-set geometry behind.
        m_info = tagQORIMAGEINFO{};
        return kDetectHrBadArg;
    }
    const long xr = m_info.lXResolution, yr = m_info.lYResolution;
    // Horizontal lengths use the x resolution and vertical ones the y resolution, so a run means
    // the same distance on paper in both directions.
    m_hRun = Pixels(xr, m_option.minRun);
    m_vRun = Pixels(yr, m_option.minRun);
    m_mmX = Pixels(xr, kMm);
    m_mmY = Pixels(yr, kMm);
    m_cmX = Pixels(xr, kCm);
    m_cmY = Pixels(yr, kCm);
    const std::size_t w = static_cast<std::size_t>(m_info.lWidth);
    // One entry for each column of the page, margins included; trackColumns indexes them by page
    // column.
    m_top.assign(w, kNone);
    m_run.assign(w, 0);
    m_bottom.assign(w, kNone);
    // Collecting debug lines has to be switched on after each Initialize.
    m_debug.m_bOn = false;
    return 0;
}

// Takes the page in bands of any height; the lines follow on from those already counted in
// m_lLines. If a line fails, the ones before it stay recorded.
long Side::Image(tagQORIMAGEINFO* band)
{
    if (band == nullptr)
        return kDetectHrBadArg;
    if (band->lHeight == 0)
        return 0;
    if (band->lBps != kBps)
        return kDetectHrBadArg;
    if (band->lHeight < 0)
        return 0;
    // The lines are read with the page's width, samples and order, so a
    // band that does not hold that much is refused before anything is read.
    // Planar lines are those of order 1 only, as everywhere in the library:
    // any other order holds its samples together, in lines of lSync bytes.
    const long spp = m_info.lSpp;
    const bool lineOrder = Qor::Ip::IpIsPlanar(band->ulRGBOrder);
    const bool colour = spp > 1;
    if (!ready() || band->lpImage == nullptr || band->lWidth < m_info.lWidth || band->lSpp < spp ||
        (colour && lineOrder != Qor::Ip::IpIsPlanar(m_info.ulRGBOrder)))
        return kDetectHrBadArg;
    // Nothing is analysed when the margins leave no column.
    const long d = 2 * m_lSide < m_info.lWidth ? m_lSide : 0;
    // A pixel-order line is entered d of the band's pixels in and read for
    // the page's columns from there: both must lie within its lSync bytes.
    long offset = d, reach = 0;
    // With d = 10, a page 100 wide with 3 samples and a band with 4, offset is 40 and reach is 40
    // + 80 * 3 = 280 bytes.
    if (!lineOrder &&
        (!Qor::CheckedMul(d, band->lSpp, offset) || !Qor::CheckedAdd(offset, (m_info.lWidth - 2 * d) * spp, reach)))
        return kDetectHrBadArg;
    const long need = lineOrder ? m_info.lWidth : std::max(m_info.lWidth * spp, reach);
    if (band->lSync < need)
        return kDetectHrBadArg;
    // A band whose lines could not all lie in memory is not taken at its word.
    long step = band->lSync, bytes = 0;
    if ((lineOrder && !Qor::CheckedMul(band->lSync, band->lSpp, step)) || !Qor::CheckedMul(step, band->lHeight, bytes))
        return kDetectHrBadArg;
    unsigned char* line = band->lpImage;
    for (long y = 0; y < band->lHeight; ++y) {
        // The whole line is kept, margins and planes included. The first one fixes the length and
        // lines of another length are left out, because CalcDebug lays them end to end.
        if (m_debug.m_bOn) {
            if (m_debug.m_lines.empty())
                m_debug.m_lLength = step;
            if (m_debug.m_lLength == step)
                m_debug.m_lines.emplace_back(line, line + step);
        }
        // In planar order the offset of d bytes holds for each plane, since Line finds the others
        // a multiple of lSync further on.
        const long rc = Line(line + offset, band->lSync);
        if (rc != 0)
            return rc;
        // The pointer isn't moved past the last line, so it stays inside the band.
        if (y + 1 < band->lHeight)
            line += step;
    }
    return 0;
}

// Records the edges of one line at position m_lLines. The count moves on only after success, so a
// line that failed is overwritten by the next one.
long Side::Line(unsigned char* data, long sync)
{
    if (data == nullptr)
        return kDetectHrBadArg;
    if (m_lLines >= kMaxLines || !ready())
        return kDetectHrBadArg;
    const std::size_t slot = static_cast<std::size_t>(m_lLines / kBlockLines);
    if (!(*m_pLeft)[slot]) {
        const long rc = AddAllocate();
        if (rc != 0)
            return rc;
        // AddAllocate fills the first free slot, so this makes sure that it was the one this line
        // needs.
        if (!(*m_pLeft)[slot] || !(*m_pRight)[slot])
            return kDetectHrNoMemory;
    }
    long rc = 0;
    if (m_info.lSpp == 3) {
        // Planes lie sync bytes apart with neighbouring pixels 1 byte apart; otherwise the samples
        // lie side by side and pixels are 3 bytes apart.
        if (Qor::Ip::IpIsPlanar(m_info.ulRGBOrder))
            rc = ColorLine2(data, data + sync, data + 2 * sync, 1);
        else
            rc = ColorLine2(data, data + 1, data + 2, 3);
    } else if (m_info.lSpp == 1) {
        rc = GrayLine(data);
    } else {
        return kDetectHrBadArg;
    }
    if (rc == 0)
        ++m_lLines;
    return rc;
}

// Adds one block to each table at the first free slot, so left and right grow in step.
long Side::AddAllocate()
{
    if (m_lLines > kMaxLines - 1)
        return kDetectHrBadArg;
    for (int i = 0; i < kBlocks; ++i) {
        Block& l = (*m_pLeft)[static_cast<std::size_t>(i)];
        Block& r = (*m_pRight)[static_cast<std::size_t>(i)];
        if (l)
            continue;
        // A right block without its left one means the tables are out of step; nothing is
        // overwritten then.
        if (r)
            return kDetectHrNoMemory;
        l.reset(new int32_t[kBlockLines]);
        r.reset(new int32_t[kBlockLines]);
        // Lines not yet written must read as having no edge.
        std::fill(l.get(), l.get() + kBlockLines, kNone);
        std::fill(r.get(), r.get() + kBlockLines, kNone);
        return 0;
    }
    return kDetectHrBadRecord;
}

// Writes to the line being scanned, so it must run before Line raises m_lLines.
void Side::setEdges(int32_t l, int32_t r)
{
    const std::size_t slot = static_cast<std::size_t>(m_lLines / kBlockLines);
    const std::size_t at = static_cast<std::size_t>(m_lLines % kBlockLines);
    if (m_lLines >= kMaxLines || !(*m_pLeft)[slot] || !(*m_pRight)[slot])
        return;
    (*m_pLeft)[slot][at] = l;
    (*m_pRight)[slot][at] = r;
}

// A block not yet allocated reads as no edge. The line must not be negative or lie past the table,
// as the index isn't checked.
int32_t Side::edge(bool left, long line) const
{
    const Block& b = (left ? *m_pLeft : *m_pRight)[static_cast<std::size_t>(line / kBlockLines)];
    return b ? b[static_cast<std::size_t>(line % kBlockLines)] : kNone;
}

// Follows the bright run of each column from line to line and so builds m_top and m_bottom while
// the page comes in. bright takes columns counted from the left margin, hence c = d + l.
template <class Bright> void Side::trackColumns(long n, Bright bright)
{
    const long d = m_lSide;
    const int32_t line = static_cast<int32_t>(m_lLines);
    for (long l = 0; l < n - 2 * d; ++l) {
        const std::size_t c = static_cast<std::size_t>(d + l);
        if (bright(l)) {
            const int32_t run = ++m_run[c];
            if (run > m_vRun) {
                if (m_top[c] == kNone)
                    m_top[c] = std::max(0, line - run);
                m_bottom[c] = line;
            }
        } else {
            m_run[c] = 0;
        }
    }
}

namespace {

// The gray rule over samples step bytes apart: a run of more than hRun + 1
// pixels above t, its first and its last pixel.
template <class Track>
void ScanGray(const unsigned char* p, long step, long n, long d, long hRun, long t, int32_t& L, int32_t& R, bool& found,
              Track track)
{
    L = R = kNone;
    found = false;
    long i = 0, j = 0;
    for (; i < n; ++i) {
        if (p[i * step] > t) {
            // The run is tested before the current pixel is counted. With hRun = 3 and bright
            // pixels from 20 on, j is 4 at i = 24, so L is d + 24 - 4 = d + 20, the first bright
            // one.
            if (j > hRun) {
                found = true;
                break;
            }
            ++j;
        } else {
            j = 0;
        }
    }
    // Without a run the columns aren't visited, so their run counts stay as they were.
    if (!found)
        return;
    L = static_cast<int32_t>(d + i - j);
    long k = 0;
    // Stops short of i, so the right edge can't be found within the run that gave the left one.
    // With hRun = 3 and 90 as last bright pixel, f = 86 and k = 4 give d + 90.
    for (long f = n - 1; f > i; --f) {
        if (p[f * step] > t) {
            if (k > hRun) {
                R = static_cast<int32_t>(f + k + d);
                break;
            }
            ++k;
        } else {
            k = 0;
        }
    }
    track();
}

} // namespace

long Side::grayRule(const unsigned char* p, long step)
{
    if (!ready())
        return kDetectHrBadArg;
    const long n = m_info.lWidth - 2 * m_lSide;
    const long t = m_option.threshold;
    int32_t L = kNone, R = kNone;
    bool found = false;
    ScanGray(p, step, n, m_lSide, m_hRun, t, L, R, found,
             [&] { trackColumns(n, [&](long l) { return p[l * step] > t; }); });
    // Stores both edges or neither, so later steps can rely on left and right being set together.
    setEdges(found && R > L ? L : kNone, found && R > L ? R : kNone);
    return 0;
}

long Side::GrayLine(const unsigned char* data) { return grayRule(data, 1); }

// Applies the gray rule to the second of three samples lying side by side.
long Side::ColorLine(const unsigned char* data) { return grayRule(data + 1, 3); }

// Scans a colour line in either sample layout; a pixel is bright as soon as one sample reaches the
// threshold, whereas the gray rule wants it exceeded.
long Side::ColorLine2(const unsigned char* p0, const unsigned char* p1, const unsigned char* p2, long step)
{
    if (!ready())
        return kDetectHrBadArg;
    const long n = m_info.lWidth - 2 * m_lSide;
    const long d = m_lSide;
    const long t = m_option.threshold;
    auto bright = [&](long i) {
        const long o = i * step;
        return p0[o] >= t || p1[o] >= t || p2[o] >= t;
    };
    // The margins leave no column, so the line is recorded without edges.
    if (n <= 0) {
        setEdges(kNone, kNone);
        return 0;
    }
    long i = 0, count = 0;
    bool found = false;
    for (; i < n; ++i) {
        count = bright(i) ? count + 1 : 0;
        // Here the current pixel is already counted, so m_hRun + 1 pixels are enough. With m_hRun
        // = 3 and bright pixels from 20 on, i = 23 and count = 4 put L at d + 19, one before the
        // run; the bound at 0 covers a run at the very start.
        if (count > m_hRun) {
            found = true;
            break;
        }
    }
    if (!found) {
        setEdges(kNone, kNone);
        return 0;
    }
    const int32_t L = static_cast<int32_t>(std::max(0L, d + i - count));
    int32_t R = kNone;
    count = 0;
    for (long f = n - 1; f > i; --f) {
        count = bright(f) ? count + 1 : 0;
        if (count > m_hRun) {
            const long r = f + count + d;
            R = static_cast<int32_t>(r < n ? r : n - 1);
            break;
        }
    }
    setEdges(R > L ? L : kNone, R > L ? R : kNone);
    // Like setEdges it reads m_lLines as the current line; a line without a run returned earlier
    // and leaves the column runs untouched.
    trackColumns(n, bright);
    return 0;
}

// Hands out what Calc left behind; a null pointer skips that part.
long Side::GetResult(Qor::tagRECT* rect, Qor::tagPOINT* slant, Qor::tagPOINT* points) const
{
    if (rect != nullptr) {
        // Slot 1 holds the lower boundary, so after Calc rect->top is the larger line number and
        // rect->bottom the smaller.
        rect->left = m_rect[0];
        rect->top = m_rect[1];
        rect->right = m_rect[2];
        rect->bottom = m_rect[3];
    }
    if (slant != nullptr)
        *slant = m_slant;
    if (points != nullptr)
        std::copy(m_points, m_points + 4, points);
    return 0;
}

void Side::GetInformation(tagOPTION* option) const
{
    if (option == nullptr)
        return;
    // The caller's size is read first because the copy overwrites it; it limits the bytes written
    // and is put back afterwards.
    const int32_t size = option->size;
    const std::size_t bytes = std::min<std::size_t>(static_cast<uint32_t>(size), sizeof(tagOPTION));
    std::memcpy(option, &m_option, bytes);
    if (bytes >= sizeof(int32_t))
        option->size = size;
}

// Returns the object to its empty state but keeps the two tables and the options, so Initialize
// can start another page on it.
void Side::Release()
{
    m_debug.m_lines.clear();
    m_debug.m_lLength = 0;
    for (BlockTable* t : {m_pLeft.get(), m_pRight.get()})
        if (t != nullptr)
            for (Block& b : *t)
                b.reset();
    // Assigning an empty vector gives the storage back, which clear() would keep.
    m_top = std::vector<int32_t>();
    m_run = std::vector<int32_t>();
    m_bottom = std::vector<int32_t>();
    m_info = tagQORIMAGEINFO{};
    m_slant = Qor::tagPOINT{};
    std::fill(m_rect, m_rect + 4, 0);
    m_lLines = 0;
}
