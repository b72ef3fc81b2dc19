// The page detectors' image classes: factories, bounds and the black test.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "QorIp/detect/DetectCodes.h"
#include "QorIp/detect/DetectorImg.h"
#include "QorIp/core/IpAlloc.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace detector_img_test {

namespace {

// Checks bounds, sample layout, conversions and copies of the detectors' image classes on tiny
// images whose bytes are worked by hand. An image is described by a tagIMGSET record, built here
// at 300 x 300 dpi, and goes through one of two factories: Set wraps pixels that the test holds in
// a vector, while Create allocates its own and works out a line length given as 0. Since a wrapped
// image writes straight into the vector, a test can compare that vector after a call. The vector
// must therefore outlive the image.
CImg::tagIMGSET SetOf(unsigned char* img, long width, long height, long sync, long bpp, unsigned long order = 0)
{
    return CImg::tagIMGSET{img, width, height, sync, 300, 300, bpp, order};
}

// Runs each record through both factories, because they differ on what may be absent: Set needs
// pixels and a line length, whereas Create accepts a null pointer or a sync of 0. A non-zero sync
// that is too short is refused by both. Ten binary pixels need 2 bytes, so sync 1 fails; four
// colour pixels need 12, so 11 fails, in line order too.
TEST(DetectorImg, FactoriesRefuseWhatTheyCannotHold)
{
    std::vector<unsigned char> buf(64, 7);
    struct Case {
        const char* what;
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
        {"binary", SetOf(buf.data(), 10, 2, 2, 1), true, true},
        {"binary sync 0", SetOf(nullptr, 10, 2, 0, 1), false, true},
        {"binary line short", SetOf(buf.data(), 10, 2, 1, 1), false, false},
        {"gray line short", SetOf(buf.data(), 4, 2, 3, 8), false, false},
        {"colour line short", SetOf(buf.data(), 4, 2, 11, 24), false, false},
        {"line order short", SetOf(buf.data(), 4, 2, 11, 24, 1), false, false},
        {"line order", SetOf(buf.data(), 4, 2, 12, 24, 1), true, true},
        {"negative sync", SetOf(buf.data(), 4, 2, -4, 8), false, false},
        {"width 0", SetOf(nullptr, 0, 2, 0, 8), false, false},
        {"height 0", SetOf(nullptr, 4, 0, 0, 8), false, false},
        {"negative height", SetOf(nullptr, 4, -3, 0, 8), false, false},
        {"width past a line length", SetOf(nullptr, 0x80000000L, 1, 0, 24), false, false},
    };
    // Every row gets both calls, so a null from one factory says nothing about the other; the name
    // in c.what identifies the failing row.
    for (Case& c : cases) {
        std::unique_ptr<CImg> wrapped(CImg::Set(c.set));
        std::unique_ptr<CImg> owned(CImg::Create(c.set));
        EXPECT_EQ(wrapped != nullptr, c.set_ok) << c.what;
        EXPECT_EQ(owned != nullptr, c.create_ok) << c.what;
    }
    // Five colour pixels give a line of 5 * 3 = 15 bytes, so the computed line length is not
    // rounded up to a multiple of 4.
    CImg::tagIMGSET color = SetOf(nullptr, 5, 3, 0, 24);
    std::unique_ptr<CImg> owned(CImg::Create(color));
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(owned->sync(), 15);
    // Create has to return null under either setting of the allocation hook, not an image without
    // pixels. The hook is put back to 0 at the end because later tests in the same process need
    // Create to succeed.
    Qor::Ip::IpFailAllocationForTest(2);
    EXPECT_EQ(CImg::Create(color), nullptr);
    Qor::Ip::IpFailAllocationForTest(1);
    EXPECT_EQ(CImg::Create(color), nullptr);
    Qor::Ip::IpFailAllocationForTest(0);
}

// Outside the image, get gives 0, black gives false and put writes nothing. The four positions lie
// outside both the 3 x 2 gray image and the 2 x 1 colour one, so one list serves both.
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
    // The first byte of a pixel ends up in the low bits of the value: 10, then 100 shifted by 8,
    // then 200 shifted by 16.
    EXPECT_EQ(c->get(0, 0), 10u | 100u << 8 | 200u << 16);
    for (auto xy : std::vector<std::pair<long, long>>{{-1, 0}, {3, 0}, {0, -1}, {0, 2}}) {
        g->put(xy.first, xy.second, 99);
        EXPECT_EQ(g->get(xy.first, xy.second), 0u);
        // A threshold of 256 is above any byte value, so only the bounds check can make this
        // false.
        EXPECT_FALSE(g->black(xy.first, xy.second, 256));
        c->put(xy.first, xy.second, 0xFFFFFF);
        EXPECT_EQ(c->get(xy.first, xy.second), 0u);
    }
    // get returning 0 does not prove that put wrote nothing, since a stray write could land on a
    // neighbouring pixel; comparing the whole buffers does.
    EXPECT_EQ(gray, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(rgb, (std::vector<unsigned char>{10, 100, 200, 200, 200, 10}));

    // The black test reads the middle sample.
    EXPECT_TRUE(c->black(0, 0, 128));
    EXPECT_FALSE(c->black(1, 0, 128));
    // The threshold itself is not black: sample 1 is below 2 and passes, while sample 2 at the
    // next pixel does not.
    EXPECT_TRUE(g->black(0, 0, 2));
    EXPECT_FALSE(g->black(1, 0, 2));

    // put splits the value in the same order as get joins it, low byte first, so 0x030201 is
    // stored as 1, 2, 3.
    c->put(1, 0, 0x030201);
    EXPECT_EQ(rgb, (std::vector<unsigned char>{10, 100, 200, 1, 2, 3}));
}

} // namespace

