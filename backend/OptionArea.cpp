/*
 * Keeps each scan-area edge as a double in millimetres and converts it to SANE_Fixed only at the
 * client's side. Limits and page edges come from the driver core as dots and are turned into
 * millimetres with the resolution of the same axis. A client can move an edge only in user-defined
 * mode, while choosing a named page size overwrites all four through resync.
 */
#include "OptionArea.h"

#include <cmath>
#include <limits>

#include "OptionPageSize.h"
#include "PmxDefs.h"
#include "SaneWrapper.h"

namespace {

constexpr double kMmPerInch = 25.4;

// Dots at dpi -> millimetres.
double dots_to_mm(long dots, long dpi) { return static_cast<double>(dots) / static_cast<double>(dpi) * 2.54 * 10; }

} // namespace

// The comparisons are negated so that a NaN, which fails every comparison, leaves at the first
// test with the minimum and never reaches the cast, which would be undefined for it.
SANE_Fixed mm_to_fixed(double mm)
{
    double fixed = std::trunc(mm * kSaneFixedOne);
    if (!(fixed > std::numeric_limits<SANE_Fixed>::min()))
        return std::numeric_limits<SANE_Fixed>::min();
    if (!(fixed < std::numeric_limits<SANE_Fixed>::max()))
        return std::numeric_limits<SANE_Fixed>::max();
    return static_cast<SANE_Fixed>(fixed);
}

CArea::CArea(CQorSaneWrapper* parent, const char* name, const char* desc, Axis axis, Corner corner)
    : COptionFixed(parent, make_descriptor(name, name, desc, SANE_TYPE_FIXED, SANE_UNIT_MM, sizeof(SANE_Word),
                                           kCapSelectDetect, SANE_CONSTRAINT_RANGE)),
      m_axis(axis), m_corner(corner), m_value(0), m_range{0, 0, 0}
{
    // The descriptor points into this object, so filling m_range later is enough to update what
    // the client sees.
    m_desc.constraint.range = &m_range;
}

long CArea::dpi() const
{
    long dpi = pmx_long(m_axis == Axis::X ? PMXP_XRESOLUTION : PMXP_YRESOLUTION, 1);
    return dpi > 0 ? dpi : 1; // a resolution of 0 would divide by zero
}

// The limit is worked out from the resolution in force at this call; a later change of resolution
// does not alter it by itself.
SANE_Status CArea::init_constraint()
{
    long maximum = pmx_long(m_axis == Axis::X ? PMXP_MAXWIDTH : PMXP_MAXLENGTH);
    m_range.min = 0;
    m_range.max = mm_to_fixed(dots_to_mm(maximum, dpi()));
    m_range.quant = 0;
    return SANE_STATUS_GOOD;
}

SANE_Status CArea::get(void* value, SANE_Int*)
{
    if (value == nullptr)
        return SANE_STATUS_INVAL;
    word_out(value, mm_to_fixed(m_value));
    return SANE_STATUS_GOOD;
}

SANE_Status CArea::set(void* value, SANE_Int*, int)
{
    if (value == nullptr)
        return SANE_STATUS_INVAL;
    // A missing "Size" option counts as not user defined. The value is then dropped, the old one
    // stays and the answer is still GOOD.
    auto* size = dynamic_cast<CPageSize*>(m_parent->find_option("Size"));
    if (size != nullptr && size->user_defined())
        m_value = static_cast<double>(word_in(value)) / kSaneFixedOne;
    return SANE_STATUS_GOOD;
}

// Reads the image size back from the core, so the new page size must have been set there first.
void CArea::resync()
{
    if (m_corner == Corner::TopLeft) {
        m_value = 0;
        return;
    }
    long dots = pmx_long(m_axis == Axis::X ? PMXP_IMAGEWIDTH : PMXP_IMAGELENGTH);
    m_value = dots_to_mm(dots, dpi());
}

CTlx::CTlx(CQorSaneWrapper* parent)
    : CArea(parent, "tl-x", "Top-left x position of scan area.You should use it in \"User defined\" mode only!",
            Axis::X, Corner::TopLeft)
{}

CTly::CTly(CQorSaneWrapper* parent)
    : CArea(parent, "tl-y", "Top-left y position of scan area.You should use it in \"User defined\" mode only!",
            Axis::Y, Corner::TopLeft)
{}

CBrx::CBrx(CQorSaneWrapper* parent)
    : CArea(parent, "br-x", "Bottom-right x position of scan area.You should use it in \"User defined\" mode only!",
            Axis::X, Corner::BottomRight)
{}

CBry::CBry(CQorSaneWrapper* parent)
    : CArea(parent, "br-y", "Bottom-right y position of scan area.You should use it in \"User defined\" mode only!",
            Axis::Y, Corner::BottomRight)
{}
