// Detector type 11 of the slant-and-size entry point: the record checks,
// the road to type 8 without a back image, and both sides of generated
// page pairs through the two-sided detector, in bands and as whole pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "QorIp/detect/DetectSlantAndSizeOneRadiate.h"
#include "vs/QorIp/SlantSizeKit.h"
#include "vs/support/SyntheticPage.h"

// A namespace of the file's own: test files share unity translation units.
namespace slanttype11 {

using qortest::slantsize::BandOf;
using qortest::slantsize::ImageOf;
using qortest::slantsize::kAllResults;

// One caller's type-11 record, released at the end of its scope.
struct Type11 {
    tagDETECTSLANTSIZEEX_ONERADIATE_DUPLEX rec{};
    Type11(bool back)
    {
        rec.front.head.cbsize = kDetectSlantSizeExOneRadiateDuplexSize;
        rec.front.head.detectorType = DETECTSLANTSIZEEX_TYPE_ONERADIATE_DUPLEX;
        rec.front.head.resultFlags = kAllResults;
        rec.front.radiateMode = 1;
        for (int i = 0; i < 4; ++i)
            rec.front.bandOption[i] = -1;
        rec.bBackImage = back ? 1 : 0;
    }
    ~Type11() { ReleaseSlantSizeExHandle(&rec.front.head); }
    Type11(const Type11&) = delete;
    Type11& operator=(const Type11&) = delete;

