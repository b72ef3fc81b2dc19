// CIsBlankPage: decides whether a whole page is blank by counting its edges
// inside a 5 mm margin and comparing the count with a threshold for the
// user's blank-skip level, the page's bits per pixel and its resolution.
// The page is not changed; the decision goes to the caller's result byte.
#pragma once

#include <cstdint>

#include "QorIp/QorIp.h"
#include "llipm/framework/IPBase.h"

namespace Qor {
namespace LLiPm {

// Blank-page thresholds: piecewise linear in the level through (0, 0) and
// the table's points at 10, 20, 50 and 100, truncated.
class BlankSkipThresh {
public:
    // GetThreshBin for 1 bit per pixel, GetThreshGray for 8, GetThreshColor
    // for 24; 0 for any other depth.
    static long GetThresh(long slice, long bitsPerPixel, long dpi);
    static long GetThreshBin(long slice, long dpi);
    static long GetThreshGray(long slice, long dpi);
    static long GetThreshColor(long slice, long dpi);
    // The value at x of the line through (x1, y1) and (x2, y2).
    static long GetThreshFrom2Point(long x1, long y1, long x2, long y2, long x);
};

class CIsBlankPage : public CIPBase {
public:
    struct INFO {
        uint32_t ulSize;
        uint32_t ulBinWord; // for the 1-bit test
        int32_t lBlankSkipSlice;
        uint32_t ulRatioThresh; // for the 1-bit test
        uint8_t* pbBlankPage;   // out: 1 blank, 0 not
        uint8_t ucEdgeSlice;    // the edge count's two slices
        uint8_t ucEdgeCurrentSlice;
        uint8_t ucReserved[2];
    };
    static constexpr uint32_t kInfoSize = sizeof(INFO);
    static constexpr int kPairs = 10;
    // Resolution and factor pairs of the 1-bit test.
    static const double DEFAULTBLANKSKIPPLUS[2 * kPairs];
    // Those the chain uses.
    static const double kChainPairs[2 * kPairs];
    static constexpr unsigned long kDefaultBinNumber = 257;

    CIsBlankPage();
    CIsBlankPage(unsigned long number, const double* pairs, bool flag);
    ~CIsBlankPage() override;

    const char* getName() const override;
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR unless the record is a non-null INFO of its size with a result
    // pointer; the result byte is cleared.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    RTN IsBlankPage(CImg& image);
    RTN IsBlankPageForGray(CImg& image);
    // The test for 1-bit pages (not run by IP): the library's edge count of
    // the page, divided by the resolution's factor plus the resolution in
    // hundreds of dpi, against the record's ratio threshold.  RTN_PAR for a
    // page that is not a sound 1-bit page, for a resolution whose divisor is
    // not positive, or when the library refuses the page; RTN_NOMEM when it
    // runs out of memory.
    RTN IsBlankPageForBin(CImg& image);

    // The edge count's record for a checked page: method 10, the record's
    // two slices and the page inside the 5 mm margins, or the whole page
    // when the margins leave nothing.
    tagCOUNT_EDGE_INFO countEdgeInfo(const CImg& image) const;

private:
    INFO m_info;
    bool m_flag;
    unsigned long m_number;
    double m_pairs[2 * kPairs];
};

} // namespace LLiPm
} // namespace Qor
