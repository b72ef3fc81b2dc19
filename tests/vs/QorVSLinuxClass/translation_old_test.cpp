// The translation on a scanner of the old command set (reached through the
// driver core's command-set seam): the scan mode pages and the imprinter
// page, whose imprint string is sent only when it changed or a counter reset
// was asked for.  Expected bytes are written by hand from the page layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "VSFixture.h"
#include "vs/Driver/Settings.h"
#include "vs/support/FakeJobs.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace translation_old_test {

using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;

namespace {

// A scan mode page as the scanner keeps it: header with page code and length.
Bytes ModePage(uint8_t page, uint8_t length)
{
    Bytes p(length, 0);
    p[4] = page;
    p[5] = length;
    return p;
}

Bytes DataOf(const CCommand& c) { return Bytes(c.data(), c.data() + c.data_length()); }

class OldCommandSetTest : public qortest::VSTest {
protected:
    void SetUp() override
    {
        VSTest::SetUp();
        SetModelCmdVersionForTest(0);
        fakes_ = std::make_unique<qortest::FakeJobFactories>(jobs_);
        scanemu::Scenario s;
        s.cmd_version = 0;
        ASSERT_EQ(VS2_OK, Create(s));
    }
    void TearDown() override
    {
        vs_.reset();
        fakes_.reset();
        VSTest::TearDown();
    }
    void SetText(long id, const char* text) { vs().set(id, reinterpret_cast<long>(text)); }
    // Commands the scanner received for one scan.
    std::vector<scanemu::CommandRecord> Scan()
    {
        Forget();
        EXPECT_EQ(VS2_OK, vs().scan());
        return Records();
    }
    static Strings Names(const std::vector<scanemu::CommandRecord>& records)
    {
        Strings names;
        for (const auto& r : records)
            names.push_back(qortest::Describe(r.cdb));
        return names;
    }
    static bool SentImprinter(const std::vector<scanemu::CommandRecord>& records)
    {
        Strings names = Names(records);
        return std::find(names.begin(), names.end(), "SET PARAM 35/0") != names.end();
    }

    qortest::JobScript jobs_;
    std::unique_ptr<qortest::FakeJobFactories> fakes_;
};

} // namespace

TEST_F(OldCommandSetTest, ScanModePagesAndImprinter)
{
    vs().set(VS_SIDE, 1);
    vs().set(VS_DESKEW, 1);
    vs().set(VS_MAXDOCUMENT, 5);
    vs().set(VS_OCR, 1);
    vs().set(VS_DOUBLEFEEDDETECTION_LENGTH, 1);
    vs().set(VS_EDGE_EMPHASIS, 2);
    vs().set(VS_PATCHCODE, 1);
    vs().set(VS_PATCHORIENT, 180);
    vs().set(VS_THICKING_LINE, 4);
    vs().setmulti(VS_DROPOUT, 2, 1);
    vs().setmulti(VS_DROPOUT, 7, -1);
    vs().set(VS_IMPRINTER, 1);
    vs().set(VS_IMPYPOS, 300);
    vs().set(VS_IMPFONT, 1);
    vs().set(VS_IMPYPOSFROM, 1);
    SetText(VS_IMPRINTSTRING, "A[1]<C3><TIME>");
    SetText(VS_IMPCRVS1, "7");
    SetText(VS_IMPCUPAS1, "1");
    auto records = Scan();

    const Strings trace = {"INQUIRY",     "INQUIRY VPD",    "DEFINE MODE",    "DEFINE MODE",
                           "DEFINE MODE", "GET PARAM 35/0", "SET PARAM 35/0", "INQUIRY VPD",
                           "MODE SENSE",  "SET WINDOW",     "SET WINDOW"};
    Strings names = Names(records);
    ASSERT_GE(names.size(), trace.size());
    EXPECT_EQ(trace, Strings(names.begin(), names.begin() + long(trace.size())));

    // Page 0x32: duplex, no batch, deskew asks for the automatic-size
    // option, five documents; the generic procedure sends both-sides scan
    // mode 1 and no automatic-size option.
    Bytes scan_app = ModePage(0x32, 20);
    scan_app[6] = 2;
    scan_app[11] = 0x10;
    scan_app[13] = 5;
    Bytes scan_scanner = scan_app;
    scan_scanner[7] = 1;
    scan_scanner[11] = 0;
    // Page 0x30: imprinter, length detection and deskew; the procedure drops deskew.
    Bytes option_app = ModePage(0x30, 20);
    option_app[6] = 0x01;
    option_app[7] = 0x21;
    Bytes option_scanner = option_app;
    option_scanner[7] = 0x01;
    // Page 0x36: edge emphasis (bit 6 of the page-code byte) at 2, front drop-out 2,
    // a back drop-out of 7 is no colour.
    Bytes filter = ModePage(0x36, 20);
    filter[4] = 0x76;
    filter[7] = 2;
    filter[11] = 2;
    EXPECT_EQ(scan_scanner, records[2].data_out);
    EXPECT_EQ(option_scanner, records[3].data_out);
    EXPECT_EQ(filter, records[4].data_out);

    // The imprinter page: layer on, 96 dpi, y offset 300, start point, large
    // font, count up after each page by "1", reset timing 4, and the
    // converted string with the counter in its three-digit field.
    Bytes imp(320, 0);
    imp[0] = 0x01;
    imp[2] = 96;
    imp[4] = 96;
    imp[7] = 0x01, imp[8] = 0x2C;
    imp[9] = 0x40;
    imp[10] = 1;
    imp[12] = 3;
    imp[13] = '1';
    imp[45] = 4;
    const char converted[] = "A\\[1\\][007]\\TIME";
    std::memcpy(&imp[223], converted, std::strlen(converted));
    EXPECT_EQ(imp, records[6].data_out);

    // Pages 0x11 and 0x10 stay with the library.
    Bytes filter2 = ModePage(0x11, 24);
    filter2[8] = 0x05; // patch code, orientation 180 as id 2
    filter2[20] = 4;
    Bytes ocr = ModePage(0x10, 24);
    ocr[6] = 0x01;
    using S = CSettings;
    CSettings& s = *driver().settings();
    EXPECT_EQ(scan_app, DataOf(s.scan_mode_cmd(S::DIRECTION_APPLICATION)));
    EXPECT_EQ(scan_scanner, DataOf(s.scan_mode_cmd(S::DIRECTION_SCANNER)));
    EXPECT_EQ(option_app, DataOf(s.option_mode_cmd(S::DIRECTION_APPLICATION)));
    EXPECT_EQ(option_scanner, DataOf(s.option_mode_cmd(S::DIRECTION_SCANNER)));
    EXPECT_EQ(filter, DataOf(s.filter_mode_cmd(S::DIRECTION_SCANNER)));
    EXPECT_EQ(filter2, DataOf(s.filter_mode_cmd2(S::DIRECTION_APPLICATION)));
    EXPECT_EQ(filter2, DataOf(s.filter_mode_cmd2(S::DIRECTION_SCANNER)));
    EXPECT_EQ(ocr, DataOf(s.ocr_mode_cmd(S::DIRECTION_APPLICATION)));
    EXPECT_TRUE(s.scan_cmd(S::DIRECTION_APPLICATION).Duplex());
}