namespace {

using ImgPtr = std::unique_ptr<CImg>;

// Wraps bytes as an image of the given format.
ImgPtr Wrap(std::vector<unsigned char>& buf, long width, long height, long sync, long bpp, unsigned long order = 0,
            long xdpi = 300, long ydpi = 300)
{
    // Set refuses a sync of 0, so callers pass the real line length; otherwise the returned
    // pointer is null. The image refers to buf's memory, so buf must not be resized or destroyed
    // while the image is in use.
    CImg::tagIMGSET set{buf.data(), width, height, sync, xdpi, ydpi, bpp, order};
    return ImgPtr(CImg::Set(set));
}

std::vector<unsigned char> Bytes(const CImg& img)
{
    return std::vector<unsigned char>(img.line(0), img.line(0) + img.sync() * img.height());
}

// The base pointer hides which class was made, so dynamic_cast tells them apart: 1 bit per pixel
// gives CBinaryImg, and 24 bits with order 1 gives CColorImg2.
TEST(DetectorImg, FactoriesChooseTheClass)
{
    std::vector<unsigned char> buf(64, 0);
    CImg::tagIMGSET bin = SetOf(nullptr, 10, 3, 0, 1);
    ImgPtr owned(CImg::Create(bin));
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(owned->sync(), 2);
    EXPECT_NE(dynamic_cast<CBinaryImg*>(owned.get()), nullptr);
    CImg::tagIMGSET lines = SetOf(buf.data(), 4, 2, 12, 24, 1);
    ImgPtr l(CImg::Set(lines));
    EXPECT_NE(dynamic_cast<CColorImg2*>(l.get()), nullptr);
}

// put then get at each corner, and one pixel outside each corner.
TEST(DetectorImg, PutAndGetAtEveryCornerOfEveryClass)
{
    // The values carry more bits than some formats hold, to show what is dropped: binary turns the
    // non-zero 7 into 1, gray keeps the low byte 0x34 of 0x1234, and colour loses the top byte
    // 0xAB.
    struct Case {
        const char* what;
        long bpp;
        unsigned long order;
        unsigned long value;  // written at a corner
        unsigned long expect; // read back
    } cases[] = {
        {"binary", 1, 0, 7, 1},
        {"gray", 8, 0, 0x1234, 0x34},
        {"colour", 24, 0, 0xAB123456, 0x123456},
        {"line order", 24, 1, 0x010203, 0x010203},
    };
    // Width 11 is no multiple of 8, so a binary line takes 2 bytes with 5 spare bits. A put at x =
    // 11 would fall in those bits, inside the buffer, and only a bounds check on the width stops
    // it.
    const long w = 11, h = 3;
    for (const Case& c : cases) {
        CImg::tagIMGSET set = SetOf(nullptr, w, h, 0, c.bpp, c.order);
        ImgPtr img(CImg::Create(set));
        ASSERT_NE(img, nullptr) << c.what;
        // Taken before any put, so the comparison after the outside writes covers all bytes,
        // including the padding bits that get cannot reach.
        const std::vector<unsigned char> before = Bytes(*img);
        for (auto xy : std::vector<std::pair<long, long>>{{-1, 0}, {w, 0}, {0, -1}, {0, h}, {w, h - 1}, {w - 1, h}}) {
            img->put(xy.first, xy.second, c.value);
            EXPECT_EQ(img->get(xy.first, xy.second), 0u) << c.what;
        }
        EXPECT_EQ(Bytes(*img), before) << c.what;
        for (auto xy : std::vector<std::pair<long, long>>{{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}}) {
            img->put(xy.first, xy.second, c.value);
            EXPECT_EQ(img->get(xy.first, xy.second), c.expect) << c.what << " " << xy.first << "," << xy.second;
        }
        // A pixel that no put touched reads 0, so Create hands out zeroed pixels and the corner
        // writes did not spill onto it.
        EXPECT_EQ(img->get(1, 1), 0u) << c.what;
    }
    // Where the samples land in memory.
    std::vector<unsigned char> planes(2 * 6, 0);
    ImgPtr l = Wrap(planes, 2, 2, 6, 24, 1);
    l->put(1, 1, 0x030201);
    EXPECT_EQ(planes, (std::vector<unsigned char>{0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 3}));
    std::vector<unsigned char> bits(2, 0);
    ImgPtr b = Wrap(bits, 10, 1, 2, 1);
    // The leftmost pixel is the highest bit: pixel 0 is 0x80 of byte 0, and pixel 9 is 0x80 >> 1 =
    // 0x40 of byte 1.
    b->put(0, 0, 1);
    b->put(9, 0, 1);
    EXPECT_EQ(bits, (std::vector<unsigned char>{0x80, 0x40}));
    b->put(0, 0, 0);
    EXPECT_EQ(bits[0], 0);
    // A binary image ignores the threshold: a set bit is black even at 0, and a clear bit is not
    // black even at 255.
    EXPECT_TRUE(b->black(9, 0, 0));
    EXPECT_FALSE(b->black(8, 0, 255));
}

// 3 x 2 images worked by hand.
TEST(DetectorImg, ConversionsOfSmallImages)
{
    std::vector<unsigned char> rgb = {10, 100, 200, 1, 200, 3, 0,   127, 0, //
                                      9,  128, 9,   7, 0,   7, 255, 255, 255};
    ImgPtr c = Wrap(rgb, 3, 2, 9, 24);
    // Gray is the middle sample of each pixel, not a weighted mean: (10, 100, 200) becomes 100 and
    // (7, 0, 7) becomes 0.
    ImgPtr g(c->gray());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->bpp(), 8);
    EXPECT_EQ(Bytes(*g), (std::vector<unsigned char>{100, 200, 127, 128, 0, 255}));
    ImgPtr b(c->binary(128));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->bpp(), 1);
    EXPECT_EQ(Bytes(*b), (std::vector<unsigned char>{0xA0, 0x40}));
    ImgPtr cc(c->color());
    EXPECT_EQ(Bytes(*cc), rgb);

    std::vector<unsigned char> gray = {1, 2, 3, 4, 5, 6};
    ImgPtr gg = Wrap(gray, 3, 2, 3, 8);
    ImgPtr gc(gg->color());
    ASSERT_NE(gc, nullptr);
    EXPECT_EQ(Bytes(*gc), (std::vector<unsigned char>{1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6}));
    // Gray images do not convert to binary here and return null, so a caller must test the result
    // even though the colour class supports the same call.
    EXPECT_EQ(gg->binary(128), nullptr);
    ImgPtr g2(gg->gray());
    EXPECT_EQ(Bytes(*g2), gray);

    // Line order: planes R, G, B of each line, then interleaved by color().
    std::vector<unsigned char> planes = {1,  2,  3,  4,  5,  6,  7,  8,  9, //
                                         11, 12, 13, 14, 15, 16, 17, 18, 19};
    ImgPtr l = Wrap(planes, 3, 2, 9, 24, 1);
    ImgPtr lc(l->color());
    ASSERT_NE(lc, nullptr);
    EXPECT_EQ(Bytes(*lc), (std::vector<unsigned char>{1, 4, 7, 2, 5, 8, 3, 6, 9, //
                                                      11, 14, 17, 12, 15, 18, 13, 16, 19}));
    EXPECT_EQ(l->get(2, 1), 13u | 16u << 8 | 19u << 16);
    EXPECT_TRUE(l->black(0, 0, 5)); // sample 1 of pixel 0 is 4
    EXPECT_FALSE(l->black(0, 0, 4));

    std::vector<unsigned char> bits = {0xA0, 0x40};
    ImgPtr bb = Wrap(bits, 3, 2, 1, 1);
    // Nothing converts upwards from 1 bit: gray() and color() return null. Only binary() works,
    // and it copies the bits.
    EXPECT_EQ(bb->gray(), nullptr);
    EXPECT_EQ(bb->color(), nullptr);
    ImgPtr b2(bb->binary(0));
    EXPECT_EQ(Bytes(*b2), bits);
    EXPECT_EQ(bb->past(0, 0, bb.get()), Qor::Ip::kDetectHrNotImplemented);
}

