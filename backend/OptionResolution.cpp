/*
 * Offers the driver core's x resolutions to the client as a word list and passes reads and writes
 * of the value straight to the core, so no copy of it is kept here. init_constraint rebuilds the
 * list from the core's choices.
 */
#include "OptionResolution.h"

#include "Log.h"
#include "PmxCore.h"
#include "PmxDefs.h"

CResolution::CResolution(CQorSaneWrapper* parent)
    : COptionInt(parent, make_descriptor("resolution", "Scan resolution", "Scan resolution", SANE_TYPE_INT,
                                         SANE_UNIT_DPI, sizeof(SANE_Word), kCapSelectDetect, SANE_CONSTRAINT_WORD_LIST))
{
    // A zero count makes a valid empty list until init_constraint runs.
    m_list.push_back(0);
    m_desc.constraint.word_list = m_list.data();
}

SANE_Status CResolution::init_constraint()
{
    m_list.assign(1, 0);
    CPmxCore* pmx = core();
    unsigned long count = pmx_choice_count(PMXP_XRESOLUTION);
    for (unsigned long i = 0; i < count; ++i) {
        long dpi = 0;
        if (pmx->choice(PMXP_XRESOLUTION, static_cast<long>(i), &dpi) != PMX_OK)
            break;
        m_list.push_back(static_cast<SANE_Word>(dpi));
    }
    // Slot 0 was reserved for the count: choices 200, 300 and 600 give {3, 200, 300, 600}.
    m_list[0] = static_cast<SANE_Word>(m_list.size() - 1);
    // Growing the vector may have moved its storage, so the pointer is taken again.
    m_desc.constraint.word_list = m_list.data();
    return SANE_STATUS_GOOD;
}

SANE_Status CResolution::get(void* value, SANE_Int*)
{
    if (value == nullptr)
        return SANE_STATUS_INVAL;
    word_out(value, static_cast<SANE_Word>(pmx_long(PMXP_XRESOLUTION)));
    return SANE_STATUS_GOOD;
}

SANE_Status CResolution::set(void* value, SANE_Int*, int)
{
    if (value == nullptr)
        return SANE_STATUS_INVAL;
    SANE_Word dpi = word_in(value);
    WriteLog("CResolution::set(%d)", dpi);
    pmx_set(PMXP_XRESOLUTION, dpi);
    return SANE_STATUS_GOOD;
}
