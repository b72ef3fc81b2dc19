// Edge emphasis through its C entry points, handle form: the choice of
// object, the kernels on small fields worked by hand, the band protocol as
// the image-processing framework drives it, and refused input.  Every record
// and buffer is exactly its size.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QorIp/core/CpuFeatures.h"
#include "QorIp/edge/EdgeFuncMembers.h"
#include "QorIp/core/IpAlloc.h"
#include "QorIp/QorIp.h"
#include "vs/support/IpImage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace edge_func_test {

using namespace qortest;
using Qor::Ip::IpAllocationsForTest;
using Qor::Ip::IpFailAllocationForTest;

namespace {

using Record = SizedRecord<tagEDGEINFO>;
using Rows = std::vector<std::vector<int>>;

// A parameterised record as the framework builds it for one level.
Record WithParameters(long kind, unsigned long number, const std::vector<long>& p)
{
    Record r(kEdgeInfoParamSize);
    r->ulFunction = number;
    r->lImageKind = kind;
    r->ucUseParameter = 1;
    // The values come as threshold, multiplier, divisor, once for each of two steps. At most six
    // may be given, because the loop below indexes this table without a check; a shorter list
    // leaves the remaining fields alone.
    long* words[] = {&r->lThreshold1, &r->lMultiplier1, &r->lDivisor1,
                     &r->lThreshold2, &r->lMultiplier2, &r->lDivisor2};
    for (std::size_t i = 0; i < p.size(); ++i)
        *words[i] = p[i];
    return r;
}

// Gray level 3 and pixel-order colour level 3.
Record GrayLevel3() { return WithParameters(EDGE_KIND_GRAY, 3, {224, 1, 8, 192, 1, 32}); }

Record ColorLevel3() { return WithParameters(EDGE_KIND_PIXEL_COLOR, 515, {255, 1, 16, 192, 1, 32}); }

Record Numbered(unsigned long number, long kind, std::size_t size = kEdgeInfoHandleSize)
{
    // The record is made at exactly the given size, so that size must reach past the number and
    // the kind written here. The parameter flag is not set, so the number chooses the object.
    Record r(size);
    r->ulFunction = number;
    r->lImageKind = kind;
    return r;
}

// The record with its object made for the kind it names.
Record Ready(Record r)
{
    // EXPECT is used because ASSERT can only leave a function that returns void. The returned
    // record carries the object, and whoever receives it must finish the page or release it.
    EXPECT_NE(CreateEdgeFuncHandle(r.get()), nullptr);
    return r;
}

Rows Field(long w, long h, int v)
{
    // The outer index is the line and the inner one the column, so a pixel is reached as
    // rows[y][x].
    return Rows(static_cast<std::size_t>(h), std::vector<int>(static_cast<std::size_t>(w), v));
}

Rows ColorField(long w, long h, int r, int g, int b)
{
    // A line holds three values for each pixel, so sample k of pixel x sits at 3 * x + k; pixel 2
    // has its samples at 6, 7 and 8.
    std::vector<int> line;
    for (long x = 0; x < w; ++x)
        line.insert(line.end(), {r, g, b});
    return Rows(static_cast<std::size_t>(h), line);
}

// Text-like content so that every kernel has something to do.
TestImage Pattern(long w, long h, long spp, bool planar)
{
    // The content depends on the arguments alone, so two calls with the same arguments give the
    // same page and their results can be compared. The k * 50 term sets the colour samples of a
    // pixel apart.
    TestImage img(w, h, 8, spp, planar ? 1 : 0);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            for (long k = 0; k < spp; ++k)
                img.Set(x, y, static_cast<unsigned>((x * 37 + y * 91 + k * 50 + (x * y) % 7 * 30) % 256), k);
    return img;
}

TestImage Blank(const TestImage& like, long height)
{
    // Width, samples per pixel and sample order come from the given image, since the entry points
    // refuse a destination that does not match its source. Only the height is chosen by the
    // caller.
    const tagQORIMAGEINFO& r = *like.rec();
    return TestImage(r.lWidth, height, 8, r.lSpp, r.ulRGBOrder, 0, 0x5A);
}

// The whole image through EdgeFuncEx into a separate destination (or in
// place); the record's object, when it is left, is released.
TestImage Whole(const Record& info, const TestImage& src, bool inPlace = false)
{
    auto run = [&](tagQORIMAGEINFO* d, tagQORIMAGEINFO* s) {
        EXPECT_EQ(EdgeFuncEx(d, s, info.get()), 0) << IpGetLastError();
        // An entry sets the destination's height to the lines it wrote. Equal heights therefore
        // show that a whole-page call holds no line back.
        EXPECT_EQ(d->lHeight, s->lHeight);
    };
    TestImage out = inPlace ? RunInPlace(src, run) : Blank(src, src.height());
    if (!inPlace)
        run(out.rec(), src.rec());
    ReleaseEdgeFuncHandle(info.get());
    return out;
}

// The page band by band as the framework drives it: each band handed over
// as source and destination (or to a separate destination), the first band
// shorter by the held lines, the last band put out into a new image of its
// lines plus the held ones.  Returns the lines put out, in order.
TestImage Banded(const Record& info, const TestImage& page, const std::vector<long>& split, bool inPlace)
{
    // The object is made here from the record's kind, so callers pass a record that has none yet.
    // A record already holding an object would lose it and get no second one.
    EXPECT_NE(CreateEdgeFuncHandle(info.get()), nullptr);
    TestImage out = Blank(page, page.height());
    // Lines given to the object and lines received from it are counted apart; the difference is
    // what it holds at that moment.
    long taken = 0;
    long put = 0;
    auto keep = [&](const TestImage& img, long lines) {
        // The check stops surplus lines from being stored past the end of the collected page.
        // ASSERT leaves only this lambda, so the final count of put lines is checked again at the
        // end.
        ASSERT_LE(put + lines, page.height());
        for (long y = 0; y < lines; ++y)
            for (long x = 0; x < page.width(); ++x)
                for (long k = 0; k < page->lSpp; ++k)
                    out.Set(x, put + y, img.Get(x, y, k), k);
        put += lines;
    };
    ForEachBand(page, split, [&](TestImage& band, std::size_t index, bool last) {
        const long n = band.height();
        taken += n;
        if (last && index > 0) {
            // This band is already in taken, so it is subtracted again. With bands of 2, 5 and 2
            // lines and one line held, 1 and then 5 lines come out; here 9 - 2 - 6 = 1 line is
            // held and the last destination needs 3.
            const long held = taken - n - put;
            TestImage dst = held > 0 || !inPlace ? Blank(page, n + held) : band;
            ASSERT_EQ(EdgeFuncFinishEx(dst.rec(), band.rec(), info.get()), 0) << IpGetLastError();
            keep(dst, n + held);
            return;
        }
        TestImage sep = inPlace ? TestImage() : Blank(page, n);
        // In place, source and destination are the very same record, so the entry also shortens
        // the band's own height; that is why n was read beforehand.
        TestImage& dst = inPlace ? band : sep;
        auto entry = index == 0 ? EdgeFuncStartEx : EdgeFuncContEx;
        ASSERT_EQ(entry(dst.rec(), band.rec(), info.get()), 0) << IpGetLastError();
        // The record counts lines taken in, not lines put out: after a first band of 3 it says 3
        // although only 2 have been written.
        EXPECT_EQ(info->lLinesDone, taken);
        // The height is read after the call, when it gives the lines written. The height handed in
        // would also count the line still held.
        keep(dst, dst.height());
        if (last) {
            // One band only: the held lines come at the end without a source.
            TestImage rest = Blank(page, page.height() - put);
            // The call is made even when nothing is held and the destination has no lines, as with
            // a copying object, because finishing the page is also what frees the object.
            ASSERT_EQ(EdgeFuncFinishEx(rest.rec(), nullptr, info.get()), 0);
            keep(rest, rest.height());
        }
    });
    EXPECT_EQ(put, page.height());
    // Finishing has released the object and cleared the handle, so callers do not release the
    // record after this function.
    EXPECT_EQ(info->hEdgeFunc, nullptr);
    return out;
}

// An object as a record makes it, and the images it takes.
struct ObjectCase {
    const char* what;
    // A function rather than a record, because a run uses up the record's object and changes its
    // line count; each run starts from a fresh one.
    std::function<Record()> record;
    long spp;
    bool planar;
};

std::string Diff(const TestImage& a, const TestImage& b)
{
    // Equal images give an empty string, so comparing with "" makes a failing test print the first
    // reason instead of a bare false.
    std::string why;
    return SamePixels(a, b, &why) ? std::string() : why;
}

// ---- The choice of object ---------------------------------------------------

TEST(EdgeFuncHandle, ObjectByKindAndNumber)
{
    struct Case {
        long kind;
        unsigned long number;
        bool useParameters;
        const char* cls; // null: no object
    };
    // Kinds 0 and 1 are both gray and take 1 to 10, 1025 to 1029 and 3073 to 3077. Kind 5 takes 1
    // to 5 and 513 to 517. Kind 3 gets its object whatever the number, and a bad number is refused
    // only when a page starts. With the parameter flag set the number no longer matters, as 77 and
    // 0 show, but a kind without objects still gets none.
    const Case cases[] = {
        {0, 1, false, "CEdgeFunc1"},
        {1, 2, false, "CEdgeFunc2"},
        {1, 9, false, "CEdgeFunc9"},
        {1, 10, false, "CEdgeFuncA"},
        {1, 11, false, nullptr},
        {1, 0, false, nullptr},
        {1, 1025, false, "CEdgeFuncMS1"},
        {1, 1029, false, "CEdgeFuncMS5"},
        {1, 1030, false, nullptr},
        {0, 3073, false, "CEdgeFuncMSforGray1"},
        {1, 3077, false, "CEdgeFuncMSforGray5"},
        {1, 3078, false, nullptr},
        {1, 77, true, "CEdgeFuncV3"},
        {0, 0, true, "CEdgeFuncV3"},
        {3, 7, false, "CEdgeFuncColor"},
        {3, 1, true, "CEdgeFuncColor"},
        {5, 1, false, "CEdgeFuncColorRGB1"},
        {5, 5, false, "CEdgeFuncColorRGB5"},
        {5, 6, false, nullptr},
        {5, 512, false, nullptr},
        {5, 513, false, "CEdgeFuncColorV2RGB1"},
        {5, 515, false, "CEdgeFuncColorV2RGB3"},
        {5, 516, false, "CEdgeFuncColorV2RGB4"},
        {5, 517, false, "CEdgeFuncColorV2RGB5"},
        {5, 518, false, nullptr},
        {5, 3, true, "CEdgeFuncColorV3RGB"},
        {2, 1, false, nullptr},
        {4, 1, false, nullptr},
        {4, 1, true, nullptr},
        {6, 1, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.number));
        // The long record is used even where the flag is clear, because only this size reaches the
        // parameter flag written next.
        Record r = Numbered(c.number, c.kind, kEdgeInfoParamSize);
        r->ucUseParameter = c.useParameters ? 1 : 0;
        void* h = CreateEdgeFuncHandle(r.get());
        EXPECT_EQ(r->hEdgeFunc, h);
        if (c.cls == nullptr) {
            EXPECT_EQ(h, nullptr);
            continue;
        }
        ASSERT_NE(h, nullptr);
        // The pointer is dereferenced so that typeid names the object's real class, not the base.
        // How that name is spelled depends on the compiler, so the class is searched for inside
        // it.
        std::string name = typeid(*static_cast<CEdgeFunc*>(h)).name();
        EXPECT_NE(name.find(c.cls), std::string::npos) << name;
        // The class must also end the name. Without this, a CEdgeFuncColorRGB1 would pass where
        // CEdgeFuncColor is wanted.
        EXPECT_EQ(name.size() - name.find(c.cls), std::strlen(c.cls)) << name;
        ReleaseEdgeFuncHandle(r.get());
        EXPECT_EQ(r->hEdgeFunc, nullptr);
    }
}

