// CompareImages, the working image's equality and the owning pointer.
#include <gtest/gtest.h>

#include "QorIp/core/ImageInfoPtr.h"
#include "QorIp/core/IpAlloc.h"
#include "vs/support/IpImage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace compare_images_test {

using qortest::TestImage;

namespace {

// Both wrappers are built on the test images' own records, so any field a test changes through
// rec() or -> before calling this is what CompareImages sees.
int Compare(const TestImage& a, const TestImage& b)
{
    CImageInfo ia(a.rec());
    CImageInfo ib(b.rec());
    return CompareImages(ia, ib);
}

} // namespace

TEST(CompareImagesTest, EachDifferingFieldGivesOne)
{
    TestImage base = TestImage::Gray({{1, 2}, {3, 4}});
    // Both resolutions start at 300 so that the two resolution cases, which write 200, really
    // differ from the base.
    base->lXResolution = 300;
    base->lYResolution = 300;
    EXPECT_EQ(0, Compare(base, base));
    struct Case {
        const char* field;
        void (*change)(tagQORIMAGEINFO&);
    } cases[] = {
        {"bps", [](tagQORIMAGEINFO& r) { r.lBps = 1; }},
        {"spp", [](tagQORIMAGEINFO& r) { r.lSpp = 3; }},
        {"width", [](tagQORIMAGEINFO& r) { r.lWidth = 1; }},
        {"height", [](tagQORIMAGEINFO& r) { r.lHeight = 1; }},
        {"x resolution", [](tagQORIMAGEINFO& r) { r.lXResolution = 200; }},
        {"y resolution", [](tagQORIMAGEINFO& r) { r.lYResolution = 200; }},
        {"order", [](tagQORIMAGEINFO& r) { r.ulRGBOrder = 2; }},
    };
    // Each case changes a fresh copy, so exactly one record field differs while the pixel bytes
    // stay equal.
    for (const Case& c : cases) {
        TestImage other(base);
        c.change(*other.rec());
        EXPECT_EQ(1, Compare(base, other)) << c.field;
    }
}

TEST(CompareImagesTest, FirstDifferingByteGivesTheSign)
{
    TestImage a = TestImage::Gray({{1, 2, 3}, {4, 5, 6}});
    TestImage b = TestImage::Gray({{1, 2, 3}, {4, 9, 0}}, 3); // other sync
    EXPECT_LT(Compare(a, b), 0);
    EXPECT_GT(Compare(b, a), 0);
}

TEST(CompareImagesTest, TrailingBitsAreComparedUnderAMask)
{
    // The ninth pixel is the top bit of each line's second byte: 0x80 in a, 0 in b.
    TestImage a = TestImage::Binary({"#........#"});
    TestImage b = TestImage::Binary({"#........."});
    EXPECT_EQ(1, Compare(a, b));
    EXPECT_EQ(-1, Compare(b, a));
    // Equal pixels, different padding bits after lWidth and padding bytes.
    TestImage c = a.WithPadding(0, 0x00);
    // Seven bits of the second byte lie past the width, so comparing that byte whole would report
    // a difference between equal pixels.
    TestImage d = a.WithPadding(2, 0xFF);
    EXPECT_EQ(0, Compare(c, d));
}

