/*
 * Holds the device switch as a plain word and tells the flatbed device object when it changes.
 */
#include "OptionFlatbed.h"

#include "SaneWrapperFlatbed.h"

CFlatbedTabex::CFlatbedTabex(CQorSaneWrapperFlatbed* parent)
    : COptionBool(parent, make_descriptor("Flatbed", "Flatbed", "Scan from Flatbed", SANE_TYPE_BOOL, SANE_UNIT_NONE,
                                          sizeof(SANE_Word), kCapSelectDetect, SANE_CONSTRAINT_NONE)),
      m_flatbed(parent), m_value(1)
{}

SANE_Status CFlatbedTabex::get(void* value, SANE_Int*)
{
    if (value == nullptr)
        return SANE_STATUS_INVAL;
    word_out(value, m_value);
    return SANE_STATUS_GOOD;
}

SANE_Status CFlatbedTabex::set(void* value, SANE_Int*, int)
{
    if (value == nullptr)
        return SANE_STATUS_INVAL;
    SANE_Word v = word_in(value);
    // The notice goes out before m_value changes, so selected() still names the old device during
    // the call; setting the same value again disturbs nothing.
    if (v != m_value)
        m_flatbed->device_switched();
    m_value = v;
    return SANE_STATUS_GOOD;
}
