// Blackens the pixels of a 24-bit interleaved image where the hue turns
// round steadily along a column or a line, as the dots of a colour halftone
// print do, so that they do not count as colour.
#pragma once

#include "QorRecords.h"

namespace Qor {
namespace Ip {

class CHalftoneColorGapFilter {
public:
    // 1 when it ran; 0 for a missing or non-24-bit image or when its work
    // buffer cannot be allocated.
    int FilterProcess(tagQORIMAGEINFO* image);
};

} // namespace Ip
} // namespace Qor
