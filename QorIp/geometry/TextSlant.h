// Text slant: black pixels are counted along slightly sloped rows of a
// 1-bit image for a fixed set of slopes, and the slope whose row profile
// changes most sharply from row to row wins.  DetectTextSlant (QorIp.h) is
// the entry point; the measurement and the halving live here so that the
// rotation code and the tests can reach them.
#pragma once

#include <array>
#include <climits>
#include <cstdint>

#include "QorIp/core/IpAlloc.h"
#include "QorIp/QorIp.h"

namespace Qor {
namespace Ip {

// The slopes tried, in pixels per line step (about 0.1 to 3.0 degrees),
// each downwards (+b) and upwards (-b).
constexpr std::size_t kSlantCandidates = 29;
extern const std::array<int32_t, kSlantCandidates> kSlantSlopes;

// A slope the counting never reaches: the rows are not sloped.
constexpr int32_t kNoSlope = INT32_MAX;

// The best row profile found so far.
struct SlantAccuracy {
    double score = 0;
    int32_t slope = kNoSlope;
};

// Set bits of a byte; the four left pixels of a byte's pixel pairs packed
// into a nibble (pixel 0 into bit 3).
extern const std::array<unsigned char, 256> kBitCount;
extern const std::array<unsigned char, 256> kHalveNibble;

// Black pixels along the sloped row that starts at line (its first byte)
// line: lineBytes whole bytes from the left, moving one line by direction
// (+1 down, -1 up) each time the walk has covered slope more pixels.
long CountBlackPixels(const unsigned char* line, long sync, long lineBytes, int32_t slope, int direction);

// The counts of CountBlackPixels from per-line running sums of set bits:
// a sloped row is one difference of sums per line it crosses, instead of
// one table look-up per byte.
class SlopedRowCounter {
public:
    // Sums over the whole bytes of every line of a 1-bit image.
    explicit SlopedRowCounter(const tagQORIMAGEINFO& image);
    long Width() const { return m_width; }
    long Height() const { return m_height; }
    // Chooses the slope of the following counts.
    void SetSlope(int32_t slope);
    // CountBlackPixels of the sloped row starting at line.
    long Count(long line, int direction) const;

private:
    long m_width;
    long m_height;
    long m_bytes;             // whole bytes a line
    IpVector<int32_t> m_sums; // m_bytes + 1 a line: bits set before byte i
    IpVector<long> m_bounds;  // first byte on each line the row crosses, then m_bytes
};

// The score of one slope and direction; counts has one entry per line.
double GetAccuracy(SlopedRowCounter& rows, int32_t slope, int direction, IpVector<int32_t>& counts);

// Scores the unsloped rows and then every candidate both ways into acc,
// keeping a strictly better one.  False (nothing scored after the first)
// when the unsloped score is 0.
bool GetMaxAccuracy(const tagQORIMAGEINFO& image, SlantAccuracy& acc);

// src's even lines and the left pixel of each pixel pair into dst (both
// 1-bit; dst at most half src's width and height).  0, or -1 when either
// image is not 1-bit or dst does not fit.
long HalveResolution(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src);

// width pixels of dst from the left pixel of each pair of src: destination
// byte k from source bytes 2k and 2k + 1.  A last partial byte reads the
// second source byte only when it holds more than four pixels, so src needs
// no more than (2 * width + 7) / 8 bytes.  Returns 0.
long HalveLine(unsigned char* dst, const unsigned char* src, long width);

} // namespace Ip
} // namespace Qor