// The inversion happens in place, so it shows in the wrapped vector: 0 becomes 255 and 254 becomes
// 1. A binary image is left as it was.
TEST(DetectorImg, ReversInvertsBytesExceptBinary)
{
    std::vector<unsigned char> gray = {0, 1, 254, 255};
    ImgPtr g = Wrap(gray, 2, 2, 2, 8);
    g->revers();
    EXPECT_EQ(gray, (std::vector<unsigned char>{255, 254, 1, 0}));
    std::vector<unsigned char> bits = {0xF0};
    ImgPtr b = Wrap(bits, 8, 1, 1, 1);
    b->revers();
    EXPECT_EQ(bits[0], 0xF0);
}

// A 6 x 5 gray image, black (< 128) at (3,1), (1,2), (4,2) and (2,3).
TEST(DetectorImg, RectFindsEachSideFromItsEdge)
{
    std::vector<unsigned char> px(30, 200);
    auto at = [&](long x, long y) -> unsigned char& { return px[static_cast<std::size_t>(y * 6 + x)]; };
    at(3, 1) = 0;
    at(1, 2) = 127;
    at(4, 2) = 10;
    at(2, 3) = 50;
    at(4, 3) = 128; // not black
    ImgPtr g = Wrap(px, 6, 5, 6, 8);
    Qor::tagRECT rc{};
    Qor::tagPOINT pts[4] = {{-9, -9}, {-9, -9}, {-9, -9}, {-9, -9}};
    // The points come in the order left, top, right, bottom, each being the black pixel that set
    // that side. Here top is the larger line index, 3, and bottom the smaller, 1. No threshold is
    // passed: 127 at (1, 2) counts as black and 128 at (4, 3) does not.
    EXPECT_EQ(g->rect(rc, pts), 0);
    EXPECT_EQ(rc.left, 1);
    EXPECT_EQ(rc.top, 3); // highest line index holding black
    EXPECT_EQ(rc.right, 4);
    EXPECT_EQ(rc.bottom, 1); // lowest line index holding black
    EXPECT_EQ(pts[0].x, 1);
    EXPECT_EQ(pts[0].y, 2);
    EXPECT_EQ(pts[1].x, 2);
    EXPECT_EQ(pts[1].y, 3);
    EXPECT_EQ(pts[2].x, 4);
    EXPECT_EQ(pts[2].y, 2);
    EXPECT_EQ(pts[3].x, 3);
    EXPECT_EQ(pts[3].y, 1);

    std::vector<unsigned char> white(30, 255);
    ImgPtr w = Wrap(white, 6, 5, 6, 8);
    Qor::tagPOINT untouched[4] = {{-9, -9}, {-9, -9}, {-9, -9}, {-9, -9}};
    // An image without black also returns 0, so the return value cannot tell the cases apart. The
    // sides show it instead by being inverted, left 6 beyond right -1, and the points keep
    // whatever the caller put in them.
    EXPECT_EQ(w->rect(rc, untouched), 0);
    EXPECT_EQ(rc.top, -1);
    EXPECT_EQ(rc.left, 6);
    EXPECT_EQ(rc.right, -1);
    EXPECT_EQ(rc.bottom, 5);
    for (const Qor::tagPOINT& p : untouched) {
        EXPECT_EQ(p.x, -9);
        EXPECT_EQ(p.y, -9);
    }
}

