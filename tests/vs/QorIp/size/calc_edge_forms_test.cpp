// The size detectors' change and shadow tests and their line scanners in
// each vector form against the plain form: the tests against a sample by
// sample reading, the scanners' rows and counts over gray, colour and
// plane-ordered pages with padded lines, split into bands, and the shadow
// filters' edges and runs over gray and colour lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "QorIp/size/CalcEdge.h"
#include "QorIp/size/CalcEdge3.h"
#include "QorIp/size/ChangeScan.h"
#include "QorIp/size/ShadowEdgeKit.h"
#include "vs/support/VectorForms.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace calc_edge_forms_test {

namespace {

using qortest::Form;
using qortest::FormsOf;
using Rows = std::vector<std::vector<int32_t>>;

constexpr Form kVectorForms[] = {Form::kSse2, Form::kAvx2, Form::kFastest};

// Whether some sample pair differs by more than level, read one by one.
bool Differs(const unsigned char* a, const unsigned char* b, long n, int level)
{
    for (long i = 0; i < n; ++i)
        if (std::abs(a[i] - b[i]) > level)
            return true;
    return false;
}

TEST(ChangeScanForms, AnswerAsEverySampleReadAlone)
{
    {
        FormsOf plain(Form::kPlain);
        EXPECT_EQ(Qor::Ip::AnyChangeForm(), nullptr);
    }
    for (Form form : kVectorForms) {
        FormsOf forms(form);
        const Qor::Ip::ChangeTest test = Qor::Ip::AnyChangeForm();
        ASSERT_NE(test, nullptr) << qortest::FormName(form);
        for (int level : {0, 9, 50, 200, 254, 255})
            for (long n : {0L, 1L, 15L, 16L, 17L, 31L, 32L, 33L, 46L, 63L, 64L, 65L, 130L, 190L})
                for (long at = -1; at < n; ++at)
                    for (int by : {level, level + 1}) {
                        // Each stretch in exactly n bytes of its own, so that a
                        // read past its end shows.
                        auto a = std::make_unique<unsigned char[]>(static_cast<std::size_t>(n) + 1);
                        auto b = std::make_unique<unsigned char[]>(static_cast<std::size_t>(n) + 1);
                        for (long i = 0; i < n; ++i)
                            a[i] = b[i] = static_cast<unsigned char>(i * 37 % 256);
                        if (at >= 0 && by <= 255) {
                            a[at] = static_cast<unsigned char>(by & 1 ? 0 : 255);
                            b[at] = static_cast<unsigned char>(by & 1 ? by : 255 - by);
                        }
                        EXPECT_EQ(test(a.get(), b.get(), n, static_cast<unsigned char>(level)),
                                  Differs(a.get(), b.get(), n, level))
                            << qortest::FormName(form) << " level " << level << " bytes " << n << " at " << at;
                    }
    }
}

// Lines of gray or colour samples around a platen level, some columns in
// shadow for a few lines running, the far line brighter.
std::vector<unsigned char> ShadowLines(long bytes, long lines, unsigned seed)
{
    std::vector<unsigned char> out(static_cast<std::size_t>(bytes * lines));
    for (long y = 0; y < lines; ++y)
        for (long i = 0; i < bytes; ++i) {
            seed = seed * 1103515245u + 12345u;
            const unsigned r = (seed >> 16) & 0x7fff;
            const bool shade = ((i / 5 + y / 4) % 9 == 0) || r % 23 == 0;
            out[static_cast<std::size_t>(y * bytes + i)] =
                static_cast<unsigned char>(shade ? 20 + r % 90 : 150 + r % 100);
        }
    return out;
}

TEST(ShadowScanForms, EveryFormLeavesThePlainEdgesAndRuns)
{
    struct Params {
        long dark;
        long contrast;
    };
    // Inside the sample range, at its ends and past them.
    const Params params[] = {{100, 30}, {256, 0}, {300, 255}, {1, 10}, {0, 10}, {100, -5}, {200, 300}, {255, 1}};
    constexpr long kLines = 24;
    for (long step : {1L, 3L})
        for (long width : {1L, 15L, 16L, 17L, 63L, 200L, 1100L})
            for (const Params& p : params)
                for (bool top : {false, true}) {
                    // Each line in exactly its bytes, so that a read past its
                    // end shows.
                    const long bytes = (width - 1) * step + 1;
                    const std::vector<unsigned char> page =
                        ShadowLines(bytes, kLines, static_cast<unsigned>(width * 31 + step));
                    auto run = [&](Form form, std::vector<int32_t>& edge, std::vector<int32_t>& runs) {
                        FormsOf forms(form);
                        edge.assign(static_cast<std::size_t>(width), -1);
                        runs.assign(static_cast<std::size_t>(width), 0);
                        for (long y = 1; y + 6 < kLines; ++y) {
                            std::vector<unsigned char> a(page.begin() + (y - 1) * bytes, page.begin() + y * bytes);
                            std::vector<unsigned char> b(page.begin() + y * bytes, page.begin() + (y + 1) * bytes);
                            std::vector<unsigned char> far(page.begin() + (y + 5) * bytes,
                                                           page.begin() + (y + 6) * bytes);
                            for (unsigned char& v : far)
                                v = static_cast<unsigned char>(255 - v / 4);
                            if (top)
                                Qor::Ip::ScanTopShadow(edge.data(), runs.data(), a.data(), b.data(), far.data(), step,
                                                       width, y, p.dark, p.contrast);
                            else
                                Qor::Ip::ScanBtmShadow(edge.data(), runs.data(), a.data(), b.data(), far.data(), step,
                                                       width, y, p.dark, p.contrast);
                        }
                    };
                    std::vector<int32_t> plainEdge, plainRun;
                    run(Form::kPlain, plainEdge, plainRun);
                    for (Form form : kVectorForms) {
                        std::vector<int32_t> edge, runs;
                        run(form, edge, runs);
                        EXPECT_EQ(edge, plainEdge)
                            << qortest::FormName(form) << " step " << step << " width " << width << " dark " << p.dark
                            << " contrast " << p.contrast << " top " << top;
                        EXPECT_EQ(runs, plainRun) << qortest::FormName(form) << " step " << step << " width " << width
                                                  << " dark " << p.dark << " contrast " << p.contrast << " top " << top;
                    }
                }
}

enum class Layout {
    Gray,
    Pixel,
    Planes
};

struct Page {
    long width;
    long height;
    long sync;
    Layout layout;
    std::vector<unsigned char> bytes;
};

// Quiet platen, a brighter sheet with dark marks and a dark shadow band,
// and a little noise; the samples that are not scanned differ from the
// scanned one.
Page MakePage(Layout layout, long width, long height, long pad)
{
    const long samples = layout == Layout::Gray ? 1 : 3;
    Page p{width, height, width * samples + pad, layout, {}};
    p.bytes.assign(static_cast<std::size_t>(p.sync * height), 0x5A);
    unsigned seed = 12345u + static_cast<unsigned>(width * 7 + pad);
    auto rnd = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x) {
            int v = 200;
            const bool sheet = y > 8 + x / 9 && y < height - 12 && x > 3 && x < width - 4;
            if (sheet)
                v = (x / 5 + y / 3) % 7 == 0 ? 40 : 240;
            else if (y >= height - 12 && y < height - 8 && x > 3 && x < width - 4)
                v = 60;
            if (rnd() % 11 == 0)
                v = std::clamp(v + static_cast<int>(rnd() % 41) - 20, 0, 255);
            unsigned char* line = p.bytes.data() + y * p.sync;
            const auto s = static_cast<unsigned char>(v);
            if (layout == Layout::Gray) {
                line[x] = s;
            } else if (layout == Layout::Pixel) {
                line[3 * x] = static_cast<unsigned char>(255 - s);
                line[3 * x + 1] = s;
                line[3 * x + 2] = static_cast<unsigned char>(rnd());
            } else {
                line[x] = static_cast<unsigned char>(255 - s);
                line[width + x] = s;
                line[2 * width + x] = static_cast<unsigned char>(rnd());
            }
        }
    return p;
}

