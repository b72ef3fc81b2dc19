/*
 * Gives the model pipeline, CSpecialFilter, a set of free functions, each working either on a
 * caller's handle or on one shared instance behind a lock. A filtering call loads the record with
 * a setInfo method, runs the matching IP method on the input image and, if both answer RTN_OK,
 * attaches that image to the output. Two-sided calls also place a back image in the pipeline
 * beforehand and fetch the back page from it afterwards. Since that state lives in the pipeline
 * between the steps, a shared call holds the lock across its whole sequence and not around single
 * steps.
 */
#include "vs/Tamor_LLiPm/ModelEntries.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

#include "llipm/model/SpecialFilter.h"
#include "vs/Tamor_LLiPm/ModelPipeline.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

namespace {

// The process-wide pipeline, built while the library loads (its generic
// chain opens the image-side log then) and reached only through Shared().
struct SharedPipeline {
    CSpecialFilter filter;
    // Not recursive: a function that holds it must not call another entry that takes it, or the
    // thread deadlocks. That is why FilterSimplexShowing goes through RunSimplex and not through
    // FilterSimplex.
    std::mutex lock;
};
SharedPipeline g_shared;

SharedPipeline& Shared() { return g_shared; }

// The offset in micrometres; 0 until setOffset.
std::atomic<long> g_offset{0};

// The cast is unchecked, so a handle must be a pointer that createLLiPm returned and deleteLLiPm
// has not yet taken.
CSpecialFilter* Of(void* handle) { return static_cast<CSpecialFilter*>(handle); }

using SetInfoOp = RTN (CSpecialFilter::*)(CImg&, void*);
using IPOp = RTN (CSpecialFilter::*)(CImg&);

// A non-zero setInfo result ends the call: IP would answer RTN_OK on the
// cleared record and the untouched page would pass as processed.
RTN RunSimplex(CSpecialFilter& f, SetInfoOp set, IPOp ip, CImg& out, CImg& in, void* info)
{
    // Tested here because both forms of every entry pass through this helper. The record travels
    // on as void*, so only the typed parameters of the entries keep a wrong record type out.
    if (info == nullptr)
        return RTN_PAR;
    RTN result = (f.*set)(in, info);
    if (result == RTN_OK)
        result = (f.*ip)(in);
    // On failure out keeps its earlier content, while in may already have been changed by the
    // steps above.
    if (result == RTN_OK)
        out.attachImg(in);
    return result;
}

RTN RunDuplex(CSpecialFilter& f, SetInfoOp set, IPOp ip, CImg& frontOut, CImg& backOut, CImg& in, void* info)
{
    if (info == nullptr)
        return RTN_PAR;
    // The single input brings no separate back image, so an empty one replaces whatever back an
    // earlier call may have left in the pipeline. This is done for each band too, before the
    // record is loaded.
    CImg empty;
    f.setBackImage(empty);
    RTN result = (f.*set)(in, info);
    if (result == RTN_OK)
        result = (f.*ip)(in);
    if (result == RTN_OK) {
        frontOut.attachImg(in);
        // The back page is collected only after IP has succeeded, and before the next call sets a
        // new back image.
        f.getBackImage(backOut);
    }
    return result;
}

} // namespace

void* createLLiPm()
{
    // No exception leaves this function: a failed allocation or a throwing constructor both become
    // null, so callers test the handle.
    try {
        return new CSpecialFilter();
    } catch (...) {
        return nullptr;
    }
}

// A null handle is harmless, as delete ignores it. No other call may still be using the pipeline.
void deleteLLiPm(void* handle) { delete Of(handle); }

long getOffset(long resolution)
{
    // The product is formed in long long because long may have 32 bits: 1200 x 2000000 would
    // already overflow it. With an offset of 100, 1200 gives 120000 / 25400 = 4; with -100 it
    // gives -4.
    return static_cast<long>(static_cast<long long>(resolution) * g_offset.load() /
                             CSpecialFilter::kMicrometresPerInch);
}

// The offset is kept outside the pipeline and is atomic, so neither this nor getOffset waits for a
// page being filtered. A new value counts from the next getOffset call.
void setOffset(long offset) { g_offset.store(offset); }

long getDummyPixelCount(long resolution, int variant)
{
    // A static lookup that uses no pipeline instance, hence no lock.
    const tagDUMMYPIXELS d = CSpecialFilter::getDummyPixels(resolution, variant);
    return d.lDummyFirst + d.lDummySecond + d.lDummyThird;
}

void setOcrPath(const char* path)
{
    // Reaches the shared pipeline only; pipelines made by createLLiPm are not touched by this
    // call.
    std::lock_guard<std::mutex> hold(Shared().lock);
    Shared().filter.setOcrPath(path);
}

