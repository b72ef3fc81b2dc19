// Which end-to-end tests the tree can run yet.  The scanning stack lands in
// steps; a test whose layer is not built yet is skipped with the reason,
// and runs by itself once the layer is there.  Each answer is "" when the
// layer is present, else what is missing.
#pragma once

#include <string>

namespace e2e {

// scanimage installed, and the relay, the emulator and the backend built.
std::string MissingToList();
// ... and the device library creates its virtual scanner (open works).
std::string MissingToOpen();
// ... and the device library has its scan engine (batch job, image stage
// and end stage), so pages come out.
std::string MissingToScan();

} // namespace e2e