TEST(EdgeFuncHandle, ParametersCountOnlyInTheLongRecord)
{
    // A handle-form record that stops before the flag reads no flag.
    Record r = Numbered(3, EDGE_KIND_GRAY, kEdgeInfoParamSize - sizeof(long));
    r->ucUseParameter = 1;
    void* h = CreateEdgeFuncHandle(r.get());
    ASSERT_NE(h, nullptr);
    // Number 3 decides the class here. Had the flag been read, the object would be a CEdgeFuncV3
    // and this cast would give null.
    EXPECT_NE(dynamic_cast<CEdgeFunc3*>(static_cast<CEdgeFunc*>(h)), nullptr);
    ReleaseEdgeFuncHandle(r.get());
}

TEST(EdgeFuncHandle, RecordTooShortForTheHandleGetsNone)
{
    // The second size is one byte below the handle form, which pins the limit exactly. Releasing
    // such a record must be harmless too, as callers release without looking at the size.
    for (std::size_t size : {kEdgeInfoLegacySize, kEdgeInfoHandleSize - 1}) {
        Record r(size);
        r->ulFunction = 1;
        EXPECT_EQ(CreateEdgeFuncHandle(r.get()), nullptr);
        ReleaseEdgeFuncHandle(r.get());
    }
    EXPECT_EQ(CreateEdgeFuncHandle(nullptr), nullptr);
    ReleaseEdgeFuncHandle(nullptr);
}