TEST(DetectorImg, RiviseResolutionThinsTheDenserAxis)
{
    // 4 x 6 gray, pixel = 10 y + x.
    std::vector<unsigned char> px(24);
    // Each value names its own position, so the expected bytes show which lines or columns were
    // kept.
    for (long y = 0; y < 6; ++y)
        for (long x = 0; x < 4; ++x)
            px[static_cast<std::size_t>(y * 4 + x)] = static_cast<unsigned char>(10 * y + x);
    struct Case {
        long xdpi, ydpi, width, height;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {300, 600, 4, 3, {0, 1, 2, 3, 20, 21, 22, 23, 40, 41, 42, 43}},
        {600, 300, 2, 6, {0, 2, 10, 12, 20, 22, 30, 32, 40, 42, 50, 52}},
        {300, 300, 4, 6, px},
    };
    for (const Case& c : cases) {
        ImgPtr src = Wrap(px, 4, 6, 4, 8, 0, c.xdpi, c.ydpi);
        ImgPtr out(src->rivise_resolution());
        ASSERT_NE(out, nullptr) << c.xdpi << "x" << c.ydpi;
        EXPECT_EQ(out->width(), c.width);
        EXPECT_EQ(out->height(), c.height);
        EXPECT_EQ(out->xdpi(), 300);
        EXPECT_EQ(out->ydpi(), 300);
        EXPECT_EQ(Bytes(*out), c.bytes) << c.xdpi << "x" << c.ydpi;
    }

    // A resolution of 0 would divide by it.
    for (auto res : std::vector<std::pair<long, long>>{{0, 300}, {300, 0}, {0, 0}, {-300, 300}}) {
        ImgPtr z = Wrap(px, 4, 6, 4, 8, 0, res.first, res.second);
        EXPECT_EQ(z->rivise_resolution(), nullptr) << res.first << "x" << res.second;
    }
}

