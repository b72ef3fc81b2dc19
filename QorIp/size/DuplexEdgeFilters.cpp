// The shadow-edge filters of the two-sided size detector, their line
// buffers and the runner that drives one filter per image.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "QorIp/size/DetectSizeWithDuplex2.h"
#include "QorIp/detect/EdgeProfile.h"
#include "QorIp/size/ShadowEdgeKit.h"

using Det = CDetectSizeWithDuplex2;

namespace {

// Marks a column without an edge. Some loops test for it exactly, while inverse and fixEdge test
// for 0 or more, so line numbers must stay non-negative to count as edges there.
constexpr int32_t kNone = -1;
constexpr long kBppColor = 24;
constexpr unsigned long kLineOrder = 1;
constexpr long kColorBytes = 3;
constexpr long kFiveMmTenths = 50; // 5 mm in tenths of a millimetre
// An inch is 25.4 mm, so counting in tenths keeps the millimetre-to-pixel conversions in whole
// numbers.
constexpr long kTenthsPerInch = 254;

bool Interleaved(const CImg::tagIMGSET& set) { return set.bpp == kBppColor && set.pixelorder != kLineOrder; }

} // namespace

// ---- CEdge ----

void Det::CEdge::init(const CImg::tagIMGSET& set)
{
    // A negative width would turn into a huge unsigned size, so it becomes an empty row.
    const std::size_t w = static_cast<std::size_t>(std::max(0L, set.width));
    m_edge.assign(w, kNone);
    m_run.assign(w, 0);
}

// Each new column takes the old column at its scaled position, without interpolation, so -1 is
// never blended into a line number. At 300 by 600 dpi, 1000 columns become 2000 and each old one
// appears twice; at 600 by 300, 500 remain. Only m_edge is resized, so no line may be filtered
// afterwards.
void Det::CEdge::normalize(long xdpi, long ydpi)
{
    if (xdpi == ydpi || xdpi < 1 || ydpi < 1)
        return;
    const int64_t w = static_cast<int64_t>(m_edge.size());
    const std::size_t n = static_cast<std::size_t>(static_cast<int64_t>(ydpi) * w / xdpi);
    std::vector<int32_t> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = m_edge[static_cast<std::size_t>(static_cast<int64_t>(i) * xdpi / ydpi)];
    m_edge.swap(out);
}

long Det::CEdge::getLeftEdge() const
{
    for (std::size_t i = 0; i < m_edge.size(); ++i)
        if (m_edge[i] != kNone)
            return static_cast<long>(i);
    // An empty row gives -1 here, which clean tests for before it forms a pointer.
    return static_cast<long>(m_edge.size()) - 1;
}

long Det::CEdge::getRightEdge() const
{
    for (std::size_t i = m_edge.size(); i-- > 0;)
        if (m_edge[i] != kNone)
            return static_cast<long>(i);
    return 0;
}

// ---- CEdgeFlt ----

void Det::CEdgeFlt::init(const CImg::tagIMGSET& set)
{
    CEdge::init(set);
    Qor::Ip::InitShadowGrid(*this, set);
}

// The limit is in columns and so uses the horizontal resolution: 300 dpi gives 300 * 50 / 254 =
// 59.
void Det::CEdgeFlt::noizegate(long xdpi, long /*ydpi*/)
{
    filtering_edge_data(m_edge.data(), static_cast<uint32_t>(m_edge.size()),
                        static_cast<int32_t>(xdpi * kFiveMmTenths / kTenthsPerInch));
}

void Det::CEdgeFlt::inverse(long n)
{
    for (int32_t& v : m_edge)
        if (v >= 0)
            v = static_cast<int32_t>(n - v);
}

// ---- shadow edges ----

void Det::CEdgeFlt_ShadowEdge::init(const CImg::tagIMGSET& set, long mm)
{
    CEdgeFlt::init(set);
    // The distance comes from the caller's option, so the product is formed in 128 bits and then
    // clamped; a negative one trims nothing. 5 mm at 300 dpi gives 59.
    const __int128 trim = static_cast<__int128>(mm) * set.ydpi * 10 / kTenthsPerInch;
    m_trim = static_cast<long>(std::clamp<__int128>(trim, 0, INT32_MAX));
}

void Det::CEdgeFlt_ShadowEdge::trim(bool top)
{
    // A bottom edge's walk also ends at a flat step.
    Qor::Ip::TrimShadowEnds(m_edge, getLeftEdge(), getRightEdge(), m_trim, top, top);
}

// Short runs go first, because a speck outside the paper would otherwise be taken for the outer
// column that trim starts from.
void Det::CEdgeFlt_ShadowEdge::clean(bool top, long xdpi, long ydpi)
{
    CEdgeFlt::noizegate(xdpi, ydpi);
    trim(top);
    // Trimming may have cleared the outer columns, so the ends are looked up again.
    const long l = getLeftEdge();
    const long r = getRightEdge();
    if (0 <= l && l <= r && r <= static_cast<long>(m_edge.size()))
        revise_median_ex(m_edge.data() + l, static_cast<int32_t>(r - l),
                         get_median_range_ex(static_cast<int32_t>(m_noise), static_cast<int32_t>(xdpi)));
}

