// Line kernels of edge emphasis.  Each writes one output line from the line
// above, the centre line and the line below (above or below null at the
// page's borders), lines apart from the output unless said; level0 points
// at the level table's entry for a response of 0 and must cover every
// response the kernel can give.
#pragma once

#include <cstdint>

namespace Qor {
namespace Ip {

// A level table in closed form: with a = |d|,
//   L(d) = sign(d) * 0                       for a <= threshold2,
//          sign(d) * min(a >> shift2, cap2)  for threshold2 < a <= threshold1,
//          sign(d) * min(a >> shift1, cap1)  beyond,
// which the vector form computes in its lanes.  Caps lie within 0 .. 255.
struct EdgeLevelSteps {
    int threshold2;
    int shift2;
    int cap2;
    int threshold1;
    int shift1;
    int cap1;
};

// Finds the closed form of the table level0[-range .. range - 1] whose zero
// band is zeroBand.  True, with the form in steps, when every entry for
// |d| < range equals the form's level (entries beyond +-255 taken as +-255,
// which the kernels' clamp of c + L cannot tell apart); false when the table
// has no such form.
bool EdgeLevelStepsOf(const int* level0, long range, int zeroBand, EdgeLevelSteps& steps);

// A level table as the kernels read it: level0 points at the entry for a
// response of 0; every response with |d| <= zeroBand has the level 0 (-1
// when even 0 has another).  When stepped, steps is the table's closed form.
struct EdgeLevelView {
    const int* level0;
    int zeroBand;
    bool stepped;
    EdgeLevelSteps steps;
};

// 3 x 3 four-neighbour rule over `bytes` samples whose horizontal neighbours
// are `step` bytes away (1 gray, 3 pixel-order RGB):
// out = clamp(c + L(n*c - sum)) with the n neighbours inside the image, or
// with smooth, clamp(c + L(sum - n*c)).  Responses lie within +-1020.
// Takes the SSE2 form when the processor has it (levels in the vector lanes
// for a stepped table, with AVX2 or AVX-512 where the processor has them,
// else through the table outside its zero band); the plain form is their
// reference.
// Each sample of below is read before the output sample at its place is
// written, so below may be out itself; with keep (and below) given, below's
// samples are copied there on the way (keep apart from every other line).
void EdgeFourNeighbourLine(uint8_t* out, const uint8_t* above, const uint8_t* centre, const uint8_t* below, long bytes,
                           long step, const EdgeLevelView& levels, bool smooth, uint8_t* keep = nullptr);

// 3 x 5 rule of gray lines of at least four pixels (narrower lines, and a
// line with neither neighbour line, are copied).  Responses lie within
// +-4080.
void EdgeThreeByFiveLine(uint8_t* out, const uint8_t* above, const uint8_t* centre, const uint8_t* below, long width,
                         const int* level0);

inline uint8_t EdgeClampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

} // namespace Ip
} // namespace Qor
