/*
 * Corrects colour gaps in 8-bit pixel-order images through the library's ColorGapCorrect, as a
 * whole page or band by band. For bands, setInfo has to come first because it clears the
 * remembered band state; IPFirst then drops any old library handle, and each band call passes the
 * handle and the count of held-back lines on to the next. The library may hold lines back, so a
 * band can return shorter or empty, and the last one longer. IP does its page in a single call
 * without that band state.
 */
#include "llipm/filters/ColorGapCorrect.h"

#include <cstring>
#include <new>

#include "llipm/framework/ImageCheck.h"
#include "llipm/framework/QorImageRecord.h"

namespace Qor {
namespace LLiPm {

namespace {

constexpr char kName[] = "ColorGapCorrect";
constexpr long kColorBits = 8;
constexpr long kColorSamples = 3;
constexpr long kLibraryOk = 0;

tagIMAGEINFO& Info(CImg& image) { return *static_cast<tagIMAGEINFO*>(image); }

// The corrector's parameter sets for whole pages, p1 to p13.
constexpr tagGAPPARAM kGapParam150 = {kGapParamSize, 104, 144, 152, 88, 64, 144, 152, 80, 56, 144, 160, 64, 96};
constexpr tagGAPPARAM kGapParam200 = {kGapParamSize, 96, 136, 144, 88, 64, 136, 144, 80, 56, 144, 160, 64, 96};
constexpr tagGAPPARAM kGapParam300 = {kGapParamSize, 84, 116, 116, 88, 64, 100, 116, 80, 56, 128, 160, 72, 92};
constexpr tagGAPPARAM kGapParam600 = {kGapParamSize, 84, 116, 116, 88, 64, 100, 108, 80, 48, 128, 160, 72, 92};

struct GapParamAt {
    long dpi;
    const tagGAPPARAM* param;
};
// Resolutions are matched exactly, and 400 shares the set of 150. For one not listed GapParamFor
// returns null and IP passes the library no set.
constexpr GapParamAt kGapParams[] = {
    {150, &kGapParam150}, {200, &kGapParam200}, {300, &kGapParam300}, {400, &kGapParam150}, {600, &kGapParam600},
};

bool IsPixelColor(const tagIMAGEINFO& info) { return info.lSpp == kColorSamples && info.ulRGBOrder == IMG_ORDER_PIXEL; }

RTN CheckColor(const CImg& image) { return CheckImage(image, {{kColorBits, kColorSamples, IMG_ORDER_PIXEL}}); }

// The first lines of from (a record whose buffer holds them) as a new image
// that replaces band.
RTN KeepLines(CImg& band, const tagIMAGEINFO& from, long lines)
{
    // The copy takes over the row step of from, so its rows lie at the same offsets and one memcpy
    // moves them all. from may describe band itself, which is why band is replaced only after the
    // copy.
    CImg kept;
    if (!kept.createImg(from.lXpos, from.lYpos, from.lWidth, lines, from.lSync, from.lBps, from.lSpp, from.ulRGBOrder,
                        from.lXResolution, from.lYResolution))
        return RTN_PAR;
    if (kept.isNull())
        return RTN_NOMEM;
    std::memcpy(Info(kept).lpImage, from.lpImage, Info(kept).tImageSize);
    band.attachImg(kept);
    return RTN_OK;
}

} // namespace

CColorGapCorrect::CColorGapCorrect() : m_info(), m_pHandle(nullptr), m_band() { m_band.ulSize = kQorImageInfoSize; }

CColorGapCorrect::~CColorGapCorrect() { releaseHandle(); }

const char* CColorGapCorrect::getName() const { return kName; }

const tagGAPPARAM* CColorGapCorrect::GapParamFor(long yResolution)
{
    for (const GapParamAt& at : kGapParams)
        if (at.dpi == yResolution)
            return at.param;
    return nullptr;
}

void CColorGapCorrect::releaseHandle()
{
    if (m_pHandle == nullptr)
        return;
    COLORGAPINFO info{};
    info.ulSize = kColorGapInfoSize;
    info.pHandle = m_pHandle;
    ::ReleaseColorGapHandle(&info);
    // The library's handle field is taken back, so the member follows whatever the release left
    // there.
    m_pHandle = info.pHandle;
}

RTN CColorGapCorrect::setInfo(CImg&, void* record)
{
    if (record == nullptr)
        return RTN_PAR;
    uint32_t size;
    std::memcpy(&size, record, sizeof(size));
    if (size != kColorGapCorrectInfoSize)
        return RTN_PAR;
    std::memcpy(&m_info, record, sizeof(m_info));
    // Forgets the lines held back for an earlier page; IPFirst does not reset this count itself.
    m_band = tagIMAGEINFO();
    m_band.ulSize = kQorImageInfoSize;
    return RTN_OK;
}

RTN CColorGapCorrect::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }
RTN CColorGapCorrect::setInfoMiddle(CImg&, void*) { return RTN_OK; }
RTN CColorGapCorrect::setInfoLast(CImg&, void*) { return RTN_OK; }

RTN CColorGapCorrect::IP(CImg& page)
{
    // Done before the checks, so even an empty or refused page ends a band run that was still
    // open.
    releaseHandle();
    if (page.isNull())
        return RTN_OK;
    if (!IsPixelColor(Info(page)))
        return RTN_NOSPT;
    if (CheckColor(page) != RTN_OK)
        return RTN_PAR;

    // param is declared out here because info points to it until the library call has returned.
    tagGAPPARAM param{};
    COLORGAPINFO info{};
    info.ulSize = kColorGapInfoSize;
    info.bLastBand = 1;
    info.ulLightOrder = m_info.ulLightOrder;
    if (const tagGAPPARAM* set = GapParamFor(Info(page).lYResolution)) {
        param = *set;
        info.pGapParam = &param;
    }
    tagQORIMAGEINFO dst = QorRecordOf(page);
    tagQORIMAGEINFO src = dst;
    const long rc = ::ColorGapCorrect(&dst, &src, &info);
    // The handle is stored before the result is looked at, so it can still be released after a
    // failure.
    m_pHandle = info.pHandle;
    return rc == kLibraryOk ? RTN_OK : RTN_PAR;
}

RTN CColorGapCorrect::IPFirst(CImg& band)
{
    releaseHandle();
    return CorrectColorGap(band, false);
}

RTN CColorGapCorrect::IPMiddle(CImg& band) { return CorrectColorGap(band, false); }

RTN CColorGapCorrect::IPLast(CImg& band) { return CorrectColorGap(band, true); }

RTN CColorGapCorrect::CorrectColorGap(CImg& band, bool last)
{
    // An empty band is accepted only as the last one, where it serves to fetch the lines still
    // held back.
    const bool empty = band.isNull();
    if (empty ? !last : !IsPixelColor(Info(band)))
        return RTN_NOSPT;
    if (!empty && CheckColor(band) != RTN_OK)
        return RTN_PAR;

    // The last band goes into an image with room for the held-back lines;
    // the others are corrected in place.
    CImg out;
    if (last) {
        // The band's own format (an empty band has none: the page's).
        const tagIMAGEINFO& format = empty ? m_band : Info(band);
        // A last band of 100 lines with 12 held back needs room for 112; an empty one needs room
        // for the 12 alone.
        const long lines = (empty ? 0 : format.lHeight) + m_band.lHeight;
        try {
            if (!out.createImg(format.lWidth, lines, format.lBps, format.lSpp, format.ulRGBOrder, format.lXResolution,
                               format.lYResolution))
                return RTN_PAR;
        } catch (const std::bad_alloc&) {
            return RTN_NOMEM;
        }
        if (out.isNull())
            return RTN_NOMEM;
    }

    tagQORIMAGEINFO src = QorRecordOf(band);
    tagQORIMAGEINFO dst = last ? QorRecordOf(out) : src;
    COLORGAPINFO info{};
    info.ulSize = kColorGapInfoSize;
    info.bLastBand = last ? 1 : 0;
    info.lDelayLines = m_band.lHeight;
    info.pHandle = m_pHandle;
    info.ulLightOrder = m_info.ulLightOrder;
    const long rc = ::ColorGapCorrect(&dst, &src, &info);
    m_pHandle = info.pHandle;
    // The format is remembered for a last band that comes empty. lHeight is left out here because
    // in m_band it counts the held-back lines, not the height of a band.
    if (!empty) {
        const tagIMAGEINFO& from = Info(band);
        m_band.lWidth = from.lWidth;
        m_band.lBps = from.lBps;
        m_band.lSpp = from.lSpp;
        m_band.ulRGBOrder = from.ulRGBOrder;
        m_band.lXResolution = from.lXResolution;
        m_band.lYResolution = from.lYResolution;
    }
    m_band.lHeight = info.lDelayLines;
    if (rc != kLibraryOk)
        return RTN_PAR; // nothing was written: the band stays as it came

    // Replace the band by the lines written: none while the corrector holds
    // every line so far, fewer than came at the first band, more at the last.
    const long written = dst.lHeight;
    if (written <= 0) {
        band.deleteImg();
        return RTN_OK;
    }
    if (last) {
        // When out is filled exactly it is handed over without a copy; otherwise its unused lines
        // are cut off.
        if (written == Info(out).lHeight) {
            band.attachImg(out);
            return RTN_OK;
        }
        return KeepLines(band, Info(out), written);
    }
    if (written == Info(band).lHeight)
        return RTN_OK;
    return KeepLines(band, Info(band), written);
}

} // namespace LLiPm
} // namespace Qor
