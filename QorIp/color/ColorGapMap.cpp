// Class map, parameter sets and judge table of colour-gap correction.
#include "QorIp/color/ColorGapMap.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace Qor {
namespace Ip {

namespace {

// Default parameters p1..p13 per resolution range.
constexpr int kRangeCount = 5;
// Inclusive upper bounds for all rows but the last: 300 dpi stays in the third row, 301 moves to
// the fourth, and anything above 400 falls through to the last.
constexpr long kRangeTop[kRangeCount - 1] = {150, 200, 300, 400};
constexpr long kDefaultParams[kRangeCount][kGapParamCount] = {
    {104, 144, 152, 88, 64, 144, 152, 80, 56, 144, 160, 64, 96}, // up to 150 dpi
    {96, 136, 144, 88, 64, 136, 144, 80, 56, 144, 160, 64, 96},  // 151 to 200
    {84, 116, 116, 88, 64, 100, 116, 80, 56, 128, 160, 72, 92},  // 201 to 300
    {84, 116, 116, 88, 64, 100, 108, 80, 48, 128, 160, 72, 92},  // 301 to 400
    {80, 102, 102, 96, 64, 96, 96, 88, 40, 160, 128, 72, 80},    // above 400
};
// The resolution whose defaults serve pages without one.
constexpr int kNoResolutionDpi = 300;

tagGAPPARAM DefaultParams(long dpi)
{
    int range = 0;
    while (range < kRangeCount - 1 && dpi > kRangeTop[range])
        ++range;
    tagGAPPARAM p{};
    p.dwGapParamSize = kGapParamSize;
    // The row is copied by position, so the thirteen parameters have to stay consecutive longs in
    // the order of the table columns.
    long* fields = &p.lGapParam1;
    for (std::size_t k = 0; k < kGapParamCount; ++k)
        fields[k] = kDefaultParams[range][k];
    return p;
}

// A map index packs three five-bit samples, the first in the top field. Shifting a field left by 3
// gives back a sample from 0 to 248 in steps of 8; index 0x7C00 is (248, 0, 0).
constexpr unsigned kFieldBits = 5;
constexpr unsigned kFieldMask = 31;
constexpr unsigned kSampleShift = 3;

// Classes below, per class above, for which the default judge table says 1:
// inclusive ranges.
struct ClassRange {
    unsigned char first;
    unsigned char last;
};
constexpr int kMaxRangesPerRow = 6;
// count limits how many ranges are read. Unused entries are zero, which would read as the range 0
// to 0, so a count that is too high would accept class 0.
struct JudgeRow {
    int count;
    ClassRange ranges[kMaxRangesPerRow];
};
// The table depends on direction: 2 above 16 is accepted, but 16 above 2 is not.
constexpr JudgeRow kJudgeRows[kGapClassCount] = {
    {5, {{1, 3}, {5, 7}, {9, 11}, {16, 19}, {24, 27}}},          // 0
    {4, {{0, 0}, {2, 4}, {6, 15}, {24, 27}}},                    // 1
    {1, {{16, 19}}},                                             // 2
    {1, {{16, 19}}},                                             // 3
    {6, {{1, 3}, {5, 5}, {7, 7}, {9, 13}, {16, 19}, {25, 27}}},  // 4
    {5, {{0, 0}, {2, 4}, {6, 8}, {11, 16}, {24, 27}}},           // 5
    {5, {{0, 1}, {5, 5}, {9, 9}, {12, 13}, {16, 19}}},           // 6
    {5, {{0, 1}, {4, 5}, {9, 9}, {12, 13}, {16, 19}}},           // 7
    {4, {{0, 2}, {5, 6}, {12, 13}, {16, 23}}},                   // 8
    {6, {{0, 0}, {2, 4}, {6, 8}, {12, 13}, {16, 16}, {20, 27}}}, // 9
    {5, {{0, 1}, {4, 5}, {9, 9}, {12, 13}, {16, 19}}},           // 10
    {5, {{0, 1}, {4, 5}, {9, 9}, {12, 13}, {16, 16}}},           // 11
    {4, {{2, 4}, {6, 11}, {16, 16}, {24, 27}}},                  // 12
    {4, {{2, 4}, {6, 11}, {16, 16}, {24, 27}}},                  // 13
    {3, {{0, 1}, {4, 4}, {12, 13}}},                             // 14
    {3, {{0, 1}, {4, 4}, {12, 13}}},                             // 15
    {3, {{1, 1}, {5, 7}, {9, 11}}},                              // 16
    {2, {{1, 1}, {4, 11}}},                                      // 17
    {3, {{1, 1}, {5, 7}, {9, 11}}},                              // 18
    {3, {{1, 1}, {5, 7}, {9, 11}}},                              // 19
    {1, {{8, 9}}},                                               // 20
    {1, {{8, 9}}},                                               // 21
    {1, {{8, 9}}},                                               // 22
    {1, {{8, 9}}},                                               // 23
    {4, {{0, 1}, {4, 5}, {8, 8}, {12, 13}}},                     // 24
    {4, {{0, 0}, {4, 4}, {8, 8}, {12, 13}}},                     // 25
    {4, {{0, 0}, {4, 4}, {8, 8}, {12, 13}}},                     // 26
    {4, {{0, 1}, {4, 5}, {8, 8}, {12, 13}}},                     // 27
    {3, {{1, 1}, {5, 7}, {9, 11}}},                              // 28
    {3, {{1, 1}, {5, 7}, {9, 11}}},                              // 29
    {3, {{1, 1}, {5, 7}, {9, 11}}},                              // 30
    {0, {}},                                                     // 31
};

} // namespace

CBuildDefColorGapMap::CBuildDefColorGapMap() : m_GapParam{}, m_nDpi(0) {}

// A resolution of zero or less leaves the object as it was. The caller's parameters are taken only
// when their size field matches exactly; otherwise the defaults for dpi are used.
void CBuildDefColorGapMap::Init(long dpi, const tagGAPPARAM* param)
{
    if (dpi <= 0)
        return;
    if (param != nullptr && param->dwGapParamSize == kGapParamSize)
        m_GapParam = *param;
    else
        m_GapParam = DefaultParams(dpi);
    m_nDpi = dpi;
}

// The low two bits of each sample's five-bit value select an entry of {r, g, b, 0}, and the
// differences are taken between the selected entries. For (40, 200, 80) the selectors are 1, 1 and
// 2, giving d1 = 200 - 200 = 0 and d2 = 200 - 80 = 120.
void ColorGapGreenDiffs(long r, long g, long b, long* d1, long* d2)
{
    const long bytes[4] = {r, g, b, 0};
    const long gb = bytes[(g >> kSampleShift) & 3];
    *d1 = gb - bytes[(r >> kSampleShift) & 3];
    *d2 = gb - bytes[(b >> kSampleShift) & 3];
}

// Tests run from neutral to coloured and the first match wins, so their order is part of the
// result. Later branches rely on what earlier ones ruled out.
unsigned char ColorGapClassOf(unsigned i, const tagGAPPARAM& p)
{
    const long r = static_cast<long>((i >> (2 * kFieldBits)) & kFieldMask) << kSampleShift;
    const long g = static_cast<long>((i >> kFieldBits) & kFieldMask) << kSampleShift;
    const long b = static_cast<long>(i & kFieldMask) << kSampleShift;
    const long mx = std::max({r, g, b});
    const long mn = std::min({r, g, b});
    const long spread = mx - mn;

    // The thresholds may be the caller's words, as low or high as a long
    // goes: the margins go on the sample side, which stays small.
    long level = 16;
    // With the 300 dpi defaults (56 and 128), a maximum of 72 stays at 16, 80 to 128 gives 20, and
    // 136 or more gives 24.
    if (mx - 16 > p.lGapParam9)
        level = mx > p.lGapParam10 ? 24 : 20;
    unsigned char neutral;
    // Samples are multiples of 8, so this holds only when all three are equal. On a tie for the
    // maximum, red wins over blue and blue over green.
    if (spread <= 2)
        neutral = static_cast<unsigned char>(level + 3);
    else if (r == mx)
        neutral = static_cast<unsigned char>(level);
    else if (b == mx)
        neutral = static_cast<unsigned char>(level + 1);
    else
        neutral = static_cast<unsigned char>(level + 2);

    if (mx < p.lGapParam9 && spread <= 24)
        return neutral;
    if (mx == p.lGapParam9 && spread <= 16)
        return neutral;
    if (mn + 8 >= p.lGapParam10 && spread <= 16)
        return neutral;
    // The cap on mx keeps bright pixels neutral even with a wide spread: at 300 dpi, mn = 128 and
    // mx = 248 give min(248, 160) - 128 = 32, which passes.
    if (mn >= p.lGapParam10 && std::min(mx, p.lGapParam11 % 256) - mn <= 32)
        return neutral;
    if (mn >= p.lGapParam11 || spread <= 8)
        return neutral;

    // Ties for the maximum with red or green are handled here too, so below this block blue is
    // strictly less than the maximum.
    if (b == mx) {
        if (g < r && r > p.lGapParam12) {
            if (g > p.lGapParam12 || r - g > p.lGapParam6)
                return kGapClassStrong;
            return b - g <= p.lGapParam7 ? 13 : kGapClassStrong;
        }
        if (g <= p.lGapParam12 && b < p.lGapParam8 && b - g <= p.lGapParam5)
            return 1;
        if (g - r > p.lGapParam6 && b - g > p.lGapParam7)
            return kGapClassStrong;
        if (r < p.lGapParam13)
            return 5;
        return g - r <= p.lGapParam6 ? 9 : kGapClassStrong;
    }
    // Green is the strict maximum here. The base class tells whether red is the minimum, ties with
    // blue included, and the steps of 4 added below keep that distinction.
    if (g > r) {
        const long base = r == mn ? 2 : 3;
        if (g <= p.lGapParam12)
            return static_cast<unsigned char>(base);
        if (g <= p.lGapParam8 && g - std::max(r, b) <= p.lGapParam9)
            return static_cast<unsigned char>(base + 4);
        long d1 = 0;
        long d2 = 0;
        ColorGapGreenDiffs(r, g, b, &d1, &d2);
        // With every default row, a pixel with mn at or above lGapParam10 has already returned as
        // neutral, so the base + 12 results need caller parameters.
        if (d1 > p.lGapParam2 || d2 > p.lGapParam3)
            return mn < p.lGapParam10 ? kGapClassStrong : static_cast<unsigned char>(base + 12);
        return static_cast<unsigned char>(mn < p.lGapParam10 ? base + 8 : base + 12);
    }
    // Here r > b > g, the counterpart of the blue case that yields class 13.
    if (b > g && b > p.lGapParam12) {
        if (g > p.lGapParam12 || r - g > p.lGapParam6)
            return kGapClassStrong;
        return b - g <= p.lGapParam3 ? 12 : kGapClassStrong;
    }
    // With the 300 dpi defaults, (80, 0, 0) passes all three limits and is class 0, while (88, 0,
    // 0) exceeds the difference limit of 84 and goes on to class 4.
    if (g <= p.lGapParam12 && r <= p.lGapParam4 && r - g <= p.lGapParam1)
        return 0;
    if (g - b > p.lGapParam3 && r - g > p.lGapParam2)
        return kGapClassStrong;
    if (b < p.lGapParam13)
        return 4;
    return g - b <= p.lGapParam3 ? 8 : kGapClassStrong;
}

// Without a usable resolution the caller's parameters are ignored as well. Exactly
// kColorGapMapSize entries are written, so map must hold at least that many.
void BuildColorGapTable(unsigned char* map, long dpi, const tagGAPPARAM* param)
{
    CBuildDefColorGapMap def;
    if (dpi <= 0)
        def.Init(kNoResolutionDpi, nullptr);
    else
        def.Init(dpi, param);
    for (unsigned i = 0; i < kColorGapMapSize; ++i)
        map[i] = ColorGapClassOf(i, def.m_GapParam);
}

// Moves the classes so that the map can be indexed with samples in another order. Order 0 succeeds
// before the size is checked, and orders above 5 succeed with the map unchanged. A second call
// permutes the already permuted map.
bool CorrectTableinLightOrder(unsigned char* map, std::size_t size, unsigned long order)
{
    constexpr unsigned long kMaxOrder = 5;
    if (order == 0)
        return true;
    if (size != kColorGapMapSize)
        return false;
    if (order > kMaxOrder)
        return true;
    // The permutation needs a copy, since writing in place would overwrite entries not yet read.
    std::array<unsigned char, kColorGapMapSize> old;
    std::memcpy(old.data(), map, kColorGapMapSize);
    for (unsigned i = 0; i < kColorGapMapSize; ++i) {
        const unsigned a = (i >> (2 * kFieldBits)) & kFieldMask;
        const unsigned b = (i >> kFieldBits) & kFieldMask;
        const unsigned c = i & kFieldMask;
        unsigned hi = a, mid = b, lo = c;
        // Orders 1, 2 and 4 each swap two fields and undo themselves; 3 and 5 rotate all three and
        // undo each other. Under order 1 the entry at 0x7C00 moves to 0x001F.
        switch (order) {
        case 1:
            hi = c;
            mid = b;
            lo = a;
            break;
        case 2:
            hi = b;
            mid = a;
            lo = c;
            break;
        case 3:
            hi = c;
            mid = a;
            lo = b;
            break;
        case 4:
            hi = a;
            mid = c;
            lo = b;
            break;
        default:
            hi = b;
            mid = c;
            lo = a;
            break;
        }
        map[hi << (2 * kFieldBits) | mid << kFieldBits | lo] = old[i];
    }
    return true;
}

// Built once on the first call and then shared; the pointer stays valid until program exit. The
// class above forms the high part of the index, so class 8 below class 20 is entry 20 * 32 + 8 =
// 648.
const unsigned char* DefaultColorGapJudgeTable()
{
    static const std::array<unsigned char, kColorGapJudgeSize> table = [] {
        std::array<unsigned char, kColorGapJudgeSize> t{};
        for (unsigned above = 0; above < kGapClassCount; ++above)
            for (int k = 0; k < kJudgeRows[above].count; ++k)
                for (unsigned c = kJudgeRows[above].ranges[k].first; c <= kJudgeRows[above].ranges[k].last; ++c)
                    t[above << kFieldBits | c] = 1;
        return t;
    }();
    return table.data();
}

} // namespace Ip
} // namespace Qor
