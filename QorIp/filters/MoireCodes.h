// Result codes of the moire, mask-filter and resolution-conversion entry
// points (thrown as int inside, returned by the entry points).
#pragma once

namespace Qor {
namespace Ip {

constexpr int kMoireOk = 0;
// Null record; a resolution pair without a kernel; a first band whose
// filtered width differs from the destination's.
constexpr int kMoireBadPair = -1;
// No memory; an empty kernel or table.
constexpr int kMoireNoMemory = -2;
// A record of the wrong size, an unknown command, a missing or unusable
// image, a band that does not fit the page set up at creation.
constexpr int kMoireBadParam = -4;

} // namespace Ip
} // namespace Qor
