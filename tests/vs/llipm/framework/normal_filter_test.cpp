// The generic chain: its order and conditions, the chain records of every
// version (read exactly to their size words), the settings that contradict
// each other, the gamma kind, edge coefficients, turn angle, 4-bit packing,
// the folio operations and the one-shots.  Expected values come from the
// step tables by hand; the gamma values are those worked out for the gamma
// filter's own tests.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "QorIp/core/QorLogger.h"
#include "llipm/filters/EmphasisEdge.h"
#include "llipm/filters/GRC.h"
#include "llipm/filters/GrayToBinary.h"
#include "support/TempRoot.h"
#include "vs/support/FilterTestKit.h"
#include "vs/support/TestChain.h"

using Qor::IMG_ORDER_PIXEL;
using Qor::QorLogger;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;
using qortest::TestChain;

// A namespace of the file's own: it builds in one unit with other tests.
namespace normal_filter_test {

using filterkit::Bytes;
using filterkit::Data;
using filterkit::Info;
using filterkit::Make;
using Strings = std::vector<std::string>;

// Brightness and contrast for curves that the filter builds itself. Being nonzero, the brightness
// keeps the record from counting as downloaded tables. The curve is still no identity: on gray
// output it sends level 10 to 14 and level 64 to 111.
constexpr unsigned char kNeutral = 128;

// The other fields stay 0. The tests steer the chain by these two numbers alone: Output(8, 3) asks
// for colour, Output(8, 1) for gray, Output(4, 1) for packed gray and Output(1, 1) for black and
// white.
tagIMAGEINFO Output(long bps, long spp)
{
    tagIMAGEINFO out{};
    out.ulSize = sizeof(tagIMAGEINFO);
    out.lBps = bps;
    out.lSpp = spp;
    return out;
}

// With null pointers and zero flags every optional step is off, so a test turns on just the fields
// it is about. Simplex and Duplex overwrite ulSize in their own copies; Chain keeps it as set
// here.
tagNORMALFILTERINFO Settings()
{
    tagNORMALFILTERINFO s{};
    s.ulSize = kNormalFilterInfoV5;
    return s;
}

// Copied byte by byte because a byte vector promises no alignment for a 32-bit word. The vector
// must already hold at + 4 bytes, since nothing here makes it grow.
void PutWord(std::vector<unsigned char>& r, std::size_t at, uint32_t word) { std::memcpy(&r[at], &word, sizeof word); }

// A one-side chain record of exactly its size (so that a read past it is
// caught), the settings cut to version v and carrying settingsSize.
std::vector<unsigned char> Simplex(uint32_t v, tagNORMALFILTERINFO s, tagIMAGEINFO out, uint32_t settingsSize)
{
    // The vector starts as zeros, so bytes that none of the copies below reaches read as 0.
    std::vector<unsigned char> r(NormalFilterSimplexSize(v));
    PutWord(r, 0, static_cast<uint32_t>(r.size()));
    std::memcpy(&r[offsetof(tagNORMALFILTERSIMPLEXINFO, output_image)], &out, sizeof out);
    // s came by value, so the caller's record keeps its own size. settingsSize may differ from v
    // on purpose, which is how the refusal tests make an outer size and an inner size that
    // disagree.
    s.ulSize = settingsSize;
    // Only the first v bytes go in, which cuts off the fields that later versions appended. v must
    // not exceed sizeof s, or the copy would read past the settings.
    std::memcpy(&r[kNormalFilterChainHeader], &s, v);
    return r;
}

// A two-side chain record of exactly its size for settings of version v.
std::vector<unsigned char> Duplex(uint32_t v, tagNORMALFILTERINFO front, tagNORMALFILTERINFO back, uint8_t folio,
                                  tagIMAGEINFO out, uint32_t frontSize, uint32_t backSize)
{
    // As in Simplex, the heap block ends with the record, so a reader that takes a short version
    // for the full structure runs off the end where a memory checker can see it.
    std::vector<unsigned char> r(NormalFilterDuplexSize(v));
    PutWord(r, 0, static_cast<uint32_t>(r.size()));
    std::memcpy(&r[offsetof(tagNORMALFILTERDUPLEXINFO, output_image)], &out, sizeof out);
    front.ulSize = frontSize;
    back.ulSize = backSize;
    std::memcpy(&r[kNormalFilterChainHeader], &front, v);
    std::memcpy(&r[kNormalFilterChainHeader + v], &back, v);
    // The folio byte follows both settings, so its place moves with the version: header + 2 v. The
    // offset of bFolio in the structure would fit only settings of the full size.
    r[kNormalFilterChainHeader + 2 * v] = folio;
    return r;
}

// The full-size two-side record as a plain structure, for tests that are not about versions. The
// pointers inside the settings are copied as they are and the chain keeps them after setInfo, so
// the records they point to must outlive every exec call made with them.
tagNORMALFILTERDUPLEXINFO Chain(const tagNORMALFILTERINFO& front, const tagNORMALFILTERINFO& back, tagIMAGEINFO out,
                                uint8_t folio = 0)
{
    tagNORMALFILTERDUPLEXINFO r{};
    // setInfo gets a bare pointer, so this word is what tells it whether one or two sides follow
    // and of which version.
    r.ulSize = sizeof r;
    r.output_image = out;
    r.normal_filter_info_front = front;
    r.normal_filter_info_back = back;
    r.bFolio = folio;
    return r;
}

// Looks at every byte, padding included, so it proves that a whole structure was cleared and not
// just the fields a test happens to name. For n = 0 the answer is true.
bool AllZero(const void* p, std::size_t n)
{
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i)
        if (b[i] != 0)
            return false;
    return true;
}

// A w x h gray page whose pixel (x, y) is 10 y + x.
void Counting(CImg& img, long w, long h)
{
    // A 4 x 2 page holds 0 1 2 3 / 10 11 12 13. Values repeat once w exceeds 10 and wrap once 10 y
    // + x passes 255, so the tests keep these pages small.
    Bytes data;
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            data.push_back(static_cast<unsigned char>(10 * y + x));
    Make(img, w, h, 8, 1, IMG_ORDER_PIXEL, data);
}

// A brightness of 0 makes the filter use the table as it stands, so fill then becomes the output
// for every level. With a nonzero brightness the filter builds its curve into the table and the
// fill is only a marker for bytes not yet written.
tagGRCINFO GammaRecord(unsigned char brightness, unsigned char contrast, unsigned char fill = 0)
{
    tagGRCINFO g{};
    g.ulSize = sizeof g;
    g.ucBrightness = brightness;
    g.ucContrast = contrast;
    std::memset(g.table, fill, sizeof g.table);
    return g;
}

// Every test in a private root: a chain opens /tmp/LLiPm.log when it exists.
class NormalFilterTest : public testing::Test {
protected:
    // Made before each test body and torn down after it, so chains local to a test close their log
    // before the directory goes away. root(path) names the file inside this private tree.
    qortest::TempRoot root;
};

// ---------------------------------------------------------------- order

TEST_F(NormalFilterTest, OneSideChainRunsItsStepsInOrderAndStopsAtTheFirstFailure)
{
    // These are the names TestChain records: bare on the front side, with "/back" added on the
    // back side. GRC must come before EmphasisEdge and GrayToBinary, and TextImageDirection before
    // Rotate90x, which uses the angle found there.
    const Strings order = {"DetectColorOrGray",
                           "ResolutionConvertNormal",
                           "ResolutionConvertWithReduceMoire",
                           "EraseBackPage",
                           "DropOutColor",
                           "EmphasisColor",
                           "ColorToGray",
                           "GRC",
                           "EmphasisEdge",
                           "SkewCorrection",
                           "AutoSize",
                           "TextImageDirection",
                           "Rotate90x",
                           "IsBlankPage",
                           "GrayToBinary",
                           "Inverse"};
    TestChain chain;
    CImg page;
    Counting(page, 4, 2);
    // No setInfo comes first. The calls are recorded whether or not any setting turns the step on,
    // so this run checks the order alone.
    EXPECT_EQ(RTN_OK, chain.execNormalFilter(page, SIDE_FRONT, IMAGE_STATE_PAGE));
    EXPECT_EQ(order, chain.calls);

    // The first step, GRC, Rotate90x and the last step, so that stopping is checked at both ends
    // and inside the chain.
    for (size_t stop : {size_t(0), size_t(7), size_t(12), order.size() - 1}) {
        TestChain failing;
        // The answer is looked up by the bare step name even though the run below is on the back
        // side.
        failing.answers[order[stop]] = RTN_NOMEM;
        EXPECT_EQ(RTN_NOMEM, failing.execNormalFilter(page, SIDE_BACK, IMAGE_STATE_PAGE));
        // The failing step is itself recorded and nothing after it is: stop = 7 leaves eight
        // calls, the last being "GRC/back". The assertion also makes sure that back() is not
        // called on an empty list.
        ASSERT_EQ(stop + 1, failing.calls.size()) << order[stop];
        EXPECT_EQ(order[stop] + "/back", failing.calls.back());
    }
}

