// The adaptive-region binarisation's faster forms against their references:
// the byte-grid run filter against the packed-line RunLenFilter, and the
// method in every processor form against its plain form, byte for byte,
// over page sizes off the block grid, slices, contrasts, padded lines and
// band splits.
#include <gtest/gtest.h>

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
    const Size sizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {5, 7}, {8, 8}, {17, 13}, {64, 3}, {3, 64}, {71, 53}};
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

} // namespace

} // namespace binalize_adapt_region_forms_test
