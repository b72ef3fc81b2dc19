// The 3 x 3 four-neighbour kernel's vector forms against its plain form,
// byte for byte: every level table the edge functions build (gray and
// colour, sharpening and smoothing, the caller's two-step tables), which of
// them the kernel computes in closed form, lines of every width around the
// 16-, 32- and 64-sample blocks, first, last and only lines, and the line
// below read in place while it is kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "vs/QorIp/BinalizeKit.h"
#include "QorIp/edge/EdgeFuncMembers.h"
#include "QorIp/edge/EdgeKernels.h"
#include "vs/support/VectorForms.h"

namespace fourneighbour {

using Qor::Ip::EdgeLevelView;
using Bytes = std::vector<uint8_t>;
using qortest::Form;

struct Table {
    std::string name;
    std::function<std::unique_ptr<CEdgeFuncGray>()> make;
    bool stepped; // the kernel computes it in its vector lanes
};

template <long (*L)(long)> std::unique_ptr<CEdgeFuncGray> Levels()
{
    return std::make_unique<CEdgeFuncLevels<CEdgeFuncOn, L>>();
}

// The caller's two-step table of six words.
Table TwoStep(long t1, long m1, long d1, long t2, long m2, long d2, bool stepped)
{
    auto make = [=]() -> std::unique_ptr<CEdgeFuncGray> {
        auto f = std::make_unique<CEdgeFuncV3>();
        f->lThreshold1 = t1;
        f->lMultiplier1 = m1;
        f->lDivisor1 = d1;
        f->lThreshold2 = t2;
        f->lMultiplier2 = m2;
        f->lDivisor2 = d2;
        return f;
    };
    std::string name = "two-step";
    for (long w : {t1, m1, d1, t2, m2, d2})
        name += " " + std::to_string(w);
    return {name, make, stepped};
}

std::vector<Table> Tables()
{
    using namespace Qor::Ip;
    return {
        {"Full", Levels<EdgeLevelFull>, true},
        {"Sharpen192", Levels<EdgeLevelSharpen192>, true},
        {"Sharpen128", Levels<EdgeLevelSharpen128>, true},
        {"QuarterHalf", Levels<EdgeLevelQuarterHalf>, true},
        {"HalfFull", Levels<EdgeLevelHalfFull>, true},
        {"Capped16", Levels<EdgeLevelCapped16>, true},
        {"Capped8", Levels<EdgeLevelCapped8>, true},
        {"Capped4", Levels<EdgeLevelCapped4>, true},
        {"Capped2", Levels<EdgeLevelCapped2>, true},
        {"Div16", Levels<EdgeLevelDiv16>, true},
        {"Zero", Levels<EdgeLevelZero>, true},
        {"Smooth192Div8", Levels<EdgeLevelSmooth192Div8>, true},
        {"Smooth1Div8", Levels<EdgeLevelSmooth1Div8>, true},
        {"Smooth1Div16Then8", Levels<EdgeLevelSmooth1Div16Then8>, true},
        {"Smooth1Div16", Levels<EdgeLevelSmooth1Div16>, true},
        {"MS2", Levels<EdgeLevelMS2>, true},
        {"MS3", Levels<EdgeLevelMS3>, true},
        {"MS4", Levels<EdgeLevelMS4>, false},
        {"MS5", Levels<EdgeLevelMS5>, false},
        {"MSGray2", Levels<EdgeLevelMSGray2>, true},
        {"MSGray3", Levels<EdgeLevelMSGray3>, false},
        {"MSGray4", Levels<EdgeLevelMSGray4>, false},
        {"MSGray5", Levels<EdgeLevelMSGray5>, false},
        TwoStep(255, 1, 16, 192, 1, 32, true), // colour default
        TwoStep(224, 1, 8, 192, 1, 32, true),  // gray default
        TwoStep(255, 2, 16, 192, 1, 32, true), // 2/16 is 1/8
        TwoStep(201, 1, 8, 77, 1, 16, true),
        TwoStep(100, 1, 4, 50, 1, 64, true), // the inner step is 0 up to 63
        TwoStep(0, 1, 1, 0, 1, 1, true),
        TwoStep(-5, 1, 2, -10, 1, 1, true),
        TwoStep(100000, 1, 16, 192, 1, 32, true),
        TwoStep(255, 1, 12, 192, 1, 32, false), // not a power of two
        TwoStep(255, 1, 16, 192, 1, 24, false),
        TwoStep(255, 3, 16, 192, 1, 32, false),
        TwoStep(255, 1, 16, 192, 5, 32, false),
        TwoStep(255, 0, 64, 128, -1, 16, false),
        TwoStep(255, 1, -16, 192, 1, 32, false),
        TwoStep(255, 1L << 36, 1L << 40, 192, 1, 32, true), // d / 16 through wide words
        TwoStep(255, 1, 16, 8, 16, 1, false),               // 16 d
    };
}

// Three lines of `bytes` samples.
struct Lines {
    Bytes above;
    Bytes centre;
    Bytes below;
};

Lines Random(long bytes, std::mt19937& rng, bool contrast)
{
    std::uniform_int_distribution<int> any(0, 255);
    std::uniform_int_distribution<int> coin(0, 1);
    auto line = [&] {
        Bytes l(static_cast<std::size_t>(bytes));
        for (uint8_t& v : l)
            v = static_cast<uint8_t>(contrast ? 255 * coin(rng) : any(rng));
        return l;
    };
    Lines lines;
    lines.above = line();
    lines.centre = line();
    lines.below = line();
    return lines;
}

// Every response of the kernel at once: the centre alternates between c and
// x pixel by pixel, so a c pixel answers 4c - 2x - (above + below) (the
// smooth rule its negation), and above + below runs through 0 .. 510 over
// the c pixels.  With c and x each 0 or 255 the four pages cover -1020 ..
// 1020.
Lines Sweep(long step, int c, int x)
{
    constexpr long kSums = 511;
    const long bytes = (2 * kSums + 2) * step;
    Lines lines{Bytes(static_cast<std::size_t>(bytes)), Bytes(static_cast<std::size_t>(bytes)),
                Bytes(static_cast<std::size_t>(bytes))};
    for (long i = 0; i < bytes; ++i) {
        const long pixel = i / step;
        const long sum = (pixel / 2) % kSums;
        const long a = sum < 255 ? sum : 255;
        lines.centre[static_cast<std::size_t>(i)] = static_cast<uint8_t>(pixel % 2 == 0 ? c : x);
        lines.above[static_cast<std::size_t>(i)] = static_cast<uint8_t>(a);
        lines.below[static_cast<std::size_t>(i)] = static_cast<uint8_t>(sum - a);
    }
    return lines;
}

// The kernel's output in one form; in place, the line below is out itself
// and is kept on the way, and what was kept follows the output.
Bytes Filtered(const Lines& l, long step, const EdgeLevelView& view, bool smooth, Form form, bool withAbove,
               bool withBelow, bool inPlace)
{
    qortest::FormsOf forms(form);
    const std::size_t bytes = l.centre.size();
    Bytes out(2 * bytes, 0xA5);
    const uint8_t* below = withBelow ? l.below.data() : nullptr;
    uint8_t* keep = nullptr;
    if (inPlace) {
        std::copy(l.below.begin(), l.below.end(), out.begin());
        below = withBelow ? out.data() : nullptr;
        keep = out.data() + bytes;
    }
    Qor::Ip::EdgeFourNeighbourLine(out.data(), withAbove ? l.above.data() : nullptr, l.centre.data(), below,
                                   static_cast<long>(bytes), step, view, smooth, keep);
    if (!inPlace || !withBelow)
        std::copy(l.below.begin(), l.below.end(), out.begin() + static_cast<long>(bytes));
    return out;
}

// The first sample where a vector form, or the plain form in place, leaves
// the plain form apart, or "".
std::string Mismatch(const Lines& l, long step, const EdgeLevelView& view, bool smooth, bool withAbove, bool withBelow)
{
    const Bytes want = Filtered(l, step, view, smooth, Form::kPlain, withAbove, withBelow, false);
    for (Form form : {Form::kPlain, Form::kSse2, Form::kAvx2, Form::kFastest}) {
        for (bool inPlace : {false, true}) {
            const Bytes got = Filtered(l, step, view, smooth, form, withAbove, withBelow, inPlace);
            for (std::size_t i = 0; i < want.size(); ++i)
                if (want[i] != got[i])
                    return std::string(qortest::FormName(form)) + (inPlace ? " in place" : "") + ", " +
                           (i < l.centre.size() ? "sample " : "kept sample ") + std::to_string(i % l.centre.size()) +
                           ": " + std::to_string(want[i]) + " wanted, " + std::to_string(got[i]);
        }
    }
    return "";
}

} // namespace fourneighbour