// The chain as it is, placeholders and all.
class BareChain : public CNormalFilter {
public:
    // Only the name and the IP entry points are supplied here, so every exec step that runs is the
    // one CNormalFilter itself brings.
    const char* getName() const override { return "BareChain"; }
    RTN IP(CImg&) override { return RTN_NOSPT; }
    RTN IPFirst(CImg&) override { return RTN_NOSPT; }
    RTN IPMiddle(CImg&) override { return RTN_NOSPT; }
    RTN IPLast(CImg&) override { return RTN_NOSPT; }
};

// DetectColorOrGray is first in the order and is a placeholder, so a bare chain ends there with
// RTN_NOSPT and the pixels stay untouched.
TEST_F(NormalFilterTest, AloneTheChainStopsAtItsFirstPlaceholder)
{
    BareChain chain;
    CImg page;
    Counting(page, 4, 2);
    const Bytes before = Data(page);
    EXPECT_EQ(RTN_NOSPT, chain.execNormalFilter(page, SIDE_FRONT, IMAGE_STATE_PAGE));
    // Each placeholder is called directly, as a full run would never get beyond the first. A
    // usable chain has to override all five, since the run stops at any answer other than success.
    for (auto step : {&CNormalFilter::execDetectColorOrGray, &CNormalFilter::execResolutionConvertNormal,
                      &CNormalFilter::execResolutionConvertWithReduceMoire, &CNormalFilter::execSkewCorrection,
                      &CNormalFilter::execAutoSize})
        EXPECT_EQ(RTN_NOSPT, (chain.*step)(page, SIDE_FRONT, IMAGE_STATE_PAGE));
    // The two-image form goes through the same placeholder and ends with the same answer, here
    // with an empty back image.
    CImg back;
    EXPECT_EQ(RTN_NOSPT, chain.execNormalFilter(page, back, IMAGE_STATE_PAGE));
    EXPECT_EQ(before, Data(page));
}

// One chain is given three records in turn, each setInfo replacing the settings before it.
// hasFilter() tells whether a step was skipped by its settings or got as far as making its filter.
TEST_F(NormalFilterTest, StepsRunOnlyWhenTheirSettingsAskForThem)
{
    // Every step off: the page comes back as it went in, no filter made.
    TestChain chain;
    tagNORMALFILTERDUPLEXINFO record = Chain(Settings(), Settings(), Output(8, 1));
    CImg none;
    CImg colour;
    Make(colour, 3, 2, 8, 3, IMG_ORDER_PIXEL, {10, 20, 30});
    const Bytes before = Data(colour);
    // Colour to gray needs a gray output; here the output is colour.
    record.output_image = Output(8, 3);
    ASSERT_EQ(RTN_OK, chain.setInfo(none, &record));
    EXPECT_EQ(RTN_OK, chain.execNormalFilter(colour, SIDE_FRONT, IMAGE_STATE_PAGE));
    EXPECT_EQ(before, Data(colour));
    EXPECT_FALSE(chain.m_colorToGray[0].hasFilter());

    // A gray output turns the colour page gray: (299 r + 587 g + 114 b) / 1000.
    record.output_image = Output(8, 1);
    // The chain works from its own copy of the record, so the changed output has no effect until
    // setInfo is called again.
    ASSERT_EQ(RTN_OK, chain.setInfo(none, &record));
    EXPECT_EQ(RTN_OK, chain.execColorToGray(colour, SIDE_FRONT, IMAGE_STATE_PAGE));
    // 18150 / 1000 is cut to 18. The 3 x 2 pixels now take one byte each where they took three,
    // hence six bytes.
    EXPECT_EQ(Bytes(6, 18), Data(colour)); // (2990 + 11740 + 3420) / 1000
    // ... and a gray page stays as it is.
    EXPECT_EQ(RTN_OK, chain.execColorToGray(colour, SIDE_FRONT, IMAGE_STATE_PAGE));
    EXPECT_EQ(Bytes(6, 18), Data(colour));

    // Inverse on the back only.
    tagNORMALFILTERINFO back = Settings();
    back.bInverse = 1;
    record = Chain(Settings(), back, Output(8, 1));
    ASSERT_EQ(RTN_OK, chain.setInfo(none, &record));
    CImg gray;
    Make(gray, 2, 1, 8, 1, IMG_ORDER_PIXEL, {0x0F, 0xF0});
    EXPECT_EQ(RTN_OK, chain.execInverse(gray, SIDE_FRONT, IMAGE_STATE_PAGE));
    EXPECT_EQ(Bytes({0x0F, 0xF0}), Data(gray));
    EXPECT_EQ(RTN_OK, chain.execInverse(gray, SIDE_BACK, IMAGE_STATE_PAGE));
    // Each sample v becomes 255 - v, so 0x0F and 0xF0 change places.
    EXPECT_EQ(Bytes({0xF0, 0x0F}), Data(gray));
    // Controllers are kept per side, index 0 for the front and 1 for the back, and a filter
    // appears in one only when its step really runs.
    EXPECT_FALSE(chain.m_inverse[0].hasFilter());
    EXPECT_TRUE(chain.m_inverse[1].hasFilter());

    // A side that is neither front nor back is refused.
    EXPECT_EQ(RTN_PAR, chain.execInverse(gray, static_cast<tagSIDE>(2), IMAGE_STATE_PAGE));
    // 2 tests the upper bound and -1 the lower. The side picks an entry of two-element arrays, so
    // the check has to come before the lookup, in the core form as well as in the exec form.
    EXPECT_EQ(RTN_PAR, chain.coreInverse(gray, static_cast<tagSIDE>(-1), IMAGE_STATE_PAGE));
}

// ---------------------------------------------------------------- setInfo

TEST_F(NormalFilterTest, OneSideRecordsOfEveryVersion)
{
    // These two records are never run; only their addresses are compared, to see whether the
    // pointer fields survived the reading.
    tagEPUBFILTERINFO epub{kEPubFilterInfoSize, 1};
    tagBINIPFILTERINFO binip{kBinIPFilterInfoSize, 1};
    tagNORMALFILTERINFO s = Settings();
    // bInverse exists in every version. Each of the four fields set after it first appears in one
    // later version, so together they show exactly where the reading stopped.
    s.bInverse = 1;
    s.bColorSaturation = 1;
    s.pEPubFilterInfo = &epub;
    s.ulGRCOption = 1;
    s.pBinIPFilterInfo = &binip;
    for (uint32_t v : kNormalFilterInfoVersions) {
        SCOPED_TRACE(v);
        TestChain chain;
        CImg none;
        // The size inside the settings agrees with the one the record's own size stands for;
        // setInfo refuses the record otherwise.
        std::vector<unsigned char> r = Simplex(v, s, Output(8, 1), v);
        ASSERT_EQ(RTN_OK, chain.setInfo(none, r.data()));
        const tagNORMALFILTERDUPLEXINFO& stored = chain.m_chainInfo;
        // Whatever the caller passes, the chain stores the full two-side form. A one-side record
        // is widened to it with the back settings and the folio flag at 0, so later steps need
        // only one layout.
        EXPECT_EQ(sizeof(tagNORMALFILTERDUPLEXINFO), stored.ulSize);
        EXPECT_EQ(1, stored.output_image.lSpp);
        const tagNORMALFILTERINFO& f = stored.normal_filter_info_front;
        // The settings keep the caller's size word even though the space they are stored in is
        // that of the largest version.
        EXPECT_EQ(v, f.ulSize);
        EXPECT_EQ(1, f.bInverse);
        // The fields of larger versions read as 0.
        EXPECT_EQ(v >= kNormalFilterInfoV2 ? 1u : 0u, f.bColorSaturation);
        EXPECT_EQ(v >= kNormalFilterInfoV3 ? &epub : nullptr, f.pEPubFilterInfo);
        EXPECT_EQ(v >= kNormalFilterInfoV4 ? 1u : 0u, f.ulGRCOption);
        EXPECT_EQ(v >= kNormalFilterInfoV5 ? &binip : nullptr, f.pBinIPFilterInfo);
        EXPECT_TRUE(AllZero(&stored.normal_filter_info_back, sizeof stored.normal_filter_info_back));
        EXPECT_EQ(0, stored.bFolio);
    }
}

