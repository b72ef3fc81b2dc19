// The live VS parameters: what the scanner reports (counters, identity,
// largest size, paper, status, panel), what the running job reports (page
// and batch information, patch code, MICR text), what failed commands leave
// (0, "", -1000), and the parameters whose set writes back at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "VSFixture.h"
#include "vs/Command/Command.h"
#include "vs/support/FakeJobs.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace vs_live_test {

using Bytes = std::vector<uint8_t>;

namespace {

// Every command of the kind fails with a hardware error.
scanemu::FailRule Fail(int opcode, int type, int qualifier)
{
    return qortest::FailOn(opcode, type, qualifier, scanemu::sense::kHardware, 0);
}

// A batch double whose page and batch information come from a script by
// data type and qualifier.
std::map<std::pair<int, int>, Bytes>* g_info = nullptr;

class InfoJob : public qortest::FakeJob {
public:
    using FakeJob::FakeJob;
    int image_information(CCommand& cmd) override
    {
        auto it = g_info->find({cmd.cdb()[2], (cmd.cdb()[4] << 8) | cmd.cdb()[5]});
        if (it == g_info->end())
            return 0;
        std::memcpy(cmd.data(), it->second.data(),
                    std::min<std::size_t>(it->second.size(), std::size_t(cmd.data_length())));
        return 0;
    }
};

class VSLiveTest : public qortest::VSTest {
protected:
    void TearDown() override
    {
        vs_.reset();
        SetDriverFactoriesForTest(nullptr);
        qortest::g_jobs = nullptr;
        VSTest::TearDown();
    }
    // A scan whose batch answers information from info_.
    void ScanWithInfo()
    {
        qortest::g_jobs = &jobs_;
        g_info = &info_;
        tagDRIVER_FACTORIES_FOR_TEST f{};
        f.batch = [](CQorDriver* d, IScan* prescan) -> IScan* { return new InfoJob("batch", d, prescan); };
        SetDriverFactoriesForTest(&f);
        ASSERT_EQ(VS2_OK, vs().scan());
    }

    qortest::JobScript jobs_;
    std::map<std::pair<int, int>, Bytes> info_;
};

} // namespace

TEST_F(VSLiveTest, WhatTheScannerReports)
{
    scanemu::Scenario s;
    s.sheets.resize(1);
    ASSERT_EQ(VS2_OK, Create(s));
    EXPECT_EQ(12345 - 2345, vs().get(VS_ROLLER_COUNTER));
    EXPECT_EQ(12345, vs().get(VS_TOTAL_PAGECOUNTER));
    EXPECT_EQ("VLN72A0012345678", Text(VS_SERIAL_NUMBER));
    EXPECT_EQ("01A20304", Text(VS_FIRMVERSION));
    EXPECT_EQ("00B10002", Text(VS_SUBFIRMVERSION));
    EXPECT_EQ("Velan 7200      ", Text(VS_SCANNER_NAME));
    // 10200 and 16800 pixels at 1200 dpi.
    EXPECT_EQ(5100, vs().get(VS_MAX_WIDTH_600DPI));
    EXPECT_EQ(8400, vs().get(VS_MAX_LENGTH_600DPI));
    EXPECT_EQ(0, vs().get(VS_REDUCTION_RATIO_ADJUSTMENT));
    EXPECT_EQ(VS2_OK, vs().get(VS_PAGELOADED));
    EXPECT_EQ(VS2_OK, vs().get(VS_SCANNER_STATUS));
    EXPECT_EQ(0, vs().get(VS_SCANNER_BUTTON));
    // Live parameters are not stored.
    EXPECT_EQ(VS2_OK, vs().set(VS_SERIAL_NUMBER, 5));
    EXPECT_EQ("VLN72A0012345678", Text(VS_SERIAL_NUMBER));
}

TEST_F(VSLiveTest, PaperAndPanel)
{
    ASSERT_EQ(VS2_OK, Create());
    EXPECT_EQ(VS2_NOPAGE, vs().get(VS_PAGELOADED));
    EXPECT_EQ(VS2_NOPAGE, vs().get(VS_SCANNER_STATUS));
    for (int panel : {1, 2}) {
        scanemu::Scenario s;
        s.panel = panel;
        ASSERT_EQ(VS2_OK, Create(s));
        EXPECT_EQ(panel, vs().get(VS_SCANNER_BUTTON));
    }
    // A vendor page without basic resolutions after the probe's two.
    scanemu::Scenario s;
    s.replies = {qortest::VendorPageReply(scanemu::ReplyKind::Short, 3, 0, 4)};
    ASSERT_EQ(VS2_OK, Create(s));
    EXPECT_EQ(0, vs().get(VS_MAX_WIDTH_600DPI));
    EXPECT_EQ(0, vs().get(VS_MAX_LENGTH_600DPI));
}

