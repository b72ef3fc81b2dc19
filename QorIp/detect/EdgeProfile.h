// Helpers the size-and-slant detectors apply to an edge profile: one signed
// 32-bit value per column (or line), the line (or column) where the paper
// edge was found, -1 where none was.
//
// They smooth a profile with a median window that follows the resolution,
// drop short fragments, trace the outline (the contact points of the hull on
// one side), split the outline at its extreme point into two chains, turn a
// chain into difference vectors and intersect lines.  The histogram family
// at the end is the older way to a slant.
//
// Growing vectors and the working copies of get_median_value and
// revise_median throw std::bad_alloc when memory runs out;
// revise_median_ex leaves the profile unchanged instead.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "QorIp/QorIp.h"

// Profile indices in increasing order.
using EdgeChain = std::vector<int32_t>;
// The part before the extreme point and the part after it.
using EdgeChainPair = std::array<EdgeChain, 2>;
using EdgeHist = std::vector<short>;
using EdgeHistPair = std::array<EdgeHist, 2>;

// ---- median windows ----

// 2 x (a x b / 25400) + 1, or 3 when that quotient is 0 or less.
int32_t get_median_range_ex(int32_t a, int32_t b);
// Twice the pixels per millimetre plus one, at least 3.
int32_t get_median_range(int32_t dpi);

// The median of the range values centred on centre (range <= 2: the centre
// value itself; 0 for a null centre).  The whole window must be readable.
int32_t get_median_value(const int32_t* centre, int32_t range);
// Median filter in place, the ends repeated.  An even window acts as the
// next odd one; a window of 1 or less changes nothing.
void revise_median(int32_t* v, int32_t n, int32_t range);
// The same filter; without memory for its window the profile stays as is.
void revise_median_ex(int32_t* v, int32_t n, int32_t range);

// ---- fragments ----

// Every run between -1 marks whose length is at most maxlen becomes -1.
void filtering_edge_data(int32_t* v, uint32_t n, int32_t maxlen);
// Keeps the longest run of values >= 0 (the first of equal ones).
void filtering_edge_data(int32_t* v, uint32_t n);
// Drops the values above mean + margin (nothing when the mean is 0).
void filtering_hist_data(EdgeHist& hist, int32_t margin);

// ---- outline ----

// The index in [start, end] lying farthest beyond the chord from start to end
// (toward smaller values, or larger ones when wantMax is non-zero); start
// when none lies strictly beyond it.
int32_t GetContactPoint(const int32_t* v, int32_t start, int32_t end, int wantMax);
// Appends the contact points between a and b in increasing order; top gets
// the first-level one when first is set.  Returns how many were added.
int32_t EnumContactPoint(const int32_t* v, int32_t a, int32_t b, int wantMax, EdgeChain& out, int32_t& top, bool first);
// start, the hull points toward smaller values, end.  top gets the point
// farthest from the start-end chord, if any.
void get_outline(const int32_t* v, int32_t start, int32_t end, EdgeChain& chain, int32_t& top);
void get_outline_ex(const int32_t* v, int32_t start, int32_t end, EdgeChain& chain, int32_t& top, bool towardSmaller);

// ---- chains and vectors ----

// Splits the chain at its smallest value: (*pair)[0] from the left end up to
// the first smallest entry, (*pair)[1] from the right end back to the last.
void get_sep_xvec(const int32_t* v, const EdgeChain& chain, EdgeChainPair* pair);
void get_sep_xvec_ex(const int32_t* v, const EdgeChain& chain, EdgeChainPair* pair, bool smallest);
// (|q - p|, |v[q] - v[p]|) for each pair of neighbouring entries.
void get_pvec(const int32_t* v, const EdgeChain& chain, std::vector<Qor::tagPOINT>& out);

// Where y = (b / a) x + c meets its perpendicular y = -(a / b) x + d; (0, 0)
// when a or b is 0.
Qor::tagPOINT cross(int32_t a, int32_t b, int32_t c, int32_t d);
// The same with x and y exchanged.
Qor::tagPOINT cross2(int32_t a, int32_t b, int32_t c, int32_t d);

// ---- difference histograms ----

// First index that is not -1 when v[0] is -1; otherwise 0.
int32_t leftindex(const short* v, int32_t n);
// Last index that is not -1 (n - 1 when all are -1); -1 for an empty profile.
int32_t rightindex(const short* v, int32_t n);
// Differences at distance dist on either side of the smallest value (over the
// first 2047 entries at most); bounds gets (left, first smallest, last
// smallest, right).  Returns right, dist for a null bounds, 0 for a null pair.
int32_t get_hist(const short* v, uint32_t n, short unused, short dist, EdgeHistPair* pair, short* bounds);
// |v[i] - v[i + dist]| on either side of the smallest value, trimmed of
// outliers; only for mode 2.
void get_hist2(const int32_t* v, uint32_t n, int32_t dist, EdgeHistPair* pair, int32_t mode);
// The same around the largest value, untrimmed.
void get_hist(const int32_t* v, uint32_t n, int32_t dist, EdgeHistPair* pair, int32_t mode);
// A slant (dx, dy) from the longer histogram's smallest 90 %; (1, 0) when
// there is nothing to go on.
void get_slant(EdgeHistPair* pair, int unused, int32_t dist, int32_t* dx, int32_t* dy);

// ---- dumps ----

// One value per line, each followed by a space; nothing when the file
// cannot be opened.
void dump_hist(const short* v, uint32_t n, const char* path);
void dump_hist(const EdgeHist& hist, const char* path);
void dump_xvec(const EdgeChainPair& pair, const char* path);
void dump_pvec(const std::vector<Qor::tagPOINT>& vec, const char* path);
void dump_median(const int32_t* v, int32_t n, const char* path);
