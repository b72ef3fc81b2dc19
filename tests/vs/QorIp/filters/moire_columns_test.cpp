// The moire reduction's kept-column pass in each form against the plain
// pass that smooths every pixel and then drops those the table does not
// keep; the pass across lines and whole pages through ReduceMoire in each
// form against the plain form.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "QorIp/QorIp.h"
#include "QorIp/filters/MoireColumns.h"
#include "QorIp/filters/MoireKernel.h"
#include "QorIp/filters/SpreadCount.h"
#include "vs/support/VectorForms.h"

namespace moire_columns_test {

using namespace Qor::Ip;
using qortest::Form;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Noise(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (uint8_t& v : b)
        v = static_cast<uint8_t>(rng());
    return b;
}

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
    out.push_back({"one tap", {1}, 16384});
    out.push_back({"even taps", {3, -1, 5, 9}, 1000});
    out.push_back({"weights beyond 16 bits", {1, 2, 1}, 20000});
    out.push_back({"sums beyond 32 bits", {30000, -30000, 30000}, 1000});
    return out;
}

// The line through the kept-column pass in the given form.
Bytes Kept(const MoireKernel& kernel, const CQorShortArray& table, const Bytes& line, long width, int spp, Form form)
{
    qortest::FormsOf forms(form);
    MoireColumns columns;
    columns.Plan(kernel, table.data(), width, spp);
    Bytes work(static_cast<std::size_t>(columns.WorkBytes()));
    Bytes out(static_cast<std::size_t>(columns.Kept() * spp));
    EXPECT_EQ(columns.Kept(), columns.Filter(kernel, line.data(), work.data(), out.data()));
    return out;
}

} // namespace

TEST(MoireColumns, EveryFormEqualsSmoothingEveryPixelThenDropping)
{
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
                    const long outWidth = std::max(1L, width * r.num / r.den);
                    CQorShortArray table;
                    MakeSpreadCountTable(table, outWidth, width);
                    const Bytes line = Noise(static_cast<std::size_t>(width * spp), seed++);
                    Bytes work(static_cast<std::size_t>((2 * kernel.Half() + width) * spp));
                    Bytes filtered(static_cast<std::size_t>(width * spp));
                    MoireScratch scratch;
                    scratch.Reserve(kernel, width * spp);
                    Bytes want(static_cast<std::size_t>(width * spp));
                    qortest::FormsOf plain(Form::kPlain);
                    const long n = MoireFilterLine(kernel, line.data(), width, spp, table.data(), work.data(),
                                                   filtered.data(), scratch, want.data());
                    want.resize(static_cast<std::size_t>(n * spp));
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
            for (long i = 0; i < kernel.Taps(); ++i)
                lines.push_back(Noise(static_cast<std::size_t>(bytes), seed++));
            for (const Bytes& l : lines)
                rows.push_back(l.data());
            MoireScratch scratch;
            scratch.Reserve(kernel, bytes);
            Bytes want(static_cast<std::size_t>(bytes));
            {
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

namespace {

// ReduceMoire over a whole page with lines padded to `sync`, in bands of
// `bandLines`, in the given form: the destination's pixels and the source
// as the call leaves it (it holds the smoothed lines).
struct Reduced {
    Bytes dst;
    Bytes src;
    bool operator==(const Reduced& o) const { return dst == o.dst && src == o.src; }
};

Reduced ReducePage(long inRes, long outRes, long width, long height, long spp, long sync, long bandLines, Form form)
{
    qortest::FormsOf forms(form);
    const long outW = width * outRes / inRes;
    const long outH = height * outRes / inRes;
    tagREDUCEMOIREFILTERINFO r{};
    r.ulSize = kReduceMoireFilterInfoSize;
    r.lInXResolution = r.lInYResolution = inRes;
    r.lOutXResolution = r.lOutYResolution = outRes;
    r.lInWidth = width;
    r.lInHeight = height;
    r.lOutWidth = outW;
    r.lOutHeight = outH;
    Reduced out;
    out.src = Noise(static_cast<std::size_t>(sync * height), static_cast<unsigned>(width * 7 + height));
    r.ulCommand = REDUCEMOIRE_CREATE;
    EXPECT_EQ(0, ReduceMoire(nullptr, nullptr, &r));
    const long dstSync = outW * spp + 3;
    for (long y = 0; y <= height; y += bandLines) {
        const long lines = std::min(bandLines, height - y);
        tagQORIMAGEINFO src{};
        src.ulSize = kQorImageInfoSize;
        src.lpImage = lines > 0 ? out.src.data() + y * sync : nullptr;
        src.lWidth = width;
        src.lHeight = lines;
        src.lSync = sync;
        src.tImageSize = static_cast<unsigned long>(sync * lines);
        src.lBps = 8;
        src.lSpp = spp;
        Bytes band(static_cast<std::size_t>(dstSync * (outH + 8)), 0xEE);
        tagQORIMAGEINFO dst = src;
        dst.lpImage = band.data();
        dst.lWidth = outW;
        dst.lHeight = outH + 8;
        dst.lSync = dstSync;
        dst.tImageSize = static_cast<unsigned long>(band.size());
        const bool last = y + bandLines > height;
        r.ulCommand = last ? REDUCEMOIRE_END : y == 0 ? REDUCEMOIRE_FIRST : REDUCEMOIRE_NEXT;
        EXPECT_EQ(0, ReduceMoire(&dst, &src, &r));
        out.dst.insert(out.dst.end(), band.begin(), band.begin() + dst.lHeight * dstSync);
        if (last)
            break;
    }
    r.ulCommand = REDUCEMOIRE_RELEASE;
    EXPECT_EQ(0, ReduceMoire(nullptr, nullptr, &r));
    EXPECT_EQ(static_cast<std::size_t>(outH * dstSync), out.dst.size());
    return out;
}

} // namespace

TEST(MoireColumns, WholePagesInEveryFormEqualThePlainForm)
{
    const struct {
        long in;
        long out;
    } pairs[] = {{600, 100}, {600, 150}, {600, 200}, {600, 240}, {600, 300},
                 {300, 100}, {300, 150}, {300, 200}, {300, 240}};
    for (const auto& p : pairs)
        for (long spp : {1L, 3L})
            for (long width : {37L, 150L}) {
                const long sync = width * spp + 5;
                const Reduced want = ReducePage(p.in, p.out, width, 31, spp, sync, 7, Form::kPlain);
                for (Form form : {Form::kAvx2, Form::kFastest})
                    EXPECT_TRUE(want == ReducePage(p.in, p.out, width, 31, spp, sync, 7, form))
                        << p.in << " to " << p.out << " spp " << spp << " width " << width << " form "
                        << qortest::FormName(form);
            }
}

} // namespace moire_columns_test