struct Settings {
    unsigned char low;
    unsigned char high;
    long distance;
    long dark;
    bool shadowAtTop;
    long runCap;
};

// The rows and count of a scanner (CCalcEdge or CCalcEdge3) made ready by
// init(scanner, set) over the page in bands.
template <class Scanner, class Init> Rows Scan(const Page& page, long bandLines, long& counter, Init init)
{
    const bool gray = page.layout == Layout::Gray;
    CImg::tagIMGSET set{nullptr, page.width, page.height,   page.sync,
                        300,     300,        gray ? 8 : 24, page.layout == Layout::Planes ? 1UL : 0UL};
    Scanner scanner;
    EXPECT_EQ(init(scanner, set), 0);
    Rows rows(Scanner::kRows, std::vector<int32_t>(static_cast<std::size_t>(page.width), -1));
    int32_t* ptr[Scanner::kRows];
    for (int i = 0; i < Scanner::kRows; ++i)
        ptr[i] = rows[static_cast<std::size_t>(i)].data();
    for (long from = 0; from < page.height; from += bandLines) {
        const long to = std::min(page.height, from + bandLines);
        // Each band in a buffer of its own, gone once the band is done.
        auto band = std::make_unique<std::vector<unsigned char>>(page.bytes.begin() + from * page.sync,
                                                                 page.bytes.begin() + to * page.sync);
        CImg::tagIMGSET line = set;
        line.height = 1;
        line.img = band->data() + (page.layout == Layout::Pixel ? 1 : page.layout == Layout::Planes ? page.width : 0);
        if (page.layout == Layout::Planes) {
            line.bpp = 8;
            line.sync = page.sync / 3;
        }
        for (long y = from; y < to; ++y) {
            EXPECT_EQ(scanner.search(line, ptr), 0);
            line.img += page.sync;
        }
        EXPECT_EQ(scanner.end(), 0);
    }
    counter = scanner.counter();
    return rows;
}

