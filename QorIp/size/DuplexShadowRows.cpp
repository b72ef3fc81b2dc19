// The shadow-edge rows of the two-sided size detector, their filters and
// the runner that feeds both images' lines through them.
#include <algorithm>
#include <climits>

#include "QorIp/size/DetectSizeWithDuplex.h"
#include "QorIp/detect/EdgeProfile.h"
#include "QorIp/size/ShadowEdgeKit.h"
#include "QorIp/detect/SizeDetectMath.h"

using Det = CDetectSizeWithDuplex;
using Qor::Ip::Clamp32;

namespace {

// Finds shadow edges on both page sides in one pass and gives each image a lead and a trail row.
// The runner's init comes first, runLine then feeds one line of A and one of B at a time, and
// fixEdge ends the pass by cleaning, mirroring and rescaling the rows. The bottom filter reads A
// and the top filter reads B; each result is also carried over to the other image. Rows hold one
// line number per column, negative for no edge.
constexpr long kFiveMmTenths = 50; // 5 mm in tenths of a millimetre
constexpr long kTenthsPerInch = 254;

} // namespace

// ---- rows ----

void Det::CEdge::normalize(long xdpi, long ydpi)
{
    if (xdpi < 1 || ydpi < 1 || xdpi == ydpi)
        return;
    if (ydpi < xdpi) {
        CDetectSizeWithDuplex2::CEdge::normalize(xdpi, ydpi);
        return;
    }
    // Only ydpi above xdpi gets here; negative entries mean no edge and are left unscaled.
    for (int32_t& v : m_edge)
        if (v >= 0)
            v = Qor::Ip::Scale(v, xdpi, ydpi);
}

void Det::CEdgeFlt::init(const CImg::tagIMGSET& set)
{
    CEdge::init(set);
    Qor::Ip::InitShadowGrid(*this, set);
}

void Det::CEdgeFlt::noizegate(long xdpi, long /*ydpi*/)
{
    // The limit is 5 mm counted in columns: 300 dpi gives 300 * 50 / 254 = 59.
    filtering_edge_data(m_edge.data(), static_cast<uint32_t>(m_edge.size()),
                        static_cast<int32_t>(xdpi * kFiveMmTenths / kTenthsPerInch));
}

void Det::CEdgeFlt_ShadowEdge::init(const CImg::tagIMGSET& set, long trimMillimetres)
{
    CEdgeFlt::init(set);
    // Formed in 128 bits so that a huge trim length cannot overflow before the clamp. 5 mm at 300
    // dpi gives 59; a negative length becomes 0, which turns trimming off.
    const __int128 trim = static_cast<__int128>(trimMillimetres) * set.ydpi * 10 / kTenthsPerInch;
    m_trim = static_cast<long>(std::clamp<__int128>(trim, 0, INT32_MAX));
}

void Det::CEdgeFlt_ShadowEdge::trim(bool rising)
{
    Qor::Ip::TrimShadowEnds(m_edge, getLeftEdge(), getRightEdge(), m_trim, rising, true);
}

void Det::CEdgeFlt_ShadowEdge::clean(bool rising, long xdpi)
{
    CEdgeFlt::noizegate(xdpi, 0);
    trim(rising);
    // The ends are read after trimming, since trim may have cleared outer columns.
    const long l = getLeftEdge();
    const long r = getRightEdge();
    if (0 <= l && l < r)
        revise_median(m_edge.data() + l, static_cast<int32_t>(r - l),
                      get_median_range(static_cast<int32_t>(std::min<long>(xdpi, INT32_MAX))));
}

void Det::CEdgeFlt_TopShadowEdge::noizegate(long xdpi, long /*ydpi*/) { clean(true, xdpi); }

void Det::CEdgeFlt_BtmShadowEdge::noizegate(long xdpi, long /*ydpi*/) { clean(false, xdpi); }

void Det::CEdgeFlt_TopShadowEdge::filter(CImgLineBuffer& buf, long width, long y, long darkness, long contrast)
{
    Qor::Ip::ScanTopShadow(m_edge.data(), m_run.data(), buf.line(y - 1), buf.line(y), buf.line(y - m_top), buf.step(),
                           width, y, darkness, contrast);
}