void Det::CEdgeFlt_TopShadowEdge::noizegate(long xdpi, long ydpi) { clean(true, xdpi, ydpi); }

void Det::CEdgeFlt_BtmShadowEdge::noizegate(long xdpi, long ydpi) { clean(false, xdpi, ydpi); }

void Det::CEdgeFlt_TopShadowEdge::filterLine(CImgLineBuffer& buf, long width, long a, long dark, long edge)
{
    Qor::Ip::ScanTopShadow(m_edge.data(), m_run.data(), buf.line(a - 1), buf.line(a), buf.line(a - m_top), buf.step(),
                           width, a, dark, edge);
}

void Det::CEdgeFlt_TopShadowEdge2::filterLine(CImgLineBuffer& buf, long width, long a, long dark, long edge)
{
    const unsigned char* cur = buf.line(a);
    const unsigned char* far = buf.line(a - m_top);
    const long step = buf.step();
    const int32_t next = static_cast<int32_t>(a + 1);
    for (long c = 0; c < width; ++c) {
        int32_t& r = m_run[static_cast<std::size_t>(c)];
        if (r < 0)
            continue;
        const long o = c * step;
        // The line must be dark itself and also darker than the line m_top above it. With limits
        // 100 and 40, a sample of 60 under one of 110 passes, under one of 95 it does not.
        if (cur[o] < dark && far[o] - cur[o] > edge) {
            m_edge[static_cast<std::size_t>(c)] = next;
            ++r;
        } else if (r != 0) {
            r = -1;
        }
    }
}

void Det::CEdgeFlt_BtmShadowEdge::filterLine(CImgLineBuffer& buf, long width, long a, long dark, long edge)
{
    Qor::Ip::ScanBtmShadow(m_edge.data(), m_run.data(), buf.line(a), buf.line(a + 1), buf.line(a + m_bottom),
                           buf.step(), width, a, dark, edge);
}

// Nothing is latched here, so a later shadow overwrites an earlier one and the last run wins.
void Det::CEdgeFlt_BtmShadowEdge2::filterLine(CImgLineBuffer& buf, long width, long a, long dark, long edge)
{
    const unsigned char* cur = buf.line(a);
    const unsigned char* far = buf.line(a + m_bottom);
    const long step = buf.step();
    for (long c = 0; c < width; ++c) {
        int32_t& r = m_run[static_cast<std::size_t>(c)];
        const long o = c * step;
        if (cur[o] < dark && far[o] - cur[o] > edge) {
            m_edge[static_cast<std::size_t>(c)] = static_cast<int32_t>(a - 1 - r);
            ++r;
        } else {
            r = 0;
        }
    }
}

// ---- line buffer ----

void Det::CImgLineBuffer::init(const CImg::tagIMGSET& set)
{
    m_set = set;
    m_set.img = nullptr;
    if (m_set.sync == 0)
        m_set.sync = set.bpp == kBppColor ? set.width * kColorBytes : set.width;
    if (set.bpp == kBppColor && set.pixelorder == kLineOrder)
        m_set.sync = set.width;
    // Interleaved colour is judged by the first sample of each pixel, line-order colour by its
    // first plane.
    m_step = Interleaved(set) ? kColorBytes : 1;
    // The filters read one sample every step bytes from the line start.
    m_bytes = set.width > 0 ? (set.width - 1) * m_step + 1 : 0;
    m_dropped = 0;
    m_owned = 0;
    m_lines.clear();
}

// Only the pointer is kept, so the caller's band must stay valid until the line is popped or
// stackRemainImg has copied it.
void Det::CImgLineBuffer::push_back(const unsigned char* line) { m_lines.push_back(Held{line, nullptr}); }

void Det::CImgLineBuffer::pop_front()
{
    if (m_lines.empty())
        return;
    // Copied lines are always at the front, since new ones are appended behind them, so the line
    // dropped is a copy whenever one is left.
    if (m_owned > 0)
        --m_owned;
    m_lines.pop_front();
    // Keeps absolute line numbers valid while the front of the queue moves.
    ++m_dropped;
}

void Det::CImgLineBuffer::stackRemainImg()
{
    // The first m_owned lines already have their own memory from an earlier band and are skipped.
    for (std::size_t i = static_cast<std::size_t>(m_owned); i < m_lines.size(); ++i) {
        Held& h = m_lines[i];
        h.own.reset(new unsigned char[static_cast<std::size_t>(std::max(1L, m_bytes))]);
        std::memcpy(h.own.get(), h.p, static_cast<std::size_t>(m_bytes));
        h.p = h.own.get();
    }
    m_owned = getQueLine();
}

// ---- runner ----