TEST_F(OldCommandSetTest, ImprinterPageOnlyWhenTheStringChangesOrIsForced)
{
    vs().set(VS_IMPRINTER, 1);
    SetText(VS_IMPRINTSTRING, "X");
    // The first scan always sends it.
    EXPECT_TRUE(SentImprinter(Scan()));
    // Set once, the previous string is still the one before: sent.
    EXPECT_TRUE(SentImprinter(Scan()));
    // Set again to the same text: nothing to send.
    SetText(VS_IMPRINTSTRING, "X");
    EXPECT_FALSE(SentImprinter(Scan()));
    EXPECT_NE(std::string::npos, Log().find("skip to send imprint param"));
    // A counter reset forces it once.
    vs().set(VS_IMPRESETCOUNTER, 1);
    EXPECT_TRUE(SentImprinter(Scan()));
    EXPECT_FALSE(SentImprinter(Scan()));
    // A new text is sent.
    SetText(VS_IMPRINTSTRING, "Y");
    EXPECT_TRUE(SentImprinter(Scan()));
    // Without the imprinter nothing is sent at all.
    vs().set(VS_IMPRINTER, 0);
    vs().set(VS_IMPRESETCOUNTER, 1);
    EXPECT_FALSE(SentImprinter(Scan()));
}

TEST_F(OldCommandSetTest, LongImprinterTextsAreCut)
{
    vs().set(VS_IMPRINTER, 1);
    std::string text(300, 'T');
    std::string increment(40, '9');
    SetText(VS_IMPRINTSTRING, text.c_str());
    SetText(VS_IMPCUPAS1, increment.c_str());
    auto records = Scan();
    auto it = std::find_if(records.begin(), records.end(), [](const scanemu::CommandRecord& r) {
        return qortest::Describe(r.cdb) == "SET PARAM 35/0";
    });
    ASSERT_NE(records.end(), it);
    const Bytes& imp = it->data_out;
    ASSERT_EQ(320u, imp.size());
    // The increment field holds 32 characters, the string field 96.
    EXPECT_EQ(std::string(32, '9'), std::string(imp.begin() + 13, imp.begin() + 45));
    EXPECT_EQ(4, imp[45]);
    EXPECT_EQ(std::string(96, 'T'), std::string(imp.begin() + 223, imp.begin() + 319));
    EXPECT_EQ(0, imp[319]);
}

} // namespace translation_old_test
