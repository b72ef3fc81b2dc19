/*
 * Owns the parameters in one list, in creation order, and finds them through two maps: one for ids
 * from 1 up, the other for the internal ids below 1. init() creates all of them, initialises each
 * and only then fills the maps; until that is done, lookups walk the list. Afterwards a changed
 * parameter calls update(), which passes the notice to the others, and the typed reads fetch
 * current values by id without caching them.
 */
#include "pmxcore/Tag/Settings.h"

#include <cstdio>

#include "pmxcore/Driver.h"
#include "Log.h"
#include "PmxDefs.h"
#include "pmxcore/Scanner/Scanner.h"
#include "pmxcore/Tag/Catalogue.h"
#include "pmxcore/Tag/Convert.h"
#include "pmxcore/Tag/DeviceTags.h"
#include "pmxcore/Tag/PageSize.h"
#include "pmxcore/Tag/ScanArea.h"
#include "pmxcore/Tag/WindowTags.h"

namespace {
constexpr long kScanAreaId = -1;
} // namespace

CSettings::CSettings(CQorDriver* driver) : m_driver(driver) {}

CSettings::~CSettings() { uninit(); }

int CSettings::init()
{
    WriteLog("CSettings::init() start");
    make_parameters(m_driver, m_all);
    // All parameters exist before the first init() runs, because one may look up another or notify
    // the store. The first failure stops the loop and leaves the maps empty; the created
    // parameters stay in the list until uninit().
    for (const std::unique_ptr<CTag>& parameter : m_all) {
        int r = parameter->init();
        if (r != 0)
            return r;
    }
    // Filled last, since a map with entries in it makes tag() and internal_tag() stop walking the
    // list. If two parameters shared an id, the later one would win here, but the earlier one in
    // the list walk.
    for (const std::unique_ptr<CTag>& parameter : m_all) {
        long id = parameter->tag();
        if (id < 1)
            m_internal[id] = parameter.get();
        else
            m_tags[id] = parameter.get();
    }
    WriteLog("CSettings::init() end");
    return 0;
}

void CSettings::uninit()
{
    // Lets the destructor run after an explicit uninit() without doing or logging anything twice.
    if (m_all.empty() && m_tags.empty() && m_internal.empty())
        return;
    WriteLog("CSettings::uninit() start");
    // Maps first: nothing can find a parameter while they are deleted.
    m_tags.clear();
    m_internal.clear();
    m_all.clear();
    WriteLog("CSettings::uninit() end");
}

// Used while the maps are empty. Unlike a miss in a map, a miss here writes an error line.
CTag* CSettings::find_in_creation_order(long id)
{
    for (const std::unique_ptr<CTag>& parameter : m_all)
        if (parameter->tag() == id)
            return parameter.get();
    WriteErrorLog("CSettings::tag(%ld) return NULL", id);
    return nullptr;
}

CTag* CSettings::tag(unsigned int id)
{
    long key = static_cast<long>(id);
    if (m_tags.empty())
        return key >= 1 ? find_in_creation_order(key) : nullptr;
    auto it = m_tags.find(key);
    return it != m_tags.end() ? it->second : nullptr;
}

CTag* CSettings::internal_tag(long id)
{
    if (m_internal.empty())
        return id < 1 ? find_in_creation_order(id) : nullptr;
    auto it = m_internal.find(id);
    return it != m_internal.end() ? it->second : nullptr;
}

// Creation order decides who sees a change first, which matters where one update() reads what
// another has just set. An update() that called notify() would start a new round inside this loop.
void CSettings::update(CTag* changed)
{
    for (const std::unique_ptr<CTag>& parameter : m_all)
        if (parameter.get() != changed)
            parameter->update(changed);
}

void CSettings::showSettings()
{
    WriteLog("%s", "");
    WriteLog("[settings]");
    for (const std::unique_ptr<CTag>& parameter : m_all)
        parameter->show();
    WriteLog("%s", "");
}

long CSettings::value(unsigned int id) { return get_value(tag(id)); }

CPageSize* CSettings::page_size() { return dynamic_cast<CPageSize*>(tag(PMXP_PAGESIZE)); }

CScanArea* CSettings::scan_area() { return dynamic_cast<CScanArea*>(internal_tag(kScanAreaId)); }

// A missing parameter and one that is not per-window both read as 0.
long CSettings::window_value(unsigned int id, long window)
{
    CWindowTag* parameter = dynamic_cast<CWindowTag*>(tag(id));
    return parameter != nullptr ? parameter->getmulti(window) : 0;
}

long CSettings::brightness(long window) { return window_value(PMXP_BRIGHTNESS, window); }
long CSettings::contrast(long window) { return window_value(PMXP_CONTRAST, window); }
long CSettings::dropout(long window) { return window_value(PMXP_DROPCOLOR, window); }
long CSettings::coloremphasis(long window) { return window_value(PMXP_COLOREMPHASIS, window); }

long CSettings::rotation()
{
    switch (value(PMXP_PAPER_ORIENTATION)) {
    case 4: return 90;
    case 5: return 180;
    case 6: return 270;
    default: return 0;
    }
}

long CSettings::dither() { return value(PMXP_DITHER) != 0 ? 1 : 0; }

// The method's non-zero choice is 4, which becomes 1 here.
long CSettings::textmode() { return value(PMXP_TEXTMODE_METHOD) != 0 ? 1 : 0; }

long CSettings::compression() { return value(PMXP_COMPRESSION); }

// When the feeder will scan, the page is centred within the largest width; otherwise centring
// stays 0 and the x offset stands alone. At 600 dpi, A4 (4960) in a largest width of 5100 gives
// (5100 - 4960) / 2 = 70, to which the offset is added.
long CSettings::xpos()
{
    WriteLog("CSettings::xpos() start");
    long centring = 0;
    CScanner* holder = m_driver != nullptr ? m_driver->scanner() : nullptr;
    CPageSize* page = page_size();
    if (holder != nullptr && page != nullptr && holder->feeder_will_scan()) {
        long resolution = value(PMXP_XRESOLUTION);
        const CPageSize::tagPAGESIZEINFO& current = page->current();
        const CPageSize::tagPAGESIZEINFO& max = page->maximum();
        // Both widths are brought to the current x resolution first, because the offset added at
        // the end is read at that resolution too.
        long width = convert_resolution(current.width, current.xres, resolution);
        long max_width = convert_resolution(max.width, max.xres, resolution);
        centring = sub_clamped(max_width, width) / 2;
    }
    WriteLog("CSettings::xpos() end");
    return add_clamped(centring, value(PMXP_XOFFSET));
}

char* CSettings::string(unsigned int id, char* buf, std::size_t size)
{
    if (buf == nullptr || size == 0)
        return buf;
    CTagString* parameter = dynamic_cast<CTagString*>(tag(id));
    // A missing parameter, or one that is not a string, gives an empty text.
    const char* text = parameter != nullptr ? parameter->text().c_str() : "";
    int n = std::snprintf(buf, size, "%s", text);
    // snprintf returns the length the whole text needs, without the NUL. With size 8, a text of 8
    // characters returns 8, so 7 are kept and the cut is logged.
    if (n < 0 || static_cast<std::size_t>(n) >= size)
        WriteErrorLog("text of parameter %u cut to %zu characters L:%d F:%s", id, size - 1, __LINE__, __FILE__);
    return buf;
}
