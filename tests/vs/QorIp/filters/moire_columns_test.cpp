// The moire reduction's kept-column pass in each form against the plain
// pass that smooths every pixel and then drops those the table does not
// keep, and the pass across lines in each form against the plain form.
// (Whole pages in each form: reduce_moire_test.cpp.)
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "QorIp/filters/MoireColumns.h"
#include "QorIp/filters/MoireKernel.h"
#include "QorIp/filters/SpreadCount.h"
#include "vs/support/VectorForms.h"

namespace moire_columns_test {

using namespace Qor::Ip;
using qortest::Form;

namespace {

using Bytes = std::vector<uint8_t>;

// The fixed seed makes the bytes repeatable, so a failing combination can be run again with the
// same input. Each value is the low byte of one generator output.
Bytes Noise(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (uint8_t& v : b)
        v = static_cast<uint8_t>(rng());
    return b;
}

// One kernel to try: its taps, the scale their sum is multiplied by before the division by 16384,
// and a label for failure messages.
struct KernelCase {
    const char* name;
    std::vector<short> taps;
    long scale;
};

// Every built-in row, and caller kernels past each accumulator's bounds.
std::vector<KernelCase> Kernels()
{
    std::vector<KernelCase> out;
    for (const tagMOIREKERNELROW& row : g_tbl)
        out.push_back({"table row", std::vector<short>(row.sTaps, row.sTaps + row.lCount), row.lScale});
    // One tap of 1 at scale 16384 is the identity, since v x 16384 / 16384 = v.
    out.push_back({"one tap", {1}, 16384});
    out.push_back({"even taps", {3, -1, 5, 9}, 1000});
    // The middle weight is 2 x 20000 = 40000, above the 32767 that a signed 16-bit value holds.
    out.push_back({"weights beyond 16 bits", {1, 2, 1}, 20000});
    // One tap on a white pixel gives 30000 x 1000 x 255 = 7,650,000,000, well past a signed 32-bit
    // sum, and the negative tap mixes signs.
    out.push_back({"sums beyond 32 bits", {30000, -30000, 30000}, 1000});
    return out;
}

// The line through the kept-column pass in the given form.
Bytes Kept(const MoireKernel& kernel, const CQorShortArray& table, const Bytes& line, long width, int spp, Form form)
{
    qortest::FormsOf forms(form);
    MoireColumns columns;
    // Plan has to come first: the sizes of both buffers below are read from columns, and they
    // depend on the table, width and spp given here.
    columns.Plan(kernel, table.data(), width, spp);
    Bytes work(static_cast<std::size_t>(columns.WorkBytes()));
    Bytes out(static_cast<std::size_t>(columns.Kept() * spp));
    EXPECT_EQ(columns.Kept(), columns.Filter(kernel, line.data(), work.data(), out.data()));
    return out;
}

} // namespace

TEST(MoireColumns, EveryFormEqualsSmoothingEveryPixelThenDropping)
{
    // Widths 1 and 2 are narrower than the four-tap kernel, so the taps reach past both ends of
    // the line; 64 and 65 sit on and just past a power of two.
    const long widths[] = {1, 2, 5, 21, 22, 43, 64, 65, 130, 997};
    // Output widths as a fraction of the input: 600 to 300, 200, 100, 240;
    // 300 to 200; every pixel kept.
    const struct {
        long num;
        long den;
    } ratios[] = {{1, 2}, {1, 3}, {1, 6}, {2, 5}, {2, 3}, {1, 1}};
    unsigned seed = 1;
    for (const KernelCase& k : Kernels()) {
        const MoireKernel kernel(k.taps.data(), static_cast<long>(k.taps.size()), k.scale);
        for (int spp : {1, 3, 4})
            for (long width : widths)
                for (const auto& r : ratios) {
                    // Narrow lines would round down to no output, as 1 x 1 / 6 = 0, so at least
                    // one pixel is asked for.
                    const long outWidth = std::max(1L, width * r.num / r.den);
                    CQorShortArray table;
                    MakeSpreadCountTable(table, outWidth, width);
                    const Bytes line = Noise(static_cast<std::size_t>(width * spp), seed++);
                    // The work line has room for Half() extra pixels before and after the line,
                    // where the taps of the edge pixels reach.
                    Bytes work(static_cast<std::size_t>((2 * kernel.Half() + width) * spp));
                    Bytes filtered(static_cast<std::size_t>(width * spp));
                    MoireScratch scratch;
                    scratch.Reserve(kernel, width * spp);
                    // Sized for every pixel, then cut to the n pixels the table kept. The vector
                    // comparison below therefore checks the count as well as the bytes.
                    Bytes want(static_cast<std::size_t>(width * spp));
                    qortest::FormsOf plain(Form::kPlain);
                    const long n = MoireFilterLine(kernel, line.data(), width, spp, table.data(), work.data(),
                                                   filtered.data(), scratch, want.data());
                    want.resize(static_cast<std::size_t>(n * spp));
                    // The plain form is in the list too, because the kept-column pass has its own
                    // plain path, separate from the MoireFilterLine reference.
                    for (Form form : {Form::kPlain, Form::kSse2, Form::kAvx2, Form::kFastest})
                        EXPECT_EQ(want, Kept(kernel, table, line, width, spp, form))
                            << k.name << " taps " << k.taps.size() << " spp " << spp << " width " << width << " to "
                            << outWidth << " form " << qortest::FormName(form);
                }
    }
}

TEST(MoireColumns, RowPassInEveryFormEqualsThePlainForm)
{
    unsigned seed = 99;
    for (const KernelCase& k : Kernels()) {
        const MoireKernel kernel(k.taps.data(), static_cast<long>(k.taps.size()), k.scale);
        for (long bytes : {1L, 3L, 63L, 64L, 65L, 127L, 200L}) {
            std::vector<Bytes> lines;
            std::vector<const uint8_t*> rows;
            // One source line for each tap, each with its own noise. With the uneven taps 3 -1 5
            // 9, reading the lines in reverse order would change the result.
            for (long i = 0; i < kernel.Taps(); ++i)
                lines.push_back(Noise(static_cast<std::size_t>(bytes), seed++));
            for (const Bytes& l : lines)
                rows.push_back(l.data());
            MoireScratch scratch;
            scratch.Reserve(kernel, bytes);
            Bytes want(static_cast<std::size_t>(bytes));
            {
                // The inner block ends the plain selection before the loop below picks other
                // forms.
                qortest::FormsOf plain(Form::kPlain);
                MoireFilterRows(kernel, rows.data(), bytes, scratch, want.data());
            }
            for (Form form : {Form::kAvx2, Form::kFastest}) {
                qortest::FormsOf forms(form);
                Bytes got(static_cast<std::size_t>(bytes));
                MoireFilterRows(kernel, rows.data(), bytes, scratch, got.data());
                EXPECT_EQ(want, got) << k.name << " taps " << k.taps.size() << " bytes " << bytes << " form "
                                     << qortest::FormName(form);
            }
        }
    }
}

} // namespace moire_columns_test
