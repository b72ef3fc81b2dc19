/*
 * Keeps one heap buffer together with its size; SetSize frees the old bytes before it allocates
 * the new ones, so no content is carried over.
 */
#include "llipm/framework/QorRaster.h"

#include <limits>
#include <new>

CQorRaster::CQorRaster() : m_nSize(0) {}

CQorRaster::~CQorRaster() = default;

bool CQorRaster::SetSize(unsigned long n)
{
    if (n == 0)
        return false;
    Clear();
    if (n > std::numeric_limits<uint32_t>::max())
        return false;
    m_pBuffer.reset(new (std::nothrow) unsigned char[n]);
    if (!m_pBuffer)
        return false;
    m_nSize = static_cast<uint32_t>(n);
    return true;
}

void CQorRaster::Clear()
{
    m_pBuffer.reset();
    m_nSize = 0;
}