TEST_F(VSLiveTest, FailedCommandsReadZeroAndEmptyTexts)
{
    scanemu::Scenario s;
    s.fails = {Fail(0x28, 0x8C, 0), Fail(0xFF, -1, -1)};
    ASSERT_EQ(VS2_OK, Create(s));
    EXPECT_EQ(0, vs().get(VS_ROLLER_COUNTER));
    EXPECT_EQ(0, vs().get(VS_TOTAL_PAGECOUNTER));
    EXPECT_EQ("", Text(VS_SERIAL_NUMBER));
    EXPECT_EQ("", Text(VS_FIRMVERSION));
    EXPECT_EQ("", Text(VS_SUBFIRMVERSION));
    // Without a job: page and batch information read 0 and "".
    for (long id : {VS_PAPERCOUNT, VS_SKIPPEDPAPERCOUNT, VS_BLANKPAGE_DETECTED, VS_BLANKPAGE_DETECTED_BACK,
                    VS_LASTPAGE_SIDE, VS_LASTPAGE_STATUS, VS_ANGLE_OF_ROTATION, VS_PATCHCODE_TYPE})
        EXPECT_EQ(0, vs().get(id)) << id;
    EXPECT_EQ("", Text(VS_MICRDATA));

    // A scanner whose standard and vital-product inquiries fail after the probe.
    scanemu::Scenario inquiry;
    scanemu::FailRule rule = Fail(0x12, -1, -1);
    rule.match.occurrence = 4; // after the probe's three
    inquiry.fails = {rule};
    ASSERT_EQ(VS2_OK, Create(inquiry));
    EXPECT_EQ("", Text(VS_SCANNER_NAME));
    EXPECT_EQ(0, vs().get(VS_MAX_WIDTH_600DPI));

    // User data that could not be read at the probe: no vertical scaling.
    scanemu::Scenario user;
    user.fails = {Fail(0x28, 0x8C, 1)};
    ASSERT_EQ(VS2_OK, Create(user));
    EXPECT_EQ(-1000, vs().get(VS_REDUCTION_RATIO_ADJUSTMENT));
}

TEST_F(VSLiveTest, CountersAndScalingWriteBack)
{
    ASSERT_EQ(VS2_OK, Create());
    vs().set(VS_TOTAL_PAGECOUNTER, 20000);
    EXPECT_EQ(20000, scanner_->core.TotalCounter());
    EXPECT_EQ(20000, vs().get(VS_TOTAL_PAGECOUNTER));
    vs().set(VS_ROLLER_COUNTER, 500);
    EXPECT_EQ(19500, scanner_->core.Part1Counter());
    EXPECT_EQ(500, vs().get(VS_ROLLER_COUNTER));
    // Above the total counter: the part-1 counter goes to 0.
    vs().set(VS_ROLLER_COUNTER, 30000);
    EXPECT_EQ(0, scanner_->core.Part1Counter());
    EXPECT_EQ(20000, vs().get(VS_ROLLER_COUNTER));

    // Tenths of a percent: 1 % more is 32768 x 1.01 = 33095.68, stored 33095.
    struct Case {
        long set;
        unsigned scaling;
        long read;
    } cases[] = {{10, 33095, 10}, {0, 32768, 0}, {-1000, 0, -1000}, {-5, 32604, -5}};
    for (const Case& c : cases) {
        vs().set(VS_REDUCTION_RATIO_ADJUSTMENT, c.set);
        Bytes user = scanner_->core.UserData();
        EXPECT_EQ(c.scaling, unsigned(user[44] << 8 | user[45])) << c.set;
        EXPECT_EQ(c.read, vs().get(VS_REDUCTION_RATIO_ADJUSTMENT)) << c.set;
    }

    Forget();
    vs().set(VS_CONVEY_DOCUMENT, 1);
    auto records = Records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ((Bytes{0xE9, 0, 0, 0, 0, 3, 0, 0, 4, 0}), records[0].cdb);
    EXPECT_EQ(Bytes(4, 0), records[0].data_out);
    EXPECT_EQ(0, vs().get(VS_CONVEY_DOCUMENT));
}

TEST_F(VSLiveTest, WhatTheJobReports)
{
    ASSERT_EQ(VS2_OK, Create());
    Bytes batch(128, 0);
    batch[3] = 3; // skipped sheets
    batch[7] = 7; // sheets fed
    batch[8] = 6; // last-page status
    info_[{0x8C, 0x99}] = batch;
    Bytes image(128, 0);
    image[0] = 0x27; // blank front and back, back side, rotation id 2
    info_[{0x8C, 0x98}] = image;
    info_[{0x85, 0}] = {0x85, 0};
    info_[{0x8C, 0x97}] = Bytes(1024, 'M'); // a MICR text without its end
    ScanWithInfo();
    EXPECT_EQ(3, vs().get(VS_SKIPPEDPAPERCOUNT));
    EXPECT_EQ(7, vs().get(VS_PAPERCOUNT));
    EXPECT_EQ(6, vs().get(VS_LASTPAGE_STATUS));
    EXPECT_EQ(1, vs().get(VS_BLANKPAGE_DETECTED));
    EXPECT_EQ(1, vs().get(VS_BLANKPAGE_DETECTED_BACK));
    EXPECT_EQ(1, vs().get(VS_LASTPAGE_SIDE));
    EXPECT_EQ(180, vs().get(VS_ANGLE_OF_ROTATION));
    EXPECT_EQ(5, vs().get(VS_PATCHCODE_TYPE));
    EXPECT_EQ(std::string(1024, 'M'), Text(VS_MICRDATA));

    struct Case {
        uint8_t code;
        long degrees;
    } rotations[] = {{0x10, 90}, {0x30, 270}, {0x00, 0}, {0x50, 0}};
    for (const Case& c : rotations) {
        info_[{0x8C, 0x98}][0] = c.code;
        EXPECT_EQ(c.degrees, vs().get(VS_ANGLE_OF_ROTATION)) << int(c.code);
    }
    info_[{0x8C, 0x97}] = {'E', '1', '3', 0, 'X'};
    EXPECT_EQ("E13", Text(VS_MICRDATA));
    info_[{0x8C, 0x97}] = Bytes(4, 0);
    EXPECT_EQ("", Text(VS_MICRDATA));
}

} // namespace vs_live_test
