// Pages that do not arrive whole, through scanimage, the relay and the
// backend: the scanner emulator damages the second sheet's image (a short
// transfer on the bridge, a truncated or garbled JPEG stream, a side of
// another form than the window asked, an overlong bridge reply).  The
// client must get an error for that page, the first page byte for byte as
// the scanner sent it, and no page after the fault.  Small batches at a low
// resolution keep these runs short.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "PageCheck.h"
#include "ScanRun.h"
#include "Skips.h"

namespace {

namespace fs = std::filesystem;
using e2e::ScanResult;
using e2e::ScanRun;

std::string PageFile(int n) { return "p" + std::to_string(n) + ".pnm"; }

std::vector<std::string> GrayBatch()
{
    return {"-v", "--format=pnm", "--batch=p%d.pnm", "--mode", "Gray", "--resolution", "100", "--ScanMode", "Simplex"};
}

// The page as written against the road of the stream the scanner sent.
void ExpectPageAsSent(const ScanRun& run, int n)
{
    scanemu::Raster page;
    std::string err;
    ASSERT_TRUE(scanemu::ReadPnm((run.out_dir() / PageFile(n)).string(), &page, &err)) << err;
    qortest::RefPage road;
    ASSERT_TRUE(e2e::RoadOfSide(run.sides_dir().string(), n, false, &road, &err)) << err;
    EXPECT_EQ(0, e2e::RoadMismatch(page, road)) << "page " << n;
}

TEST(PageIntegrityThroughRelay, ADamagedPageEndsTheBatchWithAnInputOutputError)
{
    struct Cell {
        const char* name;
        std::vector<std::string> fault; // emulator options
        const char* message;            // scanimage's text of the status
    };
    const Cell cells[] = {
        // The bridge delivers half of sheet 2's image READ while the scanner
        // reports it whole.
        {"short transfer", {"--reply", "short@0x28/0x00^2*1"}, "Error during device I/O"},
        {"truncated JPEG", {"--damage", "truncate@2"}, "Error during device I/O"},
        {"corrupt JPEG", {"--damage", "corrupt@2"}, "Error during device I/O"},
        {"colour side in a gray scan", {"--damage", "rgb@2"}, "Error during device I/O"},
        // The bridge answers more than the READ asked: the backend ends the
        // link, and the client loses its connection.
        {"overlong bridge reply", {"--reply", "long@0x28/0x00^2*1"}, "backend exit code 2"},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> scenario = {"--sheets", "3"};
        scenario.insert(scenario.end(), c.fault.begin(), c.fault.end());
        ScanRun run;
        ScanResult r = run.Run(scenario, GrayBatch());
        E2E_SKIP_IF_NO_NETWORK(r);
        EXPECT_NE(r.exit_code, 0) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Out of memory"), std::string::npos) << r.err;
        ASSERT_TRUE(fs::exists(run.out_dir() / PageFile(1))) << r.err;
        ExpectPageAsSent(run, 1);
        EXPECT_FALSE(fs::exists(run.out_dir() / PageFile(2))) << r.err;
        EXPECT_FALSE(fs::exists(run.out_dir() / PageFile(3))) << r.err;
    }
}

TEST(PageIntegrityThroughRelay, LinesAPixelOffTheWindowAreCutOrPaddedToThePage)
{
    // A scanner that rounds the window's width its own way sends lines a
    // pixel wider or narrower: the page keeps the announced width, cut, or
    // padded with the line's last pixel.
    for (int offset : {+1, -1}) {
        SCOPED_TRACE(offset);
        ScanRun run;
        ScanResult r = run.Run({"--sheets", "1", "--line-width", std::to_string(offset)}, GrayBatch());
        E2E_SKIP_IF_NO_NETWORK(r);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::vector<e2e::Announced> sizes = e2e::AnnouncedSizes(r.err);
        ASSERT_EQ(sizes.size(), 1u) << r.err;
        scanemu::Raster page;
        std::string err;
        ASSERT_TRUE(scanemu::ReadPnm((run.out_dir() / PageFile(1)).string(), &page, &err)) << err;
        EXPECT_EQ(page.width, sizes[0].width);
        EXPECT_EQ(page.height, sizes[0].height);
        qortest::RefPage road;
        ASSERT_TRUE(e2e::RoadOfSide(run.sides_dir().string(), 1, false, &road, &err)) << err;
        ASSERT_EQ(road.width, page.width + offset);
        ASSERT_EQ(road.height, page.height);
        long wrong = 0;
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x)
                wrong += page.pixels[std::size_t(y) * page.width + x] !=
                         road.pixels[std::size_t(y) * road.width + std::min(x, road.width - 1)];
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
