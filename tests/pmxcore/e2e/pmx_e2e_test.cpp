// The driver API library end to end: the real device library, loaded by the
// library search from the working directory, drives the in-process scanner
// emulator through the host device interface; pages come back through
// PmxReadPage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "IVS.h"
#include "PmxDefs.h"
#include "QorRecords.h"
#include "ScannerEmulator.h"
#include "support/ReferenceRoads.h"
#include "support/TempRoot.h"

extern "C" {
int PmxInit(tagINIT_INFORMATION* info);
int PmxUninit();
int PmxProbeEx(tagPROBE_INFORMATION* info);
int PmxTerminate();
int PmxParSetA(unsigned int id, long value);
int PmxParGetA(unsigned int id, void* out);
int PmxStartScanA(const char* arg1, void* arg2, void* arg3);
int PmxReadPage(tagQORIMAGEINFO* record);
int PmxReleaseImage(tagQORIMAGEINFO* record);
int PmxAbortScan();
}

namespace fs = std::filesystem;

namespace {

struct Page {
    long width, height, sync, bps, spp;
    unsigned long size;
    std::vector<unsigned char> pixels;
};

class PmxEndToEnd : public ::testing::Test {
protected:
    void Start(const std::vector<std::string>& scenario)
    {
        // Copied once: the driver API library keeps the device library it
        // loaded until the process ends, and a file rewritten under its
        // mapping would pull the code from under it.
        fs::create_directories(work_);
        fs::copy_file(std::string(QOR_LIB_DIR) + "/QorVSLinux.so", work_ / "QorVSLinux.so",
                      fs::copy_options::skip_existing);
        cwd_ = std::make_unique<qortest::WorkingDir>(work_);
        scanemu::ScenarioBuilder b;
        std::string err;
        ASSERT_TRUE(b.ApplyArgs(scenario, &err)) << err;
        core_ = std::make_unique<scanemu::ScannerCore>(b.Build());
        sti_ = std::make_unique<scanemu::EmulatorSti>(*core_);
        ASSERT_EQ(PMX_OK, PmxInit(nullptr));
        tagPROBE_INFORMATION info{};
        info.dwSize = static_cast<long>(sizeof info);
        info.szProductName = const_cast<char*>("Tamor-60");
        info.pSti = sti_.get();
        ASSERT_EQ(PMX_OK, PmxProbeEx(&info));
        // With scan-ahead off a batch is a single sheet; these batches take
        // the whole feeder.
        ASSERT_EQ(PMX_OK, PmxParSetA(PMXP_READAHEAD, 1));
    }

    // Reads pages until the batch ends; gives the code that ended it.
    int ReadAll(std::vector<Page>* pages)
    {
        for (int guard = 0; guard < 100; ++guard) {
            tagQORPAGEINFO rec{};
            rec.image.ulSize = sizeof rec;
            int r = PmxReadPage(&rec.image);
            if (r != PMX_OK)
                return r;
            const tagQORIMAGEINFO& im = rec.image;
            Page p{im.lWidth, im.lHeight, im.lSync, im.lBps, im.lSpp, im.tImageSize, {}};
            p.pixels.assign(im.lpImage, im.lpImage + im.tImageSize);
            pages->push_back(std::move(p));
        }
        return -1;
    }

    void TearDown() override
    {
        PmxTerminate();
        PmxUninit();
        cwd_.reset();
    }