// Each use defines two overloads, told apart by the leading handle. The handle is tested before it
// is dereferenced; the null record is left to RunSimplex.
#define QOR_HANDLE_SIMPLEX(name, set, ip)                                                                              \
    RTN name(void* handle, CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info)                                            \
    {                                                                                                                  \
        if (handle == nullptr)                                                                                         \
            return RTN_PAR;                                                                                            \
        return RunSimplex(*Of(handle), &CSpecialFilter::set, &CSpecialFilter::ip, out, in, info);                      \
    }                                                                                                                  \
    RTN name(CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info)                                                          \
    {                                                                                                                  \
        std::lock_guard<std::mutex> hold(Shared().lock);                                                               \
        return RunSimplex(Shared().filter, &CSpecialFilter::set, &CSpecialFilter::ip, out, in, info);                  \
    }

#define QOR_HANDLE_DUPLEX(name, set, ip)                                                                               \
    RTN name(void* handle, CImg& frontOut, CImg& backOut, CImg& in, tagFILTERDUPLEXINFO* info)                         \
    {                                                                                                                  \
        if (handle == nullptr)                                                                                         \
            return RTN_PAR;                                                                                            \
        return RunDuplex(*Of(handle), &CSpecialFilter::set, &CSpecialFilter::ip, frontOut, backOut, in, info);         \
    }                                                                                                                  \
    RTN name(CImg& frontOut, CImg& backOut, CImg& in, tagFILTERDUPLEXINFO* info)                                       \
    {                                                                                                                  \
        std::lock_guard<std::mutex> hold(Shared().lock);                                                               \
        return RunDuplex(Shared().filter, &CSpecialFilter::set, &CSpecialFilter::ip, frontOut, backOut, in, info);     \
    }

// Each setInfo method must stay paired with the IP method of the same stage. All of them share one
// signature per kind, so the compiler would accept a mixed pair.
QOR_HANDLE_SIMPLEX(FilterSimplexFirst, setInfoFirst, IPFirst)
QOR_HANDLE_SIMPLEX(FilterSimplexMiddle, setInfoMiddle, IPMiddle)
QOR_HANDLE_SIMPLEX(FilterSimplexLast, setInfoLast, IPLast)
QOR_HANDLE_SIMPLEX(FilterSimplex, setInfo, IP)
QOR_HANDLE_DUPLEX(FilterDuplexFirst, setInfoFirst, IPFirst)
QOR_HANDLE_DUPLEX(FilterDuplexMiddle, setInfoMiddle, IPMiddle)
QOR_HANDLE_DUPLEX(FilterDuplexLast, setInfoLast, IPLast)
QOR_HANDLE_DUPLEX(FilterDuplex, setInfo, IP)

#undef QOR_HANDLE_SIMPLEX
#undef QOR_HANDLE_DUPLEX

RTN FilterDuplex(CImg& frontOut, CImg& backOut, CImg& frontIn, CImg& backIn, tagFILTERDUPLEXINFO* info)
{
    // Tested before the lock and before setBackImage, so a null record leaves both input images
    // and the pipeline alone.
    if (info == nullptr)
        return RTN_PAR;
    std::lock_guard<std::mutex> hold(Shared().lock);
    CSpecialFilter& f = Shared().filter;
    // The real back page takes the place of the empty image used in RunDuplex. setInfo and IP
    // receive only the front, so the back has to be in the pipeline before them.
    f.setBackImage(backIn);
    RTN result = f.setInfo(frontIn, info);
    if (result == RTN_OK)
        result = f.IP(frontIn);
    if (result == RTN_OK) {
        frontOut.attachImg(frontIn);
        f.getBackImage(backOut);
    }
    return result;
}

void setOneSidedSide(void* handle, tagSIDE side)
{
    if (handle != nullptr)
        Of(handle)->setOneSidedSide(side);
}

RTN FilterSimplexShowing(CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info, tagSIDE side)
{
    // Held from choosing the side until it is reset, so no other shared call can run with this
    // page's side.
    std::lock_guard<std::mutex> hold(Shared().lock);
    CSpecialFilter& f = Shared().filter;
    f.setOneSidedSide(side);
    const RTN result = RunSimplex(f, &CSpecialFilter::setInfo, &CSpecialFilter::IP, out, in, info);
    // Reset whatever the result, a null record included, so that the next one-sided page on the
    // shared pipeline starts from the front again.
    f.setOneSidedSide(SIDE_FRONT);
    return result;
}

RTN NormalFilterSimplex(CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info, bool front)
{
    std::lock_guard<std::mutex> hold(Shared().lock);
    // One call does the whole work here, with no separate setInfo step; its result alone decides
    // whether the page moves to out.
    RTN result = Shared().filter.NormalFilterSimplex(in, info, front);
    if (result == RTN_OK)
        out.attachImg(in);
    return result;
}

RTN NormalFilterFolio(CImg& out, CImg& in, tagFILTERDUPLEXINFO* info)
{
    std::lock_guard<std::mutex> hold(Shared().lock);
    RTN result = Shared().filter.NormalFilterFolio(in, info);
    if (result == RTN_OK)
        out.attachImg(in);
    return result;
}

RTN GRC(CImg& image, tagGRCINFO* info, ColorMode mode, bool flag)
{
    std::lock_guard<std::mutex> hold(Shared().lock);
    // The last two arguments are both bool: the fixed false comes first, then the caller's flag.
    // Swapping them would still compile.
    return Shared().filter.coreGRC(image, SIDE_FRONT, IMAGE_STATE_PAGE, info, mode, false, flag);
}

