/*
 * Sends each band through one library record, m_moire, which keeps the handle, the geometry and
 * the current command between calls. setInfo has to come first, because it fills that record and
 * asks for the handle. The IP calls then only choose a command and share one conversion, which
 * checks the image, lets run size an output and call the library, and swaps the result in. The
 * last band also goes through flush to collect the lines still held, and then the handle is
 * released.
 */
#include "llipm/geometry/ResolutionConvertMoire.h"

#include <cstring>
#include <new>

#include "llipm/framework/ImageCheck.h"

namespace Qor {
namespace LLiPm {

namespace {

constexpr char kName[] = "ResolutionConvert";
// Spare output lines beyond the band's share.
constexpr long kSpareLines = 5;
// Library results that are not plain parameter errors.
constexpr long kMoireResultOk = 0;
constexpr long kMoireResultNoMemory = -2;
constexpr long kMoireResultDebug = -5;

tagIMAGEINFO& Info(CImg& image) { return *static_cast<tagIMAGEINFO*>(image); }

// Views the same record in place instead of copying it, so what the library writes, such as the
// height, lands in the CImg. Both structures must keep the same layout.
tagQORIMAGEINFO* AsQor(tagIMAGEINFO& info) { return reinterpret_cast<tagQORIMAGEINFO*>(&info); }

} // namespace

CResolutionConvertWithReduceMoire::CResolutionConvertWithReduceMoire(ReduceMoireFunc reduce)
    : m_reduce(reduce), m_moire(), m_info()
{}

CResolutionConvertWithReduceMoire::~CResolutionConvertWithReduceMoire() { deleteHandle(); }

const char* CResolutionConvertWithReduceMoire::getName() const { return kName; }

RTN CResolutionConvertWithReduceMoire::CodeOfMoire(long result)
{
    // Codes not listed count as parameter errors; -1, for example, gives RTN_PAR.
    switch (result) {
    case kMoireResultOk: return RTN_OK;
    case kMoireResultNoMemory: return RTN_NOMEM;
    case kMoireResultDebug: return RTN_DEBUG;
    default: return RTN_PAR;
    }
}

void CResolutionConvertWithReduceMoire::deleteHandle()
{
    // Before the first setInfo the record is all zero, so it gets its size here; the destructor
    // can take this path too.
    if (m_moire.ulSize == 0)
        m_moire.ulSize = ::kReduceMoireFilterInfoSize;
    m_moire.ulCommand = ::REDUCEMOIRE_RELEASE;
    m_reduce(nullptr, nullptr, &m_moire);
}

RTN CResolutionConvertWithReduceMoire::setInfo(CImg&, void* record)
{
    if (record == nullptr)
        return RTN_PAR;
    // The size is read on its own first, so a shorter record is refused before 36 bytes are copied
    // from it.
    uint32_t size;
    std::memcpy(&size, record, sizeof(size));
    if (size != kResolutionConvertInfoSize)
        return RTN_PAR;
    std::memcpy(&m_info, record, sizeof(m_info));
    // This must precede the reset below, which clears the handle and would leave nothing to
    // release it by.
    deleteHandle();
    m_moire = ::tagREDUCEMOIREFILTERINFO();
    m_moire.ulSize = ::kReduceMoireFilterInfoSize;
    m_moire.ulCommand = ::REDUCEMOIRE_CREATE;
    m_moire.lOutXResolution = m_info.lNewXResolution;
    m_moire.lOutYResolution = m_info.lNewYResolution;
    m_moire.lOutWidth = m_info.lNewWidth;
    m_moire.lOutHeight = m_info.lNewHeight;
    m_moire.lInXResolution = m_info.lOldXResolution;
    m_moire.lInYResolution = m_info.lOldYResolution;
    m_moire.lInWidth = m_info.lOldWidth;
    m_moire.lInHeight = m_info.lOldHeight;
    // A failed creation shows at the first conversion (no handle).
    m_reduce(nullptr, nullptr, &m_moire);
    return RTN_OK;
}

RTN CResolutionConvertWithReduceMoire::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }
RTN CResolutionConvertWithReduceMoire::setInfoMiddle(CImg&, void*) { return RTN_OK; }
RTN CResolutionConvertWithReduceMoire::setInfoLast(CImg&, void*) { return RTN_OK; }

RTN CResolutionConvertWithReduceMoire::IP(CImg& image)
{
    m_moire.ulCommand = ::REDUCEMOIRE_PAGE;
    const RTN rc = ResolutionConvertWithReduceMoire(image);
    deleteHandle();
    return rc;
}

RTN CResolutionConvertWithReduceMoire::IPFirst(CImg& image)
{
    // Kept for flush, which needs the page's format at the last band, when the image may already
    // have been emptied by the conversion.
    m_nSpp = Info(image).lSpp;
    m_nBps = Info(image).lBps;
    m_moire.ulCommand = ::REDUCEMOIRE_FIRST;
    return ResolutionConvertWithReduceMoire(image);
}

RTN CResolutionConvertWithReduceMoire::IPMiddle(CImg& image)
{
    m_moire.ulCommand = ::REDUCEMOIRE_NEXT;
    return ResolutionConvertWithReduceMoire(image);
}

RTN CResolutionConvertWithReduceMoire::IPLast(CImg& image)
{
    m_moire.ulCommand = ::REDUCEMOIRE_NEXT;
    RTN rc = ResolutionConvertWithReduceMoire(image);
    // The end call follows only a good last band, while the handle is released either way.
    if (rc == RTN_OK)
        rc = flush(image);
    deleteHandle();
    return rc;
}

RTN CResolutionConvertWithReduceMoire::run(CImg& out, tagIMAGEINFO& source, long sourceLines)
{
    // The old height is the divisor below, and the new width sets the line size.
    if (m_info.lOldHeight <= 0 || m_info.lNewWidth <= 0)
        return RTN_PAR;
    // Room for this band's share and for the lines held before it.
    const long long share =
        (static_cast<long long>(sourceLines) + m_moire.lRestLines) * m_info.lNewHeight / m_info.lOldHeight +
        kSpareLines;
    // Dividing the limit by the line size keeps share * sync within 31 bits without forming the
    // product. For the share itself, 100 source lines plus 4 held ones, going from 3000 to 2000
    // lines, give 69 + 5 = 74.
    const long sync = CImg::calcMinSync(m_info.lNewWidth, source.lBps, source.lSpp, IMG_ORDER_PIXEL);
    if (sync <= 0 || share > 0x7fffffffLL / sync)
        return RTN_PAR;
    if (!out.createImg(source.lXpos, source.lYpos, m_info.lNewWidth, static_cast<long>(share), sync, source.lBps,
                       source.lSpp, IMG_ORDER_PIXEL, m_info.lNewXResolution, m_info.lNewYResolution))
        return RTN_PAR;
    if (out.isNull())
        return RTN_NOMEM;
    const RTN rc = CodeOfMoire(m_reduce(AsQor(Info(out)), AsQor(source), &m_moire));
    if (rc != RTN_OK)
        return rc;
    // Read again after the call, because the library replaces the allocated height with the number
    // of lines it wrote.
    const long lines = Info(out).lHeight;
    // More lines than the output holds: what came back is not a page.
    if (lines > share)
        return RTN_DEBUG;
    // No lines is a valid result: the null output tells the callers that nothing came out yet.
    if (lines <= 0)
        out.deleteImg();
    else
        Info(out).tImageSize = static_cast<unsigned long>(lines * sync);
    return RTN_OK;
}

RTN CResolutionConvertWithReduceMoire::ResolutionConvertWithReduceMoire(CImg& image)
{
    // An empty band is no error; at the last band, flush can still fill it with the held lines.
    if (image.isNull())
        return RTN_OK;
    tagIMAGEINFO& in = Info(image);
    if (in.lBps != 8 || (in.lSpp != 1 && in.ulRGBOrder != IMG_ORDER_PIXEL))
        return RTN_NOSPT;
    const RTN checked = CheckImage(image, {{8, 1, IMG_ORDER_PIXEL}, {8, 3, IMG_ORDER_PIXEL}});
    if (checked != RTN_OK)
        return checked;
    // Only the resolutions are compared, not the widths or heights; on a match the library is not
    // called.
    if (in.lXResolution == m_info.lNewXResolution && in.lYResolution == m_info.lNewYResolution)
        return RTN_OK;
    // Converting into a separate image leaves the caller's band unchanged when run fails.
    CImg out;
    const RTN rc = run(out, in, in.lHeight);
    if (rc != RTN_OK)
        return rc;
    if (out.isNull())
        image.deleteImg();
    else
        image.attachImg(out);
    return RTN_OK;
}

RTN CResolutionConvertWithReduceMoire::flush(CImg& band)
{
    // m_nBps is set by IPFirst alone, so without a first band of 8 bits there is nothing to ask
    // for.
    if (m_nBps != 8 || m_moire.hReduceMoire == nullptr)
        return RTN_OK;
    // The end call brings no source lines: the library repeats the page's
    // last line to release the ones it holds.
    tagIMAGEINFO none = {};
    // The height stays 0, but depth and samples must be real, since run allocates the output from
    // them.
    none.ulSize = sizeof(none);
    none.lWidth = m_info.lOldWidth;
    none.lBps = m_nBps;
    none.lSpp = m_nSpp;
    none.lXResolution = m_info.lOldXResolution;
    none.lYResolution = m_info.lOldYResolution;
    m_moire.ulCommand = ::REDUCEMOIRE_END;
    CImg tail;
    const RTN rc = run(tail, none, 0);
    if (rc != RTN_OK || tail.isNull())
        return rc;
    // The last band may itself have produced no lines, in which case the tail becomes the band.
    if (band.isNull()) {
        band.attachImg(tail);
        return RTN_OK;
    }
    // Join into a new image so that the band survives a failed allocation.
    CImg joined(band);
    if (joined.isNull() || !joined.appendImg(tail) || joined.isNull())
        return RTN_NOMEM;
    band.attachImg(joined);
    return RTN_OK;
}

} // namespace LLiPm
} // namespace Qor
