// The gamma filter: the curves it builds for each output kind (values
// worked by hand from the Merrow curve formulas), the record's own tables,
// the columns it may touch, and the refusals, which leave the band as it
// came.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "llipm/filters/GRC.h"
#include "llipm/framework/IPController.h"
#include "vs/support/FilterTestKit.h"
#include "vs/support/VectorForms.h"

using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;

// A namespace of the file's own: it builds in one unit with other tests.
namespace grc_test {

using filterkit::Bytes;
using filterkit::Data;
using filterkit::Info;
using filterkit::Make;
using filterkit::RunPage;

// Contrast 128 has index 4, the middle of the seven, and because neither setting is 0 at this
// value, setInfo builds curves instead of using the record's tables.
constexpr unsigned char kNeutral = 128;

// The tables start as zeros. With both settings nonzero setInfo fills them in. With either at 0
// they are used as they stand, so the caller must fill them after this call.
CGRC::INFO Record(unsigned char brightness, unsigned char contrast)
{
    CGRC::INFO info{};
    info.grc.ulSize = kGRCFilterInfoSize;
    info.grc.ucBrightness = brightness;
    info.grc.ucContrast = contrast;
    return info;
}

// Every table the identity.
CGRC::INFO IdentityRecord()
{
    // Both settings must be 0 here, or setInfo would build curves over the identity tables.
    CGRC::INFO info = Record(0, 0);
    for (auto& t : info.grc.table)
        std::iota(std::begin(t), std::end(t), 0);
    return info;
}

TEST(GRCTest, NameAndRecordSize)
{
    // A new filter already carries its record size before any setInfo. The 1032 bytes are four
    // tables of 256 plus 8 bytes for the size and the settings.
    CGRC filter;
    EXPECT_STREQ("GRC", filter.getName());
    EXPECT_EQ(1032u, filter.tables().ulSize);
    EXPECT_EQ(1036u, sizeof(CGRC::INFO));
}

TEST(GRCTest, SetModeKeepsOnlyTheFlagOfItsKind)
{
    struct Case {
        ColorMode mode;
        bool first, second;
        bool grayColor, errorDiffusion;
    };
    // The first flag counts for gray and colour, the second for binary only. A flag that does not
    // belong to the mode reads back false even when it was passed as true.
    const Case cases[] = {
        {COLOR_MODE_GRAY, true, true, true, false},     {COLOR_MODE_COLOR, true, true, true, false},
        {COLOR_MODE_COLOR, false, true, false, false},  {COLOR_MODE_BINARY, true, true, false, true},
        {COLOR_MODE_BINARY, true, false, false, false},
    };
    for (const Case& c : cases) {
        CGRC filter;
        // This call leaves the error diffusion flag set, so the rows that expect false fail if
        // setMode only ever sets flags.
        filter.setMode(COLOR_MODE_BINARY, true, true); // flags from before are cleared
        filter.setMode(c.mode, c.first, c.second);
        EXPECT_EQ(c.mode, filter.mode());
        EXPECT_EQ(c.grayColor, filter.grayColorFlag()) << c.mode;
        EXPECT_EQ(c.errorDiffusion, filter.errorDiffusionFlag()) << c.mode;
    }
}

TEST(GRCTest, ContrastIndex)
{
    // The pairs sit on both sides of each step and agree with 7 * contrast / 255 rounded up: 36
    // gives 252 / 255, so 1, and 37 gives 259 / 255, so 2. Contrast 0 is left out because it
    // selects the record's own tables.
    const std::pair<int, int> cases[] = {{1, 1},   {36, 1},  {37, 2},  {72, 2},  {73, 3},  {109, 3}, {110, 4}, {128, 4},
                                         {145, 4}, {146, 5}, {182, 5}, {183, 6}, {218, 6}, {219, 7}, {255, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(c.second, CGRC::ContrastIndex(static_cast<unsigned char>(c.first))) << "contrast " << c.first;
}

TEST(GRCTest, GrayPageAtNeutralSettings)
{
    // The levels include both ends and the neighbours 25 and 26. The top of the curve is flat,
    // with 192 and 255 both reaching 255.
    const Bytes in = {0, 10, 25, 26, 64, 128, 192, 255};
    const Bytes out = {0, 14, 34, 37, 111, 193, 255, 255};
    CGRC filter;
    filter.setMode(COLOR_MODE_GRAY, false, false);
    CGRC::INFO info = Record(kNeutral, kNeutral);
    CImg img;
    Make(img, 8, 2, 8, 1, IMG_ORDER_PIXEL, in);
    // The order matters: setMode picks the curve, setInfo builds it, and IP only looks it up.
    ASSERT_EQ(RTN_OK, filter.setInfo(img, &info));
    ASSERT_EQ(RTN_OK, filter.IP(img));
    // The eight samples fill both lines of the 8 x 2 page, so the expected bytes are the same row
    // twice.
    Bytes expected = out;
    expected.insert(expected.end(), out.begin(), out.end());
    EXPECT_EQ(expected, Data(img));
    // The curve is built into the caller's record as well.
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ(out[i], info.grc.table[0][in[i]]);
}

TEST(GRCTest, BinaryCurves)
{
    // The points are read from gray table 0, the only one a one-sample page uses.
    struct Case {
        const char* name;
        bool errorDiffusion;
        std::vector<std::pair<int, int>> points;
    };
    // Binary: floor(1.16 x + 0.5), limited to 255.  Error diffusion:
    // 330 (1.16 x / 255)^(1 / 2.2) - 60 + 0.5, limited to 0..255.
    const Case cases[] = {
        {"binary", false, {{0, 0}, {10, 12}, {100, 116}, {219, 254}, {220, 255}, {255, 255}}},
        {"error diffusion", true, {{0, 0}, {10, 21}, {64, 128}, {128, 198}, {200, 255}}},
    };
    // Worked points: binary 219 gives 254.04 + 0.5, so 254, while 255 gives 296.3 and is limited
    // to 255. Error diffusion at 0 gives -59.5 and is limited to 0; at 200 it gives about 256.6
    // and is limited to 255.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGRC filter;
        filter.setMode(COLOR_MODE_BINARY, false, c.errorDiffusion);
        CGRC::INFO info = Record(kNeutral, kNeutral);
        // The image stays empty, since building a curve needs the mode and the record but no
        // pixels.
        CImg img;
        ASSERT_EQ(RTN_OK, filter.setInfo(img, &info));
        for (const auto& p : c.points)
            EXPECT_EQ(p.second, filter.tables().table[0][p.first]) << "level " << p.first;
    }
}

TEST(GRCTest, ColourPageGetsOneCurveOnEveryChannel)
{
    CGRC filter;
    filter.setMode(COLOR_MODE_COLOR, true, false);
    CGRC::INFO info = Record(kNeutral, kNeutral);
    CImg img;
    // The values 64 and 128 change places between the two pixels, so red and green each look up
    // both. A curve that differed between those channels would show.
    Make(img, 2, 1, 8, 3, IMG_ORDER_PIXEL, {64, 128, 0, 128, 64, 255});
    ASSERT_EQ(RTN_OK, filter.setInfo(img, &info));
    ASSERT_EQ(RTN_OK, filter.IP(img));
    // 379 (1.16 x / 255)^(1 / 2.2) - 107 + 0.5: 64 -> 109, 128 -> 189.
    EXPECT_EQ(Bytes({109, 189, 0, 189, 109, 255}), Data(img));
    // The page reaches only a few levels, so the colour tables are also compared whole, red
    // against green and red against blue.
    EXPECT_EQ(0, std::memcmp(info.grc.table[1], info.grc.table[2], 256));
    EXPECT_EQ(0, std::memcmp(info.grc.table[1], info.grc.table[3], 256));
}

TEST(GRCTest, RecordTablesUsedAsTheyStandWithoutBrightnessOrContrast)
{
    // One setting at 0 is enough to keep the tables, whatever the other holds.
    const std::pair<int, int> settings[] = {{0, 128}, {128, 0}, {0, 0}};
    for (const auto& s : settings) {
        CGRC::INFO info = Record(static_cast<unsigned char>(s.first), static_cast<unsigned char>(s.second));
        // Each table gives a different answer for the same level: 100 becomes 155 in gray, 50 in
        // red, 101 in green and 7 in blue. A mixed-up table therefore shows in the result. In
        // green, level 255 wraps to 0.
        for (int i = 0; i < 256; ++i) {
            info.grc.table[0][i] = static_cast<unsigned char>(255 - i);
            info.grc.table[1][i] = static_cast<unsigned char>(i / 2);
            info.grc.table[2][i] = static_cast<unsigned char>(i + 1);
            info.grc.table[3][i] = 7;
        }
        // The copy is taken before setInfo, to prove that the call writes nothing into the
        // caller's record on this path.
        const CGRC::INFO before = info;
        // The mode must not matter here. IP chooses between the gray table and the colour tables
        // by the samples per pixel of the band.
        for (ColorMode mode : {COLOR_MODE_BINARY, COLOR_MODE_GRAY, COLOR_MODE_COLOR}) {
            CGRC filter;
            filter.setMode(mode, false, true);
            CImg gray, colour;
            Make(gray, 3, 1, 8, 1, IMG_ORDER_PIXEL, {0, 100, 255});
            Make(colour, 1, 1, 8, 3, IMG_ORDER_PIXEL, {100, 100, 100});
            // One call serves both pages: the filter is set up with the gray image and then also
            // runs on the colour one.
            ASSERT_EQ(RTN_OK, filter.setInfo(gray, &info));
            EXPECT_EQ(0, std::memcmp(&before, &info, sizeof info));
            ASSERT_EQ(RTN_OK, filter.IP(gray));
            ASSERT_EQ(RTN_OK, filter.IP(colour));
            EXPECT_EQ(Bytes({255, 155, 0}), Data(gray));
            EXPECT_EQ(Bytes({50, 101, 7}), Data(colour));
        }
    }
}

TEST(GRCTest, IdentityTablesLeaveThePageUnchanged)
{
    Bytes data(7 * 3 * 4);
    std::iota(data.begin(), data.end(), 0);
    CGRC filter;
    CGRC::INFO info = IdentityRecord();
    CImg img;
    Make(img, 7, 4, 8, 3, IMG_ORDER_PIXEL, data, 3);
    // The page is compared with what the image held, not with data: 4 lines of 7 * 3 + 3 = 24
    // bytes make 96, while data has 84.
    const Bytes before = Data(img);
    ASSERT_EQ(RTN_OK, filter.setInfo(img, &info));
    ASSERT_EQ(RTN_OK, filter.IP(img));
    EXPECT_EQ(before, Data(img));
}

// Tables of a small generator: every table differs from the others and
// from the identity.
void FillTable(unsigned char* t, unsigned seed)
{
    // Unsigned arithmetic wraps without undefined behaviour, and a fixed seed gives the same table
    // on every run. The byte comes from bits 16 to 23 because the low bits of such a generator
    // repeat after short cycles.
    for (int v = 0; v < 256; ++v) {
        seed = seed * 1103515245u + 12345u;
        t[v] = static_cast<unsigned char>(seed >> 16);
    }
}

// Each sample through its own table, one byte at a time: the gray table for
// one sample, else red, green and blue in pixel order.  Bytes outside the
// columns [xpos, xpos + width) of each line stay as they are.
Bytes ReferenceLookup(const Bytes& in, const CGRC::INFO& info, long spp, long sync, long xpos, long width)
{
    // Starting from a copy keeps the padding and the columns outside the run in the comparison, so
    // a stray write there is caught.
    Bytes out = in;
    for (size_t line = 0; line + sync <= in.size(); line += sync)
        for (long x = xpos; x < xpos + width; ++x)
            for (long s = 0; s < spp; ++s) {
                // With 3 samples and xpos 3, the first pixel of a line is bytes 9, 10 and 11,
                // which go through tables 1, 2 and 3. One sample uses table 0.
                const size_t i = line + x * spp + s;
                out[i] = info.grc.table[spp == 1 ? 0 : 1 + s][in[i]];
            }
    return out;
}

// The checks are in a function of their own so that they can run once for each form. An ASSERT
// leaves only the function it stands in, which is why the caller asks HasFatalFailure afterwards.
void EveryByteAgainstAPlainLookup();

// Every form of the lookup (plain, AVX2 and the fastest the processor has)
// against the reference.
TEST(GRCTest, EveryByteAgainstAPlainLookup)
{
    using qortest::Form;
    for (Form form : {Form::kPlain, Form::kSse2, Form::kAvx2, Form::kFastest}) {
        SCOPED_TRACE(qortest::FormName(form));
        // A named object, so that it lives through the call below and ends before the next form is
        // chosen.
        qortest::FormsOf forms(form);
        EveryByteAgainstAPlainLookup();
        if (HasFatalFailure())
            return;
    }
}

void EveryByteAgainstAPlainLookup()
{
    // Identity tables and equal colour tables are where a lookup could take a shorter way, and the
    // bytes must come out the same. Red identity alone catches a filter that judges all three
    // channels by the first; gray identity and colour identity must not be taken for one another.
    enum Tables {
        kAllDifferent,
        kOneColourTable,
        kAllIdentity,
        kGrayIdentity,
        kColourIdentity,
        kRedIdentity
    };
    const std::pair<Tables, const char*> tableSets[] = {
        {kAllDifferent, "all tables different"}, {kOneColourTable, "one colour table"}, {kAllIdentity, "all identity"},
        {kGrayIdentity, "gray identity"},        {kColourIdentity, "colour identity"},  {kRedIdentity, "red identity"},
    };
    // Widths 1 to 40 cover the short runs and the leftover bytes after a full vector of 16 or 32.
    std::vector<long> widths(40);
    std::iota(widths.begin(), widths.end(), 1);
    // Around one and two vectors of bytes and of colour pixels too.
    widths.insert(widths.end(), {63, 64, 65, 127, 128, 129, 191, 192, 193, 255, 1000, 2483});
    struct Layout {
        long xpos, unused, pad; // columns before and after the run, bytes past the last column
    };
    // Example: the last layout with width 10 and 3 samples has 5 + 10 + 1 = 16 columns and lines
    // of 16 * 3 + 3 = 51 bytes.
    const Layout layouts[] = {{0, 0, 0}, {3, 0, 0}, {0, 2, 5}, {5, 1, 3}};

    for (const auto& set : tableSets) {
        SCOPED_TRACE(set.second);
        // Settings of 0 make setInfo take the generated tables unchanged, so the reference can
        // read them from the same record.
        CGRC::INFO info = Record(0, 0);
        for (int t = 0; t < 4; ++t)
            FillTable(info.grc.table[t], 17u + t);
        const CGRC::INFO identity = IdentityRecord();
        switch (set.first) {
        case kOneColourTable:
            // Only the colour tables become equal. Gray keeps its own, so using it for colour
            // would still show.
            std::memcpy(info.grc.table[2], info.grc.table[1], 256);
            std::memcpy(info.grc.table[3], info.grc.table[1], 256);
            break;
        case kAllIdentity: info = identity; break;
        case kGrayIdentity: std::memcpy(info.grc.table[0], identity.grc.table[0], 256); break;
        case kColourIdentity:
            for (int t = 1; t < 4; ++t)
                std::memcpy(info.grc.table[t], identity.grc.table[t], 256);
            break;
        case kRedIdentity: std::memcpy(info.grc.table[1], identity.grc.table[1], 256); break;
        default: break;
        }
        // The filter had other tables before: nothing learnt of them stays.
        CGRC filter;
        // The filter first sees all identity, then identity in all but blue, then the set under
        // test. A result kept from either earlier record would skip or alter the wrong channels.
        CGRC::INFO earlier = IdentityRecord();
        CImg none;
        ASSERT_EQ(RTN_OK, filter.setInfo(none, &earlier));
        FillTable(earlier.grc.table[3], 99u);
        ASSERT_EQ(RTN_OK, filter.setInfo(none, &earlier));
        ASSERT_EQ(RTN_OK, filter.setInfo(none, &info));

        // No setInfo follows inside these loops: the same tables must serve gray and colour pages
        // of every size.
        for (long spp : {1L, 3L})
            for (const Layout& l : layouts)
                for (long width : widths) {
                    const long columns = l.xpos + width + l.unused;
                    const long sync = columns * spp + l.pad;
                    const long height = 3;
                    Bytes data(static_cast<size_t>(sync * height));
                    // The factor 151 is odd, so each block of 256 bytes holds every value once and
                    // all table entries are reached on large pages. Adding i / 256 makes
                    // neighbouring blocks differ.
                    for (size_t i = 0; i < data.size(); ++i)
                        data[i] = static_cast<unsigned char>(i * 151 + i / 256);
                    CImg img;
                    Make(img, columns, height, 8, spp, IMG_ORDER_PIXEL, data, l.pad);
                    // The run is narrowed after the image is made, so the line length and the
                    // buffer still cover all the columns.
                    Info(img).lXpos = l.xpos;
                    Info(img).lWidth = width;
                    ASSERT_EQ(RTN_OK, filter.IP(img));
                    // IP works in place, so the reference starts from data, which still holds the
                    // input.
                    ASSERT_EQ(ReferenceLookup(data, info, spp, sync, l.xpos, width), Data(img))
                        << "spp " << spp << " width " << width << " xpos " << l.xpos << " pad " << l.pad;
                }
    }
}

TEST(GRCTest, NarrowedRunTouchesOnlyItsColumns)
{
    // A joined page of 4 + 4 columns, gray and colour, each half in turn.
    for (long spp : {1L, 3L}) {
        SCOPED_TRACE(spp);
        CGRC filter;
        CGRC::INFO info = Record(0, 0);
        // Every table entry is 9 and every page byte is 1, so a byte's value tells whether the
        // filter touched it.
        std::memset(info.grc.table, 9, sizeof info.grc.table);
        CImg img;
        Make(img, 8, 3, 8, spp, IMG_ORDER_PIXEL, {1}, 2);
        ASSERT_EQ(RTN_OK, filter.setInfo(img, &info));
        Info(img).lXpos = 4;
        Info(img).lWidth = 4;
        ASSERT_EQ(RTN_OK, filter.IP(img));
        const tagIMAGEINFO& i = Info(img);
        for (long y = 0; y < 3; ++y)
            for (long b = 0; b < i.lSync; ++b) {
                // In colour a line has 8 * 3 + 2 = 26 bytes: 12 to 23 must become 9, while the
                // left half and the two padding bytes stay 1.
                bool inside = b >= 4 * spp && b < 8 * spp;
                EXPECT_EQ(inside ? 9 : 1, i.lpImage[y * i.lSync + b]) << y << "," << b;
            }
    }
}

TEST(GRCTest, RefusalsLeaveTheBandUnchanged)
{
    struct Case {
        const char* name;
        long bps, spp;
        unsigned long order;
        long xpos, widthDelta, heightDelta;
        RTN expected;
    };
    // An unsupported sample count or order gives RTN_NOSPT; a wrong depth or a run that does not
    // fit gives RTN_PAR. The page is 4 x 2, so one more colour column needs 15 bytes of a 12-byte
    // line, and one more gray line needs 12 bytes of an 8-byte buffer.
    const Case cases[] = {
        {"colour in line order", 8, 3, IMG_ORDER_LINE, 0, 0, 0, RTN_NOSPT},
        {"two samples", 8, 2, IMG_ORDER_PIXEL, 0, 0, 0, RTN_NOSPT},
        {"four samples", 8, 4, IMG_ORDER_PIXEL, 0, 0, 0, RTN_NOSPT},
        {"16-bit gray", 16, 1, IMG_ORDER_PIXEL, 0, 0, 0, RTN_PAR},
        {"1-bit", 1, 1, IMG_ORDER_PIXEL, 0, 0, 0, RTN_PAR},
        {"columns past the line", 8, 1, IMG_ORDER_PIXEL, 1, 0, 0, RTN_PAR},
        {"colour columns past the line", 8, 3, IMG_ORDER_PIXEL, 0, 1, 0, RTN_PAR},
        {"lines past the buffer", 8, 1, IMG_ORDER_PIXEL, 0, 0, 1, RTN_PAR},
        {"negative start", 8, 1, IMG_ORDER_PIXEL, -1, 0, 0, RTN_PAR},
        {"negative width", 8, 1, IMG_ORDER_PIXEL, 0, -5, 0, RTN_PAR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGRC filter;
        CGRC::INFO info = Record(0, 0);
        std::memset(info.grc.table, 9, sizeof info.grc.table);
        CImg img;
        const long sync = 4 * c.spp * (c.bps == 16 ? 2 : 1);
        ASSERT_TRUE(img.createImg(4, 2, sync, c.bps, c.spp, c.order, 300, 300));
        ASSERT_FALSE(img.isNull());
        // setInfo accepts these images. The refusal has to come from the band calls, which see the
        // geometry as it is then.
        ASSERT_EQ(RTN_OK, filter.setInfo(img, &info));
        // The fields change only after createImg, so the buffer keeps its real size and no longer
        // matches what they claim.
        Info(img).lXpos = c.xpos;
        Info(img).lWidth += c.widthDelta;
        Info(img).lHeight += c.heightDelta;
        const Bytes before = Data(img);
        EXPECT_EQ(c.expected, filter.IP(img));
        // Each entry point must refuse with the same code, the middle and last band included, and
        // not rely on a check made for the first.
        EXPECT_EQ(c.expected, filter.IPFirst(img));
        EXPECT_EQ(c.expected, filter.IPMiddle(img));
        EXPECT_EQ(c.expected, filter.IPLast(img));
        EXPECT_EQ(before, Data(img));
    }
}

TEST(GRCTest, EmptyImageGetsItsCurveButIsRefused)
{
    CGRC filter;
    filter.setMode(COLOR_MODE_GRAY, false, false);
    CGRC::INFO info = Record(kNeutral, kNeutral);
    CImg empty;
    // An empty image is no error for setInfo: the curve goes into the caller's record and the
    // filter's tables alike. 193 is the gray value for level 128 at neutral settings.
    ASSERT_EQ(RTN_OK, filter.setInfo(empty, &info));
    EXPECT_EQ(193, info.grc.table[0][128]);
    EXPECT_EQ(193, filter.tables().table[0][128]);
    // Having tables is not enough for IP, which refuses an image without pixels.
    EXPECT_EQ(RTN_PAR, filter.IP(empty));
    EXPECT_EQ(RTN_PAR, filter.IPMiddle(empty));
}

TEST(GRCTest, BadRecordsKeepThePreviousTables)
{
    CGRC filter;
    CGRC::INFO good = IdentityRecord();
    CImg img;
    ASSERT_EQ(RTN_OK, filter.setInfo(img, &good));
    // The bad records have neutral settings, so accepting one would build a curve and visibly
    // replace the identity tables.
    CGRC::INFO small = Record(kNeutral, kNeutral);
    small.grc.ulSize = sizeof(tagGRCINFO);
    CGRC::INFO large = Record(kNeutral, kNeutral);
    // The size must match exactly: one byte too many is refused as well.
    large.grc.ulSize = kGRCFilterInfoSize + 1;
    struct Case {
        const char* name;
        void* record;
    };
    const Case cases[] = {{"null", nullptr}, {"gamma record size", &small}, {"too large", &large}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RTN_PAR, filter.setInfo(img, c.record));
        EXPECT_EQ(RTN_PAR, filter.setInfoFirst(img, c.record));
        // Checked after both calls, so neither may change the tables before it refuses.
        EXPECT_EQ(0, std::memcmp(good.grc.table, filter.tables().table, sizeof good.grc.table));
    }
}

TEST(GRCTest, PageInThreeBandsEqualsTheWholePage)
{
    const long width = 5, height = 7;
    Bytes data(width * 3 * height);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 37);

    // RunPage gets a maker, so each run starts with a filter of its own and no tables pass from
    // the whole page to the bands.
    auto make = [] {
        auto filter = std::make_unique<CGRC>();
        filter->setMode(COLOR_MODE_COLOR, false, false);
        return filter;
    };
    // Contrast 200 has index 6, so this page also takes a curve away from the neutral settings.
    CGRC::INFO info = Record(150, 200);
    const Bytes page = RunPage<CGRC>(make, IP_MODE_BANDS, width, 8, 3, data, {}, &info);
    // Later bands keep the first band's tables.
    CGRC::INFO fresh = Record(150, 200);
    // Its settings and tables are all 0. If a later band took this record, its lines would turn to
    // 0 and differ from the whole page.
    CGRC::INFO none = Record(0, 0);
    // The bands of 2, 3 and 2 lines add up to the height of 7. The empty list in the call above
    // stands for the undivided page.
    const Bytes joined = RunPage<CGRC>(make, IP_MODE_BANDS, width, 8, 3, data, {2, 3, 2}, &fresh, &none);
    EXPECT_EQ(page, joined);
    // Without this, two runs that both left the page alone would count as equal and pass.
    EXPECT_NE(data, joined);
}

} // namespace grc_test