using namespace fourneighbour;

TEST(EdgeKernels, ClosedFormIsFoundForTheTablesThatHaveOne)
{
    for (const Table& t : Tables()) {
        SCOPED_TRACE(t.name);
        std::unique_ptr<CEdgeFuncGray> f = t.make();
        ASSERT_EQ(f->MakeLevelTable(), 1);
        EXPECT_EQ(f->LevelView().stepped, t.stepped);
    }
}

TEST(EdgeKernels, ClosedFormMustMatchTheWholeTable)
{
    // Sharpen192's table with one entry changed, on either side and at the
    // table's far end, keeps the table path.
    std::unique_ptr<CEdgeFuncGray> f = Levels<Qor::Ip::EdgeLevelSharpen192>();
    ASSERT_EQ(f->MakeLevelTable(), 1);
    const long range = f->LevelRange();
    std::vector<int> table(static_cast<std::size_t>(2 * range));
    for (long d = -range; d < range; ++d)
        table[static_cast<std::size_t>(d + range)] = f->Level(d);
    const int* level0 = table.data() + range;
    Qor::Ip::EdgeLevelSteps steps{};
    ASSERT_TRUE(Qor::Ip::EdgeLevelStepsOf(level0, range, 192, steps));
    for (long d : {-(range - 1), -300L, -193L, 193L, 256L, range - 1}) {
        SCOPED_TRACE(d);
        table[static_cast<std::size_t>(d + range)] += 1;
        EXPECT_FALSE(Qor::Ip::EdgeLevelStepsOf(level0, range, 192, steps));
        table[static_cast<std::size_t>(d + range)] -= 1;
    }
}

