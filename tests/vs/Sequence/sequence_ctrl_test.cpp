// The control record of a scan job alone: the read-ahead limit of the
// settings, the slot accounting of released pages, the panel status, the
// counters, the batch information and the built-in gamma table.  Settings
// come from a driver probed against the scanner emulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "vs/Command/StreamCmd.h"
#include "vs/Scan/BatchInformation.h"
#include "vs/Scan/IScan.h"
#include "vs/Sequence/SequenceCtrl.h"
#include "vs/support/ScanSetup.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace sequence_ctrl_test {

using Bytes = std::vector<unsigned char>;
using qortest::ScanSetup;

namespace {

class SequenceCtrlTest : public qortest::SettingsTest {};

// A finished job whose batch information carries two counts.
class DoneJob : public IScan {
public:
    explicit DoneJob(CQorDriver* d) : driver_(d) {}
    IBatchInformation* batchinfo() override { return new CBatchInformation(driver_, 7, 2); }

private:
    CQorDriver* driver_;
};

Bytes Ramp(std::size_t n)
{
    Bytes b(n);
    std::iota(b.begin(), b.end(), 0);
    return b;
}

} // namespace

TEST_F(SequenceCtrlTest, ReadAheadLimitOfTheSettings)
{
    struct Case {
        const char* name;
        qortest::Composition mode;
        int dpi;
        bool duplex, folio;
        long limit;
    } cases[] = {
        {"colour duplex 300", qortest::COLOUR, 300, true, false, 3},
        {"colour duplex 301", qortest::COLOUR, 301, true, false, 1},
        {"colour duplex 300 folio", qortest::COLOUR, 300, true, true, 1},
        {"colour folio of a simplex scan", qortest::COLOUR, 200, false, true, 3},
        {"gray duplex 400", qortest::GRAY, 400, true, false, 3},
        {"gray duplex 401", qortest::GRAY, 401, true, false, 1},
        {"black and white duplex 401", qortest::BW, 401, true, false, 1},
        {"gray simplex 600", qortest::GRAY, 600, false, false, 3},
        {"colour simplex 400", qortest::COLOUR, 400, false, false, 3},
        {"colour simplex 401", qortest::COLOUR, 401, false, false, 1},
    };
    for (const Case& c : cases) {
        ScanSetup s;
        s.mode = c.mode;
        s.dpi = c.dpi;
        s.duplex = c.duplex;
        s.folio = c.folio;
        Settings(s);
        CSequenceCtrl ctrl(driver_.get(), nullptr);
        ASSERT_EQ(0, ctrl.init()) << c.name;
        EXPECT_EQ(c.limit, ctrl.page_max()) << c.name;
        EXPECT_EQ(c.limit, ctrl.page_count()) << c.name;
    }
}

// A batch worked by hand.  The scanner may hold three sheets ahead; "F" is
// a sheet fed (the scan thread takes a slot), "R" a page the application
// has done with (taken, skipped or dropped: one release each).  A sheet
// leaves the read-ahead once its last page is done: the sheet's one page in
// simplex, its back in duplex, and its one joined page when folio joins
// both sides in one image.
//
// One page per sheet:                F  F  F  R  F  R  R  R
//   sheets held afterwards           1  2  3  2  3  2  1  0
// Two pages per sheet (front, back): F  F  F  R  R  F  R  R  R  R  R  R
//   sheets held afterwards           1  2  3  3  2  3  3  2  2  1  1  0
// (the R's of the second row are: sheet 1 front, back; sheet 2 front, back;
// sheet 3 front, back; sheet 4 front, back)
struct HandWorkedBatch {
    const char* events;
    std::vector<long> held;
};
const HandWorkedBatch kOnePagePerSheet = {"FFFRFRRR", {1, 2, 3, 2, 3, 2, 1, 0}};
const HandWorkedBatch kTwoPagesPerSheet = {"FFFRRFRRRRRR", {1, 2, 3, 3, 2, 3, 3, 2, 2, 1, 1, 0}};

