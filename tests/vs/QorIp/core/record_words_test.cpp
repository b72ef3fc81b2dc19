// Lengths, margins and resolutions of callers' records are any words.  A
// word whose products leave a long must act as a word far beyond every page
// that still fits one: both name a length no image has.  Each case runs an
// entry point with the overflowing word and with 2^40 and compares what it
// reports and writes (the sanitizers of the test build see any overflow).
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "QorIp/QorIp.h"
#include "QorIp/classify/DetectResolution.h"
#include "vs/support/BinaryPages.h"
#include "vs/support/IpImage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace record_words_test {

using qortest::SizedRecord;
using qortest::TestImage;

constexpr long kFar = 1L << 40;

// A 64 x 24 gray page: white paper with a dark block and a dark right margin.
TestImage Page()
{
    TestImage page(64, 24, 8, 1, 0, 0, 230);
    for (long y = 6; y < 18; ++y)
        for (long x = 10; x < 40; ++x)
            page.Set(x, y, 20);
    for (long y = 0; y < 24; ++y)
        for (long x = 56; x < 64; ++x)
            page.Set(x, y, 10);
    page->lXResolution = page->lYResolution = 300;
    return page;
}

std::string Bytes(const TestImage& page)
{
    return std::string(reinterpret_cast<const char*>(page.pixels()), page.bytes());
}

std::string LineWidthWith(long minLength, long xres)
{
    TestImage page = Page();
    page->lXResolution = xres;
    SizedRecord<tagDETWAKUINFO> info;
    info->lMinLengthX = minLength;
    info->lMinLengthY = minLength;
    const Qor::tagRECT* r = DetectLineWidth(page.rec(), info.get());
    std::ostringstream out;
    out << (r != nullptr) << " " << info->rcResult.left << " " << info->rcResult.right << " " << IpGetLastError();
    return out.str();
}

std::string OutlineWith(long minLength, long xres)
{
    TestImage page = qortest::RandomBinary(48, 16, 7, 40);
    page->lXResolution = page->lYResolution = xres;
    SizedRecord<tagDETOUTLINEINFO> info;
    info->lMinLengthX = minLength;
    std::ostringstream out;
    out << DetectOutlineBin(page.rec(), info.get()) << " " << IpGetLastError() << " " << info->lLeftCount << " "
        << info->lRightCount;
    ReleaseOutline(info.get());
    return out.str();
}

std::string MaskWith(long xres)
{
    TestImage page = Page();
    page->lXResolution = xres;
    SizedRecord<tagDETOUTLINEINFO> info;
    info->lMargin = -500;
    std::ostringstream out;
    out << ImageMask(page.rec(), info.get()) << " " << IpGetLastError() << " " << Bytes(page);
    ReleaseOutline(info.get());
    return out.str();
}

std::string ShadowWith(long yres)
{
    TestImage page = Page();
    page->lYResolution = yres;
    SizedRecord<tagREMOVE_SHADOW_INFO> info;
    info->bFront = 1;
    info->lEdgeLine = 6;
    std::ostringstream out;
    out << RemoveShadow(page.rec(), info.get()) << " " << Bytes(page);
    return out.str();
}

std::string TextSlantWith(long limit)
{
    TestImage page = qortest::RandomBinary(64, 32, 3, 30);
    page->lXResolution = page->lYResolution = 600;
    SizedRecord<tagDETECTTEXTSLANTINFO> info;
    info->lLimitResolution = limit;
    std::ostringstream out;
    out << DetectTextSlant(page.rec(), info.get()) << " " << info->angle;
    return out.str();
}

std::string ResolutionWith(long unitMm)
{
    TestImage page = Page();
    SizedRecord<tagDETECT_RESOLUTION_INFO> info;
    info->ulCommand = DETECTRES_ONESHOT;
    info->lWidth = page.width();
    info->lHeight = page.height();
    info->lXResolution = info->lYResolution = 300;
    info->lUnitSize = unitMm;
    std::ostringstream out;
    out << DetectResolution(page.rec(), info.get()) << " " << info->lResolution << " " << info->ulEdgeCountV << " "
        << info->ulEdgeCountS;
    return out.str();
}

TEST(RecordWords, OverflowingWordsActAsWordsBeyondEveryPage)
{
    struct Case {
        const char* what;
        std::function<std::string(long)> run;
        long overflowing;
    };
    const std::vector<Case> cases = {
        {"line width: minimum length", [](long w) { return LineWidthWith(w, 300); }, LONG_MAX / 3},
        {"line width: resolution", [](long w) { return LineWidthWith(0, w); }, LONG_MAX},
        {"outline: minimum length", [](long w) { return OutlineWith(w, 300); }, LONG_MAX / 50},
        {"outline: resolution", [](long w) { return OutlineWith(0, w); }, LONG_MAX / 7},
        {"mask: resolution", [](long w) { return MaskWith(w); }, LONG_MAX / 7},
        {"shadow: resolution", [](long w) { return ShadowWith(w); }, LONG_MAX / 2},
        {"text slant: limit", [](long w) { return TextSlantWith(w); }, LONG_MAX},
        {"resolution: unit size", [](long w) { return ResolutionWith(w); }, LONG_MAX / 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.run(kFar), c.run(c.overflowing)) << c.what;
}

} // namespace record_words_test