    qortest::TempRoot root_;
    fs::path work_ = root_.path() / "work";
    std::unique_ptr<qortest::WorkingDir> cwd_;
    std::unique_ptr<scanemu::ScannerCore> core_;
    std::unique_ptr<scanemu::EmulatorSti> sti_;
};

// Bytes per line of an image of the given width and depth, whole bytes.
long LineBytes(long width, long bits) { return (width * bits + 7) / 8; }

// Colour pages against the reference road, which leaves out the colour-gap
// correction (in use at 100 dpi).  Measured with ColourDuplex100 below (the
// emulator's default sheets): mean difference at most 3.3e-5 levels per
// sample, at most 7.3e-6 of the samples differing.  The limits keep a wide
// margin and stay far below the JPEG-sized differences of a page that is
// not the side's.
constexpr double kMaxColourRoadDiff = 0.01;
constexpr double kMaxColourRoadShare = 0.001;

// Compares a page with the reference road of the stream the scanner sent:
// black and white and gray exactly, colour within the limits above.
void ExpectRoad(const Page& page, const scanemu::SideImage& side)
{
    ASSERT_TRUE(side.stream);
    const qortest::RefPage road = qortest::RefOfStream(*side.stream, page.bps == 1);
    ASSERT_EQ(road.width, page.width);
    ASSERT_EQ(road.height, page.height);
    const std::size_t row = static_cast<std::size_t>(LineBytes(road.width, page.bps * road.components));
    long wrong = 0;
    double sum = 0;
    for (long y = 0; y < road.height; ++y) {
        const unsigned char* got = page.pixels.data() + y * page.sync;
        const uint8_t* want = road.pixels.data() + std::size_t(y) * row;
        if (page.bps == 1) {
            for (long x = 0; x < road.width; ++x)
                wrong += ((got[x / 8] ^ want[x / 8]) >> (7 - x % 8)) & 1;
            continue;
        }
        for (std::size_t i = 0; i < row; ++i) {
            wrong += got[i] != want[i];
            sum += std::abs(int(got[i]) - int(want[i]));
        }
    }
    if (road.components == 3) {
        EXPECT_LE(sum / double(road.pixels.size()), kMaxColourRoadDiff);
        EXPECT_LE(double(wrong) / double(road.pixels.size()), kMaxColourRoadShare);
    } else {
        EXPECT_EQ(0, wrong) << "samples differ from the reference road";
    }
}

} // namespace

