// Rotation and deskew through the C entry points.  Turned pages are checked
// against a naive per-pixel form of the mapping: output (x, y) samples the
// source at leftTop + x (c, s) + y (-s, c) in 1/4096 pixels, c and s the top
// edge's direction over its truncated length; corner and angle values are
// worked by hand (the arithmetic is in the comments).  Images and records
// are exactly their size.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "QorIp/core/IpAlloc.h"
#include "QorIp/QorIp.h"
#include "QorIp/geometry/RotatePage.h"
#include "vs/support/IpImage.h"
#include "vs/support/VectorForms.h"

using Qor::tagPOINT;
using qortest::SizedRecord;
using qortest::TestImage;

// A namespace of the file's own: it builds in one unit with other tests.
namespace rotate_image_test {

constexpr unsigned char kFill = 0x33;
constexpr unsigned char kUntouched = 0x11;

struct Corners {
    tagPOINT lt, lb, rt, rb;
};

// A full record for a source of the given bits and width, with the paper
// size, whole-page mode and a fixed fill colour.
struct Record {
    SizedRecord<tagROTATEINFO> rec;
    Record(const Corners& c, long bits, long srcWidth, bool bilinear = false)
    {
        rec->leftTop = c.lt;
        rec->leftBottom = c.lb;
        rec->rightTop = c.rt;
        rec->rightBottom = c.rb;
        rec->lBitsPerPixel = bits;
        rec->lSrcWidth = srcWidth;
        rec->bInterpolate = bilinear ? 1 : 0;
        rec->bPage = 1;
        rec->lBackgroundMode = 2;
        rec->crBackground = kFill | (kFill << 8) | (kFill << 16);
        EXPECT_EQ(ROTATE_OK, GetRotateImagePaperSize(rec.get()));
    }
    tagROTATEINFO* operator->() const { return rec.get(); }
    tagROTATEINFO* get() const { return rec.get(); }
};

TestImage Pattern(long w, long h, long spp, unsigned seed)
{
    TestImage img(w, h, 8, spp, 0);
    unsigned s = seed;
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            for (long k = 0; k < spp; ++k) {
                s = s * 1103515245u + 12345u;
                img.Set(x, y, (s >> 16) & 0xFFu, k);
            }
    return img;
}

TestImage Output(const tagROTATEINFO& r, long spp, unsigned char fill = kUntouched)
{
    return TestImage(r.lDstWidth, r.lDstHeight, 8, spp, 0, 0, fill);
}

int64_t Isqrt(int64_t v)
{
    int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
    while (r * r > v)
        --r;
    while ((r + 1) * (r + 1) <= v)
        ++r;
    return r;
}

int64_t FloorDiv4096(int64_t v) { return v >= 0 ? v / 4096 : -((-v + 4095) / 4096); }

int64_t AwayFromZero(int64_t a) { return a >= 0 ? (a + 4095) / 4096 : -((-a + 4095) / 4096); }

// The whole-page result by the mapping, pixel by pixel.
TestImage Reference(const TestImage& src, const tagROTATEINFO& r)
{
    const long spp = src->lSpp;
    int64_t vx = r.rightTop.x - r.leftTop.x, vy = r.rightTop.y - r.leftTop.y;
    int64_t len = Isqrt(vx * vx + vy * vy);
    int64_t c = vx * 4096 / len, s = vy * 4096 / len;
    tagPOINT lt = r.leftTop;
    if (r.bAlignRight) {
        lt.x = static_cast<int32_t>(r.rightTop.x - AwayFromZero(r.lDstWidth * c));
        lt.y = static_cast<int32_t>(r.rightTop.y - AwayFromZero(r.lDstWidth * s));
    }
    TestImage out(r.lDstWidth, r.lDstHeight, 8, spp, 0, 0, kFill);
    const long W = src.width(), H = src.height();
    for (long y = 0; y < r.lDstHeight; ++y)
        for (long x = 0; x < r.lDstWidth; ++x) {
            int64_t X = lt.x * int64_t(4096) + x * c - y * s;
            int64_t Y = lt.y * int64_t(4096) + x * s + y * c;
            int64_t sx = FloorDiv4096(X), sy = FloorDiv4096(Y);
            if (sx < 0 || sx >= W || sy < 0 || sy >= H)
                continue;
            int64_t fx = X - sx * 4096, fy = Y - sy * 4096;
            long nx = sx + 1 < W ? sx + 1 : sx, ny = sy + 1 < H ? sy + 1 : sy;
            for (long k = 0; k < spp; ++k) {
                int64_t v = src.Get(sx, sy, k);
                if (r.bInterpolate)
                    v = (src.Get(sx, sy, k) * (4096 - fx) * (4096 - fy) + src.Get(nx, sy, k) * fx * (4096 - fy) +
                         src.Get(sx, ny, k) * (4096 - fx) * fy + src.Get(nx, ny, k) * fx * fy) >>
                        24;
                out.Set(x, y, static_cast<unsigned>(v), k);
            }
        }
    return out;
}

void ExpectSame(const TestImage& want, const TestImage& got, const std::string& what)
{
    std::string why;
    EXPECT_TRUE(qortest::SamePixels(want, got, &why)) << what << ": " << why;
}

// Falling (right side lower), rising, and a document running past the
// source's right and bottom edges; 40 x 36 source.
const std::vector<Corners> kTurned = {
    {{6, 3}, {3, 27}, {30, 9}, {27, 33}},     // v (24, 6): c 4096, s 1024
    {{4, 12}, {9, 33}, {30, 5}, {35, 26}},    // rising: s < 0
    {{20, 14}, {17, 40}, {44, 20}, {41, 46}}, // past the right and bottom edges
};

TEST(GetRotateImagePaperSize, DistancesOfTheCorners)
{
    struct Case {
        Corners c;
        long width, height;
    };
    const std::vector<Case> cases = {
        {{{0, 0}, {0, 400}, {300, 400}, {300, 800}}, 500, 400}, // 3-4-5
        {{{10, 10}, {10, 50}, {10, 60}, {10, 90}}, 50, 40},     // shared x: |dx| + |dy|
        {{{5, 7}, {2, 11}, {25, 7}, {22, 11}}, 20, 5},          // shared y; sqrt(9 + 16)
        {{{0, 0}, {1, 2}, {2, 2}, {3, 4}}, 2, 2},               // sqrt(8), sqrt(5) truncated
    };
    for (const Case& c : cases) {
        SizedRecord<tagROTATEINFO> rec;
        rec->leftTop = c.c.lt;
        rec->leftBottom = c.c.lb;
        rec->rightTop = c.c.rt;
        rec->rightBottom = c.c.rb;
        ASSERT_EQ(ROTATE_OK, GetRotateImagePaperSize(rec.get()));
        EXPECT_EQ(c.width, rec->lDstWidth);
        EXPECT_EQ(c.height, rec->lDstHeight);
    }
    EXPECT_EQ(ROTATE_ERROR_BADPARAM, GetRotateImagePaperSize(nullptr));
    SizedRecord<tagROTATEINFO> shortRec(offsetof(tagROTATEINFO, lDstHeight));
    EXPECT_EQ(ROTATE_ERROR_BADPARAM, GetRotateImagePaperSize(shortRec.get()));
}

TEST(RotateImage, AxisAlignedCornersCutTheRectangleOut)
{
    const Corners rect{{2, 1}, {2, 5}, {7, 1}, {7, 5}};
    for (long spp : {1L, 3L})
        for (bool bilinear : {false, true}) {
            TestImage src = Pattern(10, 8, spp, 7);
            Record r(rect, 8 * spp, 10, bilinear);
            ASSERT_EQ(5, r->lDstWidth);
            ASSERT_EQ(4, r->lDstHeight);
            TestImage dst = Output(*r.get(), spp);
            ASSERT_EQ(ROTATE_OK, RotateImage(src.rec(), dst.rec(), r.get()));
            for (long y = 0; y < 4; ++y)
                for (long x = 0; x < 5; ++x)
                    for (long k = 0; k < spp; ++k)
                        EXPECT_EQ(src.Get(x + 2, y + 1, k), dst.Get(x, y, k))
                            << "spp " << spp << " at " << x << "," << y;
        }
}

TEST(RotateImage, AUniformPageStaysUniform)
{
    const Corners c{{10, 5}, {7, 45}, {50, 8}, {47, 48}};
    for (bool bilinear : {false, true}) {
        TestImage src(64, 64, 8, 1, 0, 0, 77);
        Record r(c, 8, 64, bilinear);
        TestImage dst = Output(*r.get(), 1);
        ASSERT_EQ(ROTATE_OK, RotateImage(src.rec(), dst.rec(), r.get()));
        for (long y = 0; y < dst.height(); ++y)
            for (long x = 0; x < dst.width(); ++x)
                ASSERT_EQ(77u, dst.Get(x, y)) << bilinear << " at " << x << "," << y;
    }
}

TEST(RotateImage, TurnedPagesFollowTheMapping)
{
    for (const Corners& c : kTurned)
        for (long spp : {1L, 3L})
            for (bool bilinear : {false, true})
                for (bool alignRight : {false, true}) {
                    TestImage src = Pattern(40, 36, spp, 11);
                    Record r(c, 8 * spp, 40, bilinear);
                    r->bAlignRight = alignRight ? 1 : 0;
                    TestImage dst = Output(*r.get(), spp);
                    std::string what = "corners " + std::to_string(c.lt.x) + " spp " + std::to_string(spp) +
                                       " bilinear " + std::to_string(bilinear) + " right " + std::to_string(alignRight);
                    ASSERT_EQ(ROTATE_OK, RotateImage(src.rec(), dst.rec(), r.get())) << what;
                    ExpectSame(Reference(src, *r.get()), dst, what);
                    EXPECT_EQ(nullptr, r->hRotateImage);
                }
}

// Band use: every split of the source and destinations of several
// capacities give the whole-page result; each band lives in its own buffer,
// freed after its call, so lines kept across calls must have been copied.
void ExpectBandsGiveThePageResult(const Corners& c, bool bilinear, long keepLines)
{
    TestImage src = Pattern(40, 36, 1, 5);
    Record page(c, 8, 40, bilinear);
    TestImage want = Output(*page.get(), 1);
    ASSERT_EQ(ROTATE_OK, RotateImage(src.rec(), want.rec(), page.get()));
    for (long capacity : {0L, 1L, 3L}) {
        for (const std::vector<long>& split : qortest::BandSplits(src.height())) {
            Record r(c, 8, 40, bilinear);
            r->bPage = 0;
            ASSERT_EQ(ROTATE_OK, CreateRotateImageHandle(r.get()));
            ASSERT_NE(nullptr, r->hRotateImage);
            EXPECT_EQ(keepLines, r->lKeepLines);
            TestImage got = Output(*r.get(), 1, kFill);
            long done = 0;
            qortest::ForEachBand(src, split, [&](TestImage& band, std::size_t, bool) {
                tagQORIMAGEINFO rest = *band.rec();
                while (rest.lHeight > 0 && done < got.height()) {
                    tagQORIMAGEINFO out = *got.rec();
                    out.lpImage = got.line(done);
                    out.lHeight = capacity == 0 ? got.height() - done : std::min(capacity, got.height() - done);
                    ASSERT_EQ(ROTATE_OK, RotateImage(&rest, &out, r.get()));
                    done += r->lDstLines;
                    ASSERT_LE(r->lSrcLines, rest.lHeight);
                    if (r->lSrcLines == 0 && r->lDstLines == 0)
                        break; // waits for the next band
                    rest.lpImage += r->lSrcLines * rest.lSync;
                    rest.lHeight -= r->lSrcLines;
                }
            });
            EXPECT_EQ(got.height(), done);
            ExpectSame(want, got, "capacity " + std::to_string(capacity));
            EXPECT_EQ(0, ReleaseRotateImageHandle(r.get()));
            EXPECT_EQ(nullptr, r->hRotateImage);
        }
    }
}

TEST(RotateImage, BandsOfAnySplitGiveThePageResult)
{
    // Turned and cut out; neither needs a line past the source's end.  Kept
    // lines: the fitted top edge (24, 6) over the source's 40 pixels gives
    // ceil(40 * 6 / 24) + 4 = 14; the cut-out's (33, 0) gives 0 + 4.
    struct Document {
        Corners c;
        long keepLines;
    };
    const std::vector<Document> documents = {{kTurned[0], 14}, {{{2, 3}, {2, 30}, {35, 3}, {35, 30}}, 4}};
    for (const Document& d : documents)
        for (bool bilinear : {false, true})
            ExpectBandsGiveThePageResult(d.c, bilinear, d.keepLines);
}

// The line drawer's fast form against its plain reference, byte for byte:
// small and steep angles both ways, documents past every edge of the source,
// gray and colour, nearest and bilinear, with and without a fill, whole pages
// and bands.  The output starts with bytes other than the fill.
struct TurnCase {
    Corners corners;
    long spp;
    bool bilinear, alignRight, filled;
};

TestImage TurnedIn(qortest::Form form, const TestImage& src, const TurnCase& t, const std::vector<long>& split)
{
    qortest::FormsOf forced(form);
    Record r(t.corners, 8 * t.spp, src.width(), t.bilinear);
    r->bAlignRight = t.alignRight ? 1 : 0;
    r->bPage = 0;
    if (!t.filled)
        r->lBackgroundMode = ROTATE_BACKGROUND_NONE;
    EXPECT_EQ(ROTATE_OK, CreateRotateImageHandle(r.get()));
    TestImage out = Output(*r.get(), t.spp, kUntouched);
    long done = 0;
    qortest::ForEachBand(src, split, [&](TestImage& band, std::size_t, bool last) {
        tagQORIMAGEINFO rest = *band.rec();
        r->bPage = last ? 1 : 0;
        while (done < out.height()) {
            tagQORIMAGEINFO o = *out.rec();
            o.lpImage = out.line(done);
            o.lHeight = out.height() - done;
            ASSERT_EQ(ROTATE_OK, RotateImage(&rest, &o, r.get()));
            done += r->lDstLines;
            rest.lpImage += r->lSrcLines * rest.lSync;
            rest.lHeight -= r->lSrcLines;
            if (r->lSrcLines == 0 || rest.lHeight == 0)
                break;
        }
    });
    ReleaseRotateImageHandle(r.get());
    return out;
}

TEST(RotateImage, FastLinesMatchThePlainForm)
{
    const std::vector<Corners> documents = {
        {{10, 6}, {4, 150}, {200, 12}, {194, 156}},     // about 2 degrees, falling
        {{6, 20}, {12, 160}, {230, 12}, {236, 152}},    // about 2 degrees, rising
        {{40, 2}, {2, 70}, {120, 46}, {82, 114}},       // about 30 degrees
        {{-15, -9}, {-20, 190}, {260, -2}, {255, 197}}, // past every edge
        {kTurned[2]},
    };
    const long W = 241, H = 173; // odd sizes, lines not a whole number of vectors
    const std::vector<std::vector<long>> splits = {{H}, {1, 50, 7, H - 58}};
    for (long spp : {1L, 3L}) {
        const TestImage src = Pattern(W, H, spp, 3);
        for (const Corners& c : documents)
            for (int flags = 0; flags < 8; ++flags) {
                const TurnCase t{c, spp, (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0};
                for (const std::vector<long>& split : splits) {
                    const std::string what = "corner " + std::to_string(c.lt.x) + "," + std::to_string(c.lt.y) +
                                             " spp " + std::to_string(spp) + " bilinear " + std::to_string(t.bilinear) +
                                             " right " + std::to_string(t.alignRight) + " filled " +
                                             std::to_string(t.filled) + " bands " + std::to_string(split.size());
                    ExpectSame(TurnedIn(qortest::Form::kPlain, src, t, split),
                               TurnedIn(qortest::Form::kFastest, src, t, split), what);
                }
            }
    }
}

TEST(RotateImage, ADocumentOutsideTheSourceGivesBackgroundOnly)
{
    const std::vector<Corners> outside = {
        {{-60, 0}, {-64, 40}, {-20, 4}, {-24, 44}}, // left of the source
        {{5, 100}, {2, 130}, {25, 104}, {22, 134}}, // below it, turned
        {{5, 100}, {5, 110}, {25, 100}, {25, 110}}, // below it, cut out
    };
    for (const Corners& c : outside) {
        TestImage src = Pattern(40, 36, 1, 3);
        Record r(c, 8, 40, true);
        TestImage dst = Output(*r.get(), 1);
        ASSERT_EQ(ROTATE_OK, RotateImage(src.rec(), dst.rec(), r.get()));
        TestImage fill = Output(*r.get(), 1, kFill);
        ExpectSame(fill, dst, "corner " + std::to_string(c.lt.x) + "," + std::to_string(c.lt.y));
    }
}

// 254 dpi: 1 mm is 10 pixels.  The document (15, 15)-(45, 25) runs past
// the 40-pixel source, so output columns 25 to 29 show the fill.  The
// strips: lines 0-4, columns 0-4 of lines 5-34, lines 35-39 (the right
// strip starts at 55).
TEST(RotateImage, BackgroundIsMeasuredAroundTheDocument)
{
    const Corners c{{15, 15}, {15, 25}, {45, 15}, {45, 25}};
    struct Case {
        const char* what;
        long spp;
        unsigned long reference;
        std::vector<unsigned> marks; // three marked strip pixels, per sample
        long dpi;
        std::vector<unsigned> fill; // expected fill per sample, empty: unfilled
    };
    const std::vector<Case> cases = {
        {"gray darker", 1, 128, {40, 40, 61}, 254, {47}},       // 141 / 3
        {"gray brighter", 1, 129, {200, 210, 221}, 254, {210}}, // 631 / 3
        {"gray none", 1, 20, {40, 40, 61}, 254, {}},
        {"gray, no resolution", 1, 128, {40, 40, 61}, 0, {128}},
        {"colour darker", 3, 0x808080, {10, 20, 30}, 254, {10, 20, 30}},
    };
    for (const Case& k : cases) {
        // Paper 129 is neither darker than 128 nor brighter than 129.
        TestImage src(40, 40, 8, k.spp, 0, 0, 129);
        const long at[3][2] = {{0, 0}, {39, 39}, {2, 20}};
        for (long i = 0; i < 3; ++i)
            for (long s = 0; s < k.spp; ++s) // gray: three marks; colour: one colour
                src.Set(at[i][0], at[i][1], k.spp == 1 ? k.marks[i] : k.marks[s], s);
        src->lXResolution = k.dpi;
        src->lYResolution = k.dpi;
        Record r(c, 8 * k.spp, 40);
        r->lBackgroundMode = ROTATE_BACKGROUND_MEASURE;
        r->crBackground = k.reference;
        TestImage dst = Output(*r.get(), k.spp);
        ASSERT_EQ(ROTATE_OK, RotateImage(src.rec(), dst.rec(), r.get())) << k.what;
        for (long s = 0; s < k.spp; ++s) {
            EXPECT_EQ(129u, dst.Get(24, 5, s)) << k.what;
            EXPECT_EQ(k.fill.empty() ? kUntouched : k.fill[s], dst.Get(25, 5, s)) << k.what;
        }
    }
}

TEST(RotateImage, MeasuringTheBackgroundNeedsAWholePage)
{
    const Corners c{{15, 15}, {15, 25}, {45, 15}, {45, 25}};
    TestImage src(40, 40, 8, 1, 0, 0, 100);
    Record r(c, 8, 40);
    r->lBackgroundMode = ROTATE_BACKGROUND_MEASURE;
    r->bPage = 0;
    ASSERT_EQ(ROTATE_OK, CreateRotateImageHandle(r.get()));
    TestImage dst = Output(*r.get(), 1);
    EXPECT_EQ(ROTATE_ERROR_BADPARAM, RotateImage(src.rec(), dst.rec(), r.get()));
    ReleaseRotateImageHandle(r.get());
}

// A create over a held engine overwrites the handle and leaves the held
// engine alone, also when the owner lends a copy of its record to a whole
// page: the owner's engine still turns the page and is released by it.
TEST(CreateRotateImageHandle, CreateOverAHeldEngineLeavesItWorking)
{
    const Corners& c = kTurned[0];
    TestImage src = Pattern(40, 36, 1, 11);
    Record r(c, 8, 40);
    const TestImage want = Reference(src, *r.get());
    ASSERT_EQ(ROTATE_OK, CreateRotateImageHandle(r.get()));
    void* const held = r->hRotateImage;
    ASSERT_NE(nullptr, held);

    Record again(c, 8, 40);
    again->hRotateImage = held;
    ASSERT_EQ(ROTATE_OK, CreateRotateImageHandle(again.get()));
    EXPECT_NE(nullptr, again->hRotateImage);
    EXPECT_EQ(ROTATE_OK, ReleaseRotateImageHandle(again.get()));

    Record lent(c, 8, 40);
    lent->hRotateImage = held;
    TestImage page = Output(*lent.get(), 1);
    ASSERT_EQ(ROTATE_OK, RotateImagePage(src.rec(), page.rec(), lent.get()));
    ExpectSame(want, page, "lent record");
    EXPECT_EQ(nullptr, lent->hRotateImage);

    EXPECT_EQ(held, r->hRotateImage);
    TestImage dst = Output(*r.get(), 1);
    ASSERT_EQ(ROTATE_OK, RotateImage(src.rec(), dst.rec(), r.get()));
    EXPECT_EQ(dst.height(), r->lDstLines);
    ExpectSame(want, dst, "held engine");
    EXPECT_EQ(ROTATE_OK, ReleaseRotateImageHandle(r.get()));
    EXPECT_EQ(nullptr, r->hRotateImage);
}

// RotateFourPoint by 0.1 rad about (50, 25): left top (0, 0) goes to
// 50 - 0.995004 * 50 + 0.0998334 * 25 = 2.75 and 25 - 0.0998334 * 50 -
// 0.995004 * 25 = -4.87, right top (100, 0) to 102.25 and 5.12; truncated
// toward zero; the others mirrored through the centre.
TEST(RotateFourPoint, TurnsTheTopCornersAndMirrorsTheOthers)
{
    tagPOINT p1{0, 0}, p2{0, 50}, p3{100, 0}, p4{100, 50};
    ROTATEIMAGE_COMMON_FUNCTION::RotateFourPoint(p1, p2, p3, p4, 0.1);
    EXPECT_EQ(2, p1.x);
    EXPECT_EQ(-4, p1.y);
    EXPECT_EQ(102, p3.x);
    EXPECT_EQ(5, p3.y);
    EXPECT_EQ(-2, p2.x);
    EXPECT_EQ(45, p2.y);
    EXPECT_EQ(98, p4.x);
    EXPECT_EQ(54, p4.y);
    tagPOINT q1{1, 2}, q2{3, 4}, q3{5, 6}, q4{7, 8};
    ROTATEIMAGE_COMMON_FUNCTION::RotateFourPoint(q1, q2, q3, q4, 0.0);
    EXPECT_EQ(3, q2.x);
    EXPECT_EQ(8, q4.y);
}

// Paper 40 x 30 turned by -0.1 rad about (20, 15): left top to -1.40, 2.07,
// right top to 38.40, -1.92.  Aligned right in a 50-wide output the
// rectangle starts at 10: 8.60, 2.07 and 48.40, -1.92.
// newSlantVector: sin(-0.1) 1024 = -102.23, cos(-0.1) 1024 = 1018.88.
TEST(CalcNewFourPoint, OutputCornersAndSlantVector)
{
    struct Case {
        bool alignRight;
        Corners want;
    };
    const std::vector<Case> cases = {
        {false, {{-1, 2}, {2, 31}, {38, -1}, {41, 28}}},
        {true, {{8, 2}, {12, 31}, {48, -1}, {52, 28}}},
    };
    for (const Case& c : cases) {
        Record r({{0, 0}, {0, 30}, {40, 0}, {40, 30}}, 8, 100);
        r->bAlignRight = c.alignRight;
        r->lDstWidth = 50;
        ROTATEIMAGE_COMMON_FUNCTION::CalcNewFourPoint(*r.get(), -0.1);
        const tagPOINT got[] = {r->newLeftTop, r->newLeftBottom, r->newRightTop, r->newRightBottom};
        const tagPOINT want[] = {c.want.lt, c.want.lb, c.want.rt, c.want.rb};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(want[i].x, got[i].x) << c.alignRight << " corner " << i;
            EXPECT_EQ(want[i].y, got[i].y) << c.alignRight << " corner " << i;
        }
        EXPECT_EQ(-102, r->newSlantVector.x);
        EXPECT_EQ(1018, r->newSlantVector.y);
    }
    Record shortRec({{0, 0}, {0, 30}, {40, 0}, {40, 30}}, 8, 100);
    shortRec->ulSize = kRotateInfoTextSlantEnd - 1;
    ROTATEIMAGE_COMMON_FUNCTION::CalcNewFourPoint(*shortRec.get(), -0.1);
    EXPECT_EQ(0, shortRec->newSlantVector.y);
}

// A page of text lines falling one line every 57 pixels, cut out whole:
// the measured slant is atan(1/57); the output corners then carry
// sin(-a) 1024 = -17.96 and cos(-a) 1024 = 1023.84.
TestImage TextPage(long spp)
{
    TestImage img(57 * 16, 240, 8, spp, 0, 0, 255);
    for (long y = 0; y < 240; ++y)
        for (long x = 0; x < img.width(); ++x) {
            long row = y - x / 57 - 20;
            if (row >= 0 && row % 24 < 4 && y < 220)
                for (long k = 0; k < spp; ++k)
                    img.Set(x, y, 0, k);
        }
    img->lXResolution = 300;
    img->lYResolution = 300;
    return img;
}

// The text-slant record with its binarisation, measuring for record r.
struct TextSlant {
    SizedRecord<tagDETECTTEXTSLANTINFO> rec;
    SizedRecord<tagBINFUNCINFO> bin{kBinFuncInfoHandleSize};
    explicit TextSlant(tagROTATEINFO* r)
    {
        bin->lSlice = BINALIZE_DEFAULT_SLICE;
        bin->lCurrentSlice = BINALIZE_DEFAULT_SLICE;
        rec->pBinarizeInfo = bin.get();
        r->pTextSlantInfo = rec.get();
        r->ulFlags = ROTATE_FLAG_DETECT_TEXT_SLANT;
    }
};

// Corners from the record that span a document of a terabyte: the text
// image is refused before anything is allocated.
TEST(RotateImage, TextSlantOfADocumentBeyondTheLimits)
{
    const long side = (1L << 20) - 1;
    const Corners huge{{0, 0}, {0, side}, {side, 0}, {side, side}};
    TestImage src = TextPage(1);
    Record r(huge, 8, src.width());
    SizedRecord<tagDETECTTEXTSLANTINFO> ts;
    r->pTextSlantInfo = ts.get();
    r->ulFlags = ROTATE_FLAG_DETECT_TEXT_SLANT;
    EXPECT_EQ(ROTATE_ERROR_BADPARAM, RotateImage(src.rec(), nullptr, r.get()));
}

// The text image is cut from the source.  The rotation is rigid, so a
// w x h source fills at most (w + 2)(h + 2) of its pixels (a pixel's square
// turned reaches at most one pixel further each side); a document lying on
// the source is no larger (a rectangle inside a rectangle), and one hanging
// off it by up to half still measures from what lies on it.  A text image
// beyond twice what the source can fill, or with a side longer than the
// source's diagonal, is mostly fill: refused as a bad parameter before
// anything is allocated (the seam refuses the first allocation, so a text
// image that is made fails for memory instead).  Blank pages: no slant.
TEST(RotateImage, TextSlantOfADocumentBeyondItsSource)
{
    struct Case {
        const char* what;
        long w, h; // source
        Corners c;
        long code;
    } cases[] = {
        {"far away", 16, 16, {{0, 0}, {0, 8000}, {8000, 0}, {8000, 8000}}, ROTATE_ERROR_BADPARAM},
        {"one side past the diagonal", 16, 16, {{0, 0}, {0, 10}, {23, 0}, {23, 10}}, ROTATE_ERROR_BADPARAM},
        // 22 x 22 = 484 <= 2 x 18 x 18 = 648.
        {"sides of the diagonal", 16, 16, {{0, 0}, {0, 22}, {22, 0}, {22, 22}}, ROTATE_OK},
        {"the source itself", 16, 16, {{0, 0}, {0, 16}, {16, 0}, {16, 16}}, ROTATE_OK},
        {"turned inside the source", 60, 60, {{10, 5}, {7, 45}, {50, 8}, {47, 48}}, ROTATE_OK},
        // A diagonal of 32768 on 32 kilobytes.
        {"square on a wide line", 32768, 1, {{0, 0}, {0, 32767}, {32767, 0}, {32767, 32767}}, ROTATE_ERROR_BADPARAM},
        {"square on a tall column", 1, 32768, {{0, 0}, {0, 32767}, {32767, 0}, {32767, 32767}}, ROTATE_ERROR_BADPARAM},
        {"a wide line itself", 32768, 1, {{0, 0}, {0, 1}, {32767, 0}, {32767, 1}}, ROTATE_OK},
        {"a tall column itself", 1, 32768, {{0, 0}, {0, 32767}, {1, 0}, {1, 32767}}, ROTATE_OK},
        // 32 x 8, diagonal 32: twice 34 x 10 is 680, so 32 x 21 = 672 is
        // taken and 32 x 22 = 704 refused.
        {"twice what the source fills", 32, 8, {{0, 0}, {0, 21}, {32, 0}, {32, 21}}, ROTATE_OK},
        {"past twice what the source fills", 32, 8, {{0, 0}, {0, 22}, {32, 0}, {32, 22}}, ROTATE_ERROR_BADPARAM},
    };
    for (const Case& c : cases) {
        TestImage src(c.w, c.h, 8, 1, 0, 0, 255);
        src->lXResolution = src->lYResolution = 300;
        Record r(c.c, 8, c.w);
        TextSlant ts(r.get());
        if (c.code == ROTATE_OK) {
            EXPECT_EQ(c.code, RotateImage(src.rec(), nullptr, r.get())) << c.what;
            continue;
        }
        const unsigned long before = Qor::Ip::IpAllocationsForTest();
        Qor::Ip::IpFailAllocationForTest(1);
        EXPECT_EQ(c.code, RotateImage(src.rec(), nullptr, r.get())) << c.what;
        Qor::Ip::IpFailAllocationForTest(0);
        EXPECT_EQ(before, Qor::Ip::IpAllocationsForTest()) << c.what;
    }
}

TEST(RotateImage, TextSlantFlags)
{
    const Corners whole{{0, 0}, {0, 240}, {912, 0}, {912, 240}};
    const double slant = std::atan(1.0 / 57);
    for (long spp : {1L, 3L})
        for (bool withDst : {false, true}) {
            TestImage src = TextPage(spp);
            Record r(whole, 8 * spp, 912);
            TextSlant ts(r.get());
            TestImage dst = Output(*r.get(), spp);
            IpSetLastError(42);
            ASSERT_EQ(ROTATE_OK, RotateImage(src.rec(), withDst ? dst.rec() : nullptr, r.get())) << spp << withDst;
            EXPECT_EQ(42, IpGetLastError()) << "rotation leaves the last error alone";
            EXPECT_DOUBLE_EQ(slant, ts.rec->angle);
            EXPECT_EQ(withDst ? -17 : 0, r->newSlantVector.x);
            EXPECT_EQ(withDst ? 1023 : 0, r->newSlantVector.y);
        }
    // Bit 1 takes the record's angle as it is.
    TestImage src = TextPage(1);
    Record r(whole, 8, 912);
    SizedRecord<tagDETECTTEXTSLANTINFO> ts;
    ts->angle = 0.1;
    r->pTextSlantInfo = ts.get();
    r->ulFlags = ROTATE_FLAG_ADD_TEXT_SLANT;
    TestImage dst = Output(*r.get(), 1);
    ASSERT_EQ(ROTATE_OK, RotateImage(src.rec(), dst.rec(), r.get()));
    EXPECT_EQ(-102, r->newSlantVector.x);
    EXPECT_EQ(1018, r->newSlantVector.y);
    EXPECT_EQ(ROTATE_ERROR_BADPARAM, RotateImage(src.rec(), nullptr, r.get()));
    // An angle that is no number turns nothing.
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        ts->angle = bad;
        TestImage untouched = Output(*r.get(), 1);
        const TestImage before = untouched;
        EXPECT_EQ(ROTATE_ERROR_BADPARAM, RotateImage(src.rec(), untouched.rec(), r.get())) << bad;
        EXPECT_TRUE(std::equal(before.pixels(), before.pixels() + before.bytes(), untouched.pixels())) << bad;
    }
}

