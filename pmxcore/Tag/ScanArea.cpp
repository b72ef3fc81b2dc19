/*
 * Keeps offsets and sizes as pairs of a value and its resolution and converts them only when they
 * are read, so a change of resolution needs no rewrite. derive() fills the pairs from the current
 * page at init and on later notices. CScanAreaValue and CMaxSize hold no size themselves: they
 * reach the area and the page through the store at each call.
 */
#include "pmxcore/Tag/ScanArea.h"

#include "PmxDefs.h"
#include "pmxcore/Tag/Convert.h"
#include "pmxcore/Tag/PageSize.h"
#include "pmxcore/Tag/Settings.h"

namespace {

int answer(long value, void* out)
{
    if (out == nullptr)
        return static_cast<int>(value);
    *static_cast<long*>(out) = value;
    return PMX_OK;
}

} // namespace

int CScanArea::init()
{
    derive();
    return 0;
}

void CScanArea::update(CTag* changed)
{
    if (changed == nullptr)
        return;
    long id = changed->tag();
    if (id == PMXP_PAGESIZE || id == PMXP_DOCUMENT_PLACE)
        derive();
}

// Overwrites all four parts, so offsets or sizes set by a caller last only until the next notice
// from the page size or the document place.
void CScanArea::derive()
{
    CSettings* store = settings();
    CPageSize* page = store != nullptr ? store->page_size() : nullptr;
    m_parts[X] = {0, 1};
    m_parts[Y] = {0, 1};
    if (page == nullptr) {
        m_parts[WIDTH] = {0, 0};
        m_parts[LENGTH] = {0, 0};
        return;
    }
    const CPageSize::tagPAGESIZEINFO& entry = page->current();
    m_parts[WIDTH] = {entry.width, entry.xres};
    m_parts[LENGTH] = {entry.length, entry.yres};
}

long CScanArea::read(PART part, long resolution) const
{
    const Pair& p = m_parts[part];
    return convert_resolution(p.value, p.resolution, resolution);
}

// A width of 1200 set at 300 dpi is kept as {1200, 300}; nothing is rounded at this point.
void CScanArea::write(PART part, long value, long resolution) { m_parts[part] = {value, resolution}; }

long CScanAreaValue::resolution() const
{
    CSettings* store = settings();
    if (store == nullptr)
        return 0;
    bool x = (m_part == CScanArea::X || m_part == CScanArea::WIDTH);
    return store->value(x ? PMXP_XRESOLUTION : PMXP_YRESOLUTION);
}

int CScanAreaValue::get(void* out)
{
    CSettings* store = settings();
    CScanArea* area = store != nullptr ? store->scan_area() : nullptr;
    return answer(area != nullptr ? area->read(m_part, resolution()) : 0, out);
}

int CScanAreaValue::set(long value)
{
    CSettings* store = settings();
    if (CScanArea* area = store != nullptr ? store->scan_area() : nullptr)
        area->write(m_part, value, resolution());
    return PMX_OK;
}

// Asks the page size for its maximum at each call, so the answer follows a change of document
// place without an update() here.
int CMaxSize::get(void* out)
{
    CSettings* store = settings();
    CPageSize* page = store != nullptr ? store->page_size() : nullptr;
    if (page == nullptr)
        return answer(0, out);
    const CPageSize::tagPAGESIZEINFO& max = page->maximum();
    long value = m_width ? convert_resolution(max.width, max.xres, store->value(PMXP_XRESOLUTION))
                         : convert_resolution(max.length, max.yres, store->value(PMXP_YRESOLUTION));
    return answer(value, out);
}
