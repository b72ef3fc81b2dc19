// Whether two stretches of samples differ anywhere by more than a level:
// the quick test the size detectors' line scanners make before they walk
// a run of columns one by one.  The forms (plain, SSE2, AVX2, AVX-512) give
// the same answer.
#pragma once

#include <cstdint>

namespace Qor {
namespace Ip {

// True when |a[i] - b[i]| > level for some i in [0, bytes); reads no byte
// past bytes.
using ChangeTest = bool (*)(const uint8_t* a, const uint8_t* b, long bytes, uint8_t level);

// The plain form: one sample at a time.
bool AnyChangePlain(const uint8_t* a, const uint8_t* b, long bytes, uint8_t level);
// The fastest form the processor has, or null while the plain forms are
// forced (the callers then keep their column-by-column walk).
ChangeTest AnyChangeForm();

} // namespace Ip
} // namespace Qor
