// The steps of the adaptive-region binarisation over its block grid, each a
// unit of its own.  Grids hold one byte per block, row after row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QorIp/binarize/AdaptBlock.h"
#include "QorIp/core/IpAlloc.h"

namespace Qor {
namespace Ip {

// One byte a block: a buffer of its own (reset) or a part of a larger one
// that its owner keeps alive (View).
class GridBytes {
public:
    void reset(unsigned char* owned)
    {
        owned_.reset(owned);
        p_ = owned;
    }
    void View(unsigned char* part)
    {
        owned_.reset();
        p_ = part;
    }
    unsigned char* get() const { return p_; }
    unsigned char& operator[](std::size_t i) const { return p_[i]; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    IpBytes owned_;
    unsigned char* p_ = nullptr;
};

struct BlockGrid {
    long gw = 0;
    long gh = 0;
    GridBytes codes;  // block codes
    GridBytes edge;   // mid-range of the source block
    GridBytes slices; // mid-range of the smoothed block, then the slice map
    unsigned char& Code(long bx, long by) { return codes[static_cast<std::size_t>(by * gw + bx)]; }
};

// The blocks flipped by the run-length filter of their rough classes
// (textured or not) change class: flat <-> low texture, moderate and strong
// edge -> textured, textured -> moderate.  False when the class map or the
// filter's work line cannot be had.
bool EdgeCorrection(BlockGrid& g);
// The run-length noise filter of the packed 1-bit images (RunLenFilter) on
// a grid of gw x gh flags, one byte each (0 or 1, row after row, in place),
// for noise lengths 1 to maxNoise.  False when its work line cannot be had.
bool GridRunFilter(unsigned char* grid, long gw, long gh, long maxNoise);
// The neighbourhood rules, in raster order, in place: isolated codes take
// their surroundings' (away from a two-block border), then flat and low
// texture blocks take an edge's or a textured neighbour's slice (away from
// a one-block border).  RemoveIsolateInfo keeps its window's counts per
// column (std::bad_alloc when they cannot be had); with the plain forms
// forced it counts every window afresh.
void RemoveIsolateInfo(BlockGrid& g);
void StrainEdge(BlockGrid& g);

// A in place: each line smoothed by 1, 2, 1 along and across (borders
// repeated), the sum shifted right by 4.
void FilterFunc(unsigned char* a, long width, long height, long stride);

// The lines of that smoothing one after another, from top to bottom,
// without a copy of the band: the source may be the destination, since
// each line is written after the line below it has been read.  Width at
// least 2; std::bad_alloc when its three sum lines cannot be had.
class LineSmoother {
public:
    LineSmoother(const unsigned char* src, long stride, long width, long height);
    // Back to the first line.
    void Restart();
    // The next smoothed line into out (width bytes).
    void Next(unsigned char* out);

private:
    const unsigned char* src_;
    long stride_;
    long width_;
    long height_;
    bool sse2_;
    bool avx2_;
    IpVector<uint16_t> rows_;
    uint16_t* up_ = nullptr;
    uint16_t* mid_ = nullptr;
    uint16_t* down_ = nullptr;
    long next_ = 0;
};

// The slice line of a row of block slices s (gw of them) for width pixels.
void Hokan(const unsigned char* s, long gw, unsigned char* line, long width);

} // namespace Ip
} // namespace Qor
