// The tables of colour-gap correction.
//
// Class map: 32768 class bytes indexed by a pixel's colour cut to five bits a
// sample, (s0 >> 3) << 10 | (s1 >> 3) << 5 | (s2 >> 3).  Bit 4 marks a
// neutral class, whose bits 2-3 give the brightness (16 dark, 20 middle, 24
// bright) and bits 0-1 the largest sample (0 first, 1 third, 2 second, 3 all
// within 2); classes 0-15 and 31 are chromatic, 31 strongly so.
//
// Judge table: 1024 entries, 0 or 1, indexed by (class above) << 5 | class,
// saying whether that vertical step can belong to a colour fringe.
#pragma once

#include <cstddef>

#include "QorIp/color/ColorGap.h"

namespace Qor {
namespace Ip {

constexpr unsigned char kGapClassNeutral = 16;
constexpr unsigned char kGapClassLevelBits = 12;
constexpr unsigned char kGapClassStrong = 31;
constexpr unsigned kGapClassCount = 32;

// Holds the parameter set of one resolution: the caller's when its size is
// right, else the defaults of the resolution's range.
class CBuildDefColorGapMap {
public:
    CBuildDefColorGapMap();
    virtual ~CBuildDefColorGapMap() = default;
    // Nothing for a resolution of 0 or less.
    virtual void Init(long dpi, const tagGAPPARAM* param);

    tagGAPPARAM m_GapParam;
    long m_nDpi;
};

// The class of map index i under the parameter set p.
unsigned char ColorGapClassOf(unsigned i, const tagGAPPARAM& p);

// The two differences of the green-dominant step: with the samples r, g, b
// (multiples of 8) and a fourth byte 0, d1 = byte[(g >> 3) & 3] -
// byte[(r >> 3) & 3] and d2 = byte[(g >> 3) & 3] - byte[(b >> 3) & 3].
void ColorGapGreenDiffs(long r, long g, long b, long* d1, long* d2);

// Fills map (kColorGapMapSize bytes) for the resolution dpi and the
// caller's parameter set (null or of another size: the defaults).  A
// resolution of 0 or less uses the defaults of 201 to 300 dpi.  The
// resolution is the image's word, whole: cut to an int, one beyond it would
// pick another range.
void BuildColorGapTable(unsigned char* map, long dpi, const tagGAPPARAM* param);

// Moves each entry to the index whose five-bit fields are its own fields in
// the given order (1: C B A, 2: B A C, 3: C A B, 4: A C B, 5: B C A, with A
// the top field).  Order 0 and orders above 5 leave the map; false for a map
// of another size.
bool CorrectTableinLightOrder(unsigned char* map, std::size_t size, unsigned long order);

// The default judge table (kColorGapJudgeSize entries).
const unsigned char* DefaultColorGapJudgeTable();

} // namespace Ip
} // namespace Qor