TEST(CreateRotateImageHandle, RefusedRecordsLeaveTheHandleAlone)
{
    const Corners good{{6, 3}, {3, 27}, {30, 9}, {27, 33}};
    int sentinel = 0;
    struct Case {
        const char* what;
        std::function<void(tagROTATEINFO&)> spoil;
        long code;
    };
    const std::vector<Case> cases = {
        {"vertical top edge",
         [](tagROTATEINFO& r) {
             r.leftTop = {10, 0};
             r.rightTop = {10, 50};
             r.leftBottom = {0, 60};
             r.rightBottom = {20, 80};
         },
         ROTATE_ERROR_DEGENERATE},
        {"size", [](tagROTATEINFO& r) { r.ulSize -= 1; }, ROTATE_ERROR_BADPARAM},
        {"bits", [](tagROTATEINFO& r) { r.lBitsPerPixel = 1; }, ROTATE_ERROR_BADPARAM},
        {"right left of left", [](tagROTATEINFO& r) { r.rightTop.x = 2; }, ROTATE_ERROR_BADPARAM},
        {"bottom above top", [](tagROTATEINFO& r) { r.leftBottom.y = 1; }, ROTATE_ERROR_BADPARAM},
        {"empty",
         [](tagROTATEINFO& r) {
             r.leftTop = r.leftBottom = r.rightTop = r.rightBottom = {5, 5};
         },
         ROTATE_ERROR_BADPARAM},
        {"no source width", [](tagROTATEINFO& r) { r.lSrcWidth = 0; }, ROTATE_ERROR_BADPARAM},
        {"no output width", [](tagROTATEINFO& r) { r.lDstWidth = 0; }, ROTATE_ERROR_BADPARAM},
        {"no output height", [](tagROTATEINFO& r) { r.lDstHeight = 0; }, ROTATE_ERROR_BADPARAM},
    };
    for (const Case& c : cases) {
        Record r(good, 8, 40);
        c.spoil(*r.get());
        r->hRotateImage = &sentinel;
        EXPECT_EQ(c.code, CreateRotateImageHandle(r.get())) << c.what;
        EXPECT_EQ(&sentinel, r->hRotateImage) << c.what;
    }
    EXPECT_EQ(ROTATE_ERROR_BADPARAM, CreateRotateImageHandle(nullptr));
    Record r(good, 8, 40);
    r->hRotateImage = &sentinel;
    Qor::Ip::IpFailAllocationForTest(1);
    EXPECT_EQ(ROTATE_ERROR_NOMEMORY, CreateRotateImageHandle(r.get()));
    Qor::Ip::IpFailAllocationForTest(0);
    EXPECT_EQ(&sentinel, r->hRotateImage);
    EXPECT_EQ(ROTATE_OK, ReleaseRotateImageHandle(nullptr));
}

