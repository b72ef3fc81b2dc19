// What the adaptive-region and edge-extraction binarisations share: their
// five parameters, derived from the record's two slices, and the measures of
// one 8 x 8 block of an 8-bit band.
//
// Blocks lie on a 4-pixel grid: block (bx, by) covers the 8 x 8 pixels whose
// top-left pixel is (4 bx, 4 by), so neighbours overlap by half; a band of
// W x H pixels holds (W - 4) / 4 x (H - 4) / 4 of them.
#pragma once

#include <cstdint>

namespace Qor {
namespace Ip {

constexpr long kBlockStep = 4;
constexpr long kBlockSide = 8;
// Blocks of a band whose width (or height) is n pixels.
inline long BlocksAlong(long n) { return n < kBlockSide ? 0 : (n - kBlockStep) / kBlockStep; }

// The value at x of the line through (x0, y0) and (x1, y1), in two
// quotients each truncated toward zero; y0 for a line without slope.
long ComputeValue(long x, long x0, long y0, long x1, long y1);

// The variation above which a block counts as textured.
constexpr long kTextureVariation = 100;

struct AdaptParams {
    long strongEdge;   // P1: contrast of a strong edge
    long moderate;     // P2: moderate contrast
    long textureSplit; // P3: contrast that splits textured blocks
    long flatSlice;    // P4: slice of flat blocks
    long textureSlice; // P5: slice of low-contrast textured blocks
};
// P1 to P3 from 255 - currentSlice, P4 and P5 from 255 - slice.
AdaptParams MakeAdaptParams(long slice, long currentSlice);

struct BlockInfo {
    uint32_t contrast;  // |bottom - top| + |right - left| of the quadrant sums
    uint32_t variation; // sum of |differences| of neighbours along and across lines
    uint32_t midRange;  // (max + min) / 2
};

// The block whose top-left pixel is p, lines stride bytes apart.
BlockInfo BlockInfoPlain(const unsigned char* p, long stride);
#if defined(__SSE2__)
BlockInfo BlockInfoSse2(const unsigned char* p, long stride);
#endif
// The plain form or, when IsSSE2FeatureAvailable(), the SSE2 one.
using BlockInfoFunc = BlockInfo (*)(const unsigned char*, long);
BlockInfoFunc ChooseBlockInfo();
// The count blocks of a block row, the first one's top-left pixel at p,
// into out: several blocks a step in the vector forms (the plain form
// when the plain forms are forced).  Reads no pixel outside the blocks.
void MeasureBlockRow(const unsigned char* p, long stride, long count, BlockInfo* out);

// Block codes.
constexpr unsigned char kCodeFlat = 0x0;
constexpr unsigned char kCodeModerate = 0x7;
constexpr unsigned char kCodeFlatEdge = 0x9;
constexpr unsigned char kCodeTexturedSlice = 0xB;
constexpr unsigned char kCodeTextured = 0xC;
constexpr unsigned char kCodeLowTexture = 0xE;
constexpr unsigned char kCodeStrongEdge = 0xF;

// The code of a measured block (strict comparisons): a contrast above
// 8 P1 is a strong edge; else a variation above 8 x kTextureVariation is
// textured, with contrast (above 8 P3) or without; else a contrast above
// 8 P2 is moderate; else flat.
unsigned char ClassifyBlock(const BlockInfo& b, const AdaptParams& p);

} // namespace Ip
} // namespace Qor
