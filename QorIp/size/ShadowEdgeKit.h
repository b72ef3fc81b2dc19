// Pieces the two-sided shadow-edge size detectors share: which image pairs
// and band pairs they accept, the line a filter reads, the per-line scans
// of the top and bottom shadow filters, the clean-up of ragged row ends and
// the slant of an outline.
#pragma once

#include <cstdint>
#include <vector>

#include "QorIp/detect/DetectorImg.h"
#include "QorIp/QorIp.h"

namespace Qor {
namespace Ip {

// Bytes of one line of a gray or colour image.
long ShadowLineBytes(const CImg::tagIMGSET& s);
// Same width, depth, resolutions and (for colour) pixel order.
bool ShadowSameImage(const CImg::tagIMGSET& a, const CImg::tagIMGSET& b);
// A pair of page images both sides of which are alike, 8 or 24 bits deep,
// at least one pixel wide and with resolutions in 1 .. INT32_MAX.
bool ShadowPairUsable(const CImg::tagIMGSET& first, const CImg::tagIMGSET& second);
// Two bands of the same line count, each of the accepted image's geometry,
// with a line length of at least one line and pixels when they have lines.
bool ShadowBandsUsable(const CImg::tagIMGSET& a, const CImg::tagIMGSET& b, const CImg::tagIMGSET& image);
// The first line of a band as the filters read it: the middle sample of a
// colour line.
CImg::tagIMGSET ShadowFilterLine(const CImg::tagIMGSET& band);

// Cell grid of a shadow filter: the image resolution in cells of the
// filter's target resolution (rounded up) and the window reaches in lines
// and columns.
template <class Flt> void InitShadowGrid(Flt& f, const CImg::tagIMGSET& set)
{
    auto ceilDiv = [](long a, long b) { return b > 0 ? (a + b - 1) / b : 0; };
    f.m_xStep = ceilDiv(set.xdpi, f.getFltTrgDPI());
    f.m_yStep = ceilDiv(set.ydpi, f.getFltTrgDPI());
    f.m_top = f.getFltTopTrgDPI() * f.m_yStep;
    f.m_bottom = f.getFltBottomTrgDPI() * f.m_yStep;
    f.m_left = f.getFltLeftTrgDPI() * f.m_xStep;
    f.m_right = f.getFltRightTrgDPI() * f.m_xStep;
}

// One line of the top shadow filter over width columns: a column whose mean
// of lines line - 1 and line is darker than dark and more than contrast
// below line far gets edge line + 1 while the run lasts; a column with an
// edge whose run has ended is left alone.
void ScanTopShadow(int32_t* edge, int32_t* run, const unsigned char* prev, const unsigned char* cur,
                   const unsigned char* far, long step, long width, long line, long dark, long contrast);
// One line of the bottom shadow filter: the mean of lines line and line + 1
// against line far; each run sets the edge to the line before it began, the
// last run wins.
void ScanBtmShadow(int32_t* edge, int32_t* run, const unsigned char* cur, const unsigned char* below,
                   const unsigned char* far, long step, long width, long line, long dark, long contrast);

// Clears the ragged ends of an edge row: walking inward at most d columns
// from l (when l + d < size) and from r (when r - d >= 0), a step toward
// larger values (rising) or smaller ones clears the column and the run of
// equal values before it; a step the other way ends the walk, and so does a
// flat step unless flatExtends.
void TrimShadowEnds(std::vector<int32_t>& v, long l, long r, long d, bool rising, bool flatExtends);

// The slant of a row between start and end from the longer chain of its
// outline (toward smaller values when top): chain vectors shorter than
// minLength go, then those whose slope strays from the longest one's.
// False when nothing is left to go on; (1, 0) for a flat top.
bool SlantFromOutline(const std::vector<int32_t>& row, long start, long end, int32_t minLength, bool top,
                      Qor::tagPOINT& slant);

} // namespace Ip
} // namespace Qor