TEST(EdgeKernels, VectorFormsEqualThePlainForm)
{
    std::vector<long> widths;
    for (long w = 1; w <= 40; ++w)
        widths.push_back(w);
    for (long w : {63L, 64L, 65L, 66L, 67L, 95L, 127L, 129L, 130L, 131L, 255L, 256L, 1031L})
        widths.push_back(w);
    struct Neighbours {
        bool above;
        bool below;
    };
    const Neighbours borders[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const Table& t : Tables()) {
        std::unique_ptr<CEdgeFuncGray> f = t.make();
        ASSERT_EQ(f->MakeLevelTable(), 1);
        const EdgeLevelView view = f->LevelView();
        std::mt19937 rng(7);
        for (long step : {1L, 3L}) {
            for (bool smooth : {false, true}) {
                // Without both neighbour lines no sample is inner: the
                // sweeps take both only.
                auto check = [&](const Lines& lines, const std::string& what, std::size_t cases = 4) {
                    for (const Neighbours& n : std::vector<Neighbours>(borders, borders + cases)) {
                        SCOPED_TRACE(t.name + ", step " + std::to_string(step) + (smooth ? ", smooth, " : ", ") + what +
                                     (n.above ? "" : ", first line") + (n.below ? "" : ", last line"));
                        EXPECT_EQ(Mismatch(lines, step, view, smooth, n.above, n.below), "");
                    }
                };
                for (long w : widths) {
                    check(Random(w * step, rng, false), "random width " + std::to_string(w));
                    check(Random(w * step, rng, true), "contrast width " + std::to_string(w));
                }
                for (int c : {0, 255})
                    for (int x : {0, 255})
                        check(Sweep(step, c, x), "sweep " + std::to_string(c) + "/" + std::to_string(x), 1);
            }
        }
    }
}