TEST(DetectorImg, CutoutForms)
{
    // Gray 4 x 3, pixel = 10 y + x.
    std::vector<unsigned char> gray(12);
    for (std::size_t i = 0; i < gray.size(); ++i)
        gray[i] = static_cast<unsigned char>(10 * (i / 4) + i % 4);
    ImgPtr g = Wrap(gray, 4, 3, 4, 8);
    // Pixel (1, 1) holds 10 * 1 + 1 = 11, so the piece has 11, 12 above 21, 22.
    ImgPtr gc(g->cutout(1, 1, 2, 2));
    ASSERT_NE(gc, nullptr);
    EXPECT_EQ(gc->width(), 2);
    EXPECT_EQ(gc->height(), 2);
    EXPECT_EQ(gc->get(0, 0), 11u);
    EXPECT_EQ(gc->get(1, 0), 12u);
    EXPECT_EQ(gc->get(0, 1), 21u);
    EXPECT_EQ(gc->get(1, 1), 22u);

    // Colour: x counts bytes, not pixels.
    std::vector<unsigned char> rgb(2 * 9);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<unsigned char>(i);
    ImgPtr c = Wrap(rgb, 3, 2, 9, 24);
    // The copy starts at byte 9 * 1 + 1 = 10 and takes 2 pixels, that is bytes 10 to 15. The width
    // counts pixels although x does not, so starting at pixel 1 would need x = 3.
    ImgPtr cc(c->cutout(1, 1, 2, 1));
    ASSERT_NE(cc, nullptr);
    EXPECT_EQ(cc->get(0, 0), 10u | 11u << 8 | 12u << 16);
    EXPECT_EQ(cc->get(1, 0), 13u | 14u << 8 | 15u << 16);

    // Line order: the same bytes, and the piece is interleaved.
    ImgPtr l = Wrap(rgb, 3, 2, 9, 24, 1);
    ImgPtr lc(l->cutout(1, 1, 2, 1));
    ASSERT_NE(lc, nullptr);
    EXPECT_EQ(dynamic_cast<CColorImg2*>(lc.get()), nullptr);
    EXPECT_EQ(lc->get(0, 0), 10u | 11u << 8 | 12u << 16);

    // Binary: the first h lines, byte for byte.
    std::vector<unsigned char> bits = {0x81, 0x42, 0x24};
    ImgPtr b = Wrap(bits, 8, 3, 1, 1);
    ImgPtr bc(b->cutout(2, 1, 4, 2));
    ASSERT_NE(bc, nullptr);
    EXPECT_EQ(bc->width(), 4);
    EXPECT_EQ(bc->sync(), 1);
    EXPECT_EQ(Bytes(*bc), (std::vector<unsigned char>{0x81, 0x42}));

    // A rectangle that does not lie inside the source gives nothing.
    struct Bad {
        long x, y, w, h;
    } bad[] = {{-1, 0, 2, 2}, {0, -1, 2, 2}, {3, 0, 2, 1}, {0, 2, 1, 2},
               {0, 0, 0, 1},  {0, 0, 1, 0},  {0, 0, 5, 1}, {1, 0, 0x7FFFFFFFFFFFFFFFL, 1}};
    // The last rectangle has a width for which x + w would overflow a long, so the bound cannot
    // rest on that plain sum. For colour, x = 3 with w = 2 is refused on a 3-pixel line even
    // though bytes 3 to 8 would fit.
    for (const Bad& r : bad) {
        EXPECT_EQ(g->cutout(r.x, r.y, r.w, r.h), nullptr) << r.x << "," << r.y << " " << r.w << "x" << r.h;
        EXPECT_EQ(c->cutout(r.x, r.y, r.w, r.h), nullptr);
    }
    EXPECT_EQ(b->cutout(0, 0, 1, 4), nullptr);
    // A binary cut-out checks x against the width even though the copy does not use it: 7 + 2 = 9
    // passes the 8 pixels.
    EXPECT_EQ(b->cutout(7, 0, 2, 1), nullptr);
    EXPECT_EQ(b->cutout(0, 0, 9, 1), nullptr);
}