void Det::CEdgeFlt_BtmShadowEdge::filter(CImgLineBuffer& buf, long width, long y, long darkness, long contrast)
{
    Qor::Ip::ScanBtmShadow(m_edge.data(), m_run.data(), buf.line(y), buf.line(y + 1), buf.line(y + m_bottom),
                           buf.step(), width, y, darkness, contrast);
}

// ---- runner ----

void Det::CEdgeFltRunner::init(const CImg::tagIMGSET& A, const CImg::tagIMGSET& B, const tagOPTION& option)
{
    m_imgA = A;
    m_imgA.img = nullptr;
    m_imgA.sync = 0;
    m_imgB = B;
    m_imgB.img = nullptr;
    m_imgB.sync = 0;
    m_queRemainImgF.init(A);
    m_queRemainImgB.init(B);
    m_fltTop.init(B, option.trimLength);
    m_fltBtm.init(A, option.trimLength);
    m_edgeBTrail.init(B);
    m_edgeALead.init(A);
    m_offset = option.sideOffset;
    m_darkTop = option.topDarkness;
    m_darkBtm = option.btmDarkness;
    m_contrastTop = option.topContrast;
    m_contrastBtm = option.btmContrast;
    // Lines to hold before filtering: the furthest reaches up and down plus the line itself, so
    // reaches of 4 and 4 need 9.
    m_needed = std::max(m_fltTop.m_top, m_fltBtm.m_top) + std::max(m_fltTop.m_bottom, m_fltBtm.m_bottom) + 1;
    m_fixed = false;
}

void Det::CEdgeFltRunner::runLine(const CImg::tagIMGSET& A, const CImg::tagIMGSET& B)
{
    m_queRemainImgF.push_back(A.img);
    m_queRemainImgB.push_back(B.img);
    if (m_queRemainImgF.getQueLine() < m_needed)
        return;
    const long newest = m_queRemainImgF.fed() - 1;
    // The bottom filter looks m_bottom lines ahead, so it runs that far behind the newest line;
    // the top filter only looks back and can run on the newest.
    m_fltBtm.filter(m_queRemainImgF, m_imgA.width, newest - m_fltBtm.m_bottom, m_darkBtm, m_contrastBtm);
    m_fltTop.filter(m_queRemainImgB, m_imgB.width, newest, m_darkTop, m_contrastTop);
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
    // A second pass would filter and rescale rows that are already final.
    if (m_fixed)
        return;
    m_fltTop.noizegate(m_imgB.xdpi, m_imgB.ydpi);
    m_fltBtm.noizegate(m_imgA.xdpi, m_imgA.ydpi);
    // Both images are as wide as each other (Initialize refuses others).
    const std::size_t w = std::min(
        {m_fltTop.m_edge.size(), m_fltBtm.m_edge.size(), m_edgeALead.m_edge.size(), m_edgeBTrail.m_edge.size()});
    // The sides are mirrored, so column i lands in w - 1 - i: with w 1000 and offset 8, top edge
    // 120 in column 10 becomes 112 in column 989. Columns without an edge leave the target entry
    // as it was.
    for (std::size_t i = 0; i < w; ++i) {
        const int32_t lead = m_fltTop.m_edge[i];
        const int32_t trail = m_fltBtm.m_edge[i];
        if (lead >= 0)
            m_edgeALead.m_edge[w - 1 - i] = Clamp32(static_cast<int64_t>(lead) - m_offset);
        if (trail >= 0)
            m_edgeBTrail.m_edge[w - 1 - i] = Clamp32(static_cast<int64_t>(trail) + m_offset);
    }
    // Scaling comes after mirroring because the copies and the offset are in unscaled lines;
    // scaling first would scale the copied values twice.
    m_fltTop.normalize(m_imgB.xdpi, m_imgB.ydpi);
    m_edgeBTrail.normalize(m_imgB.xdpi, m_imgB.ydpi);
    m_edgeALead.normalize(m_imgA.xdpi, m_imgA.ydpi);
    m_fltBtm.normalize(m_imgA.xdpi, m_imgA.ydpi);
    m_fixed = true;
}
