// The adaptive-region binarisation's faster forms against their references:
// the byte-grid run filter against the packed-line RunLenFilter, and the
// method in every processor form against its plain form, byte for byte,
// over page sizes off the block grid, slices, contrasts, padded lines and
// band splits.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "QorIp/QorIp.h"
#include "QorIp/binarize/AdaptRegionSteps.h"
#include "QorIp/binary/RunLenFilter.h"
#include "vs/QorIp/BinalizeKit.h"
#include "vs/support/IpImage.h"
#include "vs/support/VectorForms.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace binalize_adapt_region_forms_test {

using namespace Qor::Ip;
using qortest::BinHandle;
using qortest::BytesOf;
using qortest::Form;
using qortest::FormsOf;
using qortest::TestImage;

namespace {

// ---- Grid run filter ----------------------------------------------------------

// Flags of a random grid: runs of random lengths (short ones common), so
// that every noise length meets runs inside lines and at their ends.
std::vector<unsigned char> RandomFlags(std::mt19937& rng, long gw, long gh, int density)
{
    std::vector<unsigned char> f(static_cast<std::size_t>(gw * gh));
    std::uniform_int_distribution<int> pct(0, 99);
    for (auto& v : f)
        v = pct(rng) < density ? 1 : 0;
    return f;
}

TEST(AdaptRegionGridRuns, ByteGridFilterGivesThePackedFilterBits)
{
    std::mt19937 rng(62);
    struct Size {
        long gw, gh;
    };
    const Size sizes[] = {{1, 1},   {1, 9},  {9, 1},  {2, 2},   {5, 7},   {8, 8},
                          {17, 13}, {64, 3}, {3, 64}, {71, 53}, {128, 5}, {130, 6}};
    for (const Size& s : sizes) {
        for (int density : {10, 50, 90}) {
            for (long noise : {1L, 2L, 4L}) {
                const std::vector<unsigned char> flags = RandomFlags(rng, s.gw, s.gh, density);
                const long stride = (s.gw + 7) / 8;
                std::vector<unsigned char> packed(static_cast<std::size_t>(stride * s.gh));
                for (long y = 0; y < s.gh; ++y)
                    for (long x = 0; x < s.gw; ++x)
                        if (flags[static_cast<std::size_t>(y * s.gw + x)])
                            packed[static_cast<std::size_t>(y * stride + x / 8)] |=
                                static_cast<unsigned char>(0x80u >> (x % 8));
                RunLenFilter::RunLenFilter(packed.data(), s.gw, s.gh, stride, noise);
                std::vector<unsigned char> grid = flags;
                ASSERT_TRUE(GridRunFilter(grid.data(), s.gw, s.gh, noise));
                for (long y = 0; y < s.gh; ++y)
                    for (long x = 0; x < s.gw; ++x) {
                        const bool want =
                            (packed[static_cast<std::size_t>(y * stride + x / 8)] & (0x80u >> (x % 8))) != 0;
                        ASSERT_EQ(want ? 1 : 0, grid[static_cast<std::size_t>(y * s.gw + x)])
                            << s.gw << " x " << s.gh << " density " << density << " noise " << noise << " at " << x
                            << ", " << y;
                    }
            }
        }
    }
}

// A lone block of the other rough class in a 7 x 7 field is noise to the
// run filter: it changes class (flat <-> low texture, moderate and strong
// edge -> textured, textured -> moderate) and the field stays.
TEST(AdaptRegionGridRuns, LoneBlockOfTheOtherClassChangesClass)
{
    struct Case {
        unsigned char field, centre, want;
    };
    const Case cases[] = {
        {kCodeTextured, kCodeFlat, kCodeLowTexture},       {kCodeTextured, kCodeModerate, kCodeTextured},
        {kCodeLowTexture, kCodeStrongEdge, kCodeTextured}, {kCodeFlat, kCodeTextured, kCodeModerate},
        {kCodeModerate, kCodeLowTexture, kCodeFlat},       {kCodeFlat, kCodeFlat, kCodeFlat},
    };
    constexpr long kSide = 7;
    for (const Case& c : cases) {
        BlockGrid g;
        g.gw = g.gh = kSide;
        g.codes.reset(IpAllocBytes(kSide * kSide));
        std::fill(g.codes.get(), g.codes.get() + kSide * kSide, c.field);
        g.Code(3, 3) = c.centre;
        ASSERT_TRUE(EdgeCorrection(g));
        std::vector<unsigned char> want(kSide * kSide, c.field);
        want[3 * kSide + 3] = c.want;
        EXPECT_EQ(want, std::vector<unsigned char>(g.codes.get(), g.codes.get() + kSide * kSide))
            << int(c.field) << " around " << int(c.centre);
    }
}

// A grid of block codes in patches: each patch mostly one class with a few
// blocks of others, so that windows full of one class (where the rules
// count to 20 and more) meet blocks that change.
BlockGrid PatchyGrid(std::mt19937& rng, long gw, long gh)
{
    const unsigned char classes[] = {kCodeFlat, kCodeModerate, kCodeTextured, kCodeLowTexture, kCodeStrongEdge};
    std::uniform_int_distribution<int> pick(0, 4), pct(0, 99);
    BlockGrid g;
    g.gw = gw;
    g.gh = gh;
    const auto n = static_cast<std::size_t>(gw * gh);
    g.codes.reset(IpAllocBytes(n));
    g.edge.reset(IpAllocBytes(n));
    g.slices.reset(IpAllocBytes(n));
    constexpr long kPatch = 6;
    std::vector<unsigned char> major(static_cast<std::size_t>((gw / kPatch + 1) * (gh / kPatch + 1)));
    for (auto& m : major)
        m = classes[pick(rng)];
    for (long y = 0; y < gh; ++y)
        for (long x = 0; x < gw; ++x) {
            const auto i = static_cast<std::size_t>(y * gw + x);
            const unsigned char m = major[static_cast<std::size_t>((y / kPatch) * (gw / kPatch + 1) + x / kPatch)];
            g.codes[i] = pct(rng) < 85 ? m : classes[pick(rng)];
            g.edge[i] = static_cast<unsigned char>(i * 7);
            g.slices[i] = static_cast<unsigned char>(i * 13);
        }
    return g;
}

TEST(AdaptRegionGridForms, CountedIsolateRuleGivesTheRecountedCodes)
{
    std::mt19937 rng(17);
    struct Size {
        long gw, gh;
    };
    const Size sizes[] = {{4, 9}, {5, 5}, {6, 7}, {23, 19}, {64, 48}, {101, 37}};
    for (const Size& s : sizes) {
        for (int round = 0; round < 20; ++round) {
            BlockGrid plain = PatchyGrid(rng, s.gw, s.gh);
            BlockGrid counted = PatchyGrid(rng, s.gw, s.gh);
            const auto n = static_cast<std::size_t>(s.gw * s.gh);
            std::copy(plain.codes.get(), plain.codes.get() + n, counted.codes.get());
            {
                FormsOf forms(Form::kPlain);
                RemoveIsolateInfo(plain);
            }
            RemoveIsolateInfo(counted);
            ASSERT_EQ(std::vector<unsigned char>(plain.codes.get(), plain.codes.get() + n),
                      std::vector<unsigned char>(counted.codes.get(), counted.codes.get() + n))
                << s.gw << " x " << s.gh << " round " << round;
        }
    }
}

// ---- Block measures ------------------------------------------------------------------

TEST(AdaptRegionBlockForms, RowOfBlocksGivesThePlainMeasures)
{
    std::mt19937 rng(4);
    std::uniform_int_distribution<int> any(0, 255);
    // Rows of 1 to 11 blocks (the vector forms' groups and their tails),
    // lines exactly as wide as the blocks need or padded.
    for (long count = 1; count <= 11; ++count) {
        for (long pad : {0L, 3L}) {
            const long width = kBlockStep * count + kBlockStep;
            const long stride = width + pad;
            std::vector<unsigned char> pixels(static_cast<std::size_t>(stride * kBlockSide));
            for (auto& v : pixels)
                v = static_cast<unsigned char>(any(rng) < 128 ? any(rng) : (any(rng) < 128 ? 0 : 255));
            std::vector<BlockInfo> want(static_cast<std::size_t>(count));
            for (long bx = 0; bx < count; ++bx)
                want[static_cast<std::size_t>(bx)] = BlockInfoPlain(pixels.data() + kBlockStep * bx, stride);
            for (Form form : {Form::kPlain, Form::kSse2, Form::kAvx2, Form::kFastest}) {
                FormsOf forms(form);
                std::vector<BlockInfo> got(static_cast<std::size_t>(count));
                MeasureBlockRow(pixels.data(), stride, count, got.data());
                for (long bx = 0; bx < count; ++bx) {
                    const BlockInfo& w = want[static_cast<std::size_t>(bx)];
                    const BlockInfo& g = got[static_cast<std::size_t>(bx)];
                    EXPECT_EQ(w.contrast, g.contrast) << qortest::FormName(form) << " " << count << " block " << bx;
                    EXPECT_EQ(w.variation, g.variation) << qortest::FormName(form) << " " << count << " block " << bx;
                    EXPECT_EQ(w.midRange, g.midRange) << qortest::FormName(form) << " " << count << " block " << bx;
                }
            }
        }
    }
}

TEST(AdaptRegionSmoothForms, EveryFormSmoothsAsThePlainOne)
{
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> any(0, 255);
    // Widths around each vector's pixels (16 and 32) and their multiples,
    // lines padded or not.
    for (long width : {2L, 3L, 15L, 16L, 17L, 18L, 31L, 32L, 33L, 34L, 47L, 64L, 65L, 97L}) {
        for (long pad : {0L, 5L}) {
            const long height = 4;
            const long stride = width + pad;
            std::vector<unsigned char> image(static_cast<std::size_t>(stride * height));
            for (auto& v : image)
                v = static_cast<unsigned char>(any(rng));
            std::vector<unsigned char> want = image;
            {
                FormsOf forms(Form::kPlain);
                FilterFunc(want.data(), width, height, stride);
            }
            for (Form form : {Form::kSse2, Form::kAvx2, Form::kFastest}) {
                FormsOf forms(form);
                std::vector<unsigned char> got = image;
                FilterFunc(got.data(), width, height, stride);
                EXPECT_EQ(want, got) << qortest::FormName(form) << " width " << width << " pad " << pad;
            }
        }
    }
}

// ---- The method in every form -----------------------------------------------------

// A page binarised band by band (bands of bandLines, the last one shorter)
// through one handle into a destination whose lines hold pad bytes more
// than they need.
std::vector<unsigned char> AdaptRegionBands(const TestImage& src, long pad, long bandLines, long slice, long current)
{
    TestImage dst(src.width(), src.height(), 1, 1, 0, (src.width() + 7) / 8 + pad);
    BinHandle h(BINALIZE_ADAPT_REGION, slice);
    for (long top = 0; top < src.height(); top += bandLines) {
        const long lines = std::min(bandLines, src.height() - top);
        tagQORIMAGEINFO s = *src.rec();
        tagQORIMAGEINFO d = *dst.rec();
        s.lYpos = d.lYpos = top;
        s.lHeight = d.lHeight = lines;
        h.rec->lCurrentSlice = current;
        EXPECT_EQ(0, BinalizeRectEx(&d, &s, h.rec.get())) << top;
    }
    return BytesOf(dst);
}

TEST(AdaptRegionForms, EveryFormGivesThePlainBytes)
{
    struct Case {
        long width, height; // off the 4-pixel grid unless said
        long pad;           // junk bytes past the width on each line
        long bandLines;
        long slice, current;
    };
    const Case cases[] = {
        {8, 8, 0, 8, 128, 128},                                      // one block
        {9, 11, 3, 11, 112, 128},                                    // a block and a bit
        {31, 17, 0, 17, 200, 60},                                    // under one vector
        {67, 45, 5, 45, 112, 200},                                   // odd, a vector and a bit
        {128, 36, 0, 36, 80, 255},                                   // a multiple of every vector
        {203, 157, 13, 157, 112, 128}, {203, 157, 13, 40, 112, 128}, // bands of 10 blocks
        {203, 157, 0, 7, 30, 10},                                    // bands under a block: thresholded
        {333, 99, 1, 23, 150, 100},                                  // bands off the grid
        {517, 64, 64, 64, 1, 1},                                     // slices at an end of the scale
        {517, 64, 64, 64, 255, 0},
    };
    std::mt19937 rng(2026);
    for (const Case& c : cases) {
        const TestImage src = TestImage::Gray(qortest::RandomPage(rng, c.width, c.height)).WithPadding(c.pad);
        std::vector<unsigned char> plain;
        {
            FormsOf forms(Form::kPlain);
            plain = AdaptRegionBands(src, c.pad, c.bandLines, c.slice, c.current);
        }
        for (Form form : {Form::kSse2, Form::kAvx2, Form::kFastest}) {
            FormsOf forms(form);
            EXPECT_EQ(plain, AdaptRegionBands(src, c.pad, c.bandLines, c.slice, c.current))
                << qortest::FormName(form) << " " << c.width << " x " << c.height << " pad " << c.pad << " bands "
                << c.bandLines << " slices " << c.slice << ", " << c.current;
        }
    }
}

} // namespace

} // namespace binalize_adapt_region_forms_test
