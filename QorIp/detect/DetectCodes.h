// Result codes of page detection's C entry points.  The colour-mode
// detectors answer in the 0x8000000x family, the others in the small family.
#pragma once

namespace Qor {
namespace Ip {

constexpr long kDetectOk = 0;
constexpr long kDetectNoMemory = 8;
constexpr long kDetectBadData = 13;
constexpr long kDetectNoMask = 14;
constexpr long kDetectBadParam = 87;
constexpr long kDetectUnsupported = 120;

constexpr long kDetectHrNotImplemented = static_cast<long>(0x80000001UL);
constexpr long kDetectHrNoMemory = static_cast<long>(0x80000002UL);
constexpr long kDetectHrBadArg = static_cast<long>(0x80000003UL);
constexpr long kDetectHrBadRecord = static_cast<long>(0x80000008UL);

} // namespace Ip
} // namespace Qor
