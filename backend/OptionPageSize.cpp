/*
 * Offers the driver's page sizes between two entries of its own, and maps the choice onto the
 * auto-size flag, the page-size text and a local user-defined flag. The strings own the texts and
 * the descriptor sees them through a parallel pointer array, so both are rebuilt together. A named
 * size also moves the four area options.
 */
#include "OptionPageSize.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Log.h"
#include "OptionArea.h"
#include "OptionsMode.h"
#include "PmxCore.h"
#include "PmxDefs.h"
#include "SaneWrapper.h"

const char kAutoSize[] = "Auto Size";
const char kUserDefined[] = "User Defined";

CPageSize::CPageSize(CQorSaneWrapper* parent)
    : COptionString(parent, make_descriptor("Size", "Size", "value add to define the size of scanner paper, A4 usually",
                                            SANE_TYPE_STRING, SANE_UNIT_NONE, kStringOptionSize, kCapSelectDetect,
                                            SANE_CONSTRAINT_STRING_LIST)),
      m_user_defined(false)
{
    // Gives the descriptor a valid, empty list until init_constraint fills it.
    m_list.push_back(nullptr);
    m_desc.constraint.string_list = m_list.data();
}

SANE_Status CPageSize::init_constraint()
{
    m_texts.clear();
    m_texts.emplace_back(kAutoSize);
    CPmxCore* pmx = core();
    unsigned long count = pmx_choice_count(PMXP_PAGESIZE);
    for (unsigned long i = 0; i < count; ++i) {
        char name[kPmxTextSize] = {};
        // pmx is not null here, since without a core the count is 0. A failed read ends the
        // driver's names, but "User Defined" still follows.
        if (pmx->choice(PMXP_PAGESIZE, static_cast<long>(i), name) != PMX_OK)
            break;
        name[kPmxTextSize - 1] = '\0';
        // A name the option's value cannot hold could never be chosen.
        if (std::strlen(name) >= static_cast<std::size_t>(m_desc.size)) {
            WriteErrorLog("page size %.32s... is longer than the option holds L:%d F:%s", name, __LINE__, __FILE__);
            continue;
        }
        m_texts.emplace_back(name);
    }
    m_texts.emplace_back(kUserDefined);
    // Pointers are taken only once m_texts is complete: growing it could move the strings and
    // leave earlier pointers dangling. The array may move as well, so the descriptor is pointed at
    // it again.
    m_list.clear();
    for (const std::string& text : m_texts)
        m_list.push_back(text.c_str());
    m_list.push_back(nullptr);
    m_desc.constraint.string_list = m_list.data();
    return SANE_STATUS_GOOD;
}

SANE_Status CPageSize::get(void* value, SANE_Int*)
{
    if (value == nullptr)
        return SANE_STATUS_INVAL;
    // Tested first because the core knows nothing of this mode: it holds the maximum page, whose
    // name would be reported instead.
    if (m_user_defined) {
        text_out(value, kUserDefined);
    } else if (pmx_long(PMXP_AUTOSIZE) != 0) {
        text_out(value, kAutoSize);
    } else {
        char name[kPmxTextSize];
        pmx_text(PMXP_PAGESIZE, name);
        text_out(value, name);
    }
    return SANE_STATUS_GOOD;
}

SANE_Status CPageSize::set(void* value, SANE_Int*, int)
{
    if (value == nullptr)
        return SANE_STATUS_INVAL;
    const char* text = static_cast<const char*>(value);
    WriteLog("CPageSize::set(%s)", text);
    // Both modes are cleared first, so that a named size ends either of them.
    pmx_set(PMXP_AUTOSIZE, 0);
    m_user_defined = false;
    if (std::strcmp(text, kAutoSize) == 0) {
        pmx_set(PMXP_AUTOSIZE, 1);
    } else if (std::strcmp(text, kUserDefined) == 0) {
        m_user_defined = true;
        // The area options keep their present values here, as the starting point for the client's
        // own.
        pmx_set_text(PMXP_PAGESIZE, PMX_PAGESIZE_MAXIMUM);
    } else {
        pmx_set_text(PMXP_PAGESIZE, text);
        resync_area();
    }
    return SANE_STATUS_GOOD;
}

bool CPageSize::offered(const char* text) const
{
    // Compares contents, as the elements are std::string.
    return std::find(m_texts.begin(), m_texts.end(), text) != m_texts.end();
}

// Needs the list from init_constraint; from then on "Auto Size" is in it, so the fallback can be
// chosen.
void CPageSize::hold_to_list()
{
    char current[kStringOptionSize];
    get(current, nullptr);
    if (offered(current))
        return;
    char start[kStringOptionSize] = {};
    std::snprintf(start, sizeof start, "%s", offered(PMX_PAGESIZE_MAXIMUM) ? PMX_PAGESIZE_MAXIMUM : kAutoSize);
    WriteLog("page size %s is not offered, %s taken", current, start);
    set(start, nullptr, 0);
}

void CPageSize::resync_area()
{
    CArea* area[4];
    const char* const names[4] = {"tl-x", "tl-y", "br-x", "br-y"};
    // All four are looked up before one is changed, so a missing option leaves the area whole.
    for (int i = 0; i < 4; ++i) {
        area[i] = dynamic_cast<CArea*>(m_parent->find_option(names[i]));
        if (area[i] == nullptr)
            return;
    }
    for (CArea* a : area)
        a->resync();
}