TEST(CompareImagesTest, PlanarColourIsComparedPlaneLineByPlaneLine)
{
    TestImage a = TestImage::Color({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, true, 1);
    TestImage b = TestImage::Color({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, true, 3);
    EXPECT_EQ(0, Compare(a, b));
    // This sample is the last one compared, 12 in a against 99 in b, so the result is negative
    // only if the third plane of the last line is reached.
    b.Set(1, 1, 99, 2); // blue of the last pixel
    EXPECT_LT(Compare(a, b), 0);
}

// Equality compares every sample of every line: interleaved colour lines in
// full, planar images on their own plane lines.
TEST(CompareImagesTest, EqualityLooksAtEverySample)
{
    TestImage a = TestImage::Color({{1, 2, 3, 4, 5, 6}}, false);
    TestImage b(a);
    // The line has 2 pixels but 6 bytes; comparing only lWidth bytes would miss this change at
    // byte 5.
    b.Set(1, 0, 99, 2); // last byte of the line
    CImageInfo ia(a.rec()), ib(b.rec());
    EXPECT_FALSE(ia == ib);
    EXPECT_TRUE(ia != ib);

    TestImage p = TestImage::Color({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 1, 2, 3}}, true);
    TestImage q(p);
    q.Set(0, 1, 50, 1); // green plane of line 1
    CImageInfo ip(p.rec()), iq(q.rec());
    EXPECT_FALSE(ip == iq);

    TestImage r(p);
    // CompareImages, by contrast, returns 1 when only a resolution differs.
    r->lXResolution = 600; // equality ignores resolutions
    CImageInfo ir(r.rec());
    EXPECT_TRUE(ip == ir);
}

TEST(ImageInfoPtrTest, AttachDetachAndRelease)
{
    CImageInfoPtr p;
    EXPECT_FALSE(p);
    CImageInfo* first = new CImageInfo(4, 4, 2, 8, 1, 1);
    EXPECT_EQ(first, p.Attach(first));
    // Deleting the held image before noticing that it is the same pointer would leave p with a
    // freed image.
    EXPECT_EQ(first, p.Attach(first)) << "attaching the held image keeps it";
    CImageInfo* second = p.Attach(new CImageInfo(2, 2, 2, 8, 1, 1)); // first deleted
    EXPECT_EQ(second, p.get());
    // Detach hands over ownership and empties p, so the image now lives in taken until it is moved
    // back.
    std::unique_ptr<CImageInfo> taken = p.Detach();
    EXPECT_EQ(second, taken.get());
    EXPECT_FALSE(p);
    p.Attach(std::move(taken));
    p.ReleaseImage();
    EXPECT_FALSE(p);
}

TEST(ImageInfoPtrTest, CreateImageChoosesOrderAndResolutions)
{
    CImageInfoPtr p;
    // Arguments run width, line bytes, height, bits, samples, then x and y resolution; the size is
    // 8 x 3 = 24 bytes.
    ASSERT_EQ(1, p.CreateImage(5, 8, 3, 8, 1, 300, 0));
    EXPECT_EQ(5, p.Width());
    EXPECT_EQ(8, p.Sync());
    EXPECT_EQ(3, p.Height());
    EXPECT_EQ(8, p.Bps());
    EXPECT_EQ(1, p.Spp());
    EXPECT_EQ(1ul, p.RGBOrder());
    EXPECT_EQ(300, p.XResolution());
    EXPECT_EQ(0, p.YResolution());
    EXPECT_EQ(24ul, p.GetSize());
    ASSERT_NE(nullptr, p.GetPtr());
    EXPECT_EQ(1, p.ReverseColor());
    EXPECT_EQ(0xFF, p.GetPtr()[23]);

    ASSERT_EQ(1, p.CreateImage(5, 16, 3, 8, 3, 300, 200));
    EXPECT_EQ(0ul, p.RGBOrder());
    EXPECT_EQ(200, p.YResolution());
}

TEST(ImageInfoPtrTest, SameSizeAndCopy)
{
    TestImage src = TestImage::Gray({{1, 2}, {3, 4}}, 2);
    CImageInfo s(src.rec());
    CImageInfoPtr same, copy;
    // Only the layout is taken over, 2 pixels plus 2 padding bytes a line; the samples start at 0.
    ASSERT_EQ(1, SameSizeCImageInfo(same, s));
    EXPECT_EQ(4, same.Sync());
    EXPECT_EQ(0, same.GetPtr()[0]);
    ASSERT_EQ(1, CopyCImageInfo(copy, s));
    EXPECT_TRUE(*copy.get() == s);
    EXPECT_TRUE(copy->OwnsBuffer());
}

} // namespace compare_images_test
