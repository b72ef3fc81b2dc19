// Chroma threshold tables of the colour page decision: 256 entries indexed
// by max(R, G, B); a pixel is a colour pixel when max - min is greater than
// the entry.  Each table equals its index up to its first given entry, so no
// pixel darker than that is ever a colour pixel.
#pragma once

namespace Qor {
namespace Ip {

constexpr int kColorThresholdEntries = 256;

// The middle table (also the fringe stores' default).
const unsigned char* DefaultColorThresholds();
const unsigned char* Sensitivity1ColorThresholds();
const unsigned char* Sensitivity3ColorThresholds();

} // namespace Ip
} // namespace Qor
