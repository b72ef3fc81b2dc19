// Luminance of a 24-bit pixel in the page detectors: the three bytes in
// memory order (red, green, blue) weighted 307, 604 and 113 in 1/1024.
#pragma once

namespace Qor {
namespace Ip {

inline int DetectLuminance(const unsigned char* p) { return (307 * p[0] + 604 * p[1] + 113 * p[2]) >> 10; }

} // namespace Ip
} // namespace Qor
