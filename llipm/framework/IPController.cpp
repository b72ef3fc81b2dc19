/*
 * Drives one filter through a page's bands, turning each call's state into the filter's
 * whole-page, first, middle or last calls. execIP builds a short-lived BandStep for each call;
 * what must outlast the call, the first-band flag and the gathered bands, stays in the controller
 * and is reached by reference. Bands of one page must therefore go through the same controller in
 * order, and the last call rearms it for the next page.
 */
#include "llipm/framework/IPController.h"

#include "QorIp/core/QorLogger.h"

namespace Qor {
namespace LLiPm {

CIPControllerBase::CIPControllerBase() : m_nMode(IP_MODE_BANDS), m_bFirst(true) {}

CIPControllerBase::~CIPControllerBase() { clear(); }

void CIPControllerBase::clear()
{
    m_pFilter.reset();
    m_imgList.PopAll();
}

void CIPControllerBase::adopt(std::unique_ptr<CIPBase> filter, long mode)
{
    // Bands already gathered are not dropped here; the raised flag makes the next middle or last
    // call drop them.
    m_pFilter = std::move(filter);
    m_nMode = mode;
    m_bFirst = true;
}

namespace {

const char* const kNoFilterName = "(no filter)";

// The controller's part of execIP, without the log line.
class BandStep {
public:
    BandStep(CIPBase& filter, long mode, bool& first, CImgList& bands)
        : F(filter), mode(mode), first(first), bands(bands)
    {}

    RTN run(CImg& image, void* record, tagIMAGESTATE state)
    {
        switch (state) {
        case IMAGE_STATE_PAGE:
            first = true;
            bands.PopAll();
            return F.IPInterface(image, record);
        case IMAGE_STATE_FIRST:
            first = true;
            bands.PopAll();
            return band(image, record);
        case IMAGE_STATE_MIDDLE:
            // With the flag still up no band of this page has been taken, so anything in the list
            // is left over.
            if (first)
                bands.PopAll();
            return band(image, record);
        case IMAGE_STATE_LAST: return last(image, record);
        }
        return RTN_DEBUG;
    }

private:
    bool gathering() const { return mode == IP_MODE_WHOLE_PAGE; }
    bool holdsLines() const { return mode == IP_MODE_HOLD_LINES2 || mode == IP_MODE_HOLD_LINES; }

    // A band the caller keeps when it cannot be gathered; the page's bands
    // so far are dropped, since the joined page would lack this one.
    RTN gather(CImg& image)
    {
        RTN result = bands.PushBack(image);
        if (result != RTN_OK) {
            bands.PopAll();
            first = true;
        }
        return result;
    }

    // Example in mode 0: states 1, 2, 2, 3 with an empty first band give no call, IPFirst,
    // IPMiddle, IPLast.
    RTN band(CImg& image, void* record)
    {
        if (gathering()) {
            RTN result = gather(image);
            if (result == RTN_OK)
                first = false;
            return result;
        }
        if (image.isNull())
            return RTN_OK; // the first non-empty band gets the first-band calls
        if (first) {
            // After such a failure the next band gets the middle calls, not another try at the
            // first.
            first = false; // also when setInfoFirst fails
            RTN result = F.setInfoFirst(image, record);
            return result != RTN_OK ? result : F.IPFirst(image);
        }
        RTN result = F.setInfoMiddle(image, record);
        return result != RTN_OK ? result : F.IPMiddle(image);
    }

    RTN last(CImg& image, void* record)
    {
        if (first)
            bands.PopAll();
        RTN result;
        // Tested before the flag, so a page that comes as a single last band is gathered and
        // joined too.
        if (gathering()) {
            result = gather(image);
            // gather has already dropped the bands and raised the flag, so the reset below is not
            // needed.
            if (result != RTN_OK)
                return result;
            bands.SpliceAndPopAll(image); // may throw; the bands then stay
            result = F.IPInterface(image, record);
        } else if (first) {
            result = F.IPInterface(image, record);
        } else if (!image.isNull() || holdsLines()) {
            result = F.setInfoLast(image, record);
            if (result == RTN_OK)
                result = F.IPLast(image);
        } else {
            // The filter gets no call here and so is not told that the page ended.
            result = RTN_OK;
        }
        bands.PopAll();
        first = true;
        return result;
    }

    CIPBase& F;
    const long mode;
    bool& first;
    CImgList& bands;
};

void LogStep(const char* name, tagIMAGESTATE state, RTN result)
{
    // A null name must not reach %s, and the casts give the variadic call the int that %d reads.
    QorLogger::writeLog("%30s.IP[%d] return %d", name != nullptr ? name : "", static_cast<int>(state),
                        static_cast<int>(result));
}

} // namespace

RTN execIP(CIPControllerBase& controller, CImg& image, void* record, tagIMAGESTATE state)
{
    CIPBase* filter = controller.m_pFilter.get();
    if (filter == nullptr) {
        LogStep(kNoFilterName, state, RTN_PAR);
        return RTN_PAR;
    }
    RTN result;
    try {
        BandStep step(*filter, controller.m_nMode, controller.m_bFirst, controller.m_imgList);
        result = step.run(image, record, state);
    } catch (const std::bad_alloc&) {
        LogStep(filter->getName(), state, RTN_NOMEM);
        // Logged before rethrowing, because the normal log line below is skipped.
        throw;
    }
    LogStep(filter->getName(), state, result);
    return result;
}

} // namespace LLiPm
} // namespace Qor
