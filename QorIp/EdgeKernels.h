// Line kernels of edge emphasis.  Each writes one output line from copies of
// the line above, the centre line and the line below (above or below null at
// the page's borders); level0 points at the level table's entry for a
// response of 0 and must cover every response the kernel can give.
#pragma once

#include <cstdint>

namespace Qor {
namespace Ip {

// A level table as the kernels read it: level0 points at the entry for a
// response of 0; every response with |d| <= zeroBand has the level 0 (-1
// when even 0 has another).
struct EdgeLevelView {
    const int* level0;
    int zeroBand;
};

// 3 x 3 four-neighbour rule over `bytes` samples whose horizontal neighbours
// are `step` bytes away (1 gray, 3 pixel-order RGB):
// out = clamp(c + L(n*c - sum)) with the n neighbours inside the image, or
// with smooth, clamp(c + L(sum - n*c)).  Responses lie within +-1020.
// Takes the SSE2 form when the processor has it; the plain form is its
// reference.
void EdgeFourNeighbourLine(uint8_t* out, const uint8_t* above, const uint8_t* centre, const uint8_t* below, long bytes,
                           long step, const EdgeLevelView& levels, bool smooth);

// 3 x 5 rule of gray lines of at least four pixels (narrower lines, and a
// line with neither neighbour line, are copied).  Responses lie within
// +-4080.
void EdgeThreeByFiveLine(uint8_t* out, const uint8_t* above, const uint8_t* centre, const uint8_t* below, long width,
                         const int* level0);

inline uint8_t EdgeClampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

} // namespace Ip
} // namespace Qor