// The engine takes only images that match the record: a record wider or
// deeper than the source, or a destination narrower than lDstWidth, would
// be read or written past.
TEST(RotateImage, RefusedImagesAndRecords)
{
    const Corners good{{6, 3}, {3, 27}, {30, 9}, {27, 33}};
    TestImage gray = Pattern(40, 36, 1, 1);
    TestImage colour = Pattern(40, 36, 3, 1);
    TestImage binary(40, 36, 1, 1, 0);
    TestImage planar = TestImage::Color({{1, 2, 3}}, true);
    struct Case {
        const char* what;
        tagQORIMAGEINFO* src;
        std::function<void(tagROTATEINFO&)> spoil;
        long dstWidthLess;
        bool nullDst;
    };
    const std::vector<Case> cases = {
        {"null source", nullptr, nullptr, 0, false},
        {"binary source", binary.rec(), nullptr, 0, false},
        {"record wider than the source", gray.rec(), [](tagROTATEINFO& r) { r.lSrcWidth = 41; }, 0, false},
        {"record deeper than the source", gray.rec(), [](tagROTATEINFO& r) { r.lBitsPerPixel = 24; }, 0, false},
        {"record shallower than the source", colour.rec(), [](tagROTATEINFO& r) { r.lBitsPerPixel = 8; }, 0, false},
        {"narrow destination", gray.rec(), nullptr, 1, false},
        {"not a whole page", gray.rec(), [](tagROTATEINFO& r) { r.bPage = 0; }, 0, false},
        {"no destination", gray.rec(), nullptr, 0, true},
        {"short record", gray.rec(), [](tagROTATEINFO& r) { r.ulSize -= 1; }, 0, false},
        {"text slant without its record", gray.rec(),
         [](tagROTATEINFO& r) { r.ulFlags = ROTATE_FLAG_DETECT_TEXT_SLANT; }, 0, false},
        {"planar colour text slant", planar.rec(),
         [](tagROTATEINFO& r) {
             static SizedRecord<tagDETECTTEXTSLANTINFO> ts;
             r.pTextSlantInfo = ts.get();
             r.ulFlags = ROTATE_FLAG_DETECT_TEXT_SLANT;
             r.lBitsPerPixel = 24;
             r.lSrcWidth = 1;
         },
         0, false},
    };
    for (const Case& c : cases) {
        Record r(good, 8, 40);
        if (c.spoil)
            c.spoil(*r.get());
        long bits = c.src != nullptr ? c.src->lBps * c.src->lSpp : 8;
        TestImage dst(r->lDstWidth - c.dstWidthLess, r->lDstHeight, 8, bits == 24 ? 3 : 1, 0);
        EXPECT_EQ(ROTATE_ERROR_BADPARAM, RotateImage(c.src, c.nullDst ? nullptr : dst.rec(), r.get())) << c.what;
    }
    EXPECT_EQ(ROTATE_ERROR_BADPARAM, RotateImage(gray.rec(), nullptr, nullptr));
    // With a handle the destination is needed.
    Record r(good, 8, 40);
    ASSERT_EQ(ROTATE_OK, CreateRotateImageHandle(r.get()));
    EXPECT_EQ(ROTATE_ERROR_BADPARAM, RotateImage(gray.rec(), nullptr, r.get()));
    ReleaseRotateImageHandle(r.get());
    // Whole page into an exact destination: no memory while the handle is
    // made comes back as its code.
    Record p(good, 8, 40);
    TestImage dst = Output(*p.get(), 1);
    Qor::Ip::IpFailAllocationForTest(1);
    EXPECT_EQ(ROTATE_ERROR_NOMEMORY, RotateImage(gray.rec(), dst.rec(), p.get()));
    Qor::Ip::IpFailAllocationForTest(0);
}