TEST(EdgeFuncHandle, RecordHoldingAnObjectGetsNoSecond)
{
    // The object's word no longer names a kind; the object goes, nothing
    // leaks.
    Record r = Numbered(3, EDGE_KIND_GRAY);
    ASSERT_NE(CreateEdgeFuncHandle(r.get()), nullptr);
    EXPECT_EQ(CreateEdgeFuncHandle(r.get()), nullptr);
    EXPECT_EQ(r->hEdgeFunc, nullptr);
}

// ---- Kernels on small fields ------------------------------------------------

struct Spot {
    long x, y;
    int value;
};

TestImage GrayWith(long w, long h, int v, const std::vector<Spot>& spots)
{
    // Spots are written in order without a bounds check, so they must lie inside the field, and of
    // two at one place the later wins.
    Rows rows = Field(w, h, v);
    for (const Spot& s : spots)
        rows[static_cast<std::size_t>(s.y)][static_cast<std::size_t>(s.x)] = s.value;
    return TestImage::Gray(rows);
}

TEST(EdgeFuncKernel, GrayFieldsWorkedByHand)
{
    struct Case {
        const char* what;
        std::function<Record()> record;
        std::vector<Spot> in;
        std::vector<Spot> out; // every other pixel stays 100
    };
    // The sum k is four times the pixel less its four neighbours. For 150 in 100, k = 200 reaches
    // only the threshold 192: 200 / 32 = 6 gives 156. For 160, k = 240 reaches 224: 240 / 8 = 30
    // gives 190. At full strength k is added whole and clamped to 0..255. A neighbour outside the
    // image adds nothing, so 130 in a corner gains 2 * 30 and at an edge 3 * 30.
    const std::vector<Case> cases = {
        {"level 3, 150", GrayLevel3, {{2, 2, 150}}, {{2, 2, 156}}},
        {"level 3, 160", GrayLevel3, {{2, 2, 160}}, {{2, 2, 190}}},
        {"full strength, 200",
         [] { return Numbered(10, EDGE_KIND_GRAY); },
         {{2, 2, 200}},
         {{2, 2, 255}, {1, 2, 0}, {3, 2, 0}, {2, 1, 0}, {2, 3, 0}}},
        {"full strength, corner",
         [] { return Numbered(10, EDGE_KIND_GRAY); },
         {{0, 0, 130}},
         {{0, 0, 190}, {1, 0, 70}, {0, 1, 70}}},
        {"full strength, edge",
         [] { return Numbered(10, EDGE_KIND_GRAY); },
         {{2, 0, 130}},
         {{2, 0, 220}, {1, 0, 70}, {3, 0, 70}, {2, 1, 70}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestImage src = GrayWith(5, 5, 100, c.in);
        TestImage want = GrayWith(5, 5, 100, c.out);
        for (bool inPlace : {false, true}) {
            // No object is made beforehand: the entry makes one itself, and the source's single
            // sample per pixel makes it a gray one.
            Record r = c.record();
            EXPECT_EQ(Diff(Whole(r, src, inPlace), want), "") << "in place " << inPlace;
        }
    }
}

TEST(EdgeFuncKernel, ColorLevel3WorkedByHand)
{
    Rows rows = ColorField(5, 5, 100, 100, 100);
    rows[2][6] = 160;
    rows[2][7] = 150;
    Rows expect = ColorField(5, 5, 100, 100, 100);
    expect[2][6] = 167;
    expect[2][7] = 156;
    // The object is made beforehand because a three-sample source without one would get the planar
    // kind, which refuses this pixel-order image.
    for (bool inPlace : {false, true})
        EXPECT_EQ(
            Diff(Whole(Ready(ColorLevel3()), TestImage::Color(rows, false), inPlace), TestImage::Color(expect, false)),
            "");
}

TEST(EdgeFuncKernel, ThreeByFiveWorkedByHand)
{
    // MS3 (0 to 30, then d): a spot of 110 in a 6 x 3 field of 100.  At the
    // spot k = 12 * 10 = 120; every other pixel sees it with a weight of
    // -2 .. +2, |k| <= 20, below the threshold.
    TestImage src = GrayWith(6, 3, 100, {{2, 1, 110}});
    TestImage want = GrayWith(6, 3, 100, {{2, 1, 230}});
    EXPECT_EQ(Diff(Whole(Numbered(1027, EDGE_KIND_GRAY), src), want), "");
    // MS5 (0 to 15, then clamp(2d)): the centre gives 110 + 240; x = 3 in
    // its line (+2 * 10) 100 + 40, x = 1 (a second pixel, weight +1) stays;
    // in the first and last line the first pixel (weight -2 at x + 2) and
    // the second-last (weight -2 at x - 2) give 100 - 40, the others see -1.
    TestImage want5 = GrayWith(6, 3, 100, {{2, 1, 255}, {3, 1, 140}, {0, 0, 60}, {4, 0, 60}, {0, 2, 60}, {4, 2, 60}});
    EXPECT_EQ(Diff(Whole(Numbered(1029, EDGE_KIND_GRAY), src), want5), "");
    // Lines narrower than the kernel's five columns less one pass unchanged.
    TestImage narrow = GrayWith(3, 3, 100, {{1, 1, 110}});
    EXPECT_EQ(Diff(Whole(Numbered(1029, EDGE_KIND_GRAY), narrow), narrow), "");
}

TEST(EdgeFuncKernel, EveryMemberKeepsAUniformImage)
{
    struct Case {
        long kind;
        std::vector<unsigned long> numbers;
    };
    const Case cases[] = {
        {EDGE_KIND_GRAY, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1025, 1026, 1027, 1028, 1029, 3073, 3074, 3075, 3076, 3077}},
        {EDGE_KIND_PIXEL_COLOR, {1, 2, 3, 4, 5, 513, 514, 515, 516, 517}},
        {EDGE_KIND_PLANAR_COLOR, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        for (unsigned long number : c.numbers) {
            SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(number));
            // On a flat image each kernel's sum is 0, at the borders too, so any change points to
            // wrong weights or wrong border handling. The three colour values differ, so reading a
            // neighbouring sample by mistake would also show.
            TestImage src = c.kind == EDGE_KIND_GRAY
                                ? TestImage::Gray(Field(7, 5, 201))
                                : TestImage::Color(ColorField(7, 5, 201, 13, 255), c.kind == EDGE_KIND_PLANAR_COLOR);
            Record r = Numbered(number, c.kind);
            ASSERT_NE(CreateEdgeFuncHandle(r.get()), nullptr);
            EXPECT_EQ(Diff(Whole(r, src), src), "");
        }
    }
    for (const Record& r : {GrayLevel3(), ColorLevel3()}) {
        // The kind is read before the object is made, since afterwards the object's word no longer
        // names a kind.
        TestImage src = r->lImageKind == EDGE_KIND_GRAY ? TestImage::Gray(Field(7, 5, 201))
                                                        : TestImage::Color(ColorField(7, 5, 201, 13, 255), false);
        ASSERT_NE(CreateEdgeFuncHandle(r.get()), nullptr);
        EXPECT_EQ(Diff(Whole(r, src), src), "");
    }
}

TEST(EdgeFuncKernel, ColorV2RGB4ChangesNothing)
{
    TestImage src = Pattern(9, 6, 3, false);
    Record r = Numbered(516, EDGE_KIND_PIXEL_COLOR);
    ASSERT_NE(CreateEdgeFuncHandle(r.get()), nullptr);
    // Number 516 has a class of its own but leaves the pixels alone. A patterned page is needed to
    // show this, because on a flat one every kernel changes nothing.
    EXPECT_EQ(Diff(Whole(r, src), src), "");
}

TEST(EdgeFuncKernel, FastFormsEqualThePlainForms)
{
    const std::vector<std::function<Record()>> records = {
        GrayLevel3,
        ColorLevel3,
        [] { return Numbered(2, EDGE_KIND_GRAY); },
        [] { return Numbered(10, EDGE_KIND_GRAY); },
        [] { return Numbered(5, EDGE_KIND_PIXEL_COLOR); },
        [] { return Numbered(513, EDGE_KIND_PIXEL_COLOR); },
        [] { return Numbered(4, EDGE_KIND_PLANAR_COLOR); },
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        for (long width : {1L, 2L, 5L, 17L, 18L, 19L, 35L, 70L}) {
            SCOPED_TRACE(std::to_string(i) + " width " + std::to_string(width));
            // This record only tells the kind and never gets an object. The two runs below each
            // make their own.
            Record probe = records[i]();
            const long kind = probe->lImageKind;
            TestImage page = Pattern(width, 6, kind == EDGE_KIND_GRAY ? 1 : 3, kind == EDGE_KIND_PLANAR_COLOR);
            // Flat stretches next to strong edges: both roads of the fast form.
            for (long y = 0; y < 6; ++y)
                for (long x = 0; x < width / 2; ++x)
                    for (long k = 0; k < page->lSpp; ++k)
                        page.Set(x, y, (x / 7 + y) % 3 == 0 ? 250u : 120u, k);
            // The switch is global, so it must be set before the object is made and put back
            // before the second run. Otherwise the plain form would be compared with itself, and
            // later tests would run without the fast forms.
            Qor::Ip::IpForcePlainFormsForTest(true);
            const TestImage plain = Whole(Ready(records[i]()), page);
            Qor::Ip::IpForcePlainFormsForTest(false);
            EXPECT_EQ(Diff(Whole(Ready(records[i]()), page), plain), "");
        }
    }
}

// ---- Band protocol ---------------------------------------------------------

TEST(EdgeFuncBands, CopyWritesEveryLineAtOnceSharpeningHoldsOne)
{
    TestImage src = Pattern(6, 5, 1, false);
    {
        Record r = Numbered(1, EDGE_KIND_GRAY);
        TestImage dst = Blank(src, 5);
        ASSERT_EQ(EdgeFuncStartEx(dst.rec(), src.rec(), r.get()), 0);
        EXPECT_EQ(dst.height(), 5);
        EXPECT_EQ(r->lLinesDone, 5);
        EXPECT_EQ(Diff(dst, src), "");
        ReleaseEdgeFuncHandle(r.get());
    }
    {
        Record r = Numbered(2, EDGE_KIND_GRAY);
        TestImage dst = Blank(src, 5);
        ASSERT_EQ(EdgeFuncStartEx(dst.rec(), src.rec(), r.get()), 0);
        // The last line given cannot be sharpened until the line below it is known, so 4 of 5
        // lines come out while the record already counts 5.
        EXPECT_EQ(dst.height(), 4);
        EXPECT_EQ(r->lLinesDone, 5);
        TestImage last = Blank(src, 1);
        // With a null source the held line is put out as the last of the page, and the object is
        // released with it.
        ASSERT_EQ(EdgeFuncFinishEx(last.rec(), nullptr, r.get()), 0);
        EXPECT_EQ(last.height(), 1);
        EXPECT_EQ(r->hEdgeFunc, nullptr);
    }
}

TEST(EdgeFuncBands, WholeCopyLeavesTheHandle)
{
    TestImage src = Pattern(6, 4, 1, false);
    Record r = Numbered(1, EDGE_KIND_GRAY);
    TestImage dst = Blank(src, 4);
    ASSERT_EQ(EdgeFuncEx(dst.rec(), src.rec(), r.get()), 0);
    EXPECT_EQ(Diff(dst, src), "");
    // A whole-page copy does not release the object, unlike a finished band run, so the caller
    // must do it. This is why the helper for whole pages always releases at its end.
    EXPECT_NE(r->hEdgeFunc, nullptr);
    ReleaseEdgeFuncHandle(r.get());
    EXPECT_EQ(r->hEdgeFunc, nullptr);
}

TEST(EdgeFuncBands, BandsEqualTheWholePageInAndOutOfPlace)
{
    const std::vector<ObjectCase> cases = {
        {"gray level 3", GrayLevel3, 1, false},
        {"gray 5", [] { return Numbered(5, EDGE_KIND_GRAY); }, 1, false},
        {"gray copy", [] { return Numbered(1, EDGE_KIND_GRAY); }, 1, false},
        {"3 x 5", [] { return Numbered(1028, EDGE_KIND_GRAY); }, 1, false},
        {"colour level 3", ColorLevel3, 3, false},
        {"colour smoothing", [] { return Numbered(514, EDGE_KIND_PIXEL_COLOR); }, 3, false},
        {"planar", [] { return Numbered(4, EDGE_KIND_PLANAR_COLOR); }, 3, true},
    };
    // Each split adds up to the page's 9 lines. A first band of 1 line can only be held, so
    // nothing comes out of it. The last band of 0 lines in 3, 6, 0 brings nothing new and only
    // puts out the held line. The single 9 takes the road that finishes without a source.
    const std::vector<std::vector<long>> splits = {{1, 3, 5}, {2, 5, 2}, {6, 1, 2}, {3, 6, 0}, {1, 1, 7}, {9}, {8, 1}};
    for (const ObjectCase& c : cases) {
        SCOPED_TRACE(c.what);
        TestImage page = Pattern(11, 9, c.spp, c.planar);
        Record whole = c.record();
        ASSERT_NE(CreateEdgeFuncHandle(whole.get()), nullptr);
        const TestImage want = Whole(whole, page);
        // The whole page in place must equal the one with a separate destination: a line already
        // overwritten must still serve with its old values when the next line is worked out. The
        // lambda makes a fresh record, because the first one has given up its object.
        EXPECT_EQ(Diff(Whole(
                           [&] {
                               Record r = c.record();
                               CreateEdgeFuncHandle(r.get());
                               return r;
                           }(),
                           page, true),
                       want),
                  "");
        for (const auto& split : splits) {
            for (bool inPlace : {false, true}) {
                SCOPED_TRACE(std::to_string(split[0]) + "," + std::to_string(split.size()) +
                             (inPlace ? " in place" : ""));
                Record r = c.record();
                EXPECT_EQ(Diff(Banded(r, page, split, inPlace), want), "");
                // The count outlives the object, so the caller can still read how many lines the
                // page had.
                EXPECT_EQ(r->lLinesDone, page.height());
            }
        }
    }
}

// ---- Refused input ------------------------------------------------------------

TEST(EdgeFuncRefused, BadRecordsAndImagesWriteNothing)
{
    enum Entry {
        kStart,
        kCont,
        kFinish,
        kWhole
    };
    struct Case {
        const char* what;
        Entry entry;
        // Called after the record and a good gray pair are set up and before the object is made,
        // so each case changes one thing in an otherwise accepted call.
        std::function<void(Record&, TestImage& dst, TestImage& src)> spoil;
        std::size_t size;
        long kind;
        unsigned long number;
        bool nullDst;
        bool nullSrc;
    };
    auto none = [](Record&, TestImage&, TestImage&) {};
    auto colour = [](bool planar) {
        // The planar choice is captured by value because the returned lambda outlives the call
        // that made it. The gray pair is replaced by a colour pair of the same 6 x 4 size, so only
        // the sample layout can be the reason for refusal.
        return [planar](Record&, TestImage& d, TestImage& s) {
            s = Pattern(6, 4, 3, planar);
            d = Blank(s, 4);
        };
    };
    const std::vector<Case> cases = {
        {"size 0", kStart, [](Record& r, TestImage&, TestImage&) { r->ulSize = 0; }, sizeof(long), 1, 3, false, false},
        {"two words", kStart, none, 2 * sizeof(long), 1, 3, false, false},
        {"one byte short", kWhole, none, kEdgeInfoHandleSize - 1, 1, 3, false, false},
        {"cont without handle", kCont, none, kEdgeInfoHandleSize, 1, 3, false, false},
        {"finish without handle", kFinish, none, kEdgeInfoHandleSize, 1, 3, false, false},
        {"null destination", kStart, none, kEdgeInfoHandleSize, 1, 3, true, false},
        {"null source", kStart, none, kEdgeInfoHandleSize, 1, 3, false, true},
        {"null source, whole", kWhole, none, kEdgeInfoHandleSize, 1, 3, false, true},
        {"null source pixels", kStart, [](Record&, TestImage&, TestImage& s) { s->lpImage = nullptr; },
         kEdgeInfoHandleSize, 1, 3, false, false},
        {"null destination pixels", kWhole, [](Record&, TestImage& d, TestImage&) { d->lpImage = nullptr; },
         kEdgeInfoHandleSize, 1, 3, false, false},
        {"destination shorter", kStart, [](Record&, TestImage& d, TestImage&) { d->lHeight -= 1; }, kEdgeInfoHandleSize,
         1, 3, false, false},
        {"destination narrower", kWhole, [](Record&, TestImage& d, TestImage&) { d->lWidth -= 1; }, kEdgeInfoHandleSize,
         1, 3, false, false},
        {"sync below a line", kStart, [](Record&, TestImage&, TestImage& s) { s->lSync = s->lWidth - 1; },
         kEdgeInfoHandleSize, 1, 3, false, false},
        {"16-bit", kStart, [](Record&, TestImage&, TestImage& s) { s->lBps = 16; }, kEdgeInfoHandleSize, 1, 3, false,
         false},
        // Without an object the source's samples per pixel become the kind.
        {"kind 2", kStart, [](Record&, TestImage&, TestImage& s) { s->lSpp = 2; }, kEdgeInfoHandleSize, 2, 1, false,
         false},
        {"kind 4", kWhole, [](Record&, TestImage&, TestImage& s) { s->lSpp = 4; }, kEdgeInfoHandleSize, 4, 1, false,
         false},
        {"unknown number", kStart, none, kEdgeInfoHandleSize, 1, 11, false, false},
        {"gray object, colour image", kStart, colour(false), kEdgeInfoHandleSize, 1, 3, false, false},
        {"planar object, number 0", kStart, colour(true), kEdgeInfoHandleSize, 3, 0, false, false},
        {"planar object, number 7", kWhole, colour(true), kEdgeInfoHandleSize, 3, 7, false, false},
        {"planar object, pixel-order image", kStart, colour(false), kEdgeInfoHandleSize, 3, 3, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Record r(c.size);
        // Fields are filled in only where the record reaches them. The short cases have buffers of
        // just that size, and a write to the kind would land behind them.
        if (c.size >= kEdgeInfoHandleSize) {
            r->ulFunction = c.number;
            r->lImageKind = c.kind;
        } else if (c.size >= 2 * sizeof(long)) {
            r->ulFunction = c.number;
        }
        TestImage src = Pattern(6, 4, 1, false);
        TestImage dst = Blank(src, 4);
        c.spoil(r, dst, src);
        // Objects are made for the kinds that have one; the entry refuses
        // what the object cannot take.
        if (c.entry != kCont && c.entry != kFinish && c.size >= kEdgeInfoHandleSize && r->ulSize >= kEdgeInfoHandleSize)
            CreateEdgeFuncHandle(r.get());
        // Copied after the spoiling, as that may have put another destination in place of the
        // first.
        const TestImage before = dst;
        tagQORIMAGEINFO* d = c.nullDst ? nullptr : dst.rec();
        tagQORIMAGEINFO* s = c.nullSrc ? nullptr : src.rec();
        // Cleared so that the code read below must come from this call and not from the case
        // before.
        IpSetLastError(0);
        long result = 0;
        switch (c.entry) {
        case kStart: result = EdgeFuncStartEx(d, s, r.get()); break;
        case kCont: result = EdgeFuncContEx(d, s, r.get()); break;
        case kFinish: result = EdgeFuncFinishEx(d, s, r.get()); break;
        case kWhole: result = EdgeFuncEx(d, s, r.get()); break;
        }
        EXPECT_EQ(result, -1);
        EXPECT_EQ(IpGetLastError(), IP_ERROR_BADPARAM);
        EXPECT_EQ(std::memcmp(dst.pixels(), before.pixels(), dst.bytes()), 0);
        if (c.size >= kEdgeInfoHandleSize && r->ulSize >= kEdgeInfoHandleSize)
            ReleaseEdgeFuncHandle(r.get());
    }
    EXPECT_EQ(EdgeFuncStartEx(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(IpGetLastError(), IP_ERROR_BADPARAM);
}

TEST(EdgeFuncRefused, HandlelessColourSourceBecomesPlanarKind)
{
    // The source's samples per pixel become the kind: 3 is planar colour,
    // which takes a planar image and refuses one in pixel order.
    TestImage planar = Pattern(6, 4, 3, true);
    Record r = Numbered(3, EDGE_KIND_GRAY0);
    TestImage dst = Blank(planar, 4);
    ASSERT_EQ(EdgeFuncStartEx(dst.rec(), planar.rec(), r.get()), 0);
    // The record names a gray kind, yet the object is the planar colour one: without an object,
    // the source's three samples per pixel override the recorded kind.
    EXPECT_NE(dynamic_cast<CEdgeFuncColor*>(static_cast<CEdgeFunc*>(r->hEdgeFunc)), nullptr);
    ReleaseEdgeFuncHandle(r.get());
}

TEST(EdgeFuncRefused, ExactSizeHandleRecordThroughAPage)
{
    // The sixteen-byte form read and written only within its size.
    TestImage page = Pattern(8, 7, 1, false);
    Record r = Numbered(3, EDGE_KIND_GRAY);
    Record whole = Numbered(3, EDGE_KIND_GRAY, kEdgeInfoParamSize);
    CreateEdgeFuncHandle(whole.get());
    // The long record with its flag unset names the same object, so it can serve as the reference.
    // Each side has its own record, so it does not matter which argument is evaluated first.
    EXPECT_EQ(Diff(Banded(r, page, {2, 3, 2}, true), Whole(whole, page)), "");
}

TEST(EdgeFuncRefused, AllocationFailureWritesNothing)
{
    const std::vector<ObjectCase> cases = {
        {"gray level 3", GrayLevel3, 1, false},
        {"colour level 3", ColorLevel3, 3, false},
        {"planar", [] { return Numbered(3, EDGE_KIND_PLANAR_COLOR); }, 3, true},
    };
    // The object as the framework makes it, then the first band: 0, or -1
    // with the code in the last error (-2: no object).
    auto attempt = [](Record& r, TestImage& dst, TestImage& src) -> long {
        // A separate code, because the last error is checked below only when the entry point
        // itself failed.
        if (CreateEdgeFuncHandle(r.get()) == nullptr)
            return -2;
        return EdgeFuncStartEx(dst.rec(), src.rec(), r.get());
    };
    for (const ObjectCase& c : cases) {
        SCOPED_TRACE(c.what);
        TestImage src = Pattern(7, 5, c.spp, c.planar);
        // A first run without failures counts the allocations of making the object and starting a
        // page. The loop below then fails each one in turn, so a newly added allocation is covered
        // without changing the test.
        unsigned long before = IpAllocationsForTest();
        {
            Record r = c.record();
            TestImage dst = Blank(src, 5);
            ASSERT_EQ(attempt(r, dst, src), 0);
            ReleaseEdgeFuncHandle(r.get());
        }
        const long count = static_cast<long>(IpAllocationsForTest() - before);
        // At least two allocations are needed for the loop to reach past the first one.
        ASSERT_GT(count, 1);
        for (long n = 1; n <= count; ++n) {
            SCOPED_TRACE(n);
            Record r = c.record();
            TestImage dst = Blank(src, 5);
            const TestImage untouched = dst;
            // Armed only after the record, the destination and its copy exist, and switched off
            // right after the attempt, so that the failure strikes nothing but the code under
            // test.
            IpFailAllocationForTest(n);
            const long result = attempt(r, dst, src);
            IpFailAllocationForTest(0);
            EXPECT_NE(result, 0);
            if (result == -1) {
                EXPECT_EQ(IpGetLastError(), IP_ERROR_NOMEMORY);
            }
            EXPECT_EQ(std::memcmp(dst.pixels(), untouched.pixels(), dst.bytes()), 0);
            // The record must be releasable after a failure at any point, whether it holds an
            // object or not.
            ReleaseEdgeFuncHandle(r.get());
        }
    }
}

// The caller hands lLinesDone back between bands.  A count a band cannot be
// added to is refused before a line is written, and so is a last band
// whose count restarts the page so that a line is held after the band:
// the held line is counted when the destination is checked.
TEST(EdgeFuncRefused, CountsTheCallerSetsBetweenBands)
{
    const std::vector<ObjectCase> cases = {
        {"gray 3 x 3", [] { return Numbered(3, EDGE_KIND_GRAY); }, 1, false},
        {"gray 3 x 5", [] { return Numbered(1025, EDGE_KIND_GRAY); }, 1, false},
        {"pixel-order colour", [] { return Numbered(1, EDGE_KIND_PIXEL_COLOR); }, 3, false},
        {"planar colour", [] { return Numbered(3, EDGE_KIND_PLANAR_COLOR); }, 3, true},
    };
    for (const ObjectCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TestImage page = Pattern(7, 9, c.spp, c.planar);
        // A first band of three lines writes two and holds one.
        auto started = [&](TestImage& first) {
            // The returned record is in the middle of a page: its count is 3 and its object holds
            // the third line. The caller must finish or release it.
            Record r = Ready(c.record());
            first = Blank(page, 3);
            TestImage band = Band(page, 0, 3);
            EXPECT_EQ(EdgeFuncStartEx(first.rec(), band.rec(), r.get()), 0) << IpGetLastError();
            EXPECT_EQ(first.height(), 2);
            return r;
        };
        auto refused = [](long result, const TestImage& dst, const TestImage& before) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(IpGetLastError(), IP_ERROR_BADPARAM);
            // A call that writes also sets the destination's height, so an unchanged height
            // belongs to the proof that nothing was done.
            EXPECT_EQ(dst.height(), before.height());
            EXPECT_EQ(std::memcmp(dst.pixels(), before.pixels(), dst.bytes()), 0);
        };
        // The band has 4 lines. LONG_MAX - 3 is the smallest count that overflows when 4 is added,
        // and LONG_MAX - 4, used below, is the largest that still fits.
        for (long count : {LONG_MAX, LONG_MAX - 3}) {
            SCOPED_TRACE(count);
            TestImage first;
            Record r = started(first);
            TestImage band = Band(page, 3, 4);
            // Five lines are room for the band and the held line, so a short destination cannot be
            // the reason for refusal.
            TestImage dst = Blank(page, 5);
            const TestImage before = dst;
            r->lLinesDone = count;
            refused(EdgeFuncContEx(dst.rec(), band.rec(), r.get()), dst, before);
            refused(EdgeFuncFinishEx(dst.rec(), band.rec(), r.get()), dst, before);
            // Refusal must leave the record as it was, and the object too, since the same page
            // goes on below.
            EXPECT_EQ(r->lLinesDone, count);
            // A count that takes the band: the page goes on.
            r->lLinesDone = LONG_MAX - 4;
            EXPECT_EQ(EdgeFuncContEx(dst.rec(), band.rec(), r.get()), 0) << IpGetLastError();
            EXPECT_EQ(r->lLinesDone, LONG_MAX);
            ReleaseEdgeFuncHandle(r.get());
        }
        // An empty first band with the count 0 starts the page anew over
        // the buffers already made; a last band with the count 2 then says
        // the page runs, so its four lines put out five.
        auto restarted = [&] {
            TestImage first;
            Record r = started(first);
            TestImage none = Band(page, 3, 1);
            // The band is cut with one line so that it has real pixels, and only then declared
            // empty.
            none->lHeight = 0;
            r->lLinesDone = 0;
            EXPECT_EQ(EdgeFuncStartEx(first.rec(), none.rec(), r.get()), 0) << IpGetLastError();
            // The empty band left no line held and the count at 0. Setting 2 makes the next call
            // treat the page as running, although the object has taken no line since its restart.
            r->lLinesDone = 2;
            return r;
        };
        {
            Record r = restarted();
            TestImage band = Band(page, 3, 4);
            TestImage four = Blank(page, 4);
            const TestImage before = four;
            // A destination as high as the band is one line too short. The refusal must come
            // before any write and leave the object usable, because the next call finishes the
            // same page with five lines and thereby releases it.
            refused(EdgeFuncFinishEx(four.rec(), band.rec(), r.get()), four, before);
            TestImage five = Blank(page, 5);
            EXPECT_EQ(EdgeFuncFinishEx(five.rec(), band.rec(), r.get()), 0) << IpGetLastError();
        }
        {
            // The same through one record for source and destination.
            Record r = restarted();
            TestImage band = Band(page, 3, 4);
            const TestImage before = band;
            // One record cannot describe four source lines and five output lines, so this form has
            // no accepted variant. The page stays unfinished, and the object has to be released by
            // hand.
            refused(EdgeFuncFinishEx(band.rec(), band.rec(), r.get()), band, before);
            ReleaseEdgeFuncHandle(r.get());
        }
    }
}

} // namespace

} // namespace edge_func_test
