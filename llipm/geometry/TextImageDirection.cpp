/*
 * Takes a whole page through an open, run and close sequence that reads no page content and sets
 * the angle to 0. setInfo must first supply a nonzero language, which openLibrary checks and
 * copies as the mark of an open session; closeLibrary clears that mark.
 */
#include "llipm/geometry/TextImageDirection.h"

#include <cstring>

#include "QorIp/core/QorLogger.h"

namespace Qor {
namespace LLiPm {

namespace {
constexpr char kName[] = "TextImageDirection";
constexpr uint32_t kNoLanguage = 0;
} // namespace

CTextImageDirection::CTextImageDirection(const char*) : m_info(), m_nDeg(0), m_openLang(kNoLanguage), m_openCodePage(0)
{}

CTextImageDirection::~CTextImageDirection() { closeLibrary(); }

const char* CTextImageDirection::getName() const { return kName; }

RTN CTextImageDirection::setInfo(CImg&, void* record)
{
    if (record == nullptr)
        return RTN_PAR;
    tagTEXTIMAGEDIRECTIONINFO info;
    // Only the size field is read until it proves right, since a record of another kind may be
    // shorter. memcpy also asks no alignment of the caller's pointer.
    std::memcpy(&info.ulSize, record, sizeof(info.ulSize));
    if (info.ulSize != kTextImageDirectionInfoSize)
        return RTN_PAR;
    std::memcpy(&info, record, sizeof(info));
    m_info.ulSize = kTextImageDirectionInfoSize;
    m_info.tidlang = info.tidlang;
    m_info.tidcodepage = info.tidcodepage;
    // An angle in the caller's record is dropped; degree() reads m_nDeg instead.
    m_info.nDeg = 0;
    return RTN_OK;
}

RTN CTextImageDirection::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }
RTN CTextImageDirection::setInfoMiddle(CImg&, void*) { return RTN_OK; }
RTN CTextImageDirection::setInfoLast(CImg&, void*) { return RTN_OK; }

RTN CTextImageDirection::IP(CImg& image) { return TextImageDirection(image); }
RTN CTextImageDirection::IPFirst(CImg&) { return RTN_NOSPT; }
RTN CTextImageDirection::IPMiddle(CImg&) { return RTN_NOSPT; }
RTN CTextImageDirection::IPLast(CImg&) { return RTN_NOSPT; }

RTN CTextImageDirection::TextImageDirection(CImg& page)
{
    RTN rc = openLibrary();
    if (rc == RTN_OK)
        rc = execLibrary(page);
    // This also follows a failed open, when m_openLang is still unset and there is nothing to
    // undo. An earlier failure takes precedence over the close result.
    const RTN closed = closeLibrary();
    return rc != RTN_OK ? rc : closed;
}

RTN CTextImageDirection::openLibrary()
{
    if (m_info.tidlang == kNoLanguage)
        return RTN_PAR;
    QorLogger::writeLog("CTextImageDirection::openLibrary() Danfe is not linked at this build");
    m_openLang = m_info.tidlang;
    m_openCodePage = m_info.tidcodepage;
    return RTN_OK;
}

RTN CTextImageDirection::execLibrary(CImg&)
{
    m_nDeg = 0;
    return RTN_OK;
}

RTN CTextImageDirection::closeLibrary()
{
    // Makes a repeated close harmless, such as the destructor's after a finished run.
    if (m_openLang != kNoLanguage) {
        m_openLang = kNoLanguage;
        m_openCodePage = 0;
    }
    return RTN_OK;
}

int CTextImageDirection::dispatchError(int) { return 0; }
int CTextImageDirection::dispatchWarning(int) { return 0; }

} // namespace LLiPm
} // namespace Qor
