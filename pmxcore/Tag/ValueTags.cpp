/*
 * Implements the stored values whose get, set or choices depart from the plain case. Where set is
 * not overridden, CTagLong::set still stores through set_value() and notifies; an override decides
 * itself whether the store hears of the change.
 */
#include "pmxcore/Tag/ValueTags.h"

#include "Log.h"
#include "PmxDefs.h"
#include "pmxcore/Tag/LongValue.h"

void CJpegQuality::set_value(long value)
{
    if (value >= 0 && value <= 100)
        m_value = value;
}

int CAutoRotation::get(void* out)
{
    // The result is a status only when an output is given.
    if (out == nullptr)
        return static_cast<int>(m_value);
    *static_cast<long*>(out) = m_value;
    return PMX_OK;
}

int CAutoRotation::choice_get(long index, void* out)
{
    if (out == nullptr)
        return PMX_BADPARM;
    *static_cast<long*>(out) = index;
    return PMX_OK;
}

int CEraseBleedthroughLevel::get(void* out)
{
    if (out == nullptr)
        return static_cast<int>(m_value);
    *static_cast<long*>(out) = m_value;
    return PMX_OK;
}

int CEraseBleedthroughLevel::set(long value)
{
    m_value = value;
    return PMX_OK;
}

int CWindow::set(long value)
{
    // Checked first, so a refused window is neither stored nor announced.
    if (!CLongValue::valid_window(value)) {
        WriteErrorLog("PMXP_WINDOW %ld refused L:%d F:%s", value, __LINE__, __FILE__);
        return PMX_BADPARM;
    }
    return CTagValue::set(value);
}
