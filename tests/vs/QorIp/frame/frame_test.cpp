// The algorithm library's frame: the last error, the processor-feature tests
// and their plain-forms seam, the allocation seam and the layout checks.
#include <gtest/gtest.h>

#include <new>

#include "QorIp/core/CpuFeatures.h"
#include "QorIp/core/IpAlloc.h"
#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"
#include "QorIp/QorIp.h"
#include "vs/support/IpImage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace frame_test {

using namespace Qor::Ip;
using qortest::TestImage;

namespace {

// The allocation seam, the plain-forms switch and the last error outlive a single test, so each
// test in this fixture starts from whatever the one before left behind.
class FrameTest : public ::testing::Test {
protected:
    // Runs also after an ASSERT has ended a test early, so a seam armed halfway through cannot
    // make a later test fail.
    void TearDown() override
    {
        IpFailAllocationForTest(0);
        IpForcePlainFormsForTest(false);
        IpSetLastError(IP_ERROR_NONE);
    }
};

} // namespace

TEST_F(FrameTest, LastErrorStoresAndReturnsTheCode)
{
    EXPECT_EQ(IP_ERROR_NOMEMORY, IpSetLastError(IP_ERROR_NOMEMORY));
    EXPECT_EQ(IP_ERROR_NOMEMORY, IpGetLastError());
    EXPECT_EQ(-3, IpSetLastError(-3));
    EXPECT_EQ(-3, IpGetLastError());
}

TEST_F(FrameTest, GuardTurnsEveryExceptionIntoTheFailureResult)
{
    IpSetLastError(IP_ERROR_NONE);
    // The fallback -1 differs from the raised -2, which shows that the two travel apart: the
    // caller gets the first argument, and the raised code goes to the last error.
    EXPECT_EQ(-1, IpCallGuarded(-1, true, []() -> int { IpRaise(-2); }));
    EXPECT_EQ(-2, IpGetLastError());
    EXPECT_EQ(-1, IpCallGuarded(-1, true, []() -> int { throw std::bad_alloc(); }));
    EXPECT_EQ(IP_ERROR_NOMEMORY, IpGetLastError());
    IpSetLastError(5);
    // A double is not derived from std::exception, so the guard has to catch any type. The 5
    // stored just before would be overwritten if the false flag were ignored.
    EXPECT_EQ(0, IpCallGuarded(0, false, []() -> int { throw 1.5; }));
    EXPECT_EQ(5, IpGetLastError()) << "an entry without the last error leaves it alone";
    EXPECT_EQ(7, IpCallGuarded(-1, true, [] { return 7; }));
}

TEST_F(FrameTest, FeatureDecodingReadsEdxBits)
{
    // A processor with MMX but not SSE2.
    IpCpuFeatures mmxOnly = IpCpuFeaturesFromEdx(1u << 23);
    EXPECT_TRUE(mmxOnly.mmx);
    EXPECT_FALSE(mmxOnly.sse2);
    IpCpuFeatures both = IpCpuFeaturesFromEdx((1u << 23) | (1u << 26));
    EXPECT_TRUE(both.mmx);
    EXPECT_TRUE(both.sse2);
    // Sets the other 30 bits and clears 23 and 26, so a test that reads a wrong bit answers true
    // here.
    IpCpuFeatures none = IpCpuFeaturesFromEdx(~((1u << 23) | (1u << 26)));
    EXPECT_FALSE(none.mmx);
    EXPECT_FALSE(none.sse2);
}

TEST_F(FrameTest, FeatureTestsAreCachedAndForcedPlainBySeam)
{
    // The addresses are compared, not the values: both calls must hand out the same record.
    const IpCpuFeatures& first = IpProcessorFeatures();
    EXPECT_EQ(&first, &IpProcessorFeatures());
#if defined(__x86_64__)
    EXPECT_TRUE(IsSSE2FeatureAvailable()) << "every x86-64 processor has SSE2";
    EXPECT_TRUE(IsMMXFeatureAvailable());
#endif
    IpForcePlainFormsForTest(true);
    EXPECT_FALSE(IsSSE2FeatureAvailable());
    EXPECT_FALSE(IsMMXFeatureAvailable());
    IpForcePlainFormsForTest(false);
    // With the seam off, the answers must match the processor record again, so forcing plain forms
    // may not be a one-way change.
    EXPECT_EQ(first.sse2, IsSSE2FeatureAvailable());
    EXPECT_EQ(first.mmx, IsMMXFeatureAvailable());
}

TEST_F(FrameTest, AllocationSeamFailsTheNthAllocationEachWay)
{
    // The count starts at the arming: with 2 the first request succeeds, the second is refused and
    // the third succeeds again.
    IpFailAllocationForTest(2);
    IpBytes first(IpAllocBytes(4));
    EXPECT_NE(nullptr, first);
    EXPECT_EQ(nullptr, IpAllocBytes(4)) << "second allocation refused";
    IpBytes third(IpAllocBytes(4));
    EXPECT_NE(nullptr, third) << "the seam disarms itself";

    // A refusal uses up the seam, so it is armed anew for each form of allocation. The throwing
    // forms report bad_alloc, the no-throw form a null pointer.
    IpFailAllocationForTest(1);
    EXPECT_THROW(IpMakeUnique<int>(1), std::bad_alloc);
    IpFailAllocationForTest(1);
    EXPECT_EQ(nullptr, IpNewNoThrow<int>(1));
    IpFailAllocationForTest(1);
    IpVector<int> v;
    EXPECT_THROW(v.resize(10), std::bad_alloc);

    // The counter is a running total, so only the difference between two readings means anything.
    unsigned long before = IpAllocationsForTest();
    IpBytes counted(IpAllocBytes(1));
    EXPECT_EQ(before + 1, IpAllocationsForTest());
}

