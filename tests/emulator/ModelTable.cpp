/*
 * Maps a model name to fixed link settings, with one fallback for every name not listed.
 */
#include "ModelTable.h"

#include <strings.h>

namespace scanemu {

BridgeProfile ProfileForModel(const std::string& model)
{
    if (strcasecmp(model.c_str(), "istel") == 0)
        return {0, 1, 1};
    if (strcasecmp(model.c_str(), "quenta") == 0)
        return {0, 0, 0};
    return {1, 0, 1};
}

} // namespace scanemu
