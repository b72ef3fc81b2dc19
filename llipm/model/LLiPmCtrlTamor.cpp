/*
 * Runs the Tamor filter functions for a scan and reports each stage operation as a bool.
 * CreateLLiPmCtrlTamor copies the driver's settings, makes the pipeline handle and gives both to
 * the controller, whose constructor calls init_infos. The Decomp operations pass bands to the
 * handle's pipeline in first, middle and last steps, while the others filter without the handle.
 * Failures are logged and the latest code is kept for failed_for_memory.
 */
#include "llipm/model/LLiPmCtrlTamor.h"

#include <new>

#include "Log.h"
#include "vs/Driver/QorDriver.h"
#include "vs/Tamor_LLiPm/ModelEntries.h"
#include "vs/Tamor_LLiPm/ModelFunctions.h"

using Qor::LLiPm::CImg;
using Qor::LLiPm::RTN;
using Qor::LLiPm::RTN_OK;
using Qor::LLiPm::RTN_PAR;
namespace Tamor = Qor::LLiPm::Tamor;

namespace {

// The cast is unchecked: the caller must pass the address of a CImg.
CImg* img(void* p) { return static_cast<CImg*>(p); }

// Which log an operation's error line goes to.
enum ErrorLog {
    ERROR_LOG,
    ORDINARY_LOG
};

void LogError(ErrorLog log, const char* entry, RTN result)
{
    if (log == ORDINARY_LOG)
        WriteLog("%s() error %s", entry, LLiPmError2Str(result));
    else
        WriteErrorLog("%s() error %s", entry, LLiPmError2Str(result));
}

// One stage operation: start line, the entry (RTN_PAR without calling it
// when an image argument is null), error line on failure, end line.
template <class Call> RTN Run(const char* entry, ErrorLog log, bool args, Call call)
{
    WriteLog("%s() start", entry);
    // The callbacks dereference their image pointers, so they may run only once args has shown
    // that none is null.
    const RTN result = args ? call() : RTN_PAR;
    if (result != RTN_OK)
        LogError(log, entry, result);
    WriteLog("%s() end", entry);
    return result;
}

} // namespace

// Takes ownership of the handle, which the destructor deletes. The driver pointer is stored but
// not deleted there.
CLLiPmCtrlTamor::CLLiPmCtrlTamor(CQorDriver* driver, const tagLLIPMCTRL_SETTINGS& settings, void* handle)
    : m_driver(driver), m_settings(settings), m_simplex(), m_duplex(), m_records(), m_handle(handle), m_change_points{},
      m_side(SIDE_FRONT), m_last_failure(RTN_OK)
{
    init_infos();
}

CLLiPmCtrlTamor::~CLLiPmCtrlTamor() { Tamor::deleteLLiPm(m_handle); }

bool CLLiPmCtrlTamor::kept(RTN result)
{
    // A later success does not clear the stored code, and a later failure replaces it: RTN_NOMEM
    // followed by RTN_PAR leaves RTN_PAR. Ask failed_for_memory right after the operation that
    // returned false.
    if (result != RTN_OK)
        m_last_failure = result;
    return result == RTN_OK;
}

bool CLLiPmCtrlTamor::failed_for_memory() const { return m_last_failure == Qor::LLiPm::RTN_NOMEM; }

void CLLiPmCtrlTamor::set_side(SIDE_TYPE side)
{
    // Values other than SIDE_BACK count as the front. The side is kept for SimplexFilter and also
    // given to the pipeline, since the band operations take no side argument.
    m_side = side == SIDE_BACK ? SIDE_BACK : SIDE_FRONT;
    Tamor::setOneSidedSide(m_handle, shown_side());
}

Qor::LLiPm::tagSIDE CLLiPmCtrlTamor::shown_side() const
{
    return m_side == SIDE_BACK ? Qor::LLiPm::SIDE_BACK : Qor::LLiPm::SIDE_FRONT;
}

bool CLLiPmCtrlTamor::DecompSimplexFirst(void* out, void* in)
{
    // The three simplex steps share m_handle and m_simplex, so the bands of a page must go through
    // the same controller.
    return kept(Run("FilterSimplexFirst", ERROR_LOG, out != nullptr && in != nullptr,
                    [&] { return Tamor::FilterSimplexFirst(m_handle, *img(out), *img(in), &m_simplex); }));
}

bool CLLiPmCtrlTamor::DecompSimplexMiddle(void* out, void* in)
{
    return kept(Run("FilterSimplexMiddle", ORDINARY_LOG, out != nullptr && in != nullptr,
                    [&] { return Tamor::FilterSimplexMiddle(m_handle, *img(out), *img(in), &m_simplex); }));
}

