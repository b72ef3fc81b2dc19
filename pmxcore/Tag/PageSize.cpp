/*
 * Keeps a table of named pages, a pointer to the page in use and a pointer to the largest page in
 * force. init() reads the largest page of each source and builds the list of offered names; later
 * a change of document place arrives through update(), which switches the largest page and
 * rebuilds that list. Setting a name moves the current pointer and notifies the store, which is
 * how the scan area learns of the new page.
 */
#include "pmxcore/Tag/PageSize.h"

#include <cstdio>
#include <cstring>

#include "Log.h"
#include "PmxDefs.h"
#include "pmxcore/Scanner/Scanner.h"
#include "pmxcore/Tag/Settings.h"

namespace {

constexpr long kPageResolution = 600;
// A page name as the get copies it: at most 13 characters and the NUL.
constexpr std::size_t kPageNameSize = 14;

struct StandardPage {
    const char* name;
    long width;
    long length;
};

// Sizes in pixels at 600 dpi.
const StandardPage kStandardPages[] = {
    {"A3", 7015, 9921},    {"A4", 4960, 7014},     {"A4R", 7014, 4960},
    {"A5", 3496, 4960},    {"A5R", 4960, 3496},    {"A6", 2480, 3496},
    {"A6R", 3496, 2480},   {"B4", 6070, 8598},     {"B5", 4299, 6070},
    {"B5R", 6070, 4299},   {"B6", 3023, 4299},     {"B6R", 4299, 3023},
    {"LEGAL", 5100, 8400}, {"LETTER", 5100, 6600}, {"DOUBLE LETTER", 6600, 10200},
};

} // namespace

const char* const CPageSize::c_MAXPAGE_NAME = PMX_PAGESIZE_MAXIMUM;

CPageSize::CPageSize(CQorDriver* driver, const tagTAGINFO& info)
    : CTagAscii(driver, info), m_feeder_max{c_MAXPAGE_NAME, 0, kPageResolution, 0, kPageResolution},
      m_flatbed_max{c_MAXPAGE_NAME, 0, kPageResolution, 0, kPageResolution}
{
    for (const StandardPage& page : kStandardPages)
        m_pages.push_back({page.name, page.width, kPageResolution, page.length, kPageResolution});
    // Entry 1 is A4. The pointer goes into the vector's own storage, so m_pages must be complete
    // before this line and must not grow or shrink afterwards.
    m_current = &m_pages[1];
    m_max = &m_feeder_max;
}

// max is filled in even when the result is false, so the sides that could not be read stay there
// as they were answered.
bool CPageSize::read_maximum(long device, tagPAGESIZEINFO& max, const char* which)
{
    CScanner* holder = scanner();
    max.width = holder != nullptr ? holder->getex(device, VS_MAX_WIDTH_600DPI) : 0;
    // The length is not asked of a device whose width could not be read.
    max.length = holder != nullptr && max.width > 0 ? holder->getex(device, VS_MAX_LENGTH_600DPI) : 0;
    WriteLog("Maximum(%s) is %ld * %ld", which, max.width, max.length);
    if (max.width > 0 && max.length > 0)
        return true;
    WriteErrorLog("the %s's largest page could not be read L:%d F:%s", which, __LINE__, __FILE__);
    return false;
}

// Every page size and every window of the session derives from the largest
// page: a device that cannot tell it fails the open, before any sheet is
// fed, rather than centring every window in a page of nothing.
int CPageSize::init()
{
    WriteLog("CPageSize::init() start");
    if (!read_maximum(CScanner::DEVICE_FEEDER, m_feeder_max, "feeder"))
        return PMX_COMM;
    m_max = &m_feeder_max;
    CScanner* holder = scanner();
    if (holder != nullptr && holder->has_flatbed()) {
        if (!read_maximum(CScanner::DEVICE_FLATBED, m_flatbed_max, "flatbed"))
            return PMX_COMM;
        // With a flatbed present, Maximum is held back until update() sees a document place that
        // names one source.
        remake_choice(m_feeder_max, false);
    } else {
        remake_choice(m_feeder_max, true);
    }
    set(reinterpret_cast<long>("A4"));
    WriteLog("CPageSize::init() end");
    return 0;
}

void CPageSize::remake_choice(const tagPAGESIZEINFO& max, bool add_max)
{
    m_choices.clear();
    for (const tagPAGESIZEINFO& page : m_pages) {
        WriteLog("%s:%ld|%ld %s:%ld|%ld", page.name.c_str(), page.width, page.length, max.name.c_str(), max.width,
                 max.length);
        // Both sides must be smaller, and equality is not enough: against a maximum of 5100 by
        // 8400, LETTER (5100 by 6600) is left out because its width is equal, while A4 (4960 by
        // 7014) is offered.
        if (page.width < max.width && page.length < max.length)
            m_choices.push_back(page.name);
    }
    if (add_max)
        m_choices.push_back(c_MAXPAGE_NAME);
}

int CPageSize::get(void* out)
{
    if (out == nullptr)
        return PMX_BADPARM;
    // The caller's buffer must hold 14 bytes. DOUBLE LETTER, with 13 characters, fills it exactly.
    std::snprintf(static_cast<char*>(out), kPageNameSize, "%s", m_current->name.c_str());
    return PMX_OK;
}

// The long carries a pointer to a NUL-terminated name. The name is looked up in the whole table,
// not just among the offered names; a null pointer or an unknown name keeps the current page,
// sends no notice and still returns PMX_OK.
int CPageSize::set(long value)
{
    const char* text = reinterpret_cast<const char*>(value);
    if (text == nullptr)
        return PMX_OK;
    if (std::strcmp(text, c_MAXPAGE_NAME) == 0) {
        // Maximum is not an entry of m_pages, so it is resolved here to the largest page of
        // whichever source is in force.
        m_current = m_max;
        notify();
        return PMX_OK;
    }
    for (const tagPAGESIZEINFO& page : m_pages) {
        if (page.name == text) {
            m_current = &page;
            notify();
            return PMX_OK;
        }
    }
    return PMX_OK;
}

int CPageSize::choice_get(long index, void* out)
{
    if (out == nullptr || index < 0 || static_cast<std::size_t>(index) >= m_choices.size())
        return PMX_BADPARM;
    std::snprintf(static_cast<char*>(out), kPageNameSize, "%s", m_choices[static_cast<std::size_t>(index)].c_str());
    return PMX_OK;
}

void CPageSize::update(CTag* changed)
{
    CScanner* holder = scanner();
    if (changed == nullptr || changed->tag() != PMXP_DOCUMENT_PLACE || holder == nullptr || !holder->has_flatbed())
        return;
    // The current page may be either source's maximum, so both addresses are compared. A standard
    // page stays selected when the place changes.
    bool at_max = (m_current == &m_feeder_max || m_current == &m_flatbed_max);
    long place = get_value(changed);
    if (place == PMX_DOCUMENT_PLACE_FLATBED) {
        m_max = &m_flatbed_max;
        remake_choice(m_flatbed_max, true);
    } else {
        m_max = &m_feeder_max;
        remake_choice(m_feeder_max, place == PMX_DOCUMENT_PLACE_FEEDER);
    }
    // Maximum follows the source. CScanArea reads current() on the same notice, so it sees the new
    // page only if the store calls this parameter before it.
    if (at_max)
        m_current = m_max;
}

void CPageSize::show() { WriteLog("%s=%s", m_info.name, m_current->name.c_str()); }
