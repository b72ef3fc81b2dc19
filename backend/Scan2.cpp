/*
 * Forwards starts and reads to the parent wrapper, but answers parameter queries from its own
 * copy, which a read fills at the end of the page. Until then a query still answers GOOD with the
 * fields zero, so has_image() tells whether the copy was filled.
 */
#include "Scan2.h"

#include <cstring>

#include "Log.h"
#include "SaneWrapper.h"

CScan2::CScan2(CQorSaneWrapper* parent) : m_parent(parent), m_has_params(false)
{
    std::memset(&m_params, 0, sizeof m_params);
}

CScan2::~CScan2()
{
    WriteLog("CScan2::~CScan2() start");
    WriteLog("CScan2::~CScan2() end");
}

SANE_Status CScan2::sane_start(SANE_Handle handle)
{
    WriteLog("CScan2::sane_start() start");
    SANE_Status status = m_parent->sane_start(handle);
    WriteLog("CScan2::sane_start() end");
    return status;
}

SANE_Status CScan2::sane_read(SANE_Handle handle, SANE_Byte* buffer, SANE_Int max_length, SANE_Int* length)
{
    WriteLog("CScan2::sane_read() start");
    SANE_Status status = m_parent->sane_read(handle, buffer, max_length, length);
    // A failure of the parent's parameter call stays inside: the caller still gets EOF, and
    // m_has_params keeps its value.
    if (status == SANE_STATUS_EOF && m_parent->sane_get_parameters(handle, &m_params) == SANE_STATUS_GOOD)
        m_has_params = true;
    WriteLog("CScan2::sane_read() end");
    return status;
}

SANE_Status CScan2::sane_get_parameters(SANE_Handle, SANE_Parameters* params)
{
    WriteLog("CScan2::sane_get_parameters() start");
    if (params == nullptr)
        return SANE_STATUS_INVAL;
    *params = m_params;
    log_parameters(*params);
    WriteLog("CScan2::sane_get_parameters() end");
    return SANE_STATUS_GOOD;
}