bool CLLiPmCtrlTamor::DecompSimplexLast(void* out, void* in)
{
    return kept(Run("FilterSimplexLast", ERROR_LOG, out != nullptr && in != nullptr,
                    [&] { return Tamor::FilterSimplexLast(m_handle, *img(out), *img(in), &m_simplex); }));
}

bool CLLiPmCtrlTamor::DecompDuplexFirst(void* front_out, void* back_out, void* in)
{
    return kept(Run("FilterDuplexFirst", ERROR_LOG, front_out != nullptr && back_out != nullptr && in != nullptr, [&] {
        return Tamor::FilterDuplexFirst(m_handle, *img(front_out), *img(back_out), *img(in), &m_duplex);
    }));
}

bool CLLiPmCtrlTamor::DecompDuplexMiddle(void* front_out, void* back_out, void* in)
{
    // This one logs its end before its error.
    WriteLog("FilterDuplexMiddle() start");
    // The null test must come first, as the call dereferences all three pointers. Run is not used
    // because it logs the error before the end line.
    const RTN result = front_out != nullptr && back_out != nullptr && in != nullptr
                           ? Tamor::FilterDuplexMiddle(m_handle, *img(front_out), *img(back_out), *img(in), &m_duplex)
                           : RTN_PAR;
    WriteLog("FilterDuplexMiddle() end");
    if (result != RTN_OK)
        LogError(ERROR_LOG, "FilterDuplexMiddle", result);
    return kept(result);
}

bool CLLiPmCtrlTamor::DecompDuplexLast(void* front_out, void* back_out, void* in)
{
    return kept(Run("FilterDuplexLast", ERROR_LOG, front_out != nullptr && back_out != nullptr && in != nullptr, [&] {
        return Tamor::FilterDuplexLast(m_handle, *img(front_out), *img(back_out), *img(in), &m_duplex);
    }));
}

bool CLLiPmCtrlTamor::SimplexFilter(void* out, void* in)
{
    // No handle is passed, so the side goes along with the call: the one last set, or the front by
    // default.
    return kept(Run("FilterSimplex", ORDINARY_LOG, out != nullptr && in != nullptr,
                    [&] { return Tamor::FilterSimplexShowing(*img(out), *img(in), &m_simplex, shown_side()); }));
}

bool CLLiPmCtrlTamor::DuplexFilter(void* front_out, void* back_out, void* front_in, void* back_in)
{
    const bool args = front_out != nullptr && back_out != nullptr && front_in != nullptr && back_in != nullptr;
    return kept(Run("FilterDuplex", ERROR_LOG, args, [&] {
        return Tamor::FilterDuplex(*img(front_out), *img(back_out), *img(front_in), *img(back_in), &m_duplex);
    }));
}

bool CLLiPmCtrlTamor::FolioFilter(void* out, void* in)
{
    // One image goes in and one comes out, yet the duplex record is used, so a change to m_duplex
    // affects folio pages too.
    return kept(Run("NormalFilterFolio", ERROR_LOG, out != nullptr && in != nullptr,
                    [&] { return Tamor::NormalFilterFolio(*img(out), *img(in), &m_duplex); }));
}

bool CLLiPmCtrlTamor::NormalFilter(void* out, void* in)
{
    return kept(Run("NormalFilterSimplex", ERROR_LOG, out != nullptr && in != nullptr,
                    [&] { return Tamor::NormalFilterSimplex(*img(out), *img(in), &m_simplex, true); }));
}

ILLiPmCtrl* CreateLLiPmCtrlTamor(CQorDriver* driver)
{
    try {
        const tagLLIPMCTRL_SETTINGS settings = tagLLIPMCTRL_SETTINGS::from(driver);
        // A pipeline that cannot be made leaves the handle null: the band
        // operations then fail, the whole-page ones still run.
        void* handle = Tamor::createLLiPm();
        CLLiPmCtrlTamor* ctrl = new (std::nothrow) CLLiPmCtrlTamor(driver, settings, handle);
        if (ctrl == nullptr) {
            // With a null ctrl the constructor never ran and took no ownership, so the handle must
            // be deleted here.
            Tamor::deleteLLiPm(handle);
            return nullptr;
        }
        if (handle != nullptr && driver != nullptr && driver->adjust() != nullptr) {
            // The light of the new pipeline is not adjusted here: the
            // reference images and light curves it needs are not at hand.
            WriteLog("AdjustLightFix(m_llipm, front) start");
            WriteLog("AdjustLightFix(m_llipm,front) end");
            if (settings.duplex_scanner) {
                WriteLog("AdjustLightFix(m_llipm,back) start");
                WriteLog("AdjustLightFix(m_llipm,back) end");
            }
        }
        return ctrl;
    } catch (const std::bad_alloc&) {
        // Running out of memory gives null, as a failed controller allocation does, so callers
        // have one case to test.
        return nullptr;
    }
}
