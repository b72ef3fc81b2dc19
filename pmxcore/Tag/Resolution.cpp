/*
 * Gives the two resolution parameters one shared value. CXDpi holds the value and the list, while
 * CYDpi stores nothing and looks CXDpi up through the store on each call.
 */
#include "pmxcore/Tag/Resolution.h"

#include <cstddef>
#include <iterator>

#include "PmxDefs.h"
#include "pmxcore/Tag/Settings.h"

namespace {
const long kResolutions[] = {100, 150, 200, 240, 300, 400, 600};
constexpr long kDefaultResolution = 300;
} // namespace

CXDpi::CXDpi(CQorDriver* driver, const tagTAGINFO& info) : CTagValue(driver, info, kDefaultResolution) {}

int CXDpi::init()
{
    m_choices.assign(std::begin(kResolutions), std::end(kResolutions));
    m_value = kDefaultResolution;
    return 0;
}

int CXDpi::choice_get(long index, void* out)
{
    // The range indexes -1, -2 and -3 of the base class are refused here too.
    if (out == nullptr || index < 0 || static_cast<std::size_t>(index) >= m_choices.size())
        return PMX_BADPARM;
    *static_cast<long*>(out) = m_choices[static_cast<std::size_t>(index)];
    return PMX_OK;
}

// Null when there is no store or it has no CXDpi under that id; each caller checks for this.
CXDpi* CYDpi::x() const
{
    CSettings* store = settings();
    return store != nullptr ? dynamic_cast<CXDpi*>(store->tag(PMXP_XRESOLUTION)) : nullptr;
}

long CYDpi::get_value()
{
    CXDpi* xdpi = x();
    return xdpi != nullptr ? xdpi->get_value() : 0;
}

// CTagLong::set sends its notice after this, so the notice names the y parameter although the x
// value changed.
void CYDpi::set_value(long value)
{
    if (CXDpi* xdpi = x())
        xdpi->set_value(value);
}

int CYDpi::choice_count()
{
    CXDpi* xdpi = x();
    return xdpi != nullptr ? xdpi->choice_count() : 0;
}

int CYDpi::choice_get(long index, void* out)
{
    CXDpi* xdpi = x();
    return xdpi != nullptr ? xdpi->choice_get(index, out) : PMX_BADPARMNO;
}
