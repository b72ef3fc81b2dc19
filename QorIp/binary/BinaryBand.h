// The checks of the binary filters' entry points.
#pragma once

#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"

namespace Qor {
namespace Ip {

// True for a 1-bit, one-sample record by the layout rule, or for a record of
// no lines, of which nothing else is looked at (its pixel pointer may be
// null).
inline bool IpCheckBinaryBand(const tagQORIMAGEINFO* rec)
{
    if (rec == nullptr || rec->lHeight < 0)
        return false;
    if (rec->lHeight == 0)
        return true;
    IpImageNeeds needs;
    needs.bps = 1;
    needs.spp = 1;
    return IpCheckImage(rec, needs);
}

// Refuses the call (IP_ERROR_BADPARAM) unless ok.
inline void IpRequire(bool ok)
{
    if (!ok)
        IpRaise(IP_ERROR_BADPARAM);
}

} // namespace Ip
} // namespace Qor