struct ModeCase {
    const char* name;
    long spp, bps, dpi, duplex;
    int sheets;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class PmxModes : public PmxEndToEnd, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(PmxModes, EverySideArrivesOnceWithTheAnnouncedLayout)
{
    const ModeCase& c = GetParam();
    Start({"--sheets", std::to_string(c.sheets)});
    ASSERT_EQ(PMX_OK, PmxParSetA(PMXP_SAMPLESPERPIXEL, c.spp));
    ASSERT_EQ(PMX_OK, PmxParSetA(PMXP_BITSPERSAMPLE, c.bps));
    ASSERT_EQ(PMX_OK, PmxParSetA(PMXP_XRESOLUTION, c.dpi));
    ASSERT_EQ(PMX_OK, PmxParSetA(PMXP_FEEDER, c.duplex));
    ASSERT_EQ(PMX_OK, PmxStartScanA(nullptr, nullptr, nullptr));
    std::vector<Page> pages;
    EXPECT_EQ(PMX_NOPAGE, ReadAll(&pages));
    const std::size_t want = static_cast<std::size_t>(c.sheets) * (c.duplex ? 2 : 1);
    ASSERT_EQ(want, pages.size());
    const auto sides = core_->Deliveries();
    ASSERT_EQ(want, sides.size());
    for (std::size_t i = 0; i < want; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        ExpectRoad(pages[i], *sides[i]);
    }
    for (const Page& p : pages) {
        // A4 at the resolution, truncated (210 x 297 mm).
        EXPECT_NEAR(p.width, 210 * c.dpi * 10 / 254, 2);
        EXPECT_NEAR(p.height, 297 * c.dpi * 10 / 254, 2);
        EXPECT_EQ(c.bps, p.bps);
        EXPECT_EQ(c.spp, p.spp);
        EXPECT_GE(p.sync, LineBytes(p.width, c.bps * c.spp));
        EXPECT_EQ(static_cast<unsigned long>(p.sync * p.height), p.size);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, PmxModes,
                         ::testing::Values(ModeCase{"GraySimplex150", 1, 8, 150, 0, 3},
                                           ModeCase{"ColourDuplex100", 3, 8, 100, 1, 2},
                                           ModeCase{"BinaryDuplex200", 1, 1, 200, 1, 2}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST_F(PmxEndToEnd, JamEndsTheBatchAfterTheSheetsBeforeIt)
{
    Start({"--sheets", "3", "--fault", "jam@3"});
    ASSERT_EQ(PMX_OK, PmxParSetA(PMXP_SAMPLESPERPIXEL, 1));
    ASSERT_EQ(PMX_OK, PmxParSetA(PMXP_BITSPERSAMPLE, 8));
    ASSERT_EQ(PMX_OK, PmxParSetA(PMXP_XRESOLUTION, 100));
    ASSERT_EQ(PMX_OK, PmxStartScanA(nullptr, nullptr, nullptr));
    std::vector<Page> pages;
    EXPECT_EQ(PMX_JAM, ReadAll(&pages));
    EXPECT_EQ(2u, pages.size());
    for (const Page& p : pages) {
        EXPECT_EQ(8, p.bps);
        EXPECT_EQ(static_cast<unsigned long>(p.sync * p.height), p.size);
    }
}

TEST_F(PmxEndToEnd, EmptyFeederEndsWithNoPage)
{
    Start({"--sheets", "2"});
    ASSERT_EQ(PMX_OK, PmxParSetA(PMXP_SAMPLESPERPIXEL, 1));
    ASSERT_EQ(PMX_OK, PmxParSetA(PMXP_BITSPERSAMPLE, 8));
    ASSERT_EQ(PMX_OK, PmxParSetA(PMXP_XRESOLUTION, 100));
    ASSERT_EQ(PMX_OK, PmxStartScanA(nullptr, nullptr, nullptr));
    std::vector<Page> pages;
    EXPECT_EQ(PMX_NOPAGE, ReadAll(&pages));
    EXPECT_EQ(2u, pages.size());
    // Gray pages of a document sheet carry both dark and light pixels.
    for (const Page& p : pages) {
        unsigned char lo = 255, hi = 0;
        for (unsigned char v : p.pixels) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        EXPECT_LT(lo, 64);
        EXPECT_GT(hi, 192);
    }
}

// A side that does not arrive whole, or not in the window's form, fails its
// page with a hard error while the scanner goes on: the pages before and
// after it are as sent, and then the batch has no page.
TEST_F(PmxEndToEnd, ADamagedPageFailsWithAHardErrorAmongIntactPages)
{
    struct Cell {
        const char* name;
        std::vector<std::string> fault;
        long spp, bps; // the window
    };
    const Cell cells[] = {
        {"short transfer, gray", {"--reply", "short@0x28/0x00^2*1"}, 1, 8},
        {"short transfer, black and white", {"--reply", "short@0x28/0x00^2*1"}, 1, 1},
        {"truncated JPEG, colour", {"--damage", "truncate@2"}, 3, 8},
        {"corrupt JPEG, gray", {"--damage", "corrupt@2"}, 1, 8},
        {"colour side in a gray window", {"--damage", "rgb@2"}, 1, 8},
        {"colour side in a black-and-white window", {"--damage", "rgb@2"}, 1, 1},
        {"gray side in a colour window", {"--damage", "gray@2", "--mode", "color"}, 3, 8},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.name);
        TearDown();
        std::vector<std::string> scenario = {"--sheets", "3"};
        scenario.insert(scenario.end(), c.fault.begin(), c.fault.end());
        Start(scenario);
        ASSERT_EQ(PMX_OK, PmxParSetA(PMXP_SAMPLESPERPIXEL, c.spp));
        ASSERT_EQ(PMX_OK, PmxParSetA(PMXP_BITSPERSAMPLE, c.bps));
        ASSERT_EQ(PMX_OK, PmxParSetA(PMXP_XRESOLUTION, 100));
        ASSERT_EQ(PMX_OK, PmxStartScanA(nullptr, nullptr, nullptr));
        std::vector<Page> pages;
        EXPECT_EQ(PMX_HARDERROR, ReadAll(&pages));
        ASSERT_EQ(1u, pages.size());
        EXPECT_EQ(PMX_NOPAGE, ReadAll(&pages));
        ASSERT_EQ(2u, pages.size());
        // The sides the scanner sent: sheet 1, the damaged one, sheet 3.
        const auto sides = core_->Deliveries();
        ASSERT_EQ(3u, sides.size());
        ExpectRoad(pages[0], *sides[0]);
        ExpectRoad(pages[1], *sides[2]);
    }
}

// Patch sheets in a batch: after each page PMXP_PATCHCODE_TYPE gives the
// bit of the patch code printed on it (Patch 1, 2, 3, 4, 6, T: 1, 2, 4, 8,
// 16, 32), 0 on other pages.  The emulator prints the codes on the A4 sheet
// 1.75 in below the leading edge; PMXP_PATCHORIENT 180 reads a code printed
// upside down as printed.
struct PatchCase {
    const char* name;
    long bps, dpi, duplex, orientation;
    std::vector<std::string> scenario;
    std::vector<long> bits; // per page
};

void PrintTo(const PatchCase& c, std::ostream* os) { *os << c.name; }

class PmxPatchCodes : public PmxEndToEnd, public ::testing::WithParamInterface<PatchCase> {};

TEST_P(PmxPatchCodes, EachPageReportsItsCode)
{
    const PatchCase& c = GetParam();
    Start(c.scenario);
    ASSERT_EQ(PMX_OK, PmxParSetA(PMXP_SAMPLESPERPIXEL, 1));
    ASSERT_EQ(PMX_OK, PmxParSetA(PMXP_BITSPERSAMPLE, c.bps));
    ASSERT_EQ(PMX_OK, PmxParSetA(PMXP_XRESOLUTION, c.dpi));
    ASSERT_EQ(PMX_OK, PmxParSetA(PMXP_FEEDER, c.duplex));
    ASSERT_EQ(PMX_OK, PmxParSetA(PMXP_PATCHCODE, 1));
    ASSERT_EQ(PMX_OK, PmxParSetA(PMXP_PATCHORIENT, c.orientation));
    ASSERT_EQ(PMX_OK, PmxStartScanA(nullptr, nullptr, nullptr));
    std::vector<long> bits;
    for (std::size_t guard = 0; guard <= c.bits.size(); ++guard) {
        tagQORPAGEINFO rec{};
        rec.image.ulSize = sizeof rec;
        const int r = PmxReadPage(&rec.image);
        if (r != PMX_OK) {
            EXPECT_EQ(PMX_NOPAGE, r);
            break;
        }
        long bit = -1;
        EXPECT_EQ(PMX_OK, PmxParGetA(PMXP_PATCHCODE_TYPE, &bit));
        bits.push_back(bit);
        EXPECT_EQ(c.bps, rec.image.lBps);
    }
    EXPECT_EQ(c.bits, bits);
}

INSTANTIATE_TEST_SUITE_P(Patches, PmxPatchCodes,
                         ::testing::Values(PatchCase{"GraySimplex200",
                                                     8,
                                                     200,
                                                     0,
                                                     0,
                                                     {"--sheets", "3", "--sheet", "2:patchcode=2,front=blank",
                                                      "--sheet", "3:patchcode=6,orient=90"},
                                                     {0, 2, 16}},
                                           PatchCase{"BinaryDuplex300UpsideDown",
                                                     1,
                                                     300,
                                                     1,
                                                     180,
                                                     {"--sheets", "2", "--duplex", "--sheet",
                                                      "1:patchcode=T,orient=180,patchside=both"},
                                                     {32, 32, 0, 0}}),
                         [](const ::testing::TestParamInfo<PatchCase>& info) { return std::string(info.param.name); });
