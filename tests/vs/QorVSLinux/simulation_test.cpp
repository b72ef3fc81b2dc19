// Simulation mode: with the marker file present CreateVS returns the
// simulation scanner without touching the device; it keeps parameters
// without defaults and hands out ten blank pages per scan, as JPEG of
// quality 75 when compression is asked and the depth allows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "support/BareJpeg.h"
#include "support/PlantedFiles.h"
#include "vs/QorVSLinux/QorVSLinux.h"
#include "vs/QorVSLinux/SimulationVS.h"
#include "vs/QorVSLinuxClass/VSFixture.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace simulation_test {

using Bytes = std::vector<uint8_t>;

namespace {

// The quantisation-table segments (marker FF DB) of a JPEG stream.
Bytes QuantTables(const unsigned char* p, std::size_t n)
{
    Bytes out;
    for (std::size_t i = 2; i + 4 <= n && p[i] == 0xFF;) {
        const std::size_t len = std::size_t(p[i + 2] << 8 | p[i + 3]);
        if (p[i + 1] == 0xDB)
            out.insert(out.end(), p + i, p + std::min(n, i + 2 + len));
        if (p[i + 1] == 0xDA)
            break;
        i += 2 + len;
    }
    return out;
}

class SimulationTest : public qortest::VSTest {
protected:
    void SetUp() override
    {
        VSTest::SetUp();
        qortest::Touch(root_("/tmp/simulation.log"));
        ASSERT_EQ(VS2_OK, Create());
    }
    void Geometry(long width, long length, long bps, long spp, long dpi)
    {
        vs().set(VS_WIDTH, width);
        vs().set(VS_LENGTH, length);
        vs().set(VS_BPS, bps);
        vs().set(VS_SPP, spp);
        vs().set(VS_DPI, dpi);
    }
    IVSImage* Page()
    {
        IVSImage* page = nullptr;
        EXPECT_EQ(VS2_OK, vs().image(&page));
        return page;
    }
};

} // namespace

TEST_F(SimulationTest, NothingIsProbed)
{
    EXPECT_TRUE(scanner_->core.Commands().empty());
    EXPECT_NE(std::string::npos, Log().find("CreateVS() end(Simulation mode)"));
    // No defaults and no live parameters.
    EXPECT_EQ(0, vs().get(VS_DPI));
    EXPECT_EQ(0, vs().get(VS_WIDTH));
    EXPECT_EQ(0, vs().get(VS_TOTAL_PAGECOUNTER));
    vs().set(VS_ROLLER_COUNTER, 7);
    EXPECT_EQ(7, vs().get(VS_ROLLER_COUNTER));
    vs().setmulti(VS_BRIGHTNESS, 9, 0);
    EXPECT_EQ(9, vs().getmulti(VS_BRIGHTNESS, 1));
    EXPECT_EQ(0, vs().getmulti(VS_BRIGHTNESS, 7));
    EXPECT_EQ(0, vs().scanning());
    EXPECT_EQ(0, vs().abort());
    EXPECT_EQ(0, vs().stop());
    EXPECT_TRUE(scanner_->core.Commands().empty());
}

// The one thing the simulated scanner knows from the start is the largest
// page it takes, that of the scanner: 8.5 x 14 in, in dots at 600 dpi.  The
// driver offers its sizes and the scan area from it.
TEST_F(SimulationTest, ReportsTheScannersLargestPage)
{
    EXPECT_EQ(8.5 * 600, vs().get(VS_MAX_WIDTH_600DPI));
    EXPECT_EQ(14 * 600, vs().get(VS_MAX_LENGTH_600DPI));
}

TEST_F(SimulationTest, TenBlankPagesPerScan)
{
    IVSImage* page = nullptr;
    EXPECT_EQ(VS2_NOPAGE, vs().image(&page));
    Geometry(16, 8, 8, 3, 200);
    for (int scan = 0; scan < 2; ++scan) {
        ASSERT_EQ(VS2_OK, scan == 0 ? vs().scan() : vs().prescan());
        std::vector<IVSImage*> pages;
        for (int i = 0; i < 10; ++i) {
            IVSImage* p = Page();
            ASSERT_NE(nullptr, p) << i;
            pages.push_back(p);
        }
        EXPECT_EQ(VS2_NOPAGE, vs().image(&page));
        for (IVSImage* p : pages) {
            EXPECT_EQ(16, p->width());
            EXPECT_EQ(8, p->height());
            EXPECT_EQ(48, p->sync());
            EXPECT_EQ(384, p->size());
            EXPECT_EQ(8, p->bps());
            EXPECT_EQ(3, p->spp());
            EXPECT_EQ(200, p->xdpi());
            EXPECT_EQ(200, p->ydpi());
            EXPECT_EQ(0, p->cmp());
            EXPECT_TRUE(std::all_of(p->image(), p->image() + p->size(), [](unsigned char b) { return b == 0; }));
        }
        // Pages are released in any order.
        for (auto it = pages.rbegin(); it != pages.rend(); ++it)
            EXPECT_EQ(0, (*it)->Release());
    }
}

