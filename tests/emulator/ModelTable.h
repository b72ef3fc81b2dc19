// How the bridge link is driven for a model name (compared without regard
// to case): protocol 0 or 1, stall type (which clear-stall operation the
// host uses) and the command-set version the host reports.
#pragma once

#include <string>

namespace scanemu {

struct BridgeProfile {
    int protocol;
    int stall_type;
    int command_type;
};

BridgeProfile ProfileForModel(const std::string& model);

} // namespace scanemu
