// Which scanimage end-to-end tests the tree can run yet.  The scanning
// stack lands in steps; a test whose layer is not built yet is skipped
// with the reason, and runs by itself once the layer is there.  Each
// answer is "" when the layer is present, else what is missing.
#pragma once

#include "LayerProbe.h"

#include <string>

namespace e2e {

// scanimage installed, and the relay, the emulator and the backend built.
std::string MissingPrograms();

// The layers a test needs, in order.
inline std::string MissingToList() { return MissingPrograms(); }
inline std::string MissingToOpen()
{
    std::string gap = MissingPrograms();
    return gap.empty() ? MissingVirtualScanner() : gap;
}
inline std::string MissingToScan()
{
    std::string gap = MissingPrograms();
    return gap.empty() ? MissingScanEngine() : gap;
}

} // namespace e2e