TEST_F(FrameTest, AllocatedBytesAreZeroFilled)
{
    IpBytes p(IpAllocBytes(64));
    // An ASSERT, because the loop below would read through a null pointer.
    ASSERT_NE(nullptr, p);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(0, p[i]);
}

// The size and stride table of the layout rule: orders 0, 1 and 2; 1, 8 and
// 16 bits; 1 and 3 samples.
TEST_F(FrameTest, SizeAndStrideFollowTheLayoutRule)
{
    // The sync is an input and need not equal the padded one. In the first row 10 one-bit pixels
    // fill 2 bytes, so sync 2 gives stride 2 and size 2 * 3 = 6, while the padded sync rounds up
    // to 4.
    struct Row {
        long width, sync, height, bps, spp;
        unsigned long order;
        long stride;
        unsigned long size;
        long padded; // the library's own sync for this width
    } rows[] = {
        {10, 2, 3, 1, 1, 0, 2, 6, 4},       {33, 5, 2, 1, 1, 0, 5, 10, 8},
        {10, 12, 3, 8, 1, 0, 12, 36, 12},   {10, 20, 3, 16, 1, 0, 20, 60, 20},
        {10, 30, 3, 8, 3, 0, 30, 90, 32},   {10, 12, 3, 8, 3, 1, 36, 108, 12}, // planar: three plane lines per line
        {10, 30, 3, 8, 3, 2, 30, 90, 32},                                      // order 2 is laid out as 0
        {10, 60, 2, 16, 3, 0, 60, 120, 60}, {10, 20, 2, 16, 3, 1, 60, 120, 20},
    };
    for (const Row& r : rows) {
        tagQORIMAGEINFO rec{};
        rec.lWidth = r.width;
        rec.lSync = r.sync;
        rec.lHeight = r.height;
        rec.lBps = r.bps;
        rec.lSpp = r.spp;
        rec.ulRGBOrder = r.order;
        EXPECT_EQ(r.stride, IpLineStride(rec)) << r.width << " " << r.bps << " " << r.order;
        EXPECT_EQ(r.size, IpSizeRule(rec)) << r.width << " " << r.bps << " " << r.order;
        // Depends on the width and the bits per line pixel, not on the record's sync: 10 pixels of
        // 24 bits take 30 bytes, padded to 32. In planar order a line holds one sample per pixel,
        // so 10 bytes become 12.
        EXPECT_EQ(r.padded, IpPaddedSync(r.width, IpBitsPerPixelOfLine(r.bps, r.spp, r.order)));
    }
}

TEST_F(FrameTest, ImageCheckRefusesWhatTheLayoutRuleCannotServe)
{
    TestImage gray = TestImage::Gray({{1, 2, 3}, {4, 5, 6}});
    EXPECT_TRUE(IpCheckImage(gray.rec()));
    EXPECT_FALSE(IpCheckImage(nullptr));

    // Each case spoils one field of an otherwise valid record, so a refusal can be put down to
    // that field. The lambdas capture nothing, which lets them convert to plain function pointers.
    struct Case {
        const char* what;
        void (*spoil)(tagQORIMAGEINFO&);
    } cases[] = {
        {"short record", [](tagQORIMAGEINFO& r) { r.ulSize = kQorImageInfoSize - 1; }},
        {"no pixels", [](tagQORIMAGEINFO& r) { r.lpImage = nullptr; }},
        {"zero width", [](tagQORIMAGEINFO& r) { r.lWidth = 0; }},
        {"negative height", [](tagQORIMAGEINFO& r) { r.lHeight = -1; }},
        {"sync below a line", [](tagQORIMAGEINFO& r) { r.lSync = 2; }},
        {"bits 4", [](tagQORIMAGEINFO& r) { r.lBps = 4; }},
        {"samples 2", [](tagQORIMAGEINFO& r) { r.lSpp = 2; }},
        {"huge width", [](tagQORIMAGEINFO& r) { r.lWidth = kIpMaxDimension + 1; }},
    };
    for (const Case& c : cases) {
        // A fresh copy per case keeps one spoiled field from carrying over into the next.
        TestImage img(gray);
        c.spoil(*img.rec());
        EXPECT_FALSE(IpCheckImage(img.rec())) << c.what;
    }
    TestImage unset(gray);
    unset->ulSize = 0;
    EXPECT_TRUE(IpCheckImage(unset.rec())) << "the device library's images leave ulSize 0";

    // The same gray image passed with the default needs above; asking for 1 bit is what makes it
    // fail.
    IpImageNeeds binary;
    binary.bps = 1;
    EXPECT_FALSE(IpCheckImage(gray.rec(), binary));
    IpImageNeeds offsets;
    offsets.offsets = true;
    TestImage off(gray);
    // The image has 2 lines, so an offset of 2 lies just past the last one, while 1 still leaves a
    // line.
    off->lYpos = 2;
    EXPECT_FALSE(IpCheckImage(off.rec(), offsets));
    off->lYpos = 1;
    EXPECT_TRUE(IpCheckImage(off.rec(), offsets));
}

} // namespace frame_test