int Det::CEdgeFltRunner::init(const CImg::tagIMGSET& F, const CImg::tagIMGSET& B, const tagOPTION& option)
{
    m_offset = option.duplexOffset;
    m_imgF = F;
    m_imgF.img = nullptr;
    m_imgF.sync = 0;
    m_imgB = B;
    m_imgB.img = nullptr;
    m_imgB.sync = 0;
    m_queRemainImgF.init(F);
    m_queRemainImgB.init(B);
    m_reverse = option.reverse != 0;
    const bool shortWindow = (option.flags & kFlagShortWindow) != 0;
    auto top = [&]() -> CEdgeFlt_ShadowEdge* {
        if (shortWindow)
            return new (std::nothrow) CEdgeFlt_TopShadowEdge2;
        return new (std::nothrow) CEdgeFlt_TopShadowEdge;
    };
    auto bottom = [&]() -> CEdgeFlt_ShadowEdge* {
        if (shortWindow)
            return new (std::nothrow) CEdgeFlt_BtmShadowEdge2;
        return new (std::nothrow) CEdgeFlt_BtmShadowEdge;
    };
    m_fltB.reset(top());
    // Read from its last line up, F meets the bottom shadow first, so the filter for a first run
    // fits; fixEdge turns its line numbers round again.
    m_fltF.reset(m_reverse ? top() : bottom());
    if (!m_fltB || !m_fltF)
        return 0;
    m_fltF->init(F, option.trimDistance);
    // The mirrored rows are in the other image's coordinates, so each is sized from that image.
    m_edgeF.init(B);
    m_edgeB.init(F);
    m_fltB->init(B, option.trimDistance);
    if (option.noiseWindow >= 1)
        m_fltF->m_noise = m_fltB->m_noise = option.noiseWindow;
    // One window serves both queues and covers the larger reach on each side plus the line itself.
    // Top reaches of 0 and 30 with bottom reaches of 30 and 0 give 61 lines.
    m_window = std::max(m_fltF->m_top, m_fltB->m_top) + std::max(m_fltF->m_bottom, m_fltB->m_bottom) + 1;
    m_done = false;
    m_darkF = option.darkThresholdF;
    m_darkB = option.darkThresholdB;
    m_edgeThF = option.edgeThresholdF;
    m_edgeThB = option.edgeThresholdB;
    return 1;
}

void Det::CEdgeFltRunner::runLine(const CImg::tagIMGSET& F, const CImg::tagIMGSET& B)
{
    m_queRemainImgF.push_back(F.img);
    m_queRemainImgB.push_back(B.img);
    if (m_queRemainImgB.getQueLine() < m_window || m_queRemainImgF.getQueLine() < m_window)
        return;
    const long fedB = m_queRemainImgB.fed();
    m_fltB->filterLine(m_queRemainImgB, B.width, fedB - 1 - m_fltB->m_bottom, m_darkB, m_edgeThB);
    const long fedF = m_queRemainImgF.fed();
    m_fltF->filterLine(m_queRemainImgF, F.width, fedF - 1 - m_fltF->m_bottom, m_darkF, m_edgeThF);
    // Dropping one line from each queue leaves the window one short, so the next call fills it and
    // decides one more line per filter.
    m_queRemainImgF.pop_front();
    m_queRemainImgB.pop_front();
}

void Det::CEdgeFltRunner::stackRemainImg()
{
    m_queRemainImgF.stackRemainImg();
    m_queRemainImgB.stackRemainImg();
}

void Det::CEdgeFltRunner::fixEdge()
{
    // A second pass would turn the reversed rows back and shift and resample again.
    if (m_done || !m_fltF || !m_fltB)
        return;
    if (m_reverse)
        m_fltF->inverse(m_queRemainImgF.fed() - 1);
    // Cleaning works in original columns, so it has to come before the resampling below.
    m_fltF->noizegate(m_imgF.xdpi, m_imgF.ydpi);
    m_fltB->noizegate(m_imgB.xdpi, m_imgB.ydpi);
    // Both images are as wide as each other (Initialize refuses others).
    const std::size_t w =
        std::min({m_fltF->m_edge.size(), m_fltB->m_edge.size(), m_edgeF.m_edge.size(), m_edgeB.m_edge.size()});
    for (std::size_t i = 0; i < w; ++i) {
        const int32_t b = m_fltB->m_edge[i];
        const int32_t f = m_fltF->m_edge[i];
        // Columns without an edge are skipped and keep the -1 from init. With 1000 columns and an
        // offset of 20, edge 250 in column 10 of B becomes 230 in column 989; an F edge gains 20
        // instead.
        if (b >= 0)
            m_edgeB.m_edge[w - 1 - i] = static_cast<int32_t>(b - m_offset);
        if (f >= 0)
            m_edgeF.m_edge[w - 1 - i] = static_cast<int32_t>(f + m_offset);
    }
    // Resampling comes last because the mirroring above pairs columns by index and needs the rows
    // at their common original width.
    m_fltB->normalize(m_imgF.xdpi, m_imgF.ydpi);
    m_edgeB.normalize(m_imgF.xdpi, m_imgF.ydpi);
    m_fltF->normalize(m_imgB.xdpi, m_imgB.ydpi);
    m_edgeF.normalize(m_imgB.xdpi, m_imgB.ydpi);
    m_done = true;
}