TEST_F(SequenceCtrlTest, ASheetLeavesTheReadAheadWithItsLastPage)
{
    struct Case {
        const char* name;
        bool duplex, folio, mixed; // mixed: the scanner sends both sides of a sheet in one image
        long images;               // images the scanner sends per sheet
        const HandWorkedBatch* batch;
    } cases[] = {
        {"simplex, one image per side", false, false, false, 1, &kOnePagePerSheet},
        {"simplex, one image per sheet", false, false, true, 1, &kOnePagePerSheet},
        {"duplex, one image per side", true, false, false, 2, &kTwoPagesPerSheet},
        {"duplex, both sides in one image", true, false, true, 1, &kTwoPagesPerSheet},
        {"folio, one image per side", true, true, false, 2, &kTwoPagesPerSheet},
        {"folio, both sides joined in one image", true, true, true, 1, &kOnePagePerSheet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanSetup s;
        s.duplex = c.duplex;
        s.folio = c.folio;
        Settings(s);
        CSequenceCtrl ctrl(driver_.get(), nullptr);
        ctrl.mixed_image(c.mixed);
        ASSERT_EQ(0, ctrl.init());
        ASSERT_EQ(3, ctrl.page_max());
        EXPECT_EQ(c.images, ctrl.images_per_slot());
        const std::string events = c.batch->events;
        ASSERT_EQ(events.size(), c.batch->held.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (events[i] == 'F')
                ctrl.page_lock();
            else
                ctrl.release_image();
            EXPECT_EQ(c.batch->held[i], ctrl.page_count() - ctrl.page_max()) << "after event " << i + 1;
        }
    }
}

TEST_F(SequenceCtrlTest, ForcedPageControlStaysOpen)
{
    Settings(ScanSetup{});
    CSequenceCtrl ctrl(driver_.get(), nullptr);
    ASSERT_EQ(0, ctrl.init());
    ctrl.page_force_unlock();
    EXPECT_TRUE(ctrl.page_control_forced());
    // Far more sheets than the limit: none waits, none is counted.
    const long count = ctrl.page_count();
    for (int i = 0; i < 10; ++i)
        ctrl.page_lock();
    ctrl.release_image();
    ctrl.page_force_unlock();
    EXPECT_EQ(count, ctrl.page_count());
}

TEST_F(SequenceCtrlTest, PanelStatusIsHandedOutOnce)
{
    CSequenceCtrl ctrl(driver_.get(), nullptr);
    CStreamCmd panel(CStreamCmd::TYPE_PANEL, 0);
    panel.data()[0] = 0x80;
    ctrl.add_panel(panel);
    panel.data()[0] = 0x40;
    panel.data()[7] = 0x01;
    ctrl.add_panel(panel);

    struct Case {
        const char* name;
        std::size_t block;
        Bytes expected;
    } cases[] = {
        {"full block", 8, Bytes{0xC0, 0, 0, 0, 0, 0, 0, 0x01}},
        {"second read adds nothing", 8, Bytes(8, 0)},
    };
    for (const Case& c : cases) {
        Bytes data(c.block, 0);
        CStreamCmd read(nullptr, 0, data.data(), static_cast<long>(data.size()));
        ctrl.read_panel(read);
        EXPECT_EQ(c.expected, data) << c.name;
    }
    // A caller's block shorter or longer than the panel block: only its
    // first bytes, at most eight, are touched.
    ctrl.add_panel(panel);
    Bytes three(3, 0x01);
    CStreamCmd short_read(nullptr, 0, three.data(), 3);
    ctrl.read_panel(short_read);
    EXPECT_EQ((Bytes{0x41, 0x01, 0x01}), three);
    ctrl.add_panel(panel);
    Bytes wide(16, 0);
    CStreamCmd wide_read(nullptr, 0, wide.data(), 16);
    ctrl.read_panel(wide_read);
    Bytes expected(16, 0);
    expected[0] = 0x40, expected[7] = 0x01;
    EXPECT_EQ(expected, wide);
}

TEST_F(SequenceCtrlTest, CountersAndPreviousJob)
{
    DoneJob previous(driver_.get());
    CSequenceCtrl ctrl(driver_.get(), &previous);
    EXPECT_EQ(7, ctrl.paper_count());
    EXPECT_EQ(2, ctrl.skipped_paper_count());
    EXPECT_EQ(7, ctrl.increment_paper_count());
    EXPECT_EQ(8, ctrl.paper_count());

    long buffered = -1, error = -1, done = -1;
    ctrl.cmp_1proc_done();
    ctrl.cmp_1proc_done();
    ctrl.release_cmp_image();
    EXPECT_EQ(0, ctrl.get_imageinfo_status(done));
    EXPECT_EQ(0, done);
    ctrl.cmp_endpage_done();
    ctrl.error_indicator(5);
    EXPECT_EQ(0, ctrl.get_image_status(buffered, error));
    EXPECT_EQ(1, buffered);
    EXPECT_EQ(5, error);
    EXPECT_EQ(0, ctrl.get_imageinfo_status(done));
    EXPECT_EQ(1, done);
}

TEST_F(SequenceCtrlTest, BatchInformationAnswersOnlyItsRead)
{
    CBatchInformation info(driver_.get(), 0x01020304, 0x0A0B);
    Bytes block(128, 0xEE);
    unsigned char cdb[10] = {0x28, 0, 0x8C, 0, 0, 0x99, 0, 0, 128, 0};
    CStreamCmd read(cdb, 10, block.data(), 128);
    ASSERT_EQ(0, info.image_information(read));
    EXPECT_EQ((Bytes{0, 0, 0x0A, 0x0B, 0x01, 0x02, 0x03, 0x04, 0xEE}), Bytes(block.begin(), block.begin() + 9));

    // A block of 6 bytes gets the part of the counters that fits.
    Bytes six(6, 0xEE);
    CStreamCmd short_read(cdb, 10, six.data(), 6);
    ASSERT_EQ(0, info.image_information(short_read));
    EXPECT_EQ((Bytes{0, 0, 0x0A, 0x0B, 0xEE, 0xEE}), six);

    struct Case {
        const char* name;
        unsigned char op, type, qualifier;
    } bad[] = {
        {"SEND", 0x2A, 0x8C, 0x99},
        {"another data type", 0x28, 0x80, 0x99},
        {"another qualifier", 0x28, 0x8C, 0x98},
    };
    for (const Case& c : bad) {
        unsigned char other[10] = {c.op, 0, c.type, 0, 0, c.qualifier, 0, 0, 128, 0};
        Bytes data(128, 0xEE);
        CStreamCmd cmd(other, 10, data.data(), 128);
        EXPECT_EQ(5, info.image_information(cmd)) << c.name;
        EXPECT_EQ(Bytes(128, 0xEE), data) << c.name;
        CSenseCmd held;
        driver_->get_error(held);
        EXPECT_EQ(5, held.sense_key()) << c.name;
        EXPECT_EQ(0x2C, held.additional_sense_code()) << c.name;
    }
}

TEST_F(SequenceCtrlTest, GammaTable)
{
    // The gamma step's curves at neutral brightness and contrast (the gamma
    // filter's values): gray 10 -> 14, 64 -> 111, 128 -> 193; every colour
    // 64 -> 109, 128 -> 189.  Colour code 1 has no table and keeps the
    // caller's bytes, unless they are all zero, which become the ramp.
    using Points = std::vector<std::pair<int, int>>;
    const Points gray = {{0, 0}, {10, 14}, {64, 111}, {128, 193}, {192, 255}};
    const Points colour = {{0, 0}, {64, 109}, {128, 189}, {255, 255}};
    struct Case {
        const char* name;
        long colour;
        Bytes given;
        const Points* points;
        Bytes expected;
    } cases[] = {
        {"gray", 2, Bytes(256, 0x55), &gray, {}},
        {"red", 16, Bytes(256, 0x55), &colour, {}},
        {"green", 8, Bytes(256, 0), &colour, {}},
        {"blue", 4, Bytes(256, 0x55), &colour, {}},
        {"no such colour", 1, Bytes(256, 0x55), nullptr, Bytes(256, 0x55)},
        {"no such colour, all zero", 1, Bytes(256, 0), nullptr, Ramp(256)},
    };
    for (const Case& c : cases) {
        Bytes table = c.given;
        IScan::gamma(table.data(), 256, 128, 128, c.colour);
        if (c.points == nullptr)
            EXPECT_EQ(c.expected, table) << c.name;
        else
            for (const auto& p : *c.points)
                EXPECT_EQ(p.second, table[p.first]) << c.name << " " << p.first;
    }
    // The caller's length bounds what is written.
    Bytes hundred(101, 0xEE);
    IScan::gamma(hundred.data(), 100, 128, 128, 2);
    EXPECT_EQ(111, hundred[64]);
    EXPECT_EQ(0xEE, hundred[100]);
    Bytes untouched(4, 0xEE);
    IScan::gamma(untouched.data(), 0, 128, 128, 2);
    IScan::gamma(untouched.data(), -5, 128, 128, 2);
    IScan::gamma(nullptr, 256, 128, 128, 2);
    EXPECT_EQ(Bytes(4, 0xEE), untouched);
}

TEST_F(SequenceCtrlTest, GammaIsTheBuiltInSourceOfAGammaRead)
{
    qortest::Configure(*driver_, ScanSetup{});
    Forget();
    unsigned char read_gray[10] = {0x28, 0, 0x03, 0, 0x82, 0, 0, 0x01, 0x00, 0};
    Bytes data(256, 0xAA);
    ASSERT_EQ(0, driver_->CommandRead(read_gray, 10, data.data(), 256));
    // The gray curve at the window's neutral brightness and contrast.
    EXPECT_EQ(14, data[10]);
    EXPECT_EQ(111, data[64]);
    EXPECT_EQ(193, data[128]);
    EXPECT_TRUE(Sent().empty());
}

} // namespace sequence_ctrl_test