TEST_F(SimulationTest, PagesOutliveTheScanner)
{
    Geometry(8, 2, 8, 1, 100);
    ASSERT_EQ(VS2_OK, vs().scan());
    IVSImage* page = Page();
    ASSERT_NE(nullptr, page);
    vs_.reset();
    EXPECT_EQ(16, page->size());
    EXPECT_EQ(0, page->Release());
}

TEST_F(SimulationTest, PagesThatCannotBeMadeAreOutOfMemory)
{
    ASSERT_EQ(VS2_OK, vs().scan());
    IVSImage* page = reinterpret_cast<IVSImage*>(0x1);
    // Geometry unset: no page, and the count stays.
    EXPECT_EQ(VS2_NOMEM, vs().image(&page));
    EXPECT_EQ(reinterpret_cast<IVSImage*>(0x1), page);
    struct Case {
        long width, length, bps, spp;
    } cases[] = {{-16, 8, 8, 3}, {16, -8, 8, 3}, {16, 8, 0, 3}, {LONG_MAX / 2, LONG_MAX / 2, 8, 3}};
    for (const Case& c : cases) {
        Geometry(c.width, c.length, c.bps, c.spp, 300);
        EXPECT_EQ(VS2_NOMEM, vs().image(&page)) << c.width << "x" << c.length;
    }
    Geometry(4, 4, 8, 1, 300);
    for (int i = 0; i < 10; ++i) {
        IVSImage* p = Page();
        ASSERT_NE(nullptr, p);
        p->Release();
    }
    EXPECT_EQ(VS2_NOPAGE, vs().image(&page));
    EXPECT_EQ(VS2_INITERROR, vs().image(nullptr));
}

TEST_F(SimulationTest, CompressedPagesAreJpegOfQuality75)
{
    Geometry(32, 16, 8, 3, 300);
    vs().set(VS_COMP, 1);
    ASSERT_EQ(VS2_OK, vs().scan());
    IVSImage* page = Page();
    ASSERT_NE(nullptr, page);
    EXPECT_EQ(1, page->cmp());
    EXPECT_EQ(75, page->quality());
    ASSERT_GT(page->size(), 4);
    qortest::BareImage decoded;
    qortest::BareDecode(page->image(), static_cast<unsigned long>(page->size()), decoded);
    EXPECT_EQ(32, decoded.width);
    EXPECT_EQ(16, decoded.height);
    EXPECT_EQ(3, decoded.components);
    Bytes blank(32 * 16 * 3, 0);
    Bytes reference = qortest::BareEncode(blank.data(), 32, 16, 3, 96, 75);
    EXPECT_EQ(QuantTables(reference.data(), reference.size()), QuantTables(page->image(), std::size_t(page->size())));
    page->Release();

    // One bit per sample has no JPEG: the page stays raw.
    Geometry(16, 4, 1, 1, 300);
    page = Page();
    ASSERT_NE(nullptr, page);
    EXPECT_EQ(0, page->cmp());
    EXPECT_EQ(1, page->bps());
    EXPECT_EQ(2, page->sync());
    EXPECT_EQ(8, page->size());
    page->Release();
}

TEST_F(SimulationTest, WithoutTheMarkerTheScannerIsProbed)
{
    std::filesystem::remove(root_("/tmp/simulation.log"));
    ASSERT_EQ(VS2_OK, Create());
    EXPECT_FALSE(scanner_->core.Commands().empty());
    EXPECT_EQ(300, vs().get(VS_DPI));
}

// Only a marker of the scanning user's own switches a scan into simulation:
// anyone can make /tmp/simulation.log.  A refused marker is named on
// standard error and the real scanner is made.
class SimulationMarkerTest : public qortest::VSTest {};

TEST_F(SimulationMarkerTest, PlantedMarkerIsIgnoredAndNamed)
{
    qortest::Planter planter(root_("/aside"));
    for (qortest::Planted p : qortest::kAllPlanted) {
        SCOPED_TRACE(qortest::PlantedName(p));
        planter.plant(p, root_("/tmp/simulation.log"));
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(VS2_OK, Create());
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(nullptr, dynamic_cast<CSimulationVS*>(vs_.get()));
        EXPECT_EQ(300, vs().get(VS_DPI)); // the real scanner's default
        EXPECT_EQ(std::string("QorVSLinux: /tmp/simulation.log ignored: ") + qortest::PlantedReason(p) + "\n", err);
        vs_.reset();
    }
}

TEST_F(SimulationMarkerTest, OwnMarkerSimulatesSilently)
{
    qortest::Touch(root_("/tmp/simulation.log"));
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(VS2_OK, Create());
    EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
    EXPECT_NE(nullptr, dynamic_cast<CSimulationVS*>(vs_.get()));
    std::filesystem::remove(root_("/tmp/simulation.log"));
}

} // namespace simulation_test
