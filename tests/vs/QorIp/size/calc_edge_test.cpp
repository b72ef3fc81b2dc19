// The simplex size detector's line scanner: the six rows of a small band
// against calc_edge_golden.py beside this test, whole and split into bands
// of every height, each band in its own buffer freed after the band.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "QorIp/size/CalcEdge3.h"
#include "QorIp/detect/DetectCodes.h"
#include "QorIp/core/IpAlloc.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace calc_edge_test {

namespace {

using Rows = std::vector<std::vector<int32_t>>;

const std::vector<std::vector<int>> kColumns = {
    [] {
        std::vector<int> c(10, 200);
        c.resize(13, 60);
        c.resize(40, 240);
        return c;
    }(),
    [] {
        std::vector<int> c(15, 200);
        c.resize(40, 40);
        return c;
    }(),
    [] {
        std::vector<int> c(12, 50);
        c.resize(40, 230);
        return c;
    }(),
    [] {
        // The step is only 12, above the threshold 10 but below 50, so it tells the two thresholds
        // apart.
        std::vector<int> c(20, 200);
        c.resize(40, 188);
        return c;
    }(),
};

enum class Layout {
    Gray,
    Pixel,
    Planes
};

// Lines [from, to) of the band in the layout; the scanned sample is the
// level, the others differ from it so that a wrong sample shows.
std::vector<unsigned char> Band(Layout layout, long from, long to)
{
    const long sync = layout == Layout::Gray ? 4 : 12;
    std::vector<unsigned char> out(static_cast<std::size_t>(sync * (to - from)));
    for (long y = from; y < to; ++y)
        for (long c = 0; c < 4; ++c) {
            unsigned char* line = out.data() + (y - from) * sync;
            const auto v =
                static_cast<unsigned char>(kColumns[static_cast<std::size_t>(c)][static_cast<std::size_t>(y)]);
            if (layout == Layout::Gray) {
                line[c] = v;
            } else if (layout == Layout::Pixel) {
                // With the complement a drop from 200 to 60 in the scanned sample is a rise from
                // 55 to 195 here, so scanning this byte would turn falling edges into rising ones.
                line[3 * c] = 255 - v;
                line[3 * c + 1] = v;
                line[3 * c + 2] = 0;
            } else {
                line[c] = 255 - v;
                line[4 + c] = v;
                line[8 + c] = 0;
            }
        }
    return out;
}

Rows Scan(Layout layout, bool shadowAtTop, long bandLines)
{
    CImg::tagIMGSET page{nullptr,
                         4,
                         40,
                         layout == Layout::Gray ? 4 : 12,
                         300,
                         300,
                         layout == Layout::Gray ? 8 : 24,
                         layout == Layout::Planes ? 1UL : 0UL};
    unsigned char thresholds[2] = {10, 50};
    CCalcEdge3 scanner;
    EXPECT_EQ(scanner.initialize(page, thresholds, 4, 100, shadowAtTop, 5), 0);
    // A -1 left after the scan means that no edge was recorded for that column.
    Rows rows(CCalcEdge3::kRows, std::vector<int32_t>(4, -1));
    int32_t* ptr[CCalcEdge3::kRows];
    for (int i = 0; i < CCalcEdge3::kRows; ++i)
        ptr[i] = rows[static_cast<std::size_t>(i)].data();
    for (long from = 0; from < 40; from += bandLines) {
        const long to = std::min(40L, from + bandLines);
        // Each band in a buffer of its own, gone once the band is done.
        auto band = std::make_unique<std::vector<unsigned char>>(Band(layout, from, to));
        // Taken from the page because line.sync becomes the 4 bytes of one plane below, while the
        // next line still starts 12 bytes on.
        const long sync = page.sync;
        CImg::tagIMGSET line = page;
        line.height = 1;
        line.img = band->data() + (layout == Layout::Pixel ? 1 : layout == Layout::Planes ? 4 : 0);
        if (layout == Layout::Planes) {
            line.bpp = 8;
            line.sync = 4;
        }
        for (long y = from; y < to; ++y) {
            EXPECT_EQ(scanner.search(line, ptr), 0);
            line.img += sync;
        }
        EXPECT_EQ(scanner.end(), 0);
        // The next band's first windows reach back up to three lines into this one, so by the
        // return of end() the scanner must hold its own copy of them.
        std::fill(band->begin(), band->end(), 0xEE);
    }
    // 40 lines at a distance of 4 make 40 - 4 + 1 = 37 full windows for every split, so end() must
    // not start the window afresh.
    EXPECT_EQ(scanner.counter(), 37);
    return rows;
}

TEST(CalcEdge, RowsOfASmallBandInAnySplit)
{
    // In the first row 7, 12 and 17 lie three lines, the distance less one, before the drops at
    // 10, 15 and 20; column 2 only rises and stays -1. The second row does the same for the rises
    // at 13 and 12, giving 10 and 9.
    const Rows bottom = {{7, 12, -1, 17}, {10, -1, 9, -1}, {5, 10, -1, -1},
                         {10, -1, 9, -1}, {7, 12, 9, 17},  {12, 14, 11, -1}};
    const Rows top = {{9, 14, -1, -1},  {12, -1, 11, -1}, {9, 14, -1, -1},
                      {12, -1, 11, -1}, {12, 14, 11, -1}, {-1, -1, -1, -1}};
    // With bands of one line each window spans four buffers; with 40 the page is scanned whole.
    for (Layout layout : {Layout::Gray, Layout::Pixel, Layout::Planes})
        for (bool shadowAtTop : {false, true})
            for (long lines = 1; lines <= 40; ++lines)
                EXPECT_EQ(Scan(layout, shadowAtTop, lines), shadowAtTop ? top : bottom)
                    << "layout " << static_cast<int>(layout) << " top " << shadowAtTop << " bands of " << lines;
}

TEST(CalcEdge, RefusesWhatItCannotScan)
{
    unsigned char thresholds[2] = {10, 50};
    CImg::tagIMGSET none{nullptr, 0, 10, 0, 300, 300, 8, 0};
    CCalcEdge3 scanner;
    EXPECT_EQ(scanner.initialize(none, thresholds, 4, 100, false, 5), Qor::Ip::kDetectHrBadArg);
    CImg::tagIMGSET page{nullptr, 4, 10, 4, 300, 300, 8, 0};
    EXPECT_EQ(scanner.initialize(page, thresholds, 0, 100, false, 5), Qor::Ip::kDetectHrBadArg);
    EXPECT_EQ(scanner.initialize(page, nullptr, 4, 100, false, 5), Qor::Ip::kDetectHrBadArg);
    // Three bytes a line cannot hold four gray pixels.
    CImg::tagIMGSET shortSync{nullptr, 4, 10, 3, 300, 300, 8, 0};
    EXPECT_EQ(scanner.initialize(shortSync, thresholds, 4, 100, false, 5), Qor::Ip::kDetectHrBadArg);
    Qor::Ip::IpFailAllocationForTest(1);
    EXPECT_EQ(scanner.initialize(page, thresholds, 4, 100, false, 5), Qor::Ip::kDetectHrNoMemory);
    Qor::Ip::IpFailAllocationForTest(2);
    EXPECT_EQ(scanner.initialize(page, thresholds, 4, 100, false, 5), Qor::Ip::kDetectHrNoMemory);
    Qor::Ip::IpFailAllocationForTest(0);

    // The same scanner must still come up properly after six refused calls.
    ASSERT_EQ(scanner.initialize(page, thresholds, 4, 100, false, 5), 0);
    std::vector<unsigned char> px(5, 1);
    CImg::tagIMGSET wide{px.data(), 5, 1, 5, 300, 300, 8, 0};
    EXPECT_EQ(scanner.search(wide, nullptr), Qor::Ip::kDetectHrBadArg);
    CImg::tagIMGSET noPixels{nullptr, 4, 1, 4, 300, 300, 8, 0};
    EXPECT_EQ(scanner.search(noPixels, nullptr), Qor::Ip::kDetectHrBadArg);
    CImg::tagIMGSET fits{px.data(), 4, 1, 4, 300, 300, 8, 0};
    // Five lines at a distance of 4 give two full windows, and the two refused searches above must
    // not count.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(scanner.search(fits, nullptr), 0);
    EXPECT_EQ(scanner.counter(), 2); // the first n - 1 lines only fill the window
}

} // namespace

} // namespace calc_edge_test
