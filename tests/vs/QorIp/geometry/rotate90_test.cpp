// The 90-degree turns of the working image against a per-pixel reference:
// clockwise new (x', y') = old (y', H-1-x'), counter-clockwise
// new (x', y') = old (W-1-y', x'); the new image is H wide, W rounded up to 8
// high, lines padded to 32-bit words.
#include <gtest/gtest.h>

#include "QorIp/core/CpuFeatures.h"
#include "QorIp/core/ImageInfoPtr.h"
#include "QorIp/core/IpAlloc.h"
#include "QorIp/core/IpError.h"
#include "vs/support/IpImage.h"
#include "vs/support/VectorForms.h"

using qortest::TestImage;

// A namespace of the file's own: it builds in one unit with other tests.
namespace rotate90_test {

long Padded(long width, long bits) { return ((width * bits + 31) / 32) * 4; }

// The reference turn.  Binary clockwise lines beyond the old width take the
// old lines' bits past lWidth (the last byte's padding bits); every other
// format leaves them zero.
TestImage Reference(const TestImage& old, bool clockwise)
{
    const tagQORIMAGEINFO& r = *old.rec();
    long W = r.lWidth, H = r.lHeight;
    long newH = (W + 7) / 8 * 8;
    TestImage out(H, newH, r.lBps, r.lSpp, r.lSpp == 3 ? 0 : 1, Padded(H, r.lBps * r.lSpp), 0, 0);
    for (long ny = 0; ny < newH; ++ny)
        for (long nx = 0; nx < H; ++nx)
            for (long k = 0; k < r.lSpp; ++k) {
                long ox = clockwise ? ny : W - 1 - ny;
                long oy = clockwise ? H - 1 - nx : nx;
                unsigned v = 0;
                if (ox >= 0 && ox < W)
                    v = old.Get(ox, oy, k);
                else if (r.lBps == 1 && clockwise)
                    v = (old.line(oy)[ox / 8] >> (7 - ox % 8)) & 1u;
                out.Set(nx, ny, v, k);
            }
    return out;
}

TestImage Pattern(long w, long h, long bps, long spp, unsigned seed)
{
    TestImage img(w, h, bps, spp, 0);
    unsigned s = seed;
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            for (long k = 0; k < spp; ++k) {
                s = s * 1103515245u + 12345u;
                img.Set(x, y, bps == 1 ? (s >> 16) & 1u : (s >> 16) & 0xFFu, k);
            }
    return img;
}

// Turns image (copied into an owned working image) and returns the result.
TestImage Turn(const TestImage& image, bool clockwise)
{
    CImageInfoPtr p(std::make_unique<CImageInfo>(image.rec()));
    EXPECT_EQ(1, clockwise ? p.Rotate90R() : p.Rotate90L());
    const tagQORIMAGEINFO& r = *p->Info();
    TestImage out(r.lWidth, r.lHeight, r.lBps, r.lSpp, r.ulRGBOrder, r.lSync, 0, 0);
    EXPECT_EQ(out.bytes(), r.tImageSize);
    std::memcpy(out.pixels(), r.lpImage, out.bytes());
    out->lXResolution = r.lXResolution;
    out->lYResolution = r.lYResolution;
    return out;
}

void ExpectSameBytes(const TestImage& want, const TestImage& got, const std::string& what)
{
    ASSERT_EQ(want->lWidth, got->lWidth) << what;
    ASSERT_EQ(want->lHeight, got->lHeight) << what;
    ASSERT_EQ(want->lSync, got->lSync) << what;
    ASSERT_EQ(want->ulRGBOrder, got->ulRGBOrder) << what;
    ASSERT_EQ(want.bytes(), got.bytes()) << what;
    for (std::size_t i = 0; i < want.bytes(); ++i)
        ASSERT_EQ(want.pixels()[i], got.pixels()[i]) << what << " byte " << i;
}

TEST(Rotate90Test, BinaryTurnOfTenByThreeIsThreeBySixteen)
{
    TestImage img = TestImage::Binary({"#.........", "..........", ".........#"});
    img->lXResolution = 300;
    img->lYResolution = 200;
    TestImage r = Turn(img, true);
    EXPECT_EQ(3, r->lWidth);
    EXPECT_EQ(16, r->lHeight);
    EXPECT_EQ(4, r->lSync);
    EXPECT_EQ(1ul, r->ulRGBOrder);
    EXPECT_EQ(300, r->lXResolution) << "resolutions are copied, not exchanged";
    EXPECT_EQ(200, r->lYResolution);
    // Clockwise: the old top-left pixel ends at the top right.
    EXPECT_EQ(1u, r.Get(2, 0));
    EXPECT_EQ(1u, r.Get(0, 9));
}

TEST(Rotate90Test, BinaryMatchesReferenceForAllSmallSizes)
{
    for (long w = 1; w <= 17; ++w)
        for (long h = 1; h <= 17; ++h)
            for (const TestImage& img : qortest::Layouts(Pattern(w, h, 1, 1, w * 31 + h))) {
                std::string what = std::to_string(w) + "x" + std::to_string(h) + " sync " + std::to_string(img->lSync);
                ExpectSameBytes(Reference(img, true), Turn(img, true), "R " + what);
                ExpectSameBytes(Reference(img, false), Turn(img, false), "L " + what);
            }
}

TEST(Rotate90Test, GrayAndColourMatchReference)
{
    for (long spp : {1L, 3L})
        for (long w : {1L, 5L, 8L, 33L, 70L})
            for (long h : {1L, 3L, 31L, 40L})
                for (const TestImage& img : qortest::Layouts(Pattern(w, h, 8, spp, w + 7 * h))) {
                    std::string what = std::to_string(spp) + " samples " + std::to_string(w) + "x" + std::to_string(h) +
                                       " sync " + std::to_string(img->lSync);
                    ExpectSameBytes(Reference(img, true), Turn(img, true), "R " + what);
                    ExpectSameBytes(Reference(img, false), Turn(img, false), "L " + what);
                }
}

// The fast form of the gray turn against its plain form (forced through the
// seam), over whole 16 x 16 tiles and every kind of border.
TEST(Rotate90Test, FastGrayTurnEqualsThePlainForm)
{
    for (long w : {15L, 16L, 17L, 48L, 53L})
        for (long h : {16L, 31L, 32L, 45L})
            for (const TestImage& img : qortest::Layouts(Pattern(w, h, 8, 1, w * h))) {
                for (bool clockwise : {true, false}) {
                    std::string what = std::to_string(w) + "x" + std::to_string(h) + " sync " +
                                       std::to_string(img->lSync) + (clockwise ? " R" : " L");
                    TestImage fast = Turn(img, clockwise);
                    Qor::Ip::IpForcePlainFormsForTest(true);
                    TestImage plain = Turn(img, clockwise);
                    Qor::Ip::IpForcePlainFormsForTest(false);
                    ExpectSameBytes(plain, fast, what);
                    ExpectSameBytes(Reference(img, clockwise), plain, what);
                }
            }
}

// Every form of the colour turn against the plain one and the reference:
// whole 8 x 8 blocks, sizes below one block, odd borders, padded lines.
TEST(Rotate90Test, EveryColourTurnFormEqualsThePlainForm)
{
    using qortest::Form;
    for (long w : {1L, 7L, 8L, 9L, 17L, 35L})
        for (long h : {1L, 8L, 15L, 24L, 29L})
            for (const TestImage& img : qortest::Layouts(Pattern(w, h, 8, 3, w * h + 5)))
                for (bool clockwise : {true, false}) {
                    std::string what = std::to_string(w) + "x" + std::to_string(h) + " sync " +
                                       std::to_string(img->lSync) + (clockwise ? " R" : " L");
                    TestImage plain = [&] {
                        qortest::FormsOf forced(Form::kPlain);
                        return Turn(img, clockwise);
                    }();
                    ExpectSameBytes(Reference(img, clockwise), plain, what);
                    for (Form form : {Form::kSse2, Form::kAvx2, Form::kFastest}) {
                        qortest::FormsOf forced(form);
                        ExpectSameBytes(plain, Turn(img, clockwise), what + " " + qortest::FormName(form));
                    }
                }
}

TEST(Rotate90Test, OtherFormatsRaiseNoMemory)
{
    for (auto img : {TestImage(4, 2, 8, 3, 1), TestImage(4, 2, 16, 1, 0)}) {
        CImageInfoPtr p(std::make_unique<CImageInfo>(img.rec()));
        int code = 0;
        try {
            p.Rotate90R();
        } catch (int c) {
            code = c;
        }
        EXPECT_EQ(IP_ERROR_NOMEMORY, code);
        EXPECT_EQ(img.rec(), p->Info()) << "the old image stays";
    }
}

TEST(Rotate90Test, TurnWithoutMemoryKeepsTheOldImage)
{
    TestImage img = Pattern(20, 9, 1, 1, 3);
    for (bool clockwise : {true, false}) {
        for (long n = 1; n <= 10; ++n) {
            CImageInfoPtr p(std::make_unique<CImageInfo>(img.rec()));
            Qor::Ip::IpFailAllocationForTest(n);
            int done = clockwise ? p.Rotate90R() : p.Rotate90L();
            Qor::Ip::IpFailAllocationForTest(0);
            if (done == 1)
                break; // past the turn's last allocation
            EXPECT_EQ(img.rec(), p->Info());
            EXPECT_EQ(20, p.Width());
            EXPECT_TRUE(qortest::SamePixels(img, Pattern(20, 9, 1, 1, 3))) << "old pixels intact";
        }
    }
}

} // namespace rotate90_test
