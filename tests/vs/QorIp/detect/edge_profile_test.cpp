// Edge-profile helpers: windows, median, fragments, outline, chains, lines
// and the older histogram family, against hand-worked values.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "QorIp/detect/EdgeProfile.h"
#include "QorIp/core/IpAlloc.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace edge_profile_test {

namespace {

using Profile = std::vector<int32_t>;

TEST(EdgeProfile, MedianWindowFollowsResolution)
{
    struct Case {
        int32_t dpi, window;
    } cases[] = {{0, 3}, {20, 3}, {25, 3}, {26, 3}, {51, 5}, {300, 23}, {600, 47}, {-300, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(get_median_range(c.dpi), c.window) << c.dpi;
    EXPECT_EQ(get_median_range_ex(1500, 300), 35); // 1.5 mm at 300 dpi: 17 px
    // Products past 32 bits stay exact.
    EXPECT_EQ(get_median_range_ex(100000, 100000), 2 * 393700 + 1);
}

TEST(EdgeProfile, MedianFilter)
{
    struct Case {
        const char* what;
        Profile in;
        int32_t range;
        Profile out;
    } cases[] = {
        {"three", {5, 9, 1}, 3, {5, 5, 1}},
        {"window 4 acts as 5", {9, 1, 8, 2, 7, 3}, 4, {9, 8, 7, 3, 3, 3}},
        {"window 5", {9, 1, 8, 2, 7, 3}, 5, {9, 8, 7, 3, 3, 3}},
        {"missing values count", {-1, -1, 4, -1, 4}, 3, {-1, -1, -1, 4, 4}},
        {"window 1 changes nothing", {3, 1, 2}, 1, {3, 1, 2}},
        {"window 0 changes nothing", {3, 1, 2}, 0, {3, 1, 2}},
        {"negative window", {3, 1, 2}, -4, {3, 1, 2}},
        {"window wider than the profile", {1, 5, 3}, 9, {1, 3, 3}},
        {"one value", {7}, 23, {7}},
    };
    for (const Case& c : cases) {
        Profile a = c.in;
        revise_median(a.data(), static_cast<int32_t>(a.size()), c.range);
        EXPECT_EQ(a, c.out) << c.what;
        Profile b = c.in;
        revise_median_ex(b.data(), static_cast<int32_t>(b.size()), c.range);
        EXPECT_EQ(b, c.out) << c.what << " (ex)";
    }
    Profile empty = {4};
    revise_median(empty.data(), 0, 3);
    revise_median(nullptr, 5, 3);
    EXPECT_EQ(empty, Profile{4});

    // Without memory: the _ex form leaves the profile as it was, the other throws.
    Profile keep = {5, 9, 1};
    Qor::Ip::IpFailAllocationForTest(1);
    revise_median_ex(keep.data(), 3, 3);
    Qor::Ip::IpFailAllocationForTest(0);
    EXPECT_EQ(keep, (Profile{5, 9, 1}));
    Qor::Ip::IpFailAllocationForTest(1);
    EXPECT_THROW(revise_median(keep.data(), 3, 3), std::bad_alloc);
    Qor::Ip::IpFailAllocationForTest(0);
    EXPECT_EQ(keep, (Profile{5, 9, 1}));

    const Profile v = {1, 9, 3, 7, 5};
    EXPECT_EQ(get_median_value(&v[2], 5), 5);
    EXPECT_EQ(get_median_value(&v[1], 3), 3);
    EXPECT_EQ(get_median_value(&v[1], 2), 9);
    EXPECT_EQ(get_median_value(nullptr, 5), 0);
}

TEST(EdgeProfile, FragmentRemoval)
{
    Profile v = {-1, 4, 4, -1, 7, 7, 7, -1};
    filtering_edge_data(v.data(), static_cast<uint32_t>(v.size()), 2);
    EXPECT_EQ(v, (Profile{-1, -1, -1, -1, 7, 7, 7, -1}));
    Profile ends = {3, -1, 1, 2, 3};
    filtering_edge_data(ends.data(), static_cast<uint32_t>(ends.size()), 1);
    EXPECT_EQ(ends, (Profile{-1, -1, 1, 2, 3}));

    struct Case {
        Profile in, out;
    } longest[] = {
        {{1, 1, -1, 2, 2, 2, -1, 3}, {-1, -1, -1, 2, 2, 2, -1, -1}},
        {{1, 1, -1, 2, 2}, {1, 1, -1, -1, -1}}, // the first of equal runs
        {{-1, -1}, {-1, -1}},
    };
    for (Case& c : longest) {
        filtering_edge_data(c.in.data(), static_cast<uint32_t>(c.in.size()));
        EXPECT_EQ(c.in, c.out);
    }

    EdgeHist h = {1, 2, 3, 30}; // mean 9: above 19 goes
    filtering_hist_data(h, 10);
    EXPECT_EQ(h, (EdgeHist{1, 2, 3}));
    EdgeHist zero = {0, 0, 1}; // mean 0 keeps all
    filtering_hist_data(zero, 0);
    EXPECT_EQ(zero, (EdgeHist{0, 0, 1}));
}

TEST(EdgeProfile, OutlineAndChains)
{
    const Profile v = {10, 5, 0, 5, 10};
    EdgeChain chain;
    int32_t top = -7;
    get_outline(v.data(), 0, 4, chain, top);
    EXPECT_EQ(chain, (EdgeChain{0, 2, 4}));
    EXPECT_EQ(top, 2);

    EdgeChainPair pair;
    get_sep_xvec(v.data(), chain, &pair);
    EXPECT_EQ(pair[0], (EdgeChain{0, 2}));
    EXPECT_EQ(pair[1], (EdgeChain{4, 2}));

    std::vector<Qor::tagPOINT> vec;
    get_pvec(v.data(), pair[0], vec);
    ASSERT_EQ(vec.size(), 1u);
    EXPECT_EQ(vec[0].x, 2);
    EXPECT_EQ(vec[0].y, 10);
    vec.clear();
    get_pvec(v.data(), EdgeChain{3}, vec);
    EXPECT_TRUE(vec.empty());

    // A straight profile has no point beyond its chord.
    const Profile line = {0, 2, 4, 6, 8, 10};
    EXPECT_EQ(GetContactPoint(line.data(), 0, 5, 0), 0);
    EXPECT_EQ(GetContactPoint(line.data(), 0, 5, 1), 0);
    EXPECT_EQ(GetContactPoint(line.data(), 3, 3, 0), 3);
    chain.clear();
    top = -7;
    get_outline(line.data(), 0, 5, chain, top);
    EXPECT_EQ(chain, (EdgeChain{0, 5}));
    EXPECT_EQ(top, -7);

    // Toward larger values: the hull of an arch, missing values skipped.
    const Profile arch = {0, 6, -1, 9, 8, 2, 0};
    chain.clear();
    get_outline_ex(arch.data(), 0, 6, chain, top, false);
    EXPECT_EQ(chain, (EdgeChain{0, 1, 3, 4, 6}));
    EXPECT_EQ(top, 3);
    EdgeChainPair high;
    get_sep_xvec_ex(arch.data(), chain, &high, false);
    EXPECT_EQ(high[0], (EdgeChain{0, 1, 3}));
    EXPECT_EQ(high[1], (EdgeChain{6, 4, 3}));

    // A flat bottom: the first smallest closes the left chain, the last the right.
    const Profile flat = {9, 0, 0, 0, 9};
    EdgeChainPair split;
    get_sep_xvec(flat.data(), EdgeChain{0, 1, 3, 4}, &split);
    EXPECT_EQ(split[0], (EdgeChain{0, 1}));
    EXPECT_EQ(split[1], (EdgeChain{4, 3}));
}

// A 5000-column slanted noisy profile with gaps; the chains come from
// edge_outline_golden.py beside this test.
TEST(EdgeProfile, OutlineOfALongNoisyProfile)
{
    Profile v;
    uint32_t state = 1;
    for (int32_t x = 0; x < 5000; ++x) {
        state = state * 1103515245u + 12345u;
        const int32_t noise = static_cast<int32_t>((state >> 16) % 7) - 3;
        v.push_back(x % 97 == 50 ? -1 : 300 + x / 25 + noise);
    }
    struct Case {
        bool towardSmaller;
        EdgeChain chain;
        int32_t top;
    } cases[] = {
        {true, {0, 4, 4498, 4920, 4962, 4964, 4996, 4999}, 4},
        {false, {0, 1, 11, 2650, 4777, 4978, 4995, 4999}, 2650},
    };
    for (const Case& c : cases) {
        EdgeChain chain;
        int32_t top = -1;
        get_outline_ex(v.data(), 0, 4999, chain, top, c.towardSmaller);
        EXPECT_EQ(chain, c.chain) << c.towardSmaller;
        EXPECT_EQ(top, c.top) << c.towardSmaller;
    }
}

TEST(EdgeProfile, CrossOfPerpendicularLines)
{
    struct Case {
        int32_t a, b, c, d;
        int32_t x, y, x2, y2;
    } cases[] = {
        // s = 1: x = (d - c) / 2, y = c + x.
        {1, 1, 0, 10, 5, 5, 5, 5},
        // s = 2: x = 10 / 2.5 = 4, y = 8.  cross2: s = 0.5, y = 10 / 2.5, x = 2.
        {1, 2, 0, 10, 4, 8, 2, 4},
        // s = -1: x = -10 / -2 = 5, y = 3 - 5.  cross2: y = 5, x = 3 - 5.
        {1, -1, 3, -7, 5, -2, -2, 5},
        // Truncated toward zero: s = 1, x = 7 / 2 = 3.5.
        {2, 2, 0, 7, 3, 3, 3, 3},
        {0, 5, 1, 2, 0, 0, 0, 0},
        {5, 0, 1, 2, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Qor::tagPOINT p = cross(c.a, c.b, c.c, c.d);
        Qor::tagPOINT q = cross2(c.a, c.b, c.c, c.d);
        EXPECT_EQ(p.x, c.x) << c.a << "," << c.b << "," << c.c << "," << c.d;
        EXPECT_EQ(p.y, c.y);
        EXPECT_EQ(q.x, c.x2);
        EXPECT_EQ(q.y, c.y2);
    }
}

TEST(EdgeProfile, OlderHistogramFamily)
{
    const std::vector<short> s = {-1, -1, 8, 6, 4, 2, 2, 3, 5, 7, -1};
    EXPECT_EQ(leftindex(s.data(), 11), 2);
    EXPECT_EQ(rightindex(s.data(), 11), 9);
    const std::vector<short> all = {-1, -1};
    EXPECT_EQ(leftindex(all.data(), 2), 0);
    EXPECT_EQ(rightindex(all.data(), 2), 1);
    EXPECT_EQ(leftindex(s.data(), 0), 0);
    EXPECT_EQ(rightindex(s.data(), 0), -1);
    EXPECT_EQ(rightindex(s.data(), -3), -1);

    // Smallest 2 at 3 and 4: i from 1 up to 3, k from 6 up to 7.
    const std::vector<short> dip = {8, 6, 4, 2, 2, 3, 5, 7};
    EdgeHistPair pair;
    short bounds[4] = {};
    EXPECT_EQ(get_hist(dip.data(), 8, 0, 1, &pair, bounds), 7);
    EXPECT_EQ(pair[0], (EdgeHist{2, 2})); // 8-6, 6-4
    EXPECT_EQ(pair[1], (EdgeHist{2, 2})); // 5-3, 7-5
    EXPECT_EQ(bounds[0], 0);
    EXPECT_EQ(bounds[1], 3);
    EXPECT_EQ(bounds[2], 4);
    EXPECT_EQ(bounds[3], 7);
    EXPECT_EQ(get_hist(s.data(), 11, 0, 3, &pair, nullptr), 3);
    EXPECT_EQ(get_hist(s.data(), 11, 0, 3, nullptr, bounds), 0);
    // Only the first n values are looked at.
    const std::vector<short> tail = {5, 4, 3, 9, 0};
    EdgeHistPair p3;
    EXPECT_EQ(get_hist(tail.data(), 3, 0, 1, &p3, bounds), 2);
    EXPECT_EQ(bounds[1], 2);
    EXPECT_EQ(p3[0], (EdgeHist{1})); // i = 1 only: 5 - 4
    EdgeHistPair none;
    get_hist(s.data(), 11, 0, 0, &none, bounds);
    get_hist(s.data(), 11, 0, -4, &none, bounds);
    EXPECT_TRUE(none[0].empty() && none[1].empty());

    // Around the smallest (3 at 3): pairs (0,1) (1,2) before, (3,4) (4,5) after.
    const Profile v = {9, 7, 4, 3, 6, 8};
    EdgeHistPair h2;
    get_hist2(v.data(), 6, 1, &h2, 2);
    EXPECT_EQ(h2[0], (EdgeHist{2, 3}));
    EXPECT_EQ(h2[1], (EdgeHist{3, 2}));
    EdgeHistPair off;
    get_hist2(v.data(), 6, 1, &off, 1);
    get_hist2(v.data(), 6, 0, &off, 2);
    get_hist2(v.data(), 6, 6, &off, 2);
    EXPECT_TRUE(off[0].empty() && off[1].empty());
    // Around the largest (9 at 0): nothing before, everything after.
    EdgeHistPair h;
    get_hist(v.data(), 6, 2, &h, 2);
    EXPECT_TRUE(h[0].empty());
    EXPECT_EQ(h[1], (EdgeHist{5, 4, 2, 5}));

    // get_slant: the second list (not longer) sorted, its smallest 90 %.
    EdgeHistPair sl;
    sl[0] = {1};
    sl[1] = {4, 1, 2, 3, 9, 5, 6, 7, 8, 100};
    int32_t dx = 0, dy = 0;
    get_slant(&sl, 0, 3, &dx, &dy);
    EXPECT_EQ(dx, 45); // 1 + ... + 9
    EXPECT_EQ(dy, 27); // 3 x 9
    EdgeHistPair fl;
    fl[0] = {2, 4};
    get_slant(&fl, 0, 5, &dx, &dy);
    EXPECT_EQ(dx, 5); // 2 x 9 / 10 = 1 value used: dist x 1
    EXPECT_EQ(dy, 2);
    EdgeHistPair empty;
    get_slant(&empty, 0, 5, &dx, &dy);
    EXPECT_EQ(dx, 1);
    EXPECT_EQ(dy, 0);
    get_slant(nullptr, 0, 5, &dx, &dy);
    EXPECT_EQ(dx, 1);
    EXPECT_EQ(dy, 0);
}

TEST(EdgeProfile, DumpHistWritesOneValuePerLine)
{
    char path[] = "/tmp/edge_profile_dumpXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    dump_hist(EdgeHist{3, -2}, path);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "3 \n-2 \n");
    std::remove(path);
    dump_hist(EdgeHist{1}, "/nonexistent-dir/x");
}

} // namespace

} // namespace edge_profile_test
