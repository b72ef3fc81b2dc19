// Which end-to-end tests the tree can run yet.  The scanning stack lands in
// steps; a test whose layer is not built yet is skipped with the reason,
// and runs by itself once the layer is there.  Each answer is "" when the
// layer is present, else what is missing.  The device-library probes need
// VS_LIB (the shipped library) and VS_CORE_LIB (its internal archive); the
// programs' probe RELAY_BIN, EMULATOR_BIN and BACKEND_BIN.
#pragma once

#include <string>

namespace e2e {

// The device library creates its virtual scanner (a device opens).
std::string MissingVirtualScanner();
// ... and has its scan engine (batch job, image stage and end stage), so
// pages come out.
std::string MissingScanEngine();

// scanimage installed, and the relay, the emulator and the backend built.
std::string MissingPrograms();

// Whether a program is found in $PATH.
bool InPath(const std::string& program);

// The layers a scanimage test needs, in order.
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
