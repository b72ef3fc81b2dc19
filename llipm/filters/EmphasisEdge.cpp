/*
 * Runs the library's edge functions over a page, whole or band by band. setInfo stores the
 * settings and makes the library object in m_edge; IP then does a whole page, while the band calls
 * start, continue and finish on that same object. The start notes the band's geometry and how many
 * lines are held back, and the finish sizes a longer last band from both. Success at the end of a
 * page releases the object, so setInfo makes another for the next page.
 */
#include "llipm/filters/EmphasisEdge.h"

#include <cstring>
#include <new>

#include "llipm/framework/ImageCheck.h"
#include "llipm/framework/QorImageRecord.h"

namespace Qor {
namespace LLiPm {

namespace {

constexpr char kName[] = "EmphasisEdge";
constexpr long kGrayBits = 8;
constexpr long kColorSamples = 3;
constexpr long kLibraryOk = 0;

tagIMAGEINFO& Info(CImg& image) { return *static_cast<tagIMAGEINFO*>(image); }

RTN CheckEdgeImage(const CImg& image)
{
    return CheckImage(image, {{kGrayBits, 1, IMG_ORDER_PIXEL},
                              {kGrayBits, kColorSamples, IMG_ORDER_PIXEL},
                              {kGrayBits, kColorSamples, IMG_ORDER_LINE}});
}

// The library's records hold the image's lines; write its new height back.
void TakeHeight(CImg& image, const tagQORIMAGEINFO& record) { Info(image).lHeight = record.lHeight; }

} // namespace

CEmphasisEdge::CEmphasisEdge() : m_info(), m_edge(), m_first(), m_held(0), m_started(false) {}

CEmphasisEdge::~CEmphasisEdge() { releaseHandle(); }

const char* CEmphasisEdge::getName() const { return kName; }

// A fresh m_edge has size 0 and a null handle, so nothing is released then. Clearing the handle
// keeps a later call, such as the destructor's, from releasing it twice.
void CEmphasisEdge::releaseHandle()
{
    if (m_edge.ulSize >= ::kEdgeInfoHandleSize && m_edge.hEdgeFunc != nullptr)
        ::ReleaseEdgeFuncHandle(&m_edge);
    m_edge.hEdgeFunc = nullptr;
}

// Wipes the whole record, handle included, so an object still held must be released first, as
// createEmphasisEdgeHandle does.
void CEmphasisEdge::setEmphasisEdgeHandleInfo(long kind, unsigned long function)
{
    m_edge = tagEDGEINFO();
    m_edge.ulSize = ::kEdgeInfoHandleSize;
    m_edge.ulFunction = function;
    m_edge.lLinesDone = 0;
    m_edge.lImageKind = kind;
    m_edge.ucUseParameter = m_info.ucUseParameter;
    if (m_info.ucUseParameter != 0) {
        m_edge.ulSize = ::kEdgeInfoParamSize;
        m_edge.lThreshold1 = m_info.lThreshold1;
        m_edge.lMultiplier1 = m_info.lMultiplier1;
        m_edge.lDivisor1 = m_info.lDivisor1;
        m_edge.lThreshold2 = m_info.lThreshold2;
        m_edge.lMultiplier2 = m_info.lMultiplier2;
        m_edge.lDivisor2 = m_info.lDivisor2;
    }
}

RTN CEmphasisEdge::createEmphasisEdgeHandle(CImg& image)
{
    releaseHandle();
    const tagIMAGEINFO& info = Info(image);
    long kind = info.lSpp;
    unsigned long function = m_info.ulLevel;
    // Gray and line-order colour pass their sample count, 1 or 3, as the kind and the level
    // unchanged; pixel-order colour has its own kind and shifted functions, so level 2 becomes
    // 514.
    if (info.lSpp == kColorSamples && info.ulRGBOrder == IMG_ORDER_PIXEL) {
        kind = ::EDGE_KIND_PIXEL_COLOR;
        function += kPixelColorFunction;
    }
    setEmphasisEdgeHandleInfo(kind, function);
    if (::CreateEdgeFuncHandle(&m_edge) == nullptr)
        return RTN_NOMEM;
    return RTN_OK;
}

RTN CEmphasisEdge::setInfo(CImg& image, void* record)
{
    if (record == nullptr)
        return RTN_PAR;
    INFO info;
    // Reads just the first twelve bytes until the size is known to match; copying all 44 at once
    // could run past a shorter record.
    std::memcpy(&info.ulReserved1, record, 3 * sizeof(uint32_t));
    if (info.ulSize != kInfoSize)
        return RTN_PAR;
    std::memcpy(&info, record, sizeof(info));
    if (info.ulLevel == 0)
        return RTN_PAR;
    if (!image.isNull() && CheckEdgeImage(image) != RTN_OK)
        return RTN_PAR;
    // Members change only from here on, so a refused record leaves the settings and object in use.
    // A null image stores the settings without making an object.
    releaseHandle();
    m_info = info;
    m_held = 0;
    m_started = false;
    m_first = tagIMAGEINFO();
    if (image.isNull())
        return RTN_OK;
    return createEmphasisEdgeHandle(image);
}

RTN CEmphasisEdge::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }
RTN CEmphasisEdge::setInfoMiddle(CImg&, void*) { return RTN_OK; }
RTN CEmphasisEdge::setInfoLast(CImg&, void*) { return RTN_OK; }

RTN CEmphasisEdge::IP(CImg& image) { return EmphasisEdge(image); }
RTN CEmphasisEdge::IPFirst(CImg& image) { return EmphasisEdgeStart(image); }

// An empty first band returns before m_started is set, so the first band with lines can arrive
// here and must then start the page.
RTN CEmphasisEdge::IPMiddle(CImg& image) { return m_started ? EmphasisEdgeCont(image) : EmphasisEdgeStart(image); }

RTN CEmphasisEdge::IPLast(CImg& image) { return m_started ? EmphasisEdgeFinish(image) : EmphasisEdge(image); }

RTN CEmphasisEdge::EmphasisEdge(CImg& image)
{
    if (image.isNull()) {
        releaseHandle();
        return RTN_OK;
    }
    if (CheckEdgeImage(image) != RTN_OK)
        return RTN_PAR;
    tagQORIMAGEINFO record = QorRecordOf(image);
    if (::EdgeFuncEx(&record, &record, &m_edge) != kLibraryOk)
        return RTN_PAR;
    releaseHandle();
    return RTN_OK;
}

// The shorter image keeps the band's line pitch and sample layout, so its lines are a prefix of
// the band's buffer and one copy moves them. lines must not exceed the band's height.
RTN CEmphasisEdge::keepLines(CImg& image, long lines)
{
    const tagIMAGEINFO& info = Info(image);
    CImg kept;
    if (!kept.createImg(info.lWidth, lines, info.lSync, info.lBps, info.lSpp, info.ulRGBOrder, info.lXResolution,
                        info.lYResolution))
        return RTN_PAR;
    if (kept.isNull())
        return RTN_NOMEM;
    std::memcpy(Info(kept).lpImage, info.lpImage, Info(kept).tImageSize);
    image.attachImg(kept);
    return RTN_OK;
}

RTN CEmphasisEdge::EmphasisEdgeStart(CImg& image)
{
    if (image.isNull())
        return RTN_OK;
    if (CheckEdgeImage(image) != RTN_OK)
        return RTN_PAR;
    tagQORIMAGEINFO record = QorRecordOf(image);
    if (::EdgeFuncStartEx(&record, &record, &m_edge) != kLibraryOk)
        return RTN_PAR;
    m_started = true;
    // The last band may be empty, so the finish takes width and format from this copy; the pointer
    // is dropped because only the geometry is wanted.
    m_first = Info(image);
    m_first.lpImage = nullptr;
    const long height = Info(image).lHeight;
    const long produced = record.lHeight;
    // The library leaves the lines it finished in the record's height: 100 in and 98 out means 2
    // held.
    m_held = height - produced;
    if (m_held <= 0) {
        m_held = 0;
        return RTN_OK;
    }
    if (produced <= 0) {
        // Every line is held: the band comes back empty.
        image.deleteImg();
        return RTN_OK;
    }
    return keepLines(image, produced);
}

RTN CEmphasisEdge::EmphasisEdgeCont(CImg& image)
{
    if (image.isNull())
        return RTN_OK;
    if (CheckEdgeImage(image) != RTN_OK)
        return RTN_PAR;
    tagQORIMAGEINFO record = QorRecordOf(image);
    if (::EdgeFuncContEx(&record, &record, &m_edge) != kLibraryOk)
        return RTN_PAR;
    TakeHeight(image, record);
    return RTN_OK;
}

RTN CEmphasisEdge::EmphasisEdgeFinish(CImg& image)
{
    if (!image.isNull() && CheckEdgeImage(image) != RTN_OK)
        return RTN_PAR;
    if (m_held > 0) {
        // The held lines need more room than the band has, so the output is a new image: 50 lines
        // with 2 held make 52. An empty band yields the held lines alone.
        const long bandLines = image.isNull() ? 0 : Info(image).lHeight;
        CImg out;
        if (!out.createImg(m_first.lWidth, bandLines + m_held, m_first.lSync, m_first.lBps, m_first.lSpp,
                           m_first.ulRGBOrder, m_first.lXResolution, m_first.lYResolution))
            return RTN_PAR;
        if (out.isNull())
            return RTN_NOMEM;
        tagQORIMAGEINFO dst = QorRecordOf(out);
        tagQORIMAGEINFO src = QorRecordOf(image);
        if (::EdgeFuncFinishEx(&dst, image.isNull() ? nullptr : &src, &m_edge) != kLibraryOk)
            return RTN_PAR; // the object stays for another try
        image.attachImg(out);
        m_held = 0;
        releaseHandle();
        return RTN_OK;
    }
    // With nothing held the result fits the band in place; an empty band then only needs the
    // object released.
    if (!image.isNull()) {
        tagQORIMAGEINFO record = QorRecordOf(image);
        if (::EdgeFuncFinishEx(&record, &record, &m_edge) != kLibraryOk)
            return RTN_PAR;
    }
    releaseHandle();
    return RTN_OK;
}

} // namespace LLiPm
} // namespace Qor