// The output size is the caller's: one no image can have is refused before
// the output corners are written, aligned right or not; a width at the end
// of a long once overflowed the right alignment's offset.
TEST(RotateImage, OutputSizeBeyondAnImageRefusedBeforeTheCorners)
{
    const Corners good{{6, 3}, {3, 27}, {30, 9}, {27, 33}};
    TestImage gray = Pattern(40, 36, 1, 1);
    const tagPOINT mark{-7, -7};
    struct Case {
        const char* what;
        std::function<void(tagROTATEINFO&)> spoil;
    };
    const std::vector<Case> cases = {
        {"width at the bottom, right", [](tagROTATEINFO& r) { r.lDstWidth = LONG_MIN; }},
        {"width at the top, right", [](tagROTATEINFO& r) { r.lDstWidth = LONG_MAX; }},
        {"width at the bottom, left",
         [](tagROTATEINFO& r) {
             r.lDstWidth = LONG_MIN;
             r.bAlignRight = 0;
         }},
        {"no width", [](tagROTATEINFO& r) { r.lDstWidth = 0; }},
        {"width past an image", [](tagROTATEINFO& r) { r.lDstWidth = (1L << 20) + 1; }},
        {"height at the bottom", [](tagROTATEINFO& r) { r.lDstHeight = LONG_MIN; }},
        {"height past an image", [](tagROTATEINFO& r) { r.lDstHeight = (1L << 20) + 1; }},
        {"source width at the bottom", [](tagROTATEINFO& r) { r.lSrcWidth = LONG_MIN; }},
    };
    for (const Case& c : cases) {
        Record r(good, 8, 40);
        TestImage dst = Output(*r.get(), 1);
        r->bAlignRight = 1;
        SizedRecord<tagDETECTTEXTSLANTINFO> ts;
        ts->angle = 0.1;
        r->pTextSlantInfo = ts.get();
        r->ulFlags = ROTATE_FLAG_ADD_TEXT_SLANT;
        r->newLeftTop = r->newLeftBottom = r->newRightTop = r->newRightBottom = r->newSlantVector = mark;
        c.spoil(*r.get());
        EXPECT_EQ(ROTATE_ERROR_BADPARAM, RotateImage(gray.rec(), dst.rec(), r.get())) << c.what;
        for (const tagPOINT& p :
             {r->newLeftTop, r->newLeftBottom, r->newRightTop, r->newRightBottom, r->newSlantVector}) {
            EXPECT_EQ(mark.x, p.x) << c.what;
            EXPECT_EQ(mark.y, p.y) << c.what;
        }
    }
    // Called alone, the corners of such a width are left as they were.
    Record r(good, 8, 40);
    r->bAlignRight = 1;
    r->lDstWidth = LONG_MIN;
    r->newLeftTop = mark;
    ROTATEIMAGE_COMMON_FUNCTION::CalcNewFourPoint(*r.get(), -0.1);
    EXPECT_EQ(mark.x, r->newLeftTop.x);
}

} // namespace rotate_image_test