TEST(DetectorImg, CloneAndChangePImg)
{
    std::vector<unsigned char> planes = {1, 2, 3, 4, 5, 6};
    ImgPtr l = Wrap(planes, 2, 1, 6, 24, 1);
    CImg::tagIMGSET set{};
    // The record of a line-order image reports order 0 and points at the same pixels. Anyone
    // building an image from it gets a pixel-order reading of plane data.
    l->imgset(set);
    EXPECT_EQ(set.pixelorder, 0u);
    EXPECT_EQ(set.img, planes.data());
    ImgPtr copy(l->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(dynamic_cast<CColorImg2*>(copy.get()), nullptr);
    EXPECT_EQ(Bytes(*copy), planes);
    EXPECT_NE(copy->line(0), planes.data());
    // In line order this pixel would be 1, 3, 5; the clone has the same bytes but takes the first
    // three in a row.
    EXPECT_EQ(copy->get(0, 0), 1u | 2u << 8 | 3u << 16); // read as interleaved now

    std::vector<unsigned char> other = {9, 9, 9, 9, 9, 9};
    // A wrapped image switches to the new memory, whereas an owned one keeps its own pixels. Both
    // return themselves, so the result does not tell whether the switch took place.
    EXPECT_EQ(l->change_pImg(other.data()), l.get());
    EXPECT_EQ(l->line(0), other.data());
    unsigned char* own = copy->line(0);
    EXPECT_EQ(copy->change_pImg(other.data()), copy.get());
    EXPECT_EQ(copy->line(0), own);
}

// The target keeps a running line count, and each add writes from there on, converting the band to
// the target's format first.
TEST(DetectorImg, AddAppendsConvertedLinesUpToTheHeight)
{
    CImg::tagIMGSET target = SetOf(nullptr, 2, 6, 0, 8);
    ImgPtr t(CImg::Create(target));
    ASSERT_NE(t, nullptr);
    std::vector<unsigned char> first = {0, 1, 2, 3}; // 1 x 2 band, two lines
    std::vector<unsigned char> rgb(10 * 6);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<unsigned char>(i);
    ImgPtr a = Wrap(first, 2, 2, 2, 8);
    t->add(a.get());
    EXPECT_EQ(t->added(), 2);
    // A 10-line colour band into 4 free lines: 4 copied, the count grows by 10.
    ImgPtr band = Wrap(rgb, 2, 10, 6, 24);
    // The middle samples of the first four band lines are 1, 4, then 7, 10, then 13, 16, then 19,
    // 22. The count reaches 2 + 10 = 12 on a 6-line image, so added() tells how many lines were
    // offered, not how many are stored.
    t->add(band.get());
    EXPECT_EQ(t->added(), 12);
    EXPECT_EQ(Bytes(*t), (std::vector<unsigned char>{0, 1, 2, 3, 1, 4, 7, 10, 13, 16, 19, 22}));
    // With the count already past the height nothing more is written, which the last pixel, still
    // 22, confirms.
    t->add(a.get());
    EXPECT_EQ(t->added(), 14);
    EXPECT_EQ(t->line(5)[1], 22);

    // A 1-bit source appends nothing.
    CImg::tagIMGSET gtarget = SetOf(nullptr, 8, 2, 0, 8);
    ImgPtr gt(CImg::Create(gtarget));
    std::vector<unsigned char> bits = {0xFF};
    ImgPtr b = Wrap(bits, 8, 1, 1, 1);
    // A 1-bit image has no gray form, so there is nothing to append and the count stays 0; a null
    // band is likewise ignored.
    gt->add(b.get());
    EXPECT_EQ(gt->added(), 0);
    gt->add(nullptr);
    EXPECT_EQ(gt->added(), 0);

    // A colour target takes the gray source repeated, the line cut to its sync.
    CImg::tagIMGSET ctarget = SetOf(nullptr, 1, 2, 0, 24);
    ImgPtr ct(CImg::Create(ctarget));
    ct->add(a.get());
    EXPECT_EQ(Bytes(*ct), (std::vector<unsigned char>{0, 0, 0, 2, 2, 2}));
}

TEST(DetectorImg, ArtfulImageLooksAtTheFirstLine)
{
    // An image counts as artful when all pixels of its first line are equal. Later lines, here 1,
    // 2, 3, do not matter, and neither do bytes beyond the width, such as the 9, 9, 9 in rgb when
    // the width is 2.
    std::vector<unsigned char> gray = {7, 7, 7, 1, 2, 3};
    std::vector<unsigned char> graydiff = {7, 7, 8};
    std::vector<unsigned char> rgb = {1, 2, 3, 1, 2, 3, 9, 9, 9};
    std::vector<unsigned char> rgbdiff = {1, 2, 3, 1, 2, 4};
    std::vector<unsigned char> planes = {5, 5, 6, 6, 7, 7};
    std::vector<unsigned char> planesdiff = {5, 5, 6, 6, 7, 8};
    struct Case {
        const char* what;
        CImg::tagIMGSET set;
        bool artful;
    } cases[] = {
        {"gray, other lines differ", SetOf(gray.data(), 3, 2, 3, 8), true},
        {"gray differs", SetOf(graydiff.data(), 3, 1, 3, 8), false},
        {"gray width 0", SetOf(graydiff.data(), 0, 1, 3, 8), true},
        {"colour", SetOf(rgb.data(), 2, 1, 9, 24), true},
        {"colour differs", SetOf(rgbdiff.data(), 2, 1, 6, 24), false},
        {"planes", SetOf(planes.data(), 2, 1, 6, 24, 1), true},
        {"planes differ", SetOf(planesdiff.data(), 2, 1, 6, 24, 1), false},
        {"16 bit", SetOf(gray.data(), 3, 1, 6, 16), false},
        {"1 bit", SetOf(gray.data(), 3, 1, 1, 1), false},
        {"gray without pixels", SetOf(nullptr, 3, 1, 3, 8), false},
        {"colour without pixels", SetOf(nullptr, 3, 1, 9, 24), false},
    };
    // Width 0 gives true because no pixel differs, while null pixels and depths other than 8 and
    // 24 give false. For planes each plane is compared within itself: 5, 5, 6, 6, 7, 7 is uniform,
    // and a last byte of 8 breaks it.
    for (Case& c : cases)
        EXPECT_EQ(is_artful_image(c.set), c.artful) << c.what;
}

} // namespace

} // namespace detector_img_test