// Each vector form's rows and count against the plain form's, over every
// layout, width, padding and band height.
template <class Scanner, class Init> void ExpectFormsAgree(const char* what, Init init)
{
    for (Layout layout : {Layout::Gray, Layout::Pixel, Layout::Planes})
        for (long width : {5L, 16L, 17L, 47L, 130L})
            for (long pad : {0L, 3L}) {
                const Page page = MakePage(layout, width, 60, pad);
                for (long bandLines : {1L, 7L, 60L}) {
                    long plainCount = 0;
                    Rows plain;
                    {
                        FormsOf forms(Form::kPlain);
                        plain = Scan<Scanner>(page, bandLines, plainCount, init);
                    }
                    for (Form form : kVectorForms) {
                        FormsOf forms(form);
                        long count = 0;
                        EXPECT_EQ(Scan<Scanner>(page, bandLines, count, init), plain)
                            << what << " " << qortest::FormName(form) << " layout " << static_cast<int>(layout)
                            << " width " << width << " pad " << pad << " bands of " << bandLines;
                        EXPECT_EQ(count, plainCount);
                    }
                }
            }
}

TEST(CalcEdgeForms, SimplexScannerWritesThePlainRows)
{
    const Settings settings[] = {
        {10, 50, 4, 100, false, 5}, {10, 50, 4, 100, true, 5}, {50, 10, 3, 120, false, 2},
        {50, 10, 3, 120, true, 2},  {0, 0, 1, 255, false, 9},  {30, 30, 6, 0, true, 1},
    };
    for (const Settings& s : settings)
        ExpectFormsAgree<CCalcEdge3>("simplex", [&s](CCalcEdge3& scanner, CImg::tagIMGSET& set) {
            unsigned char thresholds[2] = {s.low, s.high};
            return scanner.initialize(set, thresholds, s.distance, s.dark, s.shadowAtTop, s.runCap);
        });
}

TEST(CalcEdgeForms, BandScannerWritesThePlainRows)
{
    // Threshold 0 at or below threshold 1 keeps the first run, above it the
    // last.
    const Settings settings[] = {
        {10, 50, 4, 0, false, 0}, {50, 10, 3, 0, false, 0}, {0, 0, 1, 0, false, 0}, {30, 30, 6, 0, false, 0}};
    for (const Settings& s : settings)
        ExpectFormsAgree<CCalcEdge>("band", [&s](CCalcEdge& scanner, CImg::tagIMGSET& set) {
            unsigned char thresholds[2] = {s.low, s.high};
            return scanner.initialize(set, thresholds, s.distance);
        });
}

} // namespace

} // namespace calc_edge_forms_test