RTN IsBlankPage(CImg& image, tagBLANKPAGEINFO* info)
{
    std::lock_guard<std::mutex> hold(Shared().lock);
    return Shared().filter.coreIsBlankPage(image, SIDE_FRONT, IMAGE_STATE_PAGE, info, CSpecialFilter::kBlankPageColor,
                                           CSpecialFilter::kBlankPageColor, CSpecialFilter::kBlankPageColor);
}

RTN PutImageOnSide(CImg& out, CImg& left, CImg& right)
{
    std::lock_guard<std::mutex> hold(Shared().lock);
    // No attachImg follows, since the method is given out and fills it itself.
    return Shared().filter.PutImageOnSide(out, left, right);
}

// The steps whose core operation takes the image, the side, the state and
// the caller's record.
#define QOR_ONE_SHOT(name, Info)                                                                                       \
    RTN name(CImg& image, Info* info)                                                                                  \
    {                                                                                                                  \
        std::lock_guard<std::mutex> hold(Shared().lock);                                                               \
        return Shared().filter.core##name(image, SIDE_FRONT, IMAGE_STATE_PAGE, info);                                  \
    }

// The name is pasted after core, so Rotate90x calls coreRotate90x; a new line here needs a core
// method of that name taking these four arguments.
QOR_ONE_SHOT(Rotate90x, tagROTATE90XINFO)
QOR_ONE_SHOT(TextImageDirection, tagTEXTIMAGEDIRECTIONINFO)
QOR_ONE_SHOT(GrayToBinary, tagGRAYTOBINARYINFO)
QOR_ONE_SHOT(EmphasisEdge, tagEMPHASISEDGEINFO)
QOR_ONE_SHOT(EraseBackPage, tagERASEBACKPAGEINFO)
QOR_ONE_SHOT(EmphasisColor, tagEMPHASISCOLORINFO)
QOR_ONE_SHOT(DropOutColor, tagDROPOUTCOLORINFO)

#undef QOR_ONE_SHOT

RTN Inverse(CImg& image)
{
    // Written out, like ColorToGray, because there is no record for the macro to pass.
    std::lock_guard<std::mutex> hold(Shared().lock);
    return Shared().filter.coreInverse(image, SIDE_FRONT, IMAGE_STATE_PAGE);
}

RTN ColorToGray(CImg& image)
{
    std::lock_guard<std::mutex> hold(Shared().lock);
    return Shared().filter.coreColorToGray(image, SIDE_FRONT, IMAGE_STATE_PAGE);
}

RTN AdjustLightFix(void* handle, CImg& white, CImg& black, tagADJUSTINFO* info, tagSIDE side, unsigned char* data,
                   unsigned long length)
{
    // Both pointers are tested before the handle's pipeline is used; no lock is taken on this
    // path.
    if (handle == nullptr || info == nullptr)
        return RTN_PAR;
    return Of(handle)->makeShadingData(white, black, info, side, data, length);
}

RTN AdjustLightFix(CImg& white, CImg& black, tagADJUSTINFO* info, tagSIDE side, unsigned char* data,
                   unsigned long length)
{
    // Tested before locking, so a call without a record returns at once even while a page is being
    // filtered.
    if (info == nullptr)
        return RTN_PAR;
    std::lock_guard<std::mutex> hold(Shared().lock);
    return Shared().filter.makeShadingData(white, black, info, side, data, length);
}

RTN AdjustLightFirst(tagADJUSTINFO* info, long value)
{
    if (info == nullptr)
        return RTN_PAR;
    // Each calibration step takes and releases the lock by itself, so other shared calls can run
    // between the steps.
    std::lock_guard<std::mutex> hold(Shared().lock);
    return Shared().filter.AdjustLightFirst(info, value);
}

RTN AdjustLightNext(CImg& in, tagADJUSTINFO* info)
{
    if (info == nullptr)
        return RTN_PAR;
    std::lock_guard<std::mutex> hold(Shared().lock);
    return Shared().filter.AdjustLightNext(in, info);
}

RTN AdjustLightLast(CImg& out, CImg& back, CImg& in, tagADJUSTINFO* info)
{
    if (info == nullptr)
        return RTN_PAR;
    std::lock_guard<std::mutex> hold(Shared().lock);
    return Shared().filter.AdjustLightLast(out, back, in, info);
}

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor

// Drops the sign: an offset of -100 makes getOffset(1200) return -4 and this function 4.
long duplex_offset_mud() { return std::labs(Qor::LLiPm::Tamor::getOffset(1200)); }

// InterimLLiPmGrc.cpp defines the same function, so only one of the two sources can be linked into
// a program. This one takes the shared lock through GRC and must not be called with it held.
int LLiPm_GRC(Qor::LLiPm::CImg& image, Qor::LLiPm::tagGRCINFO* record, Qor::LLiPm::ColorMode mode, bool flag)
{
    return Qor::LLiPm::Tamor::GRC(image, record, mode, flag);
}
