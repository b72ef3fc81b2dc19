// Quarter turns: the small pages worked by hand, every layout and angle
// against a per-pixel reference on random pages of odd sizes, the byte
// routines and tables, and the refusals, which leave the page as it came.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "llipm/geometry/Rotate90x.h"
#include "vs/support/VectorForms.h"

using Qor::IMG_ORDER_JPEG;
using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;

// A namespace of the file's own: it builds in one unit with other tests.
namespace rotate90x_test {

using Bytes = std::vector<unsigned char>;

// The reference reaches the image's own record, so tests can set pixels, relabel the sample order
// or change the line count through it.
tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

// Copies the whole buffer, pad bytes included, so the result can be compared after the page itself
// has been turned.
Bytes Data(CImg& img) { return Bytes(Info(img).lpImage, Info(img).lpImage + Info(img).tImageSize); }

// A page of minimal lines plus pad bytes, filled from data (repeated).
void Make(CImg& img, long width, long height, long bps, long spp, unsigned long order, const Bytes& data, long pad = 0)
{
    long sync = CImg::calcMinSync(width, bps, spp, order) + pad;
    // A failed ASSERT returns from this helper alone; the calling test goes on with whatever page
    // it has.
    ASSERT_TRUE(img.createImg(width, height, sync, bps, spp, order, 200, 300));
    ASSERT_FALSE(img.isNull());
    // The fill runs over the pad bytes too. With empty data the buffer stays as createImg left it,
    // and the binary test counts on that being zero.
    for (unsigned long i = 0; i < Info(img).tImageSize && !data.empty(); ++i)
        Info(img).lpImage[i] = data[i % data.size()];
}

RTN Turn(CImg& img, int32_t degree)
{
    // A refusal by setInfo is returned before IP runs, so the code a test sees may come from
    // either step.
    CRotate90x filter;
    tagROTATE90XINFO info{kRotate90xInfoSize, degree};
    RTN rc = filter.setInfo(img, &info);
    return rc == RTN_OK ? filter.IP(img) : rc;
}

std::vector<Bytes> Lines(CImg& img)
{
    std::vector<Bytes> lines;
    const tagIMAGEINFO& i = Info(img);
    // Takes lWidth bytes from each line, which is right for one 8-bit sample per pixel, and drops
    // the pad bytes that follow.
    for (long y = 0; y < i.lHeight; ++y)
        lines.emplace_back(i.lpImage + y * i.lSync, i.lpImage + y * i.lSync + i.lWidth);
    return lines;
}

TEST(Rotate90xTest, SmallGrayPageByHand)
{
    struct Case {
        int32_t degree;
        std::vector<Bytes> lines;
    };
    const Case cases[] = {
        {90, {{4, 1}, {5, 2}, {6, 3}}}, {450, {{4, 1}, {5, 2}, {6, 3}}}, {270, {{3, 6}, {2, 5}, {1, 4}}},
        {180, {{6, 5, 4}, {3, 2, 1}}},  {-180, {{4, 5, 6}, {1, 2, 3}}},  {-540, {{4, 5, 6}, {1, 2, 3}}},
        {0, {{1, 2, 3}, {4, 5, 6}}},    {-360, {{1, 2, 3}, {4, 5, 6}}},  {720, {{1, 2, 3}, {4, 5, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degree);
        CImg img;
        Make(img, 3, 2, 8, 1, IMG_ORDER_PIXEL, {1, 2, 3, 4, 5, 6});
        ASSERT_EQ(Turn(img, c.degree), RTN_OK);
        EXPECT_EQ(Lines(img), c.lines);
        // The two resolutions differ on purpose of the check: they stay 200 and 300 even at a
        // quarter turn, where width and height change places.
        EXPECT_EQ(Info(img).lXResolution, 200);
        EXPECT_EQ(Info(img).lYResolution, 300);
        EXPECT_TRUE(CImg::checkInfo(img));
    }
}

bool Bit(CImg& img, long x, long y)
{
    const tagIMAGEINFO& i = Info(img);
    // The leftmost pixel is the highest bit of its byte: x = 9 lies in byte 1 and is shifted down
    // by 6, which is mask 0x40.
    return (i.lpImage[y * i.lSync + x / 8] >> (7 - x % 8)) & 1;
}

TEST(Rotate90xTest, BinaryPageTurnsAndReturns)
{
    CImg img;
    Make(img, 10, 3, 1, 1, IMG_ORDER_PIXEL, {});
    Info(img).lpImage[1] = 0x40;                   // pixel (9, 0)
    Info(img).lpImage[2 * Info(img).lSync] = 0x80; // pixel (0, 2)
    Bytes original = Data(img);

    // At 90 degrees old pixel (ox, oy) goes to (height - 1 - oy, ox). So (9, 0) lands on (2, 9),
    // mask 0x20 in the last line, and (0, 2) lands on (0, 0), mask 0x80 in the first.
    ASSERT_EQ(Turn(img, 90), RTN_OK);
    EXPECT_EQ(Info(img).lWidth, 3);
    EXPECT_EQ(Info(img).lHeight, 10);
    EXPECT_EQ(Info(img).lSync, 1);
    EXPECT_EQ(Info(img).tImageSize, 10u);
    EXPECT_TRUE(Bit(img, 2, 9));
    EXPECT_TRUE(Bit(img, 0, 0));
    EXPECT_EQ(Data(img), (Bytes{0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0x20}));

    // Turning by 270 undoes the 90, and since the first page had minimal lines its whole buffer
    // comes back byte for byte.
    ASSERT_EQ(Turn(img, 270), RTN_OK);
    EXPECT_EQ(Info(img).lWidth, 10);
    EXPECT_EQ(Info(img).lHeight, 3);
    EXPECT_EQ(Data(img), original);
}

TEST(Rotate90xTest, BinaryHalfTurnClearsBitsAfterLastPixel)
{
    CImg img;
    Make(img, 10, 2, 1, 1, IMG_ORDER_PIXEL, {0x80, 0x3F}); // pixel 0 and six pad bits
    // Reversing the two bytes and their bits is not enough for ten pixels: the six set pad bits
    // would become pixels 0 to 5. The line has to move left by six bits as well, which takes old
    // pixel 0 to pixel 9.
    ASSERT_EQ(Turn(img, 180), RTN_OK);
    // First pixel of the first line is the tenth of the last; pad bits 0.
    EXPECT_EQ(Data(img), (Bytes{0x00, 0x40, 0x00, 0x40}));
}

// Bytes of sample (x, y, c) in any of the layouts.
const unsigned char* Sample(CImg& img, long x, long y, long c)
{
    const tagIMAGEINFO& i = Info(img);
    long sb = i.lBps / 8;
    if (i.ulRGBOrder == IMG_ORDER_LINE)
        return i.lpImage + (y * i.lSpp + c) * i.lSync + x * sb;
    return i.lpImage + y * i.lSync + (x * i.lSpp + c) * sb;
}

// Where new pixel (x, y) comes from on the old page of width w, height h.
void Source(int32_t degree, long w, long h, long x, long y, long& ox, long& oy)
{
    long a = degree % 360;
    // The remainder keeps the sign of the angle, so -540 gives -180. That value is left negative
    // because it names a different operation from 180.
    if (a < 0 && a != -180)
        a += 360;
    switch (a) {
    // On the 3 by 2 page new (0, 0) comes from old (0, 1), the value 4; at 270 it comes from old
    // (2, 0), the value 3.
    case 90:
        ox = y;
        oy = h - 1 - x;
        return;
    case 270:
        ox = w - 1 - y;
        oy = x;
        return;
    case 180:
        ox = w - 1 - x;
        oy = h - 1 - y;
        return;
    case -180:
        ox = x;
        oy = h - 1 - y;
        return;
    default:
        ox = x;
        oy = y;
        return;
    }
}

void ExpectTurned(CImg& turned, CImg& old, int32_t degree)
{
    const tagIMAGEINFO& o = Info(old);
    const tagIMAGEINFO& t = Info(turned);
    bool quarter = (degree % 180) != 0;
    // The sizes are asserted first because the loops below index both pages by them; a wrong size
    // would lead the reads outside a buffer.
    ASSERT_EQ(t.lWidth, quarter ? o.lHeight : o.lWidth);
    ASSERT_EQ(t.lHeight, quarter ? o.lWidth : o.lHeight);
    EXPECT_EQ(t.lBps, o.lBps);
    EXPECT_EQ(t.lSpp, o.lSpp);
    EXPECT_EQ(t.ulRGBOrder, o.ulRGBOrder);
    EXPECT_EQ(t.lXResolution, o.lXResolution);
    EXPECT_EQ(t.lYResolution, o.lYResolution);
    ASSERT_TRUE(CImg::checkInfo(turned));
    for (long y = 0; y < t.lHeight; ++y) {
        for (long x = 0; x < t.lWidth; ++x) {
            long ox, oy;
            Source(degree, o.lWidth, o.lHeight, x, y, ox, oy);
            if (t.lBps == 1) {
                ASSERT_EQ(Bit(turned, x, y), Bit(old, ox, oy)) << x << "," << y;
                continue;
            }
            // Samples are compared as whole units of lBps / 8 bytes, so a 16-bit sample with its
            // two bytes exchanged fails.
            for (long c = 0; c < t.lSpp; ++c)
                ASSERT_EQ(
                    std::memcmp(Sample(turned, x, y, c), Sample(old, ox, oy, c), static_cast<std::size_t>(t.lBps / 8)),
                    0)
                    << x << "," << y << "," << c;
        }
        if (t.lBps == 1) {
            // Checks the bits up to the next byte boundary, for a width of 10 the bits 10 to 15.
            // Whole pad bytes after that are not compared.
            for (long x = t.lWidth; x < 8 * ((t.lWidth + 7) / 8); ++x) {
                ASSERT_FALSE(Bit(turned, x, y)) << "pad bit " << x << "," << y;
            }
        }
    }
}

TEST(Rotate90xTest, EveryLayoutAndAngleMatchesPerPixelTurn)
{
    struct Layout {
        const char* name;
        long bps, spp;
        unsigned long order;
        bool quarters; // 90 and 270 offered
        bool backside; // -180 offered
    };
    // A combination marked false is skipped by this test. Colour in line order takes the half turn
    // but no quarter turn, and gray in line order takes quarter turns but not -180.
    const Layout layouts[] = {
        {"1-bit", 1, 1, IMG_ORDER_PIXEL, true, false},
        {"8-bit gray", 8, 1, IMG_ORDER_PIXEL, true, true},
        {"8-bit gray, line order", 8, 1, IMG_ORDER_LINE, true, false},
        {"16-bit gray", 16, 1, IMG_ORDER_PIXEL, true, true},
        {"24-bit colour", 8, 3, IMG_ORDER_PIXEL, true, true},
        {"48-bit colour", 16, 3, IMG_ORDER_PIXEL, true, true},
        {"24-bit colour, line order", 8, 3, IMG_ORDER_LINE, false, false},
        {"48-bit colour, line order", 16, 3, IMG_ORDER_LINE, false, false},
    };
    const int32_t angles[] = {90, 270, 180, 450, -180, 630, -540};
    // The fixed seed repeats the same raw numbers on each run, and the trace names layout, angle
    // and size, so a failing page can be found again.
    std::mt19937 rng(29);
    std::uniform_int_distribution<long> small(1, 17), big(18, 80), pad(0, 5);
    for (const Layout& l : layouts) {
        for (int32_t degree : angles) {
            bool quarter = degree % 180 != 0;
            bool back = degree % 360 == -180;
            if ((quarter && !l.quarters) || (back && !l.backside))
                continue;
            for (int round = 0; round < 12; ++round) {
                // Eight of the twelve rounds use sides of 1 to 17, where odd ends around 8 and 16
                // pixels turn up often; the rest use 18 to 80.
                long w = round < 8 ? small(rng) : big(rng);
                long h = round < 8 ? small(rng) : big(rng);
                SCOPED_TRACE(::testing::Message() << l.name << " " << degree << " " << w << "x" << h);
                // 257 is prime, so two lines start at the same place in the pattern only if their
                // distance in bytes is a multiple of 257. A line taken from the wrong place
                // therefore tends to show.
                Bytes noise(257);
                for (auto& b : noise)
                    b = static_cast<unsigned char>(rng());
                CImg img, old;
                Make(img, w, h, l.bps, l.spp, l.order, noise, pad(rng));
                // The old page has to keep its own pixels while img is turned, as it is the source
                // of the per-pixel comparison.
                old = img;
                ASSERT_EQ(Turn(img, degree), RTN_OK);
                ExpectTurned(img, old, degree);
            }
        }
    }
}

// The half turns of every vector form against the per-pixel turn: lines
// around each vector width and longer than the piece the in-place colour
// turn keeps aside, odd and even heights, padded lines.
TEST(Rotate90xTest, HalfTurnsOfEveryFormMatchPerPixelTurn)
{
    struct Layout {
        const char* name;
        long bps, spp;
        unsigned long order;
    };
    const Layout layouts[] = {
        {"8-bit gray", 8, 1, IMG_ORDER_PIXEL},
        {"24-bit colour", 8, 3, IMG_ORDER_PIXEL},
        {"48-bit colour", 16, 3, IMG_ORDER_PIXEL},
        {"24-bit colour, line order", 8, 3, IMG_ORDER_LINE},
    };
    Bytes noise(1031);
    // The factor 151 is odd, so 256 neighbouring bytes of the pattern all differ and a misplaced
    // byte is seen.
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<unsigned char>(i * 151 + 7);
    for (qortest::Form form :
         {qortest::Form::kPlain, qortest::Form::kSse2, qortest::Form::kAvx2, qortest::Form::kFastest})
        for (const Layout& l : layouts)
            for (long w : {1L, 7L, 8L, 15L, 16L, 17L, 33L, 65L, 1023L, 1025L, 1537L})
                for (long h : {1L, 2L, 3L})
                    for (long pad : {0L, 3L}) {
                        // With a height of 1 or 3 the middle line is its own source, 3 - 1 - 1 =
                        // 1, and must come out reversed within itself.
                        SCOPED_TRACE(::testing::Message() << qortest::FormName(form) << " " << l.name << " " << w << "x"
                                                          << h << " pad " << pad);
                        CImg img, old;
                        Make(img, w, h, l.bps, l.spp, l.order, noise, pad);
                        old = img;
                        {
                            // The inner block ends this object's life right after the turn, before
                            // the comparison starts.
                            qortest::FormsOf forced(form);
                            ASSERT_EQ(Turn(img, 180), RTN_OK);
                        }
                        ExpectTurned(img, old, 180);
                    }
}

TEST(Rotate90xTest, RefusalsLeaveThePageAsItCame)
{
    struct Case {
        const char* name;
        long bps, spp;
        unsigned long order;
        int32_t degree;
        long failAlloc; // 0: none
        RTN rc;
    };
    // The code depends on the angle as well as on the page: the undefined order 2 gives RTN_NOSPT
    // at 270 but RTN_PAR at 180, and 4-bit gray gives RTN_DEBUG at both angles tried.
    const Case cases[] = {
        {"-90", 8, 1, IMG_ORDER_PIXEL, -90, 0, RTN_NOSPT},
        {"-270", 8, 1, IMG_ORDER_PIXEL, -270, 0, RTN_NOSPT},
        {"line-order colour at 90", 8, 3, IMG_ORDER_LINE, 90, 0, RTN_NOSPT},
        {"line-order colour at 270", 8, 3, IMG_ORDER_LINE, 270, 0, RTN_NOSPT},
        {"line-order colour at -180", 8, 3, IMG_ORDER_LINE, -180, 0, RTN_NOSPT},
        {"1-bit at -180", 1, 1, IMG_ORDER_PIXEL, -180, 0, RTN_NOSPT},
        {"undefined order at 270", 8, 1, 2, 270, 0, RTN_NOSPT},
        {"undefined order at 180", 8, 3, 2, 180, 0, RTN_PAR},
        {"4-bit gray at 90", 4, 1, IMG_ORDER_PIXEL, 90, 0, RTN_DEBUG},
        {"4-bit gray at 180", 4, 1, IMG_ORDER_PIXEL, 180, 0, RTN_DEBUG},
        {"no buffer at 90", 8, 1, IMG_ORDER_PIXEL, 90, 1, RTN_NOMEM},
        {"no buffer, 1-bit at 270", 1, 1, IMG_ORDER_PIXEL, 270, 1, RTN_NOMEM},
        {"no buffer, 1-bit at 180", 1, 1, IMG_ORDER_PIXEL, 180, 1, RTN_NOMEM},
        {"no buffer, gray at 180", 16, 1, IMG_ORDER_PIXEL, 180, 1, RTN_NOMEM},
        {"no buffer, line colour at 180", 8, 3, IMG_ORDER_LINE, 180, 1, RTN_NOMEM},
        {"no buffer at -180", 8, 3, IMG_ORDER_PIXEL, -180, 1, RTN_NOMEM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImg img;
        bool undefined = c.order > IMG_ORDER_LINE; // made as pixel order, then relabelled
        // Thirteen pixels leave three pad bits in a 1-bit line, and the fill sets some of them, so
        // pad bits cleared ahead of a refusal would also be noticed.
        Make(img, 13, 5, c.bps, c.spp, undefined ? IMG_ORDER_PIXEL : c.order, {0x5A, 0x13, 0xC7});
        Info(img).ulRGBOrder = c.order;
        const tagIMAGEINFO before = Info(img);
        const Bytes data = Data(img);
        // Armed after the page exists, so that the failure meets the turn and not createImg, and
        // disarmed before the next case makes its page. EXPECT in between lets the disarming run
        // even when the code is wrong.
        ImgFailAllocationForTest(c.failAlloc);
        EXPECT_EQ(Turn(img, c.degree), c.rc);
        ImgFailAllocationForTest(0);
        // The record holds the buffer pointer, so equality also means that the page still has the
        // same buffer.
        EXPECT_EQ(std::memcmp(&Info(img), &before, sizeof before), 0);
        EXPECT_EQ(Data(img), data);
    }
}

TEST(Rotate90xTest, JpegPageIsNotTurnedAtAnyAngle)
{
    for (int32_t degree : {90, 180, 270, -180}) {
        SCOPED_TRACE(degree);
        CImg img;
        ASSERT_TRUE(img.createJpg(16, 8, 3, 300, 300, 64));
        const tagIMAGEINFO before = Info(img);
        EXPECT_EQ(Turn(img, degree), RTN_NOSPT);
        EXPECT_EQ(std::memcmp(&Info(img), &before, sizeof before), 0);
    }
}

TEST(Rotate90xTest, RecordsAndBandCalls)
{
    CRotate90x filter;
    CImg img;
    Make(img, 3, 2, 8, 1, IMG_ORDER_PIXEL, {1, 2, 3, 4, 5, 6});
    tagROTATE90XINFO good{kRotate90xInfoSize, 90};
    tagROTATE90XINFO badSize{kRotate90xInfoSize - 1, 90};
    tagROTATE90XINFO badAngle{kRotate90xInfoSize, 45};
    EXPECT_STREQ(filter.getName(), "Rotate90x");
    EXPECT_EQ(filter.setInfo(img, nullptr), RTN_PAR);
    EXPECT_EQ(filter.setInfo(img, &badSize), RTN_PAR);
    EXPECT_EQ(filter.setInfo(img, &badAngle), RTN_PAR);
    EXPECT_EQ(filter.setInfoFirst(img, &badAngle), RTN_PAR);
    EXPECT_EQ(filter.setInfoFirst(img, &good), RTN_OK);
    // The middle and last calls accept a null record; the angle was already given to setInfoFirst.
    EXPECT_EQ(filter.setInfoMiddle(img, nullptr), RTN_OK);
    EXPECT_EQ(filter.setInfoLast(img, nullptr), RTN_OK);
    // Bands are refused even after setInfoFirst took a good record. At 90 degrees the first new
    // line is the left column of the whole page, which one band does not hold.
    EXPECT_EQ(filter.IPFirst(img), RTN_NOSPT);
    EXPECT_EQ(filter.IPMiddle(img), RTN_NOSPT);
    EXPECT_EQ(filter.IPLast(img), RTN_NOSPT);
    EXPECT_EQ(Info(img).lWidth, 3);

    // The static call takes no record and answers with a bool, yet it refuses the same angles, -90
    // among them.
    EXPECT_FALSE(CRotate90x::rotate(img, 45));
    EXPECT_FALSE(CRotate90x::rotate(img, -90));
    ASSERT_TRUE(CRotate90x::rotate(img, 90));
    EXPECT_EQ(Lines(img), (std::vector<Bytes>{{4, 1}, {5, 2}, {6, 3}}));

    CImg empty;
    // An empty page is a success with nothing done, not an error.
    EXPECT_EQ(Turn(empty, 90), RTN_OK);
    EXPECT_TRUE(empty.isNull());
}

TEST(Rotate90xTest, TablesFollowTheirRule)
{
    // Each bit of the nibble becomes one byte of value 0 or 1. The highest bit goes to the lowest
    // byte, so a little-endian store puts the leftmost pixel first in memory.
    EXPECT_EQ(kNibbleSpread[8], 0x00000001u);
    EXPECT_EQ(kNibbleSpread[1], 0x01000000u);
    EXPECT_EQ(kNibbleSpread[15], 0x01010101u);
    EXPECT_EQ(kNibbleSpread[0], 0u);
    EXPECT_EQ(kBitReverse[0x01], 0x80);
    // 0xB0 is 10110000, which read backwards is 00001101, or 0x0D.
    EXPECT_EQ(kBitReverse[0xB0], 0x0D);
    EXPECT_EQ(kBitReverse[0xFF], 0xFF);
}

TEST(Rotate90xTest, ByteRoutinesByHand)
{
    CRotate90x f;
    Bytes b{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    // Each full group of three bytes is reversed in place; the seventh byte fills no group and
    // stays.
    f.MemStepSwitch(b.data(), b.size(), 3);
    EXPECT_EQ(b, (Bytes{3, 2, 1, 6, 5, 4, 7}));
    f.MemSwitch(b.data(), 4);
    EXPECT_EQ(b, (Bytes{6, 1, 2, 3, 5, 4, 7}));

    b = {0x01, 0x02, 0x03};
    // Reverses the order of the bytes and the bits within each: 0x03 comes first as 0xC0. A step
    // of 0, below, changes nothing.
    f.MemBitStepSwitch(b.data(), 3, 3);
    EXPECT_EQ(b, (Bytes{0xC0, 0x40, 0x80}));
    f.MemBitStepSwitch(b.data(), 3, 0);
    EXPECT_EQ(b, (Bytes{0xC0, 0x40, 0x80}));

    b = {1, 2, 3, 4, 5, 6};
    // Two lines of three bytes each move left by one byte. The last byte of a line is not cleared,
    // so 3 and 6 appear twice.
    f.MemStepShift(b.data(), 1, 3, 2);
    EXPECT_EQ(b, (Bytes{2, 3, 3, 5, 6, 6}));

    b = {0x12, 0x34};
    f.MemBitStepShift(b.data(), 3, 2, 1);
    EXPECT_EQ(b, (Bytes{0x91, 0xA0}));
    b = {0xAB, 0xCD, 0xEF};
    // Eleven bits are one byte and three bits. The byte step leaves CD EF EF, with the last byte
    // repeated, and three more bits to the left give 6F 7F 78, with zeros coming in at the end.
    f.MemBitStepShift(b.data(), 11, 3, 1);
    EXPECT_EQ(b, (Bytes{0x6F, 0x7F, 0x78}));
    f.MemBitStepShift(b.data(), 0, 3, 1);
    EXPECT_EQ(b, (Bytes{0x6F, 0x7F, 0x78}));

    Bytes src{1, 2, 3, 4, 5, 6}, dst(6, 0);
    // The destination pointer names the last byte to be written, and the copy runs downwards from
    // there.
    f.MemReverseCopy(dst.data() + 5, src.data(), 6);
    EXPECT_EQ(dst, (Bytes{6, 5, 4, 3, 2, 1}));
    dst.assign(6, 0);
    // Here the pointer names the first byte of the last pixel. The pixels change places while the
    // three bytes of each keep their order.
    f.RGBReverseCopy(dst.data() + 3, src.data(), 2);
    EXPECT_EQ(dst, (Bytes{4, 5, 6, 1, 2, 3}));
    dst.assign(8, 0);
    // The step is counted in bytes from pixel to pixel: the first goes to 5..7 and the second to
    // 0..2. Bytes 3 and 4 are stepped over and keep their 0.
    f.RGBStepCopy(dst.data() + 5, src.data(), -5, 2);
    EXPECT_EQ(dst, (Bytes{4, 5, 6, 0, 0, 1, 2, 3}));
}

} // namespace rotate90x_test
