// Segment removal predicates of the slant detectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "QorIp/detect/RemovePVec.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace remove_pvec_test {

namespace {

std::vector<Qor::tagPOINT> Kept(std::vector<Qor::tagPOINT> v, bool shortOnes, double arg)
{
    if (shortOnes)
        v.erase(std::remove_if(v.begin(), v.end(), CRemovePVec(static_cast<int32_t>(arg))), v.end());
    else
        v.erase(std::remove_if(v.begin(), v.end(), CRemovePVec2(arg)), v.end());
    return v;
}

bool Same(const std::vector<Qor::tagPOINT>& a, const std::vector<Qor::tagPOINT>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Qor::tagPOINT& p, const Qor::tagPOINT& q) { return p.x == q.x && p.y == q.y; });
}

TEST(RemovePVec, ShortSegmentsGo)
{
    // 118 px is 10 mm at 300 dpi; (70, 95) is 118.0 long, (70, 94) 117.2.
    const std::vector<Qor::tagPOINT> segs = {{118, 0}, {117, 0}, {70, 95}, {70, 94}, {0, 118}, {0, 0}};
    EXPECT_TRUE(Same(Kept(segs, true, 118), {{118, 0}, {70, 95}, {0, 118}}));
    EXPECT_TRUE(Same(Kept(segs, true, 0), segs));
    // Lengths past 32 bits when squared.
    EXPECT_FALSE(CRemovePVec(60000)(Qor::tagPOINT{60000, 1}));
    EXPECT_TRUE(CRemovePVec(60000)(Qor::tagPOINT{59999, 0}));
}

TEST(RemovePVec, SlopesOutsideTheBandGo)
{
    // Reference 0.25: slopes 0.15 .. 0.35 stay.
    const std::vector<Qor::tagPOINT> segs = {{100, 25}, {100, 15}, {100, 35}, {100, 14}, {100, 36}, {0, 5}};
    EXPECT_TRUE(Same(Kept(segs, false, 0.25), {{100, 25}, {100, 15}, {100, 35}}));
    EXPECT_TRUE(Same(Kept({{300, 1}, {300, 31}}, false, 0.0), {{300, 1}}));
}

} // namespace

} // namespace remove_pvec_test
