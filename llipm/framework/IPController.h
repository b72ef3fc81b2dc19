// The band controller: how a chain runs one filter over a page that comes
// whole or as a stream of bands.
//
// Every chain step owns one controller per filter (per side where a side has
// its own) for the chain's lifetime.  The controller owns the filter, created
// on the step's first use and kept from page to page, the band mode, the
// first-band flag and, for whole-page filters, the gathered bands.
//
// A chain step is one call of RunStep:
//
//     RTN CMyChain::coreInverse(CImg& image, tagSIDE side, tagIMAGESTATE state)
//     {
//         return RunStep(m_inverse[side], IP_MODE_BANDS, image, nullptr, state);
//     }
//
// which creates the filter when the controller has none (a T, or whatever
// the step's factory makes: a class derived from T, or a T with constructor
// arguments), then runs execIP.  Nothing is thrown out of RunStep.
//
// Band modes (any other value behaves like IP_MODE_BANDS):
//   IP_MODE_BANDS        band by band; an empty last band is not passed on;
//   IP_MODE_HOLD_LINES,  band by band, and the last band reaches setInfoLast
//   IP_MODE_HOLD_LINES2  and IPLast even when empty, so that a filter that
//                        holds lines back can put them out;
//   IP_MODE_WHOLE_PAGE   the bands are gathered and joined at the last band,
//                        which is processed once with setInfo and IP.
//
// A controller, its filter and its bands belong to one thread at a time.
#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "llipm/framework/IPBase.h"
#include "llipm/framework/ImgList.h"
#include "llipm/framework/LLiPmRtn.h"

namespace Qor {
namespace LLiPm {

constexpr long IP_MODE_BANDS = 0;
constexpr long IP_MODE_HOLD_LINES2 = 2;
constexpr long IP_MODE_HOLD_LINES = 3;
constexpr long IP_MODE_WHOLE_PAGE = 4;

// The part of a controller that does not depend on the filter's type: what
// execIP works on.
class CIPControllerBase {
public:
    CIPControllerBase();
    ~CIPControllerBase(); // deletes the filter and the gathered bands
    CIPControllerBase(const CIPControllerBase&) = delete;
    CIPControllerBase& operator=(const CIPControllerBase&) = delete;

    bool hasFilter() const { return m_pFilter != nullptr; }
    long mode() const { return m_nMode; }
    // For a step whose mode follows its settings on every call.
    void setMode(long mode) { m_nMode = mode; }
    // True while the page's first non-empty band has not been processed.
    bool isFirst() const { return m_bFirst; }
    // Deletes the filter and the gathered bands; mode and first-band flag
    // stay (a chain's reset between jobs).
    void clear();

protected:
    CIPBase* filterBase() const { return m_pFilter.get(); }
    // Takes a newly made filter with its band mode; the next band is a
    // page's first.
    void adopt(std::unique_ptr<CIPBase> filter, long mode);

private:
    friend RTN execIP(CIPControllerBase& controller, CImg& image, void* record, tagIMAGESTATE state);

    std::unique_ptr<CIPBase> m_pFilter; // null until the step first runs
    long m_nMode;
    bool m_bFirst;
    CImgList m_imgList; // bands gathered in IP_MODE_WHOLE_PAGE
};

// A controller of filters of type T (derived from CIPBase).
template <class T> class CIPController : public CIPControllerBase {
public:
    // The filter, or null before the step's first run (or after clear).
    T* filter() const { return static_cast<T*>(filterBase()); }

    // Takes filter (a T or a class derived from T) with its band mode.
    template <class U> void create(std::unique_ptr<U> filter, long mode)
    {
        static_assert(std::is_base_of<T, U>::value, "a controller holds its own filter type");
        adopt(std::unique_ptr<CIPBase>(std::move(filter)), mode);
    }
};

// One call of a page's band stream through the controller's filter (the
// filter must exist: without one the answer is RTN_PAR).
//   state 0 (whole page): setInfo, then IP; leftover bands are dropped;
//   state 1 and 2: the page's first non-empty band gets setInfoFirst and
//     IPFirst, later ones setInfoMiddle and IPMiddle; empty bands are
//     skipped; in IP_MODE_WHOLE_PAGE the band is gathered instead (the
//     caller's image is empty afterwards);
//   state 3: in IP_MODE_WHOLE_PAGE the band is gathered and the joined page
//     processed with setInfo and IP; when no non-empty band came before, the
//     last band is processed as a whole page (also when empty); otherwise
//     setInfoLast and IPLast (an empty band only in the hold-lines modes).
//     The controller is then ready for the next page, whatever the result.
//   any other state: RTN_DEBUG.
// A band that cannot be gathered gives RTN_PAR (another format) or
// RTN_NOMEM (no room): it stays in the caller's image and the bands gathered
// so far are dropped.  A failing setInfo call skips its processing call.
// Every call writes "<name right-aligned in 30>.IP[<state>] return <result>"
// to the image-side log.  Throws std::bad_alloc when a joined page cannot be
// created (the gathered bands stay until the next page); RunStep catches it.
RTN execIP(CIPControllerBase& controller, CImg& image, void* record, tagIMAGESTATE state);

// A chain step: when the controller has no filter yet, make() (returning a
// std::unique_ptr to a T or a class derived from T) creates it with the band
// mode; then prepare(filter, controller) sets up what the step needs of it
// (its mode, a record of its own), and execIP runs.  A std::bad_alloc
// anywhere (also from make) gives RTN_NOMEM, any other exception RTN_PAR; a
// failed creation leaves the controller empty, so the next call tries again.
template <class T, class Make, class Prepare>
RTN RunStep(CIPController<T>& controller, long mode, Make&& make, Prepare&& prepare, CImg& image, void* record,
            tagIMAGESTATE state) noexcept
{
    try {
        if (!controller.hasFilter()) {
            auto filter = make();
            if (!filter)
                return RTN_NOMEM;
            controller.create(std::move(filter), mode);
        }
        prepare(*controller.filter(), controller);
        return execIP(controller, image, record, state);
    } catch (const std::bad_alloc&) {
        return RTN_NOMEM;
    } catch (...) {
        return RTN_PAR;
    }
}

// A chain step with nothing to prepare.
template <class T, class Make>
RTN RunStep(CIPController<T>& controller, long mode, Make&& make, CImg& image, void* record,
            tagIMAGESTATE state) noexcept
{
    return RunStep(
        controller, mode, std::forward<Make>(make), [](T&, CIPController<T>&) {}, image, record, state);
}

// A chain step whose filter is made with T's default constructor.
template <class T>
RTN RunStep(CIPController<T>& controller, long mode, CImg& image, void* record, tagIMAGESTATE state) noexcept
{
    return RunStep(
        controller, mode, [] { return std::make_unique<T>(); }, image, record, state);
}

} // namespace LLiPm
} // namespace Qor