    long Run(long command, tagQORIMAGEINFO* image)
    {
        rec.front.head.command = command;
        return DetectSlantAndSizeEx(image, &rec.front.head);
    }
    // Command 0, both pages in bands (the back through pBackImage), 6; or 5
    // alone for bandLines 0.
    long Feed(tagQORIMAGEINFO& front, tagQORIMAGEINFO* back, long bandLines)
    {
        rec.pBackImage = back;
        if (bandLines == 0)
            return Run(DETECTSLANTSIZEEX_CMD_PAGE, &front);
        long rc = Run(DETECTSLANTSIZEEX_CMD_INIT, &front);
        tagQORIMAGEINFO b{};
        for (long y = 0; rc == 0 && y < front.lHeight; y += bandLines) {
            const long h = std::min(bandLines, front.lHeight - y);
            tagQORIMAGEINFO f = BandOf(front, y, h);
            if (back != nullptr) {
                b = BandOf(*back, y, h);
                rec.pBackImage = &b;
            }
            rc = Run(y == 0 ? DETECTSLANTSIZEEX_CMD_FIRST : DETECTSLANTSIZEEX_CMD_MID, &f);
        }
        rec.pBackImage = nullptr;
        if (rc == 0)
            rc = Run(DETECTSLANTSIZEEX_CMD_LAST, nullptr);
        return rc != 0 ? rc : Run(DETECTSLANTSIZEEX_CMD_RESULT, nullptr);
    }
};

TEST(SlantSizeType11, RecordMustReachPastItsFlagAndBeWholeWithIt)
{
    const qortest::SyntheticPage page = qortest::slantsize::BrightOnBlack(0);
    tagQORIMAGEINFO img = ImageOf(page);
    struct Case {
        const char* what;
        std::size_t size;
        bool flag;
        long rc;
    };
    const std::size_t flagEnd = kDetectSlantSizeExOneRadiateDuplexMinSize;
    const std::size_t full = kDetectSlantSizeExOneRadiateDuplexSize;
    const Case cases[] = {
        {"type 8's size", kDetectSlantSizeExOneRadiateSize, false, 87},
        {"up to the flag, flag clear", flagEnd, false, 0},
        {"up to the flag, flag set", flagEnd, true, 87},
        {"one word short, flag set", full - sizeof(long), true, 87},
        {"one word long, flag set", full + sizeof(long), true, 87},
        {"one word long, flag clear", full + sizeof(long), false, 0},
        {"full, flag set", full, true, 0},
    };
    for (const Case& c : cases) {
        // The record lies in a buffer of exactly its size, so a read or
        // write past it shows.
        std::vector<unsigned char> buf(c.size);
        Type11 t(c.flag);
        std::memcpy(buf.data(), &t.rec, std::min(c.size, sizeof t.rec));
        auto* head = reinterpret_cast<tagDETECTSLANTSIZEEXBASIC*>(buf.data());
        head->cbsize = c.size;
        head->command = DETECTSLANTSIZEEX_CMD_INIT;
        const std::vector<unsigned char> before = buf;
        EXPECT_EQ(DetectSlantAndSizeEx(&img, head), c.rc) << c.what;
        if (c.rc == 87) {
            // Nothing written but the detector's handle.
            void* const handle = head->handle;
            head->handle = nullptr;
            EXPECT_EQ(std::memcmp(buf.data(), before.data(), buf.size()), 0) << c.what;
            head->handle = handle;
        } else if (!c.flag) {
            EXPECT_EQ(head->cbsize, kDetectSlantSizeExOneRadiateSize) << c.what;
        }
        ReleaseSlantSizeExHandle(head);
    }
    EXPECT_EQ(DetectSlantAndSizeEx(&img, nullptr), 87);
}

TEST(SlantSizeType11, WithoutABackImageItIsType8)
{
    const qortest::SyntheticPage page = qortest::slantsize::BrightOnBlack(2);
    tagQORIMAGEINFO img = ImageOf(page);
    Type11 t(false);
    ASSERT_EQ(t.Feed(img, nullptr, 100), 0);
    EXPECT_EQ(t.rec.front.head.cbsize, kDetectSlantSizeExOneRadiateSize);
    EXPECT_NEAR(qortest::slantsize::BandSlantDegrees(t.rec.front.head.slantVector, 300, 300), 2, 0.3);
    // The type-8 rules hold after the size was rewritten.
    Type11 bad(false);
    bad.rec.front.radiateMode = 3;
    EXPECT_EQ(bad.Run(DETECTSLANTSIZEEX_CMD_INIT, &img), 120);
}

qortest::DuplexPages Pair(double angle)
{
    qortest::PageSpec spec;
    spec.xdpi = spec.ydpi = 150;
    spec.paper = qortest::Sheet{100, 140, angle, -1, -1};
    spec.text = false;
    spec.noise = 2;
    // The front shows the shadow inside its leading edge, the back before
    // its trailing edge.
    spec.shadow = qortest::ShadowSide::Leading;
    return qortest::DrawDuplex(spec, 0);
}

double Mm(double px, long dpi) { return px * 25.4 / static_cast<double>(dpi); }

// The side's corners against the sheet's corners, each nearest one.
void ExpectSide(const tagDETECTSLANTSIZEEXBASIC& r, const qortest::SyntheticPage& page, double angle,
                const std::string& what)
{
    const Qor::tagPOINT got[4] = {r.leftTop, r.rightTop, r.leftBottom, r.rightBottom};
    for (const Qor::tagPOINT& p : got) {
        double best = 1e9;
        for (const auto& c : page.paper.corner)
            best = std::min(best, std::hypot(Mm(p.x - c[0], page.xdpi), Mm(p.y - c[1], page.ydpi)));
        EXPECT_LT(best, 2.0) << what << " " << p.x << "," << p.y;
    }
    const Qor::tagPOINT s = r.slantVector;
    const double t = std::atan2(s.y, s.x) * 180 / 3.14159265358979323846;
    EXPECT_NEAR(t > 45 ? t - 90 : t, angle, 0.3) << what << " slant " << s.x << "," << s.y;
}

TEST(SlantSizeType11, BothSidesOfGeneratedPairs)
{
    for (double angle : {0.0, 1.5, -2.0}) {
        for (long bandLines : {0L, 37L}) {
            const qortest::DuplexPages pages = Pair(angle);
            tagQORIMAGEINFO front = ImageOf(pages.front), back = ImageOf(pages.back);
            Type11 t(true);
            const std::string what = "angle " + std::to_string(angle) + " bands " + std::to_string(bandLines);
            ASSERT_EQ(t.Feed(front, &back, bandLines), 0) << what;
            ExpectSide(t.rec.front.head, pages.front, angle, what + " front");
            // The back is mirrored: its sheet turns the other way.
            ExpectSide(t.rec.back, pages.back, -angle, what + " back");
        }
    }
}

// Radiate modes 0 and 1 select the same two-sided detector: one drawn pair
// gives both sides' rectangles, corners and slants alike in either mode.
TEST(SlantSizeType11, RadiateModesZeroAndOneAgree)
{
    const double angle = 1.5;
    const qortest::DuplexPages pages = Pair(angle);
    tagQORIMAGEINFO front = ImageOf(pages.front), back = ImageOf(pages.back);
    Type11 one(true), zero(true);
    zero.rec.front.radiateMode = 0;
    ASSERT_EQ(one.Feed(front, &back, 0), 0);
    ASSERT_EQ(zero.Feed(front, &back, 0), 0);
    ExpectSide(zero.rec.front.head, pages.front, angle, "mode 0 front");
    ExpectSide(zero.rec.back, pages.back, -angle, "mode 0 back");
    const auto same = [](const tagDETECTSLANTSIZEEXBASIC& a, const tagDETECTSLANTSIZEEXBASIC& b,
                         const std::string& what) {
        const auto pt = [](const Qor::tagPOINT& p) { return std::to_string(p.x) + "," + std::to_string(p.y); };
        const auto sz = [](const Qor::tagSIZE& p) { return std::to_string(p.cx) + "," + std::to_string(p.cy); };
        EXPECT_EQ(sz(a.rectXY), sz(b.rectXY)) << what;
        EXPECT_EQ(sz(a.rectSize), sz(b.rectSize)) << what;
        EXPECT_EQ(pt(a.leftTop), pt(b.leftTop)) << what;
        EXPECT_EQ(pt(a.rightTop), pt(b.rightTop)) << what;
        EXPECT_EQ(pt(a.leftBottom), pt(b.leftBottom)) << what;
        EXPECT_EQ(pt(a.rightBottom), pt(b.rightBottom)) << what;
        EXPECT_EQ(pt(a.slantVector), pt(b.slantVector)) << what;
    };
    same(zero.rec.front.head, one.rec.front.head, "front");
    same(zero.rec.back, one.rec.back, "back");
}

TEST(SlantSizeType11, CodesOfTheTwoSidedDetector)
{
    const qortest::DuplexPages pages = Pair(0);
    tagQORIMAGEINFO front = ImageOf(pages.front), back = ImageOf(pages.back);
    {
        // No resolutions at preparation: 0x80000003 maps to 8.
        Type11 t(true);
        EXPECT_EQ(t.Run(DETECTSLANTSIZEEX_CMD_INIT, nullptr), 8);
    }
    {
        // A back band of another width: mapped to 8.
        Type11 t(true);
        ASSERT_EQ(t.Run(DETECTSLANTSIZEEX_CMD_INIT, &front), 0);
        tagQORIMAGEINFO f = BandOf(front, 0, 20), b = BandOf(back, 0, 20);
        b.lWidth -= 1;
        t.rec.pBackImage = &b;
        EXPECT_EQ(t.Run(DETECTSLANTSIZEEX_CMD_FIRST, &f), 8);
        // A last step with only one side: 13, which the caller sees as 0.
        t.rec.pBackImage = nullptr;
        EXPECT_EQ(t.Run(DETECTSLANTSIZEEX_CMD_LAST, &f), 0);
    }
    {
        // The record shrunk after the preparation: 87 for every later step.
        Type11 t(true);
        ASSERT_EQ(t.Run(DETECTSLANTSIZEEX_CMD_INIT, &front), 0);
        t.rec.front.head.cbsize -= sizeof(long);
        EXPECT_EQ(t.Run(DETECTSLANTSIZEEX_CMD_RESULT, nullptr), 87);
        t.rec.front.head.cbsize += sizeof(long);
    }
    {
        // A 1 x 1 pair.
        unsigned char f1 = 200, b1 = 200;
        tagQORIMAGEINFO tf = front, tb = back;
        tf.lpImage = &f1;
        tb.lpImage = &b1;
        tf.lWidth = tf.lHeight = tf.lSync = tb.lWidth = tb.lHeight = tb.lSync = 1;
        Type11 t(true);
        EXPECT_EQ(t.Feed(tf, &tb, 0), 0);
    }
}

} // namespace slanttype11
