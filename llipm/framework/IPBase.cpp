/*
 * Runs a filter's setInfo and IP as one step, so IP never follows a refused record.
 */
#include "llipm/framework/IPBase.h"

namespace Qor {
namespace LLiPm {

CIPBase::~CIPBase() = default;

RTN CIPBase::IPInterface(CImg& image, void* record)
{
    RTN result = setInfo(image, record);
    if (result != RTN_OK)
        return result;
    return IP(image);
}

} // namespace LLiPm
} // namespace Qor