// Front and back carry different flags, so settings read from the wrong place are noticed: the
// back begins at header + v, not at the offset it has in the full structure.
TEST_F(NormalFilterTest, TwoSideRecordsOfEveryVersionAreReadByTheirVersion)
{
    tagNORMALFILTERINFO front = Settings();
    front.bInverse = 1;
    tagNORMALFILTERINFO back = Settings();
    back.bAutoSize = 1;
    back.bDetectResolution = 1;
    for (uint32_t v : kNormalFilterInfoVersions) {
        SCOPED_TRACE(v);
        TestChain chain;
        CImg none;
        std::vector<unsigned char> r = Duplex(v, front, back, 1, Output(8, 1), v, v);
        ASSERT_EQ(RTN_OK, chain.setInfo(none, r.data()));
        const tagNORMALFILTERDUPLEXINFO& stored = chain.m_chainInfo;
        EXPECT_EQ(sizeof(tagNORMALFILTERDUPLEXINFO), stored.ulSize);
        EXPECT_EQ(1, stored.normal_filter_info_front.bInverse);
        EXPECT_EQ(0, stored.normal_filter_info_front.bAutoSize);
        EXPECT_EQ(1, stored.normal_filter_info_back.bAutoSize);
        EXPECT_EQ(0, stored.normal_filter_info_back.bInverse);
        // bDetectResolution came with the second version, so a back side of the first version must
        // show 0 here and not a byte of whatever follows it in the record.
        EXPECT_EQ(v >= kNormalFilterInfoV2 ? 1u : 0u, stored.normal_filter_info_back.bDetectResolution);
        EXPECT_EQ(1, stored.bFolio);
    }
}

TEST_F(NormalFilterTest, RefusedRecordsLeaveEveryStepOff)
{
    const uint32_t v1 = kNormalFilterInfoV1;
    const uint32_t v5 = kNormalFilterInfoV5;
    struct Case {
        const char* name;
        std::vector<unsigned char> record;
    };
    // A record is accepted only if the size inside each of its settings is the one its outer size
    // implies. The last two cases hold 100 and 0 as a little-endian size word and nothing more, so
    // the refusal must come before anything beyond these four bytes is read.
    const Case cases[] = {
        // Settings that claim more than the record holds are not read past it.
        {"one side, larger settings", Simplex(v1, Settings(), Output(8, 1), v5)},
        {"one side, smaller settings", Simplex(v5, Settings(), Output(8, 1), v1)},
        {"one side, settings size 0", Simplex(v1, Settings(), Output(8, 1), 0)},
        {"two sides, larger settings", Duplex(v1, Settings(), Settings(), 0, Output(8, 1), v5, v5)},
        {"two sides, back size 0", Duplex(v5, Settings(), Settings(), 0, Output(8, 1), v5, 0)},
        {"two sides, front of another version", Duplex(v5, Settings(), Settings(), 0, Output(8, 1), v1, v5)},
        {"no version", std::vector<unsigned char>{100, 0, 0, 0}},
        {"size 0", std::vector<unsigned char>{0, 0, 0, 0}},
    };
    // Both sides and the folio flag are on in the record set first, so the check for zeros below
    // can pass only if the refusal really cleared it.
    tagNORMALFILTERINFO on = Settings();
    on.bInverse = 1;
    tagNORMALFILTERDUPLEXINFO good = Chain(on, on, Output(8, 1), 1);
    CImg none;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestChain chain;
        ASSERT_EQ(RTN_OK, chain.setInfo(none, &good));
        // c is const, so the chain gets a copy to which it may have a writable pointer. The copy
        // has the same exact length, which keeps reads past the end detectable.
        std::vector<unsigned char> r = c.record;
        EXPECT_EQ(RTN_PAR, chain.setInfo(none, r.data()));
        // After a refusal no step may go on with the previous page's settings, so the stored
        // record is wiped rather than kept.
        EXPECT_TRUE(AllZero(&chain.m_chainInfo, sizeof chain.m_chainInfo));
    }

    // A null record changes nothing.
    TestChain chain;
    ASSERT_EQ(RTN_OK, chain.setInfo(none, &good));
    EXPECT_EQ(RTN_PAR, chain.setInfo(none, nullptr));
    EXPECT_EQ(0, std::memcmp(&good, &chain.m_chainInfo, sizeof good));
    // The band forms are setInfo too.
    EXPECT_EQ(RTN_PAR, chain.setInfoFirst(none, nullptr));
    EXPECT_EQ(RTN_PAR, chain.setInfoMiddle(none, nullptr));
    // The outer size is right and the size inside the settings is 0, so the refusal comes from the
    // inner check.
    std::vector<unsigned char> bad = Simplex(kNormalFilterInfoV1, on, Output(8, 1), 0);
    EXPECT_EQ(RTN_PAR, chain.setInfoLast(none, bad.data()));
}

