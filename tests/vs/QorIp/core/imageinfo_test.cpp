// The working image: constructors, ownership of record and buffer, the
// setters and their virtual chain, and the copies on exact-size buffers.
#include <gtest/gtest.h>

#include <cstring>

#include "QorIp/core/ImageInfo.h"
#include "QorIp/core/ImageInfoPtr.h"
#include "QorIp/core/IpAlloc.h"
#include "vs/support/IpImage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace imageinfo_test {

using namespace Qor::Ip;
using qortest::ExactBuffer;
using qortest::TestImage;

namespace {

// Checks who owns the record and the pixel buffer behind a CImageInfo, and how the record's words
// follow each other. Images that wrap a caller's record write straight into it, so many tests
// change the image and then read the record of a TestImage. Other constructors make their own
// record and either allocate, borrow or adopt a buffer. Later tests follow the setters through
// their overrides, compare copies with the size the geometry gives, and make chosen allocations
// fail. The last one expects the library's assertions to end the process.
class ImageInfoTest : public ::testing::Test {
protected:
    // Disarms the allocation failure after each test, also when an ASSERT leaves the body early; a
    // countdown still armed would strike in a later test.
    void TearDown() override { IpFailAllocationForTest(0); }
};

// The members stand in the order of the constructor arguments, so a braced list in a test reads
// like the call it checks.
struct Geometry {
    long width, sync, height, bps, spp;
    unsigned long order;
};

// The size is passed apart from the geometry because a record may carry a size its geometry does
// not give. The function returns void because ASSERT_NE needs that; a null record ends this helper
// only, not the calling test.
void ExpectGeometry(const tagQORIMAGEINFO* r, const Geometry& g, unsigned long size)
{
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(g.width, r->lWidth);
    EXPECT_EQ(g.sync, r->lSync);
    EXPECT_EQ(g.height, r->lHeight);
    EXPECT_EQ(g.bps, r->lBps);
    EXPECT_EQ(g.spp, r->lSpp);
    EXPECT_EQ(g.order, r->ulRGBOrder);
    EXPECT_EQ(size, r->tImageSize);
}

bool AllZero(const unsigned char* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

} // namespace

TEST_F(ImageInfoTest, WrapRewritesImageSizeInTheCallersRecord)
{
    // With a sync of 12 and 3 lines, one plane takes 36 bytes. Only three samples with order 1 are
    // stored as separate planes, 3 * 36 = 108; with orders 0 and 2 the sync already spans all
    // samples, and a single sample has one plane whatever the order.
    struct Row {
        long spp;
        unsigned long order;
        unsigned long size;
    } rows[] = {{3, 1, 108}, {3, 0, 36}, {3, 2, 36}, {1, 1, 36}};
    for (const Row& row : rows) {
        tagQORIMAGEINFO rec{};
        rec.lWidth = 10;
        rec.lSync = 12;
        rec.lHeight = 3;
        rec.lBps = 8;
        rec.lSpp = row.spp;
        rec.ulRGBOrder = row.order;
        // A wrong size on purpose: the constructor must replace it in the caller's own record, not
        // in a private copy.
        rec.tImageSize = 999;
        CImageInfo img(&rec);
        EXPECT_EQ(row.size, rec.tImageSize) << row.spp << " " << row.order;
        EXPECT_EQ(&rec, img.Info());
        EXPECT_FALSE(img.OwnsRecord());
        EXPECT_FALSE(img.OwnsBuffer());
        EXPECT_FALSE(img.BlackIs());
    }
}

TEST_F(ImageInfoTest, AllocatingConstructorsOwnZeroFilledBuffers)
{
    // A default image has no record at all until Init gives it one.
    CImageInfo none;
    EXPECT_EQ(nullptr, none.Info());

    // The six-argument form takes the sync as given; the five-argument form used below works it
    // out.
    CImageInfo planar(10, 12, 3, 8, 3, 1);
    ExpectGeometry(planar.Info(), {10, 12, 3, 8, 3, 1}, 108);
    EXPECT_TRUE(planar.OwnsRecord());
    EXPECT_TRUE(planar.OwnsBuffer());
    EXPECT_EQ(kQorImageInfoSize, planar.Info()->ulSize);
    EXPECT_TRUE(AllZero(planar.Info()->lpImage, 108));

    // The sync is the line's bytes rounded up to a multiple of 4. Ten 1-bit pixels need 2 bytes
    // and get 4, 33 need 5 and get 8, ten 16-bit pixels need exactly 20. Interleaved colour needs
    // 10 * 3 = 30 and gets 32.
    struct Row {
        Geometry g; // sync is what the padded constructor must choose
        unsigned long size;
    } rows[] = {
        {{10, 4, 3, 1, 1, 1}, 12},   {{10, 12, 3, 8, 3, 1}, 108},
        {{10, 20, 2, 16, 1, 1}, 40}, {{10, 32, 3, 8, 3, 0}, 96}, // interleaved: all three samples in the line
        {{33, 8, 2, 1, 1, 0}, 16},
    };
    for (const Row& row : rows) {
        const Geometry& g = row.g;
        CImageInfo img(g.width, g.height, g.bps, g.spp, g.order);
        ExpectGeometry(img.Info(), g, row.size);
        EXPECT_TRUE(img.OwnsBuffer());
        EXPECT_TRUE(AllZero(img.Info()->lpImage, row.size));
    }
}

TEST_F(ImageInfoTest, BufferConstructorsBorrowOrAdopt)
{
    // A sync of 0 asks the constructor to choose, here 4. The passed size of 7 is kept although 4
    // * 3 lines would give 12, and the exact-size buffer shows up any access beyond those 7 bytes.
    ExactBuffer data(7);
    CImageInfo borrowed(10, 0, 3, 1, 1, 1, data.data(), 7);
    ExpectGeometry(borrowed.Info(), {10, 4, 3, 1, 1, 1}, 7);
    EXPECT_EQ(data.data(), borrowed.Info()->lpImage);
    EXPECT_FALSE(borrowed.OwnsBuffer());

    // The first flag hands the buffer over, so it has to come from the library's own allocator;
    // the test must not free it.
    unsigned char* adopted = IpAllocBytes(12);
    CImageInfo owner(10, 4, 3, 1, 1, 0, adopted, 12, true, false);
    EXPECT_TRUE(owner.OwnsBuffer()); // freed by its destructor (LeakSanitizer watches)
}

TEST_F(ImageInfoTest, CopyConstructorSharesTheBufferAndCopiesEveryWord)
{
    TestImage src = TestImage::Binary({"#.#", ".#."});
    src->lXpos = 1;
    src->lYpos = 2;
    src->lXResolution = 300;
    src->lYResolution = 600;
    CImageInfo a(src.rec());
    a.SetBlackIs(true);
    CImageInfo b(a);
    // The comparison covers the whole record, lpImage included, so equal bytes also prove that
    // both images point at the same pixels. The source must therefore outlive the copy.
    EXPECT_EQ(0, std::memcmp(src.rec(), b.Info(), sizeof(tagQORIMAGEINFO)));
    EXPECT_NE(src.rec(), b.Info());
    EXPECT_TRUE(b.OwnsRecord());
    EXPECT_FALSE(b.OwnsBuffer());
    EXPECT_TRUE(b.BlackIs());
}

TEST_F(ImageInfoTest, DetachHandsTheOwnedBufferOver)
{
    IpBytes taken;
    {
        CImageInfo img(8, 8, 2, 8, 1, 1);
        unsigned char* p = img.Info()->lpImage;
        // Detaching moves only the duty to free. The image can still read its pixels through the
        // record, but only as long as the new owner keeps them.
        taken.reset(img.DetachImageBuffer());
        EXPECT_EQ(p, taken.get());
        EXPECT_FALSE(img.OwnsBuffer());
        EXPECT_EQ(p, img.Info()->lpImage) << "the record keeps the pointer";
        EXPECT_EQ(nullptr, img.DetachImageBuffer()) << "nothing left to detach";
    }
    // Index 15 is the last byte of the 8 * 2 buffer; had the destructor freed it, the address
    // sanitizer would report this write.
    taken[15] = 1; // still ours after the image is gone

    TestImage borrowed = TestImage::Gray({{1}});
    CImageInfo wrap(borrowed.rec());
    EXPECT_EQ(nullptr, wrap.DetachImageBuffer());
}

TEST_F(ImageInfoTest, SetPtrRefusesOnAnOwnedBuffer)
{
    CImageInfo owned(4, 4, 1, 8, 1, 1);
    unsigned char* p = owned.Info()->lpImage;
    unsigned char other[4] = {};
    // Replacing the pointer of an owned buffer would lose the only way to free it, so the call
    // returns null and leaves the record as it was.
    EXPECT_EQ(nullptr, owned.SetPtr(other));
    EXPECT_EQ(p, owned.Info()->lpImage);

    TestImage t = TestImage::Gray({{1, 2, 3, 4}});
    CImageInfo borrowed(t.rec());
    EXPECT_EQ(other, borrowed.SetPtr(other));
    EXPECT_EQ(other, t->lpImage);
}

TEST_F(ImageInfoTest, SettersAndTheirSizeRule)
{
    TestImage t(10, 5, 1, 1, 0, 4);
    CImageInfo img(t.rec());
    t->lYResolution = 200;
    EXPECT_EQ(300, img.SetResolution(300, 0));
    EXPECT_EQ(300, t->lXResolution);
    EXPECT_EQ(200, t->lYResolution) << "a vertical resolution of 0 keeps the old one";
    img.SetResolution(300, 150);
    EXPECT_EQ(150, t->lYResolution);

    EXPECT_EQ(8, img.SetBps(8));
    // The new sync is 32, not the 12 that padding ten 8-bit pixels would give: SetBps does not
    // choose the line as the padded constructor does.
    EXPECT_EQ(32, t->lSync);
    EXPECT_EQ(32ul * 5, t->tImageSize);
    EXPECT_EQ(8, img.SetBps(8));
    EXPECT_EQ(32, t->lSync) << "the same bits change nothing";

    EXPECT_EQ(7, img.SetWidth(7));
    EXPECT_EQ(32ul * 5, t->tImageSize) << "width leaves sync and size";
    img.SetHeight(2);
    EXPECT_EQ(64ul, t->tImageSize);
    // Three samples with order 1 would make 32 * 2 * 3 = 192 bytes, yet the size stays 64 until
    // SetSync recomputes it with the new words: 40 * 2 * 3 = 240.
    t->lSpp = 3;
    img.SetRGBOrder(1);
    EXPECT_EQ(64ul, t->tImageSize) << "the order is stored, nothing recomputed";
    img.SetSync(40);
    EXPECT_EQ(40ul * 2 * 3, t->tImageSize);
}

namespace {

// A derived image as page detection makes one: it sees every size change.
class WatchingImage : public CImageInfo {
public:
    using CImageInfo::CImageInfo;
    // Counts the call and passes it on, so the record still changes as in the base class.
    unsigned long SetSize(unsigned long n) override
    {
        ++sizes;
        return CImageInfo::SetSize(n);
    }
    long SetSync(long s) override
    {
        ++syncs;
        return CImageInfo::SetSync(s);
    }
    int sizes = 0;
    int syncs = 0;
};

} // namespace

TEST_F(ImageInfoTest, SettersCallEachOtherThroughTheVirtualSlots)
{
    TestImage t(10, 5, 1, 1, 0, 4);
    WatchingImage img(t.rec());
    // SetBps reaches SetSync, which reaches SetSize, once each. SetHeight adds one more size call.
    // A direct write to the record inside a setter would escape a derived class.
    img.SetBps(8);
    EXPECT_EQ(1, img.syncs);
    EXPECT_EQ(1, img.sizes);
    img.SetHeight(3);
    EXPECT_EQ(2, img.sizes);
}

TEST_F(ImageInfoTest, InitByValueCopiesOnlyWhenAsked)
{
    TestImage src = TestImage::Gray({{1, 2}, {3, 4}});
    src->lXpos = 1;
    src->lXResolution = 300;
    CImageInfo blank;
    // With 0 only the geometry is taken: the pixels are zero, and position and resolution are not
    // carried over.
    blank.Init(*src.rec(), 0);
    ExpectGeometry(blank.Info(), {2, 2, 2, 8, 1, 0}, 4);
    EXPECT_TRUE(AllZero(blank.Info()->lpImage, 4));
    EXPECT_EQ(0, blank.Info()->lXpos);
    EXPECT_EQ(0, blank.Info()->lXResolution);

    CImageInfo copy;
    copy.Init(*src.rec(), 1);
    EXPECT_EQ(0, std::memcmp(src.pixels(), copy.Info()->lpImage, 4));
    // Init over an image's own record and buffer keeps the pixels.
    copy.Init(*copy.Info(), 1);
    // The argument refers to the very record being set up, so its words and pixels must be read
    // before the old buffer is released.
    EXPECT_EQ(0, std::memcmp(src.pixels(), copy.Info()->lpImage, 4));
}

// A record whose tImageSize claims more than its geometry: the copies take
// the bytes of the layout rule and stay inside the caller's buffer.
TEST_F(ImageInfoTest, CopiesTakeTheLayoutSizeNotTheRecordsClaim)
{
    TestImage src = TestImage::Gray({{1, 2, 3}, {4, 5, 6}});
    // The layout gives 3 * 2 = 6 bytes; a copy that believed 1000 would read far past the source.
    src->tImageSize = 1000;
    CImageInfo byValue(*src.rec());
    EXPECT_EQ(6ul, byValue.Info()->tImageSize);
    EXPECT_EQ(0, std::memcmp(src.pixels(), byValue.Info()->lpImage, 6));

    CImageInfo over(3, 3, 2, 8, 1, 0, src.pixels(), 1000);
    std::unique_ptr<CImageInfo> copy = over.CreateCopy();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(6ul, copy->Info()->tImageSize);
    EXPECT_EQ(0, std::memcmp(src.pixels(), copy->Info()->lpImage, 6));
}

TEST_F(ImageInfoTest, ExhaustedMemoryLeavesNoBufferAndNoLeak)
{
    TestImage src = TestImage::Gray({{1, 2}, {3, 4}});
    IpFailAllocationForTest(2); // the record first, then the buffer
    CImageInfo byValue(*src.rec());
    EXPECT_EQ(nullptr, byValue.Info()->lpImage);
    EXPECT_FALSE(byValue.OwnsBuffer());

    CImageInfo img(src.rec());
    // A successful copy is counted first, so that the loop can fail each of its allocations in
    // turn. The same count serves the other three calls, which must therefore allocate at least as
    // often, or the last rounds would succeed and fail the test.
    unsigned long before = IpAllocationsForTest();
    CImageInfoPtr probe;
    ASSERT_EQ(1, CopyCImageInfo(probe, img));
    unsigned long needed = IpAllocationsForTest() - before;
    ASSERT_GT(needed, 0ul);
    for (unsigned long n = 1; n <= needed; ++n) {
        CImageInfoPtr dst;
        // Made before the failure is armed, since this constructor allocates too. The countdown is
        // then set anew before each call, so that n counts from that call.
        CImageInfo* held = dst.Attach(new CImageInfo(2, 2, 8, 1, 1));
        IpFailAllocationForTest(static_cast<long>(n));
        EXPECT_EQ(nullptr, img.CreateSameSize()) << n;
        IpFailAllocationForTest(static_cast<long>(n));
        EXPECT_EQ(0, CopyCImageInfo(dst, img)) << n;
        IpFailAllocationForTest(static_cast<long>(n));
        EXPECT_EQ(0, SameSizeCImageInfo(dst, img)) << n;
        IpFailAllocationForTest(static_cast<long>(n));
        EXPECT_EQ(0, dst.CreateImage(4, 4, 4, 8, 1, 300, 300)) << n;
        EXPECT_EQ(held, dst.get()) << "dst unchanged";
    }
}

TEST_F(ImageInfoTest, AssertionsGuardTheLibrarysOwnInvariants)
{
    // The threadsafe style runs the test program again for each death test instead of going on
    // from a plain fork. The last argument of EXPECT_DEATH is a pattern looked for in the
    // assertion's message on stderr.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            CImageInfoPtr empty;
            empty.Width();
        },
        "m_pImg");
    EXPECT_DEATH(
        {
            CImageInfo img(4, 4, 2, 8, 1, 1);
            img.RectAve(Qor::tagRECT{10, 10, 2, 2});
        },
        "dwDot");
    EXPECT_DEATH({ CImageInfo img(4, 4, 1, 8, 1, 0, IpAllocBytes(4), 4, true, true); }, "!m_bAllocTypeVirtualYes");
}

} // namespace imageinfo_test
