// The page detectors' image classes: factories, bounds and the black test.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "QorIp/DetectorImg.h"
#include "QorIp/IpAlloc.h"

namespace {

// The set only points at the caller's pixels, so the buffer must outlive any image wrapped round
// it. Both resolutions are fixed at 300, as these tests do not depend on them.
CImg::tagIMGSET SetOf(unsigned char* img, long width, long height, long sync, long bpp,
                      unsigned long order = 0)
{
    return CImg::tagIMGSET{img, width, height, sync, 300, 300, bpp, order};
}

TEST(DetectorImg, FactoriesRefuseWhatTheyCannotHold)
{
    std::vector<unsigned char> buf(64, 7);
    struct Case {
        const char* what;
        // A wrapped image needs real pixels and a real line length, so null pixels or sync 0 are
        // refused. A created image makes its own and accepts both.
        CImg::tagIMGSET set;
        bool set_ok;
        bool create_ok;
    } cases[] = {
        {"gray", SetOf(buf.data(), 4, 2, 4, 8), true, true},
        {"colour", SetOf(buf.data(), 4, 2, 12, 24), true, true},
        {"sync 0", SetOf(buf.data(), 4, 2, 0, 8), false, true},
        {"no pixels", SetOf(nullptr, 4, 2, 4, 8), false, true},
        {"16 bit", SetOf(buf.data(), 4, 2, 8, 16), false, false},
        {"32 bit", SetOf(buf.data(), 4, 2, 16, 32), false, false},
    };
    for (Case& c : cases) {
        std::unique_ptr<CImg> wrapped(CImg::Set(c.set));
        std::unique_ptr<CImg> owned(CImg::Create(c.set));
        EXPECT_EQ(wrapped != nullptr, c.set_ok) << c.what;
        EXPECT_EQ(owned != nullptr, c.create_ok) << c.what;
    }
    CImg::tagIMGSET color = SetOf(nullptr, 5, 3, 0, 24);
    std::unique_ptr<CImg> owned(CImg::Create(color));
    ASSERT_NE(owned, nullptr);
    // 5 pixels of 3 bytes make 15: a sync of 0 is filled in without rounding the line up.
    EXPECT_EQ(owned->sync(), 15);
    // The second allocation fails first, so an image half made must also come back as null. The 0
    // at the end switches the failure off for later tests.
    Qor::Ip::IpFailAllocationForTest(2);
    EXPECT_EQ(CImg::Create(color), nullptr);
    Qor::Ip::IpFailAllocationForTest(1);
    EXPECT_EQ(CImg::Create(color), nullptr);
    Qor::Ip::IpFailAllocationForTest(0);
}

TEST(DetectorImg, PixelAccessStaysInside)
{
    std::vector<unsigned char> gray = {1, 2, 3, 4, 5, 6};
    CImg::tagIMGSET gs = SetOf(gray.data(), 3, 2, 3, 8);
    std::unique_ptr<CImg> g(CImg::Set(gs));
    std::vector<unsigned char> rgb = {10, 100, 200, 200, 200, 10};
    CImg::tagIMGSET cs = SetOf(rgb.data(), 2, 1, 6, 24);
    std::unique_ptr<CImg> c(CImg::Set(cs));
    ASSERT_TRUE(g && c);

    EXPECT_EQ(g->get(2, 1), 6u);
    EXPECT_EQ(c->get(0, 0), 10u | 100u << 8 | 200u << 16);
    for (auto xy : std::vector<std::pair<long, long>>{{-1, 0}, {3, 0}, {0, -1}, {0, 2}}) {
        g->put(xy.first, xy.second, 99);
        EXPECT_EQ(g->get(xy.first, xy.second), 0u);
        // A limit of 256 lies above every byte, so a pixel inside would be black; false shows the
        // bounds check.
        EXPECT_FALSE(g->black(xy.first, xy.second, 256));
        c->put(xy.first, xy.second, 0xFFFFFF);
        EXPECT_EQ(c->get(xy.first, xy.second), 0u);
    }
    EXPECT_EQ(gray, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(rgb, (std::vector<unsigned char>{10, 100, 200, 200, 200, 10}));

    // The black test reads the middle sample.
    EXPECT_TRUE(c->black(0, 0, 128));
    EXPECT_FALSE(c->black(1, 0, 128));
    EXPECT_TRUE(g->black(0, 0, 2));
    // The sample must be strictly below the limit: 2 is not black at limit 2.
    EXPECT_FALSE(g->black(1, 0, 2));

    // The low byte is the first sample, so 0x030201 lands as 1, 2, 3, and it lands in the caller's
    // own vector.
    c->put(1, 0, 0x030201);
    EXPECT_EQ(rgb, (std::vector<unsigned char>{10, 100, 200, 1, 2, 3}));
}

}  // namespace