// kMethodAdaptRegion does not go with erasing the back page, nor with a gamma curve that has a
// brightness, unless for the curve a colour decision is asked for too. Either clash gives RTN_SEQ.
// Other methods, or no binarisation at all, accept both.
TEST_F(NormalFilterTest, ContradictingSettings)
{
    tagGRAYTOBINARYINFO method8{kGrayToBinarySettingSize, CGrayToBinary::kMethodAdaptRegion, 128, 0};
    tagGRAYTOBINARYINFO method0{kGrayToBinarySettingSize, 0, 128, 0};
    tagERASEBACKPAGEINFO erase{kEraseBackPageInfoSize, 1, 200};
    tagGRCINFO curve = GammaRecord(10, 20);
    // With brightness 0 the record counts as downloaded tables, which the method accepts, although
    // a contrast is given.
    tagGRCINFO noBrightness = GammaRecord(0, 20);
    // Only the address matters: setInfo asks whether the pointer is set, and no step runs in this
    // test.
    int detect = 0;
    struct Case {
        const char* name;
        tagGRAYTOBINARYINFO* g2b;
        tagERASEBACKPAGEINFO* erase;
        tagGRCINFO* grc;
        void* detect;
        RTN expected;
    };
    const Case cases[] = {
        {"method 8 with erase", &method8, &erase, nullptr, nullptr, RTN_SEQ},
        {"method 8 with erase and colour decision", &method8, &erase, nullptr, &detect, RTN_SEQ},
        {"method 8 with a curve", &method8, nullptr, &curve, nullptr, RTN_SEQ},
        {"method 8 with a curve and colour decision", &method8, nullptr, &curve, &detect, RTN_OK},
        {"method 8 with downloaded tables", &method8, nullptr, &noBrightness, nullptr, RTN_OK},
        {"method 0 with erase and a curve", &method0, &erase, &curve, nullptr, RTN_OK},
        {"no binarisation", nullptr, &erase, &curve, nullptr, RTN_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tagNORMALFILTERINFO s = Settings();
        s.pGrayToBinaryInfo = c.g2b;
        s.pEraseBackPageInfo = c.erase;
        s.pGRCInfo = c.grc;
        s.pDetectColorOrGrayInfo = c.detect;
        CImg none;
        // The clash is looked for on each side by itself, so the other side is left with every
        // step off.
        for (int backSide = 0; backSide < 2; ++backSide) {
            TestChain chain;
            tagNORMALFILTERDUPLEXINFO r =
                backSide ? Chain(Settings(), s, Output(8, 1)) : Chain(s, Settings(), Output(8, 1));
            // Unlike RTN_PAR, which leaves a cleared record, RTN_SEQ leaves the new one in place.
            // A caller that carries on after it therefore runs with the clashing settings.
            EXPECT_EQ(c.expected, chain.setInfo(none, &r)) << "side " << backSide;
            // The record is taken all the same.
            EXPECT_EQ(c.g2b, (backSide ? chain.m_chainInfo.normal_filter_info_back
                                       : chain.m_chainInfo.normal_filter_info_front)
                                 .pGrayToBinaryInfo);
        }
        TestChain chain;
        // All four pointers lie within the shortest settings version, so the answers must not
        // change when the later fields are cut off.
        std::vector<unsigned char> one = Simplex(kNormalFilterInfoV1, s, Output(8, 1), kNormalFilterInfoV1);
        EXPECT_EQ(c.expected, chain.setInfo(none, one.data())) << "one side";
    }
}

// ---------------------------------------------------------------- gamma

TEST_F(NormalFilterTest, GammaKindFollowsTheOutput)
{
    tagGRAYTOBINARYINFO method0{kGrayToBinarySettingSize, 0, 128, 0};
    tagGRAYTOBINARYINFO method1{kGrayToBinarySettingSize, 1, 128, 0};
    struct Case {
        const char* name;
        long bps, spp;
        uint32_t option;
        tagGRAYTOBINARYINFO* g2b;
        ColorMode mode;
        bool grayColor, errorDiffusion;
    };
    // One bit per sample selects the binary kind; otherwise three samples select colour and one
    // selects gray. On gray and colour output any nonzero option, 1 or 7, sets the gray-and-colour
    // flag and the binarisation method is ignored. On binary output it is the other way round: the
    // option is ignored and method 1 sets error diffusion.
    const Case cases[] = {
        {"gray", 8, 1, 0, nullptr, COLOR_MODE_GRAY, false, false},
        {"gray with option", 8, 1, 1, nullptr, COLOR_MODE_GRAY, true, false},
        {"colour", 8, 3, 0, nullptr, COLOR_MODE_COLOR, false, false},
        {"colour with option", 8, 3, 7, &method1, COLOR_MODE_COLOR, true, false},
        {"binary method 0", 1, 1, 1, &method0, COLOR_MODE_BINARY, false, false},
        {"binary method 1", 1, 1, 0, &method1, COLOR_MODE_BINARY, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestChain chain;
        tagGRCINFO curve = GammaRecord(kNeutral, kNeutral);
        tagNORMALFILTERINFO s = Settings();
        s.pGRCInfo = &curve;
        s.ulGRCOption = c.option;
        s.pGrayToBinaryInfo = c.g2b;
        // Both sides get the same settings but only the back is run, so a filter in m_grc[0] would
        // mean that the side was mixed up.
        tagNORMALFILTERDUPLEXINFO r = Chain(s, s, Output(c.bps, c.spp));
        CImg page;
        Counting(page, 3, 2);
        ASSERT_EQ(RTN_OK, chain.setInfo(page, &r));
        EXPECT_EQ(RTN_OK, chain.execGRC(page, SIDE_BACK, IMAGE_STATE_PAGE));
        ASSERT_TRUE(chain.m_grc[1].hasFilter());
        EXPECT_FALSE(chain.m_grc[0].hasFilter());
        const CGRC& grc = *chain.m_grc[1].filter();
        EXPECT_EQ(c.mode, grc.mode());
        EXPECT_EQ(c.grayColor, grc.grayColorFlag());
        EXPECT_EQ(c.errorDiffusion, grc.errorDiffusionFlag());
    }

    // Binary output needs the binarisation settings.
    TestChain chain;
    tagGRCINFO curve = GammaRecord(kNeutral, kNeutral);
    tagNORMALFILTERINFO s = Settings();
    s.pGRCInfo = &curve;
    tagNORMALFILTERDUPLEXINFO r = Chain(s, s, Output(1, 1));
    CImg page;
    Counting(page, 3, 2);
    const Bytes before = Data(page);
    // setInfo accepts binary output without binarisation settings. The gap shows only when the
    // gamma step runs, which must then refuse before it changes the page.
    ASSERT_EQ(RTN_OK, chain.setInfo(page, &r));
    EXPECT_EQ(RTN_PAR, chain.execGRC(page, SIDE_FRONT, IMAGE_STATE_PAGE));
    EXPECT_EQ(before, Data(page));
}

TEST_F(NormalFilterTest, OneShotGammaPassesItsFlagsCrossed)
{
    // GRC(image, info, mode, a, b): a is the error-diffusion flag, b the
    // gray-and-colour flag.
    struct Case {
        ColorMode mode;
        bool a, b;
        bool grayColor, errorDiffusion;
    };
    // Each case sets a single flag, so an exchange of the two would show. The binary mode drops
    // the gray-and-colour flag, and the gray mode drops the error-diffusion flag. Both parameters
    // are plain bools, so the compiler does not notice a call with them swapped.
    const Case cases[] = {
        {COLOR_MODE_BINARY, true, false, false, true},
        {COLOR_MODE_BINARY, false, true, false, false},
        {COLOR_MODE_COLOR, false, true, true, false},
        {COLOR_MODE_GRAY, true, false, false, false},
    };
    for (const Case& c : cases) {
        TestChain chain;
        tagGRCINFO curve = GammaRecord(kNeutral, kNeutral);
        CImg page;
        Counting(page, 3, 2);
        EXPECT_EQ(RTN_OK, chain.GRC(page, &curve, c.mode, c.a, c.b));
        ASSERT_TRUE(chain.m_grc[0].hasFilter());
        EXPECT_EQ(c.grayColor, chain.m_grc[0].filter()->grayColorFlag()) << c.mode << c.a << c.b;
        EXPECT_EQ(c.errorDiffusion, chain.m_grc[0].filter()->errorDiffusionFlag()) << c.mode << c.a << c.b;
    }
}

TEST_F(NormalFilterTest, GammaOnAnEmptyImageHandsTheCurvesBack)
{
    // Gray at neutral brightness and contrast; binary: floor(1.16 x + 0.5).
    tagGRAYTOBINARYINFO method0{kGrayToBinarySettingSize, 0, 128, 0};
    struct Case {
        const char* name;
        long bps;
        std::vector<std::pair<int, int>> points;
    };
    // For the binary curve, level 10 gives 11.6 + 0.5 = 12.1, cut to 12; level 219 gives 254.54,
    // cut to 254; level 220 gives 255.7, cut to 255.
    const Case cases[] = {
        {"gray", 8, {{0, 0}, {10, 14}, {64, 111}, {128, 193}, {192, 255}}},
        {"binary", 1, {{0, 0}, {10, 12}, {100, 116}, {219, 254}, {220, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestChain chain;
        // 0x5A is 90, which is none of the expected values, so each point that matches was really
        // written by the filter.
        tagGRCINFO curve = GammaRecord(kNeutral, kNeutral, 0x5A);
        tagNORMALFILTERINFO s = Settings();
        s.pGRCInfo = &curve;
        // Needed by the binary case, which is refused without a binarisation record before a curve
        // is built; the gray case ignores it.
        s.pGrayToBinaryInfo = &method0;
        tagNORMALFILTERDUPLEXINFO r = Chain(s, s, Output(c.bps, 1));
        CImg empty;
        ASSERT_EQ(RTN_OK, chain.setInfo(empty, &r));
        // The filter refuses the empty image, but the curve is built.
        EXPECT_EQ(RTN_PAR, chain.execGRC(empty, SIDE_FRONT, IMAGE_STATE_PAGE));
        // The curve is written through pGRCInfo into the caller's own record. A gamma record is
        // therefore output as well as input and must not be shared by settings that need different
        // curves.
        for (const auto& p : c.points)
            EXPECT_EQ(p.second, curve.table[0][p.first]) << "level " << p.first;
    }
}

TEST_F(NormalFilterTest, GammaOfAJoinedPageTakesEachSidesCurveOnItsHalf)
{
    // Downloaded tables (no brightness): the front maps every level to 1,
    // the back to 2.
    tagGRCINFO frontCurve = GammaRecord(0, 0, 1);
    tagGRCINFO backCurve = GammaRecord(0, 0, 2);
    tagNORMALFILTERINFO front = Settings();
    front.pGRCInfo = &frontCurve;
    tagNORMALFILTERINFO back = Settings();
    back.pGRCInfo = &backCurve;
    TestChain chain;
    tagNORMALFILTERDUPLEXINFO r = Chain(front, back, Output(8, 1), 1);
    CImg page;
    // Nine columns do not divide evenly: each half is 9 / 2 = 4 wide, so the front takes columns 0
    // to 3, the back 4 to 7, and the last column belongs to neither and keeps 0x80.
    Make(page, 9, 2, 8, 1, IMG_ORDER_PIXEL, {0x80});
    ASSERT_EQ(RTN_OK, chain.setInfo(page, &r));
    EXPECT_EQ(RTN_OK, chain.execGRCFolio(page, IMAGE_STATE_PAGE));
    const Bytes line = {1, 1, 1, 1, 2, 2, 2, 2, 0x80};
    Bytes expected = line;
    expected.insert(expected.end(), line.begin(), line.end());
    EXPECT_EQ(expected, Data(page));
    // Once both halves are done the image must describe the whole page again, from position 0 and
    // with all nine columns, since later steps work on the joined page.
    EXPECT_EQ(0, Info(page).lXpos);
    EXPECT_EQ(9, Info(page).lWidth);

    CImg empty;
    // An empty joined page is no error, whereas execGRC in the test above answers RTN_PAR for an
    // empty image.
    EXPECT_EQ(RTN_OK, chain.execGRCFolio(empty, IMAGE_STATE_PAGE));
}

// ---------------------------------------------------------------- edges

TEST_F(NormalFilterTest, EdgeCoefficientsByLevelAndKind)
{
    // t, m and d are threshold, multiplier and divisor, one set for each of the two stages of the
    // filter.
    struct Case {
        uint32_t level;
        long spp;
        long t1, m1, d1, t2, m2, d2;
    };
    // The same level means different coefficients on colour and on gray: level 3 gives 1/16 and
    // 1/32 with three samples but 1/8 and 1/32 with one. Level 2 in colour and level 1 in gray are
    // left out because they make no filter; the next test covers them.
    const Case cases[] = {
        {1, 3, 255, 0, 64, 128, -1, 16}, {3, 3, 255, 1, 16, 192, 1, 32}, {4, 3, 255, 1, 8, 192, 1, 8},
        {5, 3, 255, 1, 8, 128, 1, 4},    {2, 1, 255, 1, 16, 128, 1, 16}, {3, 1, 224, 1, 8, 192, 1, 32},
        {4, 1, 192, 1, 8, 64, 1, 16},    {5, 1, 255, 1, 4, 64, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " spp " << c.spp);
        TestChain chain;
        tagEMPHASISEDGEINFO edge{kEmphasisEdgeSettingSize, c.level};
        CImg page;
        Make(page, 16, 8, 8, c.spp, IMG_ORDER_PIXEL, {10, 200, 60, 90});
        ASSERT_EQ(RTN_OK, chain.EmphasisEdge(page, &edge));
        ASSERT_TRUE(chain.m_emphasisEdge[0].hasFilter());
        const tagEDGEINFO& e = chain.m_emphasisEdge[0].filter()->edgeInfo();
        EXPECT_EQ(1, e.ucUseParameter);
        EXPECT_EQ(c.t1, e.lThreshold1);
        EXPECT_EQ(c.m1, e.lMultiplier1);
        EXPECT_EQ(c.d1, e.lDivisor1);
        EXPECT_EQ(c.t2, e.lThreshold2);
        EXPECT_EQ(c.m2, e.lMultiplier2);
        EXPECT_EQ(c.d2, e.lDivisor2);
        // The filter holds lines back between bands, so its controller has to be in the mode that
        // hands them out at the end of the page.
        EXPECT_EQ(IP_MODE_HOLD_LINES, chain.m_emphasisEdge[0].mode());
    }
}

TEST_F(NormalFilterTest, EdgeLevelsThatRunNothingAndLevelsOutOfRange)
{
    struct Case {
        uint32_t level;
        long spp;
        RTN expected;
    };
    // Levels 1 to 5 are valid. Level 2 on colour and level 1 on gray succeed without doing
    // anything, while 0 and 6 lie just outside the range. 0xFFFFFFFF would pass an upper bound
    // check if the level were taken as a signed number.
    const Case cases[] = {{2, 3, RTN_OK}, {1, 1, RTN_OK}, {0, 1, RTN_PAR}, {6, 3, RTN_PAR}, {0xFFFFFFFF, 1, RTN_PAR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " spp " << c.spp);
        TestChain chain;
        tagEMPHASISEDGEINFO edge{kEmphasisEdgeSettingSize, c.level};
        tagNORMALFILTERINFO s = Settings();
        s.pEmphasisEdgeInfo = &edge;
        tagNORMALFILTERDUPLEXINFO r = Chain(s, s, Output(8, c.spp));
        CImg page;
        Make(page, 8, 6, 8, c.spp, IMG_ORDER_PIXEL, {10, 200, 60, 90});
        const Bytes before = Data(page);
        ASSERT_EQ(RTN_OK, chain.setInfo(page, &r));
        EXPECT_EQ(c.expected, chain.execEmphasisEdge(page, SIDE_FRONT, IMAGE_STATE_PAGE));
        EXPECT_EQ(before, Data(page));
        // The level is judged before a filter is made, both when it means no work and when it is
        // refused.
        EXPECT_FALSE(chain.m_emphasisEdge[0].hasFilter());
    }
}

TEST_F(NormalFilterTest, EdgeEmphasisOfAColourPageGivesBackItsHeldLinesAtAnEmptyLastBand)
{
    // Level 1 does nothing on gray pages; an empty last band must still be
    // treated as the colour page's, or the lines held back would be lost.
    for (uint32_t level : {1u, 3u}) {
        SCOPED_TRACE(level);
        TestChain chain;
        tagEMPHASISEDGEINFO edge{kEmphasisEdgeSettingSize, level};
        tagNORMALFILTERINFO s = Settings();
        s.pEmphasisEdgeInfo = &edge;
        tagNORMALFILTERDUPLEXINFO r = Chain(s, s, Output(8, 3));
        CImg none;
        ASSERT_EQ(RTN_OK, chain.setInfo(none, &r));
        long lines = 0;
        const tagIMAGESTATE states[] = {IMAGE_STATE_FIRST, IMAGE_STATE_MIDDLE, IMAGE_STATE_LAST};
        for (int b = 0; b < 3; ++b) {
            CImg band;
            // The third band is left null, so the image itself cannot tell how many samples a
            // pixel has. Level 3 is tried beside level 1 because it works on gray pages as well.
            if (b < 2)
                Make(band, 16, 10, 8, 3, IMG_ORDER_PIXEL, {10, 200, 60, 90, 30});
            ASSERT_EQ(RTN_OK, chain.execEmphasisEdge(band, SIDE_FRONT, states[b])) << "band " << b;
            // A band may come back empty while its lines are held, and an image record is read
            // only when there is an image.
            if (!band.isNull())
                lines += Info(band).lHeight;
        }
        // Two bands of 10 lines went in. Each band may return with another height, but the sum has
        // to be 20 once the last band has given up the held lines.
        EXPECT_EQ(20, lines);
    }
}

// ---------------------------------------------------------------- turns

TEST_F(NormalFilterTest, TurnAngleFromTextDirectionAndRequestedRotation)
{
    // The page a b c / d e f; 270 degrees clockwise gives c f / b e / a d.
    struct Case {
        const char* name;
        tagSIDE side;
        bool text;
        int32_t textDegree;
        bool rotate;
        int32_t degree;
        long width, height;
        Bytes expected;
    };
    const Bytes page = {'a', 'b', 'c', 'd', 'e', 'f'};
    const Bytes turned = {'c', 'f', 'b', 'e', 'a', 'd'};
    // A text direction adds 360 - textDegree to the turn. The requested rotation adds degree on
    // the front and 360 - degree on the back. Front with text 90 and rotation 90 gives 270 + 90 =
    // 360, which leaves the page alone; back with 90 gives 270. A setting that is absent adds
    // nothing.
    const Case cases[] = {
        {"front, text 90 and 90", SIDE_FRONT, true, 90, true, 90, 3, 2, page}, // 360
        {"back, 90", SIDE_BACK, false, 0, true, 90, 2, 3, turned},             // 270
        {"front, 270", SIDE_FRONT, false, 0, true, 270, 2, 3, turned},
        {"front, text 90", SIDE_FRONT, true, 90, false, 0, 2, 3, turned}, // 270
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestChain chain;
        // In a full run the TextImageDirection step writes this angle before the turn reads it.
        // Here it is set by hand because the turn is run alone.
        tagTEXTIMAGEDIRECTIONINFO text{kTextImageDirectionInfoSize, 1, 0, c.textDegree};
        tagROTATE90XINFO rotate{kRotate90xInfoSize, c.degree};
        tagNORMALFILTERINFO s = Settings();
        s.pTextImageDirectionInfo = c.text ? &text : nullptr;
        s.pRotate90xInfo = c.rotate ? &rotate : nullptr;
        tagNORMALFILTERDUPLEXINFO r = Chain(s, s, Output(8, 1));
        CImg img;
        Make(img, 3, 2, 8, 1, IMG_ORDER_PIXEL, page);
        ASSERT_EQ(RTN_OK, chain.setInfo(img, &r));
        EXPECT_EQ(RTN_OK, chain.execRotate90x(img, c.side, IMAGE_STATE_PAGE));
        EXPECT_EQ(c.width, Info(img).lWidth);
        EXPECT_EQ(c.height, Info(img).lHeight);
        EXPECT_EQ(c.expected, Data(img));
    }

    // Back side, text 0 and 270: 360 - 0 - 270 + 360 = 450, a quarter turn
    // clockwise: d a / e b / f c.
    TestChain chain;
    tagTEXTIMAGEDIRECTIONINFO text{kTextImageDirectionInfoSize, 1, 0, 0};
    tagROTATE90XINFO rotate{kRotate90xInfoSize, 270};
    tagNORMALFILTERINFO s = Settings();
    s.pTextImageDirectionInfo = &text;
    s.pRotate90xInfo = &rotate;
    tagNORMALFILTERDUPLEXINFO r = Chain(s, s, Output(8, 1));
    CImg img;
    Make(img, 3, 2, 8, 1, IMG_ORDER_PIXEL, page);
    ASSERT_EQ(RTN_OK, chain.setInfo(img, &r));
    // The sum can pass a full turn, so it has to be brought below 360: 450 - 360 = 90. On a 3 x 2
    // page this exchanges width and height.
    EXPECT_EQ(RTN_OK, chain.execRotate90x(img, SIDE_BACK, IMAGE_STATE_PAGE));
    EXPECT_EQ(Bytes({'d', 'a', 'e', 'b', 'f', 'c'}), Data(img));

    // Neither setting: no turn, no filter.
    TestChain idle;
    tagNORMALFILTERDUPLEXINFO off = Chain(Settings(), Settings(), Output(8, 1));
    ASSERT_EQ(RTN_OK, idle.setInfo(img, &off));
    EXPECT_EQ(RTN_OK, idle.execRotate90x(img, SIDE_FRONT, IMAGE_STATE_PAGE));
    EXPECT_FALSE(idle.m_rotate90x[0].hasFilter());
}

TEST_F(NormalFilterTest, TextDirectionReportsItsAngleAfterAWholePageOrTheLastBand)
{
    const std::pair<tagIMAGESTATE, int32_t> cases[] = {
        {IMAGE_STATE_PAGE, 0}, {IMAGE_STATE_FIRST, 0}, {IMAGE_STATE_MIDDLE, 0}, {IMAGE_STATE_LAST, 0}};
    TestChain chain;
    // One chain serves all four cases, so after the whole page the first, middle and last bands
    // run in their proper order on the same controller.
    for (const auto& c : cases) {
        // nDeg starts at 99, which no direction can give, so a 0 afterwards was written by the
        // call, at the first and middle bands too.
        tagTEXTIMAGEDIRECTIONINFO text{kTextImageDirectionInfoSize, 1, 0, 99};
        CImg page;
        Counting(page, 4, 2);
        EXPECT_EQ(RTN_OK, chain.coreTextImageDirection(page, SIDE_FRONT, c.first, &text)) << c.first;
        EXPECT_EQ(c.second, text.nDeg) << c.first;
    }
    // A refused run leaves nDeg alone.
    tagTEXTIMAGEDIRECTIONINFO noLanguage{kTextImageDirectionInfoSize, 0, 0, 99};
    CImg page;
    Counting(page, 4, 2);
    EXPECT_NE(RTN_OK, chain.coreTextImageDirection(page, SIDE_BACK, IMAGE_STATE_PAGE, &noLanguage));
    EXPECT_EQ(99, noLanguage.nDeg);
    // The only run on the back side was the refused one, so the controller's mode is set before
    // the run can fail.
    EXPECT_EQ(IP_MODE_WHOLE_PAGE, chain.m_textImageDirection[1].mode());
}

// ---------------------------------------------------------------- 4 bits

TEST_F(NormalFilterTest, Gray4BitKeepsEachPixelsHighNibble)
{
    struct Case {
        long width;
        Bytes in, out;
    };
    // Each pixel gives its upper four bits, the left pixel of a pair going into the upper half of
    // the byte. 0x12 and 0x34 give 1 and 3, so 0x13. An odd last pixel is filled up with 0: 0x9A
    // becomes 0x90. Nothing is rounded: 0x0F becomes 0.
    const Case cases[] = {
        {5, {0x12, 0x34, 0x56, 0x78, 0x9A}, {0x13, 0x57, 0x90}},
        {4, {0xFF, 0x0F, 0xF0, 0x80}, {0xF0, 0xF8}},
        {1, {0xAB}, {0xA0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        TestChain chain;
        tagNORMALFILTERDUPLEXINFO r = Chain(Settings(), Settings(), Output(4, 1));
        CImg img;
        Bytes line = c.in;
        line.insert(line.end(), {0xEE, 0xEE, 0xEE}); // padding, not read
        Make(img, c.width, 2, 8, 1, IMG_ORDER_PIXEL, line, 3);
        ASSERT_EQ(RTN_OK, chain.setInfo(img, &r));
        ASSERT_EQ(RTN_OK, chain.execGray4Bit(img, SIDE_FRONT, IMAGE_STATE_PAGE));
        EXPECT_EQ(4, Info(img).lBps);
        EXPECT_EQ(1, Info(img).lSpp);
        EXPECT_EQ(c.width, Info(img).lWidth);
        EXPECT_EQ(2, Info(img).lHeight);
        // The new line length is (width + 1) / 2 with no padding, 3 bytes for 5 pixels. The three
        // padding bytes of the input lines must not be carried over.
        EXPECT_EQ(static_cast<long>(c.out.size()), Info(img).lSync);
        // The output settings leave the resolution at 0, so these two can only have been carried
        // over from the input image. They differ from each other, so swapping them would be
        // noticed.
        EXPECT_EQ(200, Info(img).lXResolution);
        EXPECT_EQ(300, Info(img).lYResolution);
        Bytes expected = c.out;
        expected.insert(expected.end(), c.out.begin(), c.out.end());
        EXPECT_EQ(expected, Data(img));
    }

    // Other outputs, other depths and empty images stay as they are.
    TestChain chain;
    tagNORMALFILTERDUPLEXINFO gray = Chain(Settings(), Settings(), Output(8, 1));
    CImg img;
    Make(img, 5, 1, 8, 1, IMG_ORDER_PIXEL, {0x12});
    ASSERT_EQ(RTN_OK, chain.setInfo(img, &gray));
    EXPECT_EQ(RTN_OK, chain.execGray4Bit(img, SIDE_FRONT, IMAGE_STATE_PAGE));
    EXPECT_EQ(8, Info(img).lBps);
    tagNORMALFILTERDUPLEXINFO four = Chain(Settings(), Settings(), Output(4, 1));
    // img is still 8-bit gray because the call before left it alone. The last check of this test
    // relies on that, as it needs a page that the step would otherwise pack.
    ASSERT_EQ(RTN_OK, chain.setInfo(img, &four));
    CImg colour;
    Make(colour, 2, 1, 8, 3, IMG_ORDER_PIXEL, {1});
    EXPECT_EQ(RTN_OK, chain.execGray4Bit(colour, SIDE_FRONT, IMAGE_STATE_PAGE));
    EXPECT_EQ(3, Info(colour).lSpp);
    CImg empty;
    EXPECT_EQ(RTN_OK, chain.execGray4Bit(empty, SIDE_FRONT, IMAGE_STATE_PAGE));
    EXPECT_TRUE(empty.isNull());
    // A record that claims more lines than its buffer holds is refused.
    Info(img).lHeight = 2;
    // img was made with a single line, so the height of 2 asks for pixels beyond its buffer.
    EXPECT_EQ(RTN_PAR, chain.execGray4Bit(img, SIDE_FRONT, IMAGE_STATE_PAGE));
}

// ---------------------------------------------------------------- blank

TEST_F(NormalFilterTest, BlankPageDecisionIsWrittenAfterAWholePageOrTheLastBand)
{
    TestChain chain;
    // The last value is the decision. It starts at 7, neither yes nor no, so any write to it
    // shows.
    tagBLANKPAGEINFO blank{kBlankPageSettingSize, 10, 7};
    tagNORMALFILTERINFO s = Settings();
    s.pBlankPageInfo = &blank;
    tagNORMALFILTERDUPLEXINFO r = Chain(s, s, Output(8, 1));
    CImg none;
    ASSERT_EQ(RTN_OK, chain.setInfo(none, &r));

    auto white = [](CImg& img, long lines) {
        Make(img, 400, lines, 8, 1, IMG_ORDER_PIXEL, {255});
        // Overrides what Make sets, which is not the same in both directions.
        Info(img).lXResolution = Info(img).lYResolution = 200;
    };
    CImg page;
    white(page, 400);
    EXPECT_EQ(RTN_OK, chain.execIsBlankPage(page, SIDE_FRONT, IMAGE_STATE_PAGE));
    EXPECT_EQ(1u, blank.bBlankPage);
    EXPECT_EQ(IP_MODE_WHOLE_PAGE, chain.m_isBlankPage[0].mode());

    // Bands: cleared at the first and middle bands, decided at the last.
    blank.bBlankPage = 7;
    const tagIMAGESTATE states[] = {IMAGE_STATE_FIRST, IMAGE_STATE_MIDDLE, IMAGE_STATE_LAST};
    // The bands run on the back side, whose controller has not been used yet, so nothing from the
    // whole page above can enter into the decision.
    for (tagIMAGESTATE state : states) {
        CImg band;
        white(band, 200);
        EXPECT_EQ(RTN_OK, chain.execIsBlankPage(band, SIDE_BACK, state));
        // Until the last band the caller reads 0, not an old answer, so the decision may be used
        // only after the page has ended.
        EXPECT_EQ(state == IMAGE_STATE_LAST ? 1u : 0u, blank.bBlankPage) << state;
    }

    // A record of another size is refused and nothing is decided.
    tagBLANKPAGEINFO wrong{kBlankPageSettingSize + 4, 10, 7};
    white(page, 400);
    EXPECT_EQ(RTN_PAR, chain.IsBlankPage(page, &wrong));
    EXPECT_EQ(7u, wrong.bBlankPage);
    EXPECT_EQ(RTN_NOSPT, chain.coreIsBlankPage2(page, SIDE_FRONT, IMAGE_STATE_PAGE, &blank));
}

// ---------------------------------------------------------------- folio

TEST_F(NormalFilterTest, FolioChainJoinsTheBackBesideTheFront)
{
    for (bool bands : {false, true}) {
        SCOPED_TRACE(bands ? "bands" : "whole");
        TestChain chain;
        tagNORMALFILTERDUPLEXINFO r = Chain(Settings(), Settings(), Output(8, 1), 1);
        CImg none;
        ASSERT_EQ(RTN_OK, chain.setInfo(none, &r));
        Bytes joined;
        // Both ways add up to the same six lines, and the bands differ in height so that nothing
        // can depend on equal ones.
        const std::vector<long> rows = bands ? std::vector<long>{2, 3, 1} : std::vector<long>{6};
        long line = 0;
        for (size_t b = 0; b < rows.size(); ++b) {
            const tagIMAGESTATE state = !bands                 ? IMAGE_STATE_PAGE
                                        : b == 0               ? IMAGE_STATE_FIRST
                                        : b + 1 == rows.size() ? IMAGE_STATE_LAST
                                                               : IMAGE_STATE_MIDDLE;
            Bytes f, k;
            // y counts lines of the whole page and not of the band, so the pixels are the same
            // however the page is cut. Back pixels are 100 higher, the largest being 100 + 50 + 2
            // = 152, which fits a byte.
            for (long y = line; y < line + rows[b]; ++y)
                for (long x = 0; x < 3; ++x) {
                    f.push_back(static_cast<unsigned char>(10 * y + x));
                    k.push_back(static_cast<unsigned char>(100 + 10 * y + x));
                }
            CImg front, back;
            Make(front, 3, rows[b], 8, 1, IMG_ORDER_PIXEL, f);
            Make(back, 3, rows[b], 8, 1, IMG_ORDER_PIXEL, k);
            ASSERT_EQ(RTN_OK, chain.execNormalFilter(front, back, state)) << "band " << b;
            // The back image is used up by the join; from here on front holds both pages.
            EXPECT_TRUE(back.isNull());
            // Output is gathered and compared only at the end, so the test does not fix how many
            // lines each band returns. The first joined line is 0 1 2 100 101 102.
            Bytes part = Data(front);
            joined.insert(joined.end(), part.begin(), part.end());
            line += rows[b];
        }
        Bytes expected;
        for (long y = 0; y < 6; ++y) {
            for (long x = 0; x < 3; ++x)
                expected.push_back(static_cast<unsigned char>(10 * y + x));
            for (long x = 0; x < 3; ++x)
                expected.push_back(static_cast<unsigned char>(100 + 10 * y + x));
        }
        EXPECT_EQ(expected, joined);
        // The stored record must be unchanged after each page, or the next page would be run as
        // two separate sides.
        EXPECT_EQ(1, chain.m_chainInfo.bFolio);
    }
}

TEST_F(NormalFilterTest, FolioChainTurnsTheJoinedPageOnceAndRefusesABlankPageDecision)
{
    tagROTATE90XINFO half{kRotate90xInfoSize, 180};
    tagROTATE90XINFO quarter{kRotate90xInfoSize, 90};
    tagTEXTIMAGEDIRECTIONINFO backText{kTextImageDirectionInfoSize, 1, 0, 0};
    tagBLANKPAGEINFO blank{kBlankPageSettingSize, 10, 0};
    tagNORMALFILTERINFO front = Settings();
    front.pRotate90xInfo = &half;
    // The back asks for a different turn and a text direction, so that using either of them on the
    // joined page would change the result or leave a filter behind.
    tagNORMALFILTERINFO back = Settings();
    back.pRotate90xInfo = &quarter;
    back.pTextImageDirectionInfo = &backText;
    TestChain chain;
    tagNORMALFILTERDUPLEXINFO r = Chain(front, back, Output(8, 1), 1);
    CImg none;
    ASSERT_EQ(RTN_OK, chain.setInfo(none, &r));
    CImg f, b;
    Make(f, 1, 2, 8, 1, IMG_ORDER_PIXEL, {1, 2});
    Make(b, 1, 2, 8, 1, IMG_ORDER_PIXEL, {3, 4});
    ASSERT_EQ(RTN_OK, chain.execNormalFilter(f, b, IMAGE_STATE_PAGE));
    // Joined 1 3 / 2 4, then turned by 180 degrees as the front asks.
    EXPECT_EQ(Bytes({4, 2, 3, 1}), Data(f));
    // The back's turn and text direction ran nowhere: one rotation filter.
    EXPECT_FALSE(chain.m_rotate90x[1].hasFilter());
    EXPECT_FALSE(chain.m_textImageDirection[1].hasFilter());
    // The steps that were passed over must still have their settings afterwards: the chain has to
    // hold the caller's addresses for the next page.
    EXPECT_EQ(&half, chain.m_chainInfo.normal_filter_info_front.pRotate90xInfo);
    EXPECT_EQ(&quarter, chain.m_chainInfo.normal_filter_info_back.pRotate90xInfo);
    EXPECT_EQ(&backText, chain.m_chainInfo.normal_filter_info_back.pTextImageDirectionInfo);

    tagNORMALFILTERINFO blankBack = Settings();
    blankBack.pBlankPageInfo = &blank;
    r = Chain(Settings(), blankBack, Output(8, 1), 1);
    ASSERT_EQ(RTN_OK, chain.setInfo(none, &r));
    Make(f, 100, 100, 8, 1, IMG_ORDER_PIXEL, {255});
    Make(b, 100, 100, 8, 1, IMG_ORDER_PIXEL, {255});
    // The refusal comes only after the join, so both images have changed although the call failed:
    // f is 100 + 100 wide and b is empty. A caller cannot simply repeat the call with them.
    EXPECT_EQ(RTN_PAR, chain.execNormalFilter(f, b, IMAGE_STATE_PAGE));
    EXPECT_EQ(200, Info(f).lWidth); // joined all the same
    EXPECT_TRUE(b.isNull());
}

TEST_F(NormalFilterTest, PutImageOnSideWithoutFolioAndOneShotJoin)
{
    TestChain chain;
    tagNORMALFILTERDUPLEXINFO r = Chain(Settings(), Settings(), Output(8, 1), 0);
    CImg none;
    ASSERT_EQ(RTN_OK, chain.setInfo(none, &r));
    CImg f, b;
    Make(f, 1, 2, 8, 1, IMG_ORDER_PIXEL, {1, 2});
    Make(b, 1, 2, 8, 1, IMG_ORDER_PIXEL, {3, 4});
    // Without the folio flag the chain's join step succeeds and does nothing, so both sides go on
    // as separate images.
    EXPECT_EQ(RTN_OK, chain.execPutImageOnSide(f, b, IMAGE_STATE_PAGE, nullptr, nullptr));
    EXPECT_EQ(Bytes({1, 2}), Data(f));
    EXPECT_EQ(Bytes({3, 4}), Data(b));
    EXPECT_FALSE(chain.m_putImageOnSide.hasFilter());

    CImg out;
    // The one-shot joins even though the stored folio flag is 0, because it does not depend on the
    // settings.
    EXPECT_EQ(RTN_OK, chain.PutImageOnSide(out, f, b));
    EXPECT_EQ(Bytes({1, 3, 2, 4}), Data(out));
    // The opposite of the chain's join: the one-shot empties the front and leaves the back to the
    // caller.
    EXPECT_TRUE(f.isNull());
    EXPECT_EQ(Bytes({3, 4}), Data(b));
    EXPECT_EQ(IP_MODE_HOLD_LINES, chain.m_putImageOnSide.mode());
}

// ---------------------------------------------------------------- clear, one-shots

TEST_F(NormalFilterTest, ClearDeletesFiltersButKeepsModesAndFlags)
{
    TestChain chain;
    tagGRAYTOBINARYINFO method8{kGrayToBinarySettingSize, CGrayToBinary::kMethodAdaptRegion, 128, 0};
    CImg band;
    Counting(band, 8, 4);
    // A first band gathered for the whole-page method.
    EXPECT_EQ(RTN_OK, chain.coreGrayToBinary(band, SIDE_BACK, IMAGE_STATE_FIRST, &method8));
    // The pixels now sit in the controller, which waits for the rest of the page. An empty band
    // after a successful call is therefore normal and does not mean that lines were lost.
    EXPECT_TRUE(band.isNull());
    CImg gray;
    Counting(gray, 4, 2);
    EXPECT_EQ(RTN_OK, chain.Inverse(gray));
    ASSERT_TRUE(chain.m_grayToBinary[1].hasFilter());
    EXPECT_EQ(IP_MODE_WHOLE_PAGE, chain.m_grayToBinary[1].mode());
    EXPECT_FALSE(chain.m_grayToBinary[1].isFirst());

    chain.clear();
    EXPECT_FALSE(chain.m_grayToBinary[1].hasFilter());
    EXPECT_FALSE(chain.m_inverse[0].hasFilter());
    EXPECT_EQ(IP_MODE_WHOLE_PAGE, chain.m_grayToBinary[1].mode());
    // isFirst() stays false after the filter is gone, so it cannot be used to find out whether a
    // filter exists; only hasFilter() tells that.
    EXPECT_FALSE(chain.m_grayToBinary[1].isFirst());

    // The mode follows the method on every call.
    tagGRAYTOBINARYINFO method0{kGrayToBinarySettingSize, 0, 128, 0};
    Counting(gray, 8, 2);
    // This runs on a controller still marked for whole pages and in the middle of one. It succeeds
    // as a fresh page because the mode is set anew and the state is that of a whole page.
    EXPECT_EQ(RTN_OK, chain.coreGrayToBinary(gray, SIDE_BACK, IMAGE_STATE_PAGE, &method0));
    EXPECT_EQ(IP_MODE_BANDS, chain.m_grayToBinary[1].mode());
    EXPECT_EQ(1, Info(gray).lBps);
}

TEST_F(NormalFilterTest, OneShotsRunWholePagesOnTheFrontControllers)
{
    TestChain chain;
    CImg gray;
    Make(gray, 8, 4, 8, 1, IMG_ORDER_PIXEL, {0x00, 0xFF});
    EXPECT_EQ(RTN_OK, chain.Inverse(gray));
    EXPECT_EQ(0xFF, Data(gray)[0]);
    EXPECT_EQ(0x00, Data(gray)[1]);
    EXPECT_TRUE(chain.m_inverse[0].hasFilter());
    EXPECT_FALSE(chain.m_inverse[1].hasFilter());

    tagROTATE90XINFO turn{kRotate90xInfoSize, 90};
    EXPECT_EQ(RTN_OK, chain.Rotate90x(gray, &turn));
    // The 8 x 4 page was turned by a quarter, so its height became its width.
    EXPECT_EQ(4, Info(gray).lWidth);
    EXPECT_TRUE(chain.m_rotate90x[0].hasFilter());
    EXPECT_FALSE(chain.m_rotate90x[1].hasFilter());

    tagGRAYTOBINARYINFO method0{kGrayToBinarySettingSize, 0, 128, 0};
    // The calls build on each other: this one makes the page 1-bit, and the two filters below are
    // given that result.
    EXPECT_EQ(RTN_OK, chain.GrayToBinary(gray, &method0));
    EXPECT_EQ(1, Info(gray).lBps);
    tagBINIPFILTERINFO binip{kBinIPFilterInfoSize, BINIPFILTER_ERASE_DOT};
    EXPECT_EQ(RTN_OK, chain.BinIPFilter(gray, &binip));
    tagEPUBFILTERINFO epub{kEPubFilterInfoSize, 1};
    EXPECT_EQ(RTN_OK, chain.EPubFilter(gray, &epub));
    EXPECT_TRUE(chain.m_grayToBinary[0].hasFilter());
    EXPECT_TRUE(chain.m_binIPFilter[0].hasFilter());
    EXPECT_TRUE(chain.m_ePubFilter[0].hasFilter());

    CImg colour;
    Make(colour, 2, 1, 8, 3, IMG_ORDER_PIXEL, {10, 20, 30});
    tagDROPOUTCOLORINFO red{kDropOutColorInfoSize, CHANNEL_COLOR_RED, nullptr, nullptr, 0, 0};
    EXPECT_EQ(RTN_OK, chain.DropOutColor(colour, &red));
    EXPECT_TRUE(chain.m_dropOutColor[0].hasFilter());
    EXPECT_FALSE(chain.m_dropOutColor[1].hasFilter());

    // Null records are refused before any filter is made.
    EXPECT_EQ(RTN_PAR, chain.GRC(colour, nullptr, COLOR_MODE_GRAY, false, false));
    EXPECT_EQ(RTN_PAR, chain.EmphasisEdge(colour, nullptr));
    EXPECT_EQ(RTN_PAR, chain.IsBlankPage(colour, nullptr));
    EXPECT_EQ(RTN_PAR, chain.TextImageDirection(colour, nullptr));
    // The null check comes before the controller is used, so a refused call leaves no filter
    // behind.
    EXPECT_FALSE(chain.m_grc[0].hasFilter());
}

TEST_F(NormalFilterTest, OcrPath)
{
    TestChain chain;
    // This method answers 0 or -1 and not an RTN code. Every refusal below must leave the path
    // stored before it in place.
    ASSERT_EQ(0, chain.setOcrPath("/opt/ocr"));
    EXPECT_EQ(-1, chain.setOcrPath(nullptr));
    EXPECT_STREQ("/opt/ocr", chain.m_szOcrPath);

    // kOcrPathSize counts the terminating zero, so the longest path that fits is one character
    // shorter, and a path of exactly kOcrPathSize characters is already too long.
    const std::string longest(CNormalFilter::kOcrPathSize - 1, 'p');
    EXPECT_EQ(0, chain.setOcrPath(longest.c_str()));
    EXPECT_EQ(longest, chain.m_szOcrPath);

    const std::string tooLong(CNormalFilter::kOcrPathSize, 'q');
    EXPECT_EQ(-1, chain.setOcrPath(tooLong.c_str()));
    EXPECT_EQ(longest, chain.m_szOcrPath);

    // A buffer of the path's whole size without a terminating zero: refused
    // without a read past its end.
    const std::vector<char> unterminated(CNormalFilter::kOcrPathSize, 'u');
    EXPECT_EQ(-1, chain.setOcrPath(unterminated.data()));
    EXPECT_EQ(longest, chain.m_szOcrPath);
}

// ---------------------------------------------------------------- the black-and-white road

// The 1-bit page that gamma with the binary curve, edge emphasis level 3 and
// binarisation method 0 make of page, whole (one band) or in bands.
Bytes BlackAndWhite(const Bytes& page, long width, long height, int bands)
{
    TestChain chain;
    tagGRCINFO curve = GammaRecord(kNeutral, kNeutral);
    tagEMPHASISEDGEINFO edge{kEmphasisEdgeSettingSize, 3};
    tagGRAYTOBINARYINFO method0{kGrayToBinarySettingSize, 0, 128, 0};
    tagNORMALFILTERINFO s = Settings();
    s.pGRCInfo = &curve;
    s.pEmphasisEdgeInfo = &edge;
    s.pGrayToBinaryInfo = &method0;
    tagNORMALFILTERDUPLEXINFO r = Chain(s, s, Output(1, 1));
    Bytes out;
    // The last band takes what the division leaves over: 3508 lines in 16 bands give 219 each, and
    // the last one gets 3508 - 15 * 219 = 223. bands must not exceed height, or all bands but the
    // last would be empty.
    const long rows = height / bands;
    for (int b = 0; b < bands; ++b) {
        const long first = b * rows;
        const long lines = b + 1 == bands ? height - first : rows;
        // A single band has to be marked as a whole page. Marked as a first band it would leave
        // its last lines held in the chain, waiting for more.
        const tagIMAGESTATE state = bands == 1       ? IMAGE_STATE_PAGE
                                    : b == 0         ? IMAGE_STATE_FIRST
                                    : b + 1 == bands ? IMAGE_STATE_LAST
                                                     : IMAGE_STATE_MIDDLE;
        CImg band;
        Make(band, width, lines, 8, 1, IMG_ORDER_PIXEL,
             Bytes(page.begin() + first * width, page.begin() + (first + lines) * width));
        // Set again before every band, as a caller may do. This must not disturb the controllers,
        // or the lines that edge emphasis holds back from the band before would be lost.
        EXPECT_EQ(RTN_OK, chain.setInfo(band, &r));
        EXPECT_EQ(RTN_OK, chain.execNormalFilter(band, SIDE_FRONT, state)) << "band " << b;
        // A band can come back empty when all its lines are held; they follow with a later band.
        if (band.isNull())
            continue;
        EXPECT_EQ(1, Info(band).lBps);
        Bytes part = Data(band);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

TEST_F(NormalFilterTest, BlackAndWhiteRoadGivesThePageWholeOrInSixteenBands)
{
    constexpr long kWidth = 2480; // A4 at 300 dpi
    constexpr long kHeight = 3508;
    Bytes page(static_cast<size_t>(kWidth * kHeight));
    for (long y = 0; y < kHeight; ++y)
        for (long x = 0; x < kWidth; ++x) {
            // Light paper with dark strokes and a gradient.
            const bool stroke = (x / 9) % 5 == 0 && (y / 13) % 3 != 0;
            // Strokes run from 40 to 89 and paper from 150 to 249, so the two never overlap and
            // every value fits a byte.
            page[y * kWidth + x] = static_cast<unsigned char>(stroke ? 40 + (x + y) % 50 : 150 + (x * 3 + y) % 100);
        }
    const Bytes whole = BlackAndWhite(page, kWidth, kHeight, 1);
    // A line takes (2480 + 7) / 8 = 310 bytes, so the page has 310 * 3508 = 1087480. Without this
    // check two empty results would compare as equal.
    ASSERT_EQ(static_cast<size_t>((kWidth + 7) / 8 * kHeight), whole.size());
    EXPECT_EQ(whole, BlackAndWhite(page, kWidth, kHeight, 16));
}

// ---------------------------------------------------------------- log

TEST_F(NormalFilterTest, ChainOpensTheImageLogOnlyWhenItsFileExists)
{
    {
        // The log is opened when a chain is made and closed when it is destroyed, so each part of
        // this test has its own scope. In the fresh root the file does not exist yet, and the
        // chain must not create it.
        TestChain chain;
        EXPECT_FALSE(QorLogger::isLogOn());
    }
    // The file has to be there before the chain is made, because only the constructor looks for
    // it.
    qortest::Touch(root("/tmp/LLiPm.log"));
    {
        TestChain chain;
        EXPECT_TRUE(QorLogger::isLogOn());
        CImg gray;
        Counting(gray, 4, 2);
        EXPECT_EQ(RTN_OK, chain.Inverse(gray));
    }
    // The log state belongs to the process and not to one chain, so it can still be asked for
    // after the chain is gone.
    EXPECT_FALSE(QorLogger::isLogOn());
    const std::vector<std::string> lines = qortest::ReadLines(root("/tmp/LLiPm.log"));
    // One step writes one line. The assertion also guards lines[0] below.
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(std::string(23, ' ') + "Inverse.IP[0] return 0", lines[0]);
}

} // namespace normal_filter_test
