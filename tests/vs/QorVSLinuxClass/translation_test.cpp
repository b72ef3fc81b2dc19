// Golden command traces of the translation of VS parameters into scanner
// commands: for a table of parameter sets, set() then scan() (or prescan())
// makes the emulator receive exactly these commands and bytes up to the
// scan procedure's own commands, and the settings copy holds the
// application's and the scanner's form of every setting.
//
// The expected bytes are written by hand from the command layouts: a
// baseline for a new virtual scanner (A4 colour at 300 dpi, everything else
// 0) on the emulator's default feeder, and per case the bytes that the case
// changes.  The model asks the scanner for 8-bit JPEG windows without
// rotation or gamma bypass, sends page 6 without its filters (edge-emphasis
// intensity 3, gamma mode 9 for black and white, blank-paper detection when
// blank pages are skipped), page 0 without blank-page and extended-recovery
// settings, page 2 without folio, and keeps page 0xFF with the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "VSFixture.h"
#include "vs/Driver/Settings.h"
#include "vs/support/FakeJobs.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace translation_test {

using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;

namespace {

// One setting command: as the application sent it and as the scanner got it.
struct Page {
    Bytes app;
    Bytes scanner;
};

struct Expect {
    Strings trace;                     // commands the scanner receives before the scan procedure
    std::map<std::string, Page> pages; // by command name ("SET WINDOW 1" by identifier)
    bool duplex_app = false;           // the SCAN command as stored
    bool duplex_scanner = false;
};

Bytes Zeros(std::size_t n) { return Bytes(n, 0); }

void Put32(Bytes& b, std::size_t at, uint32_t v)
{
    b[at] = uint8_t(v >> 24), b[at + 1] = uint8_t(v >> 16), b[at + 2] = uint8_t(v >> 8), b[at + 3] = uint8_t(v);
}

void Put16(Bytes& b, std::size_t at, uint32_t v) { b[at] = uint8_t(v >> 8), b[at + 1] = uint8_t(v); }

// A window of the baseline: the emulator's header (window data length 44),
// 300 dpi, A4 at 1200 units per inch (9920 x 14032), contrast 1, colour,
// 8 bits, no compression asked.
Bytes Window(int id)
{
    Bytes w = Zeros(52);
    w[7] = 0x2C;
    w[8] = uint8_t(id);
    Put16(w, 10, 300);
    Put16(w, 12, 300);
    Put32(w, 22, 9920);
    Put32(w, 26, 14032);
    w[32] = 1;
    w[33] = 5;
    w[34] = 8;
    return w;
}

// Both windows, app and scanner, edited alike (the model's changes are
// applied by the caller).
void EachWindow(Expect& e, const std::function<void(Bytes&)>& edit)
{
    for (const char* key : {"SET WINDOW 0", "SET WINDOW 1"}) {
        edit(e.pages[key].app);
        edit(e.pages[key].scanner);
    }
}

void Geometry(Expect& e, uint32_t x, uint32_t y, uint32_t width, uint32_t length)
{
    EachWindow(e, [=](Bytes& w) {
        Put32(w, 14, x);
        Put32(w, 18, y);
        Put32(w, 22, width);
        Put32(w, 26, length);
    });
}

Expect Baseline()
{
    Expect e;
    e.trace = {"INQUIRY",        "INQUIRY VPD",    "GET PARAM 01/0", "SET PARAM 01/0", "SET PARAM 02/0",
               "SET PARAM 03/0", "SET PARAM 00/0", "SET PARAM 06/0", "SET PARAM 06/1", "SET PARAM 04/0",
               "SET PARAM 04/1", "INQUIRY VPD",    "MODE SENSE",     "SET WINDOW",     "SET WINDOW"};
    e.pages["SET PARAM 01/0"] = {Zeros(16), Zeros(16)};
    // Scan-ahead off: no batch, one document per batch.
    Bytes both = Zeros(16);
    both[9] = 0x01;
    e.pages["SET PARAM 02/0"] = {both, both};
    e.pages["SET PARAM 03/0"] = {Zeros(16), Zeros(16)};
    // Page 0 starts from the probe's copy of page 2 (batch bit of the scanner).
    Bytes option = Zeros(16);
    option[6] = 0x40;
    e.pages["SET PARAM 00/0"] = {option, option};
    // Edge emphasis on; the model turns it off at intensity 3.
    Bytes sepr = Zeros(16), sepr_scanner = Zeros(16);
    sepr[3] = 0x01;
    sepr_scanner[4] = 0x03;
    e.pages["SET PARAM 06/0"] = {sepr, sepr_scanner};
    e.pages["SET PARAM 06/1"] = {sepr, sepr_scanner};
    e.pages["SET PARAM 04/0"] = {Zeros(16), Zeros(16)};
    e.pages["SET PARAM 04/1"] = {Zeros(16), Zeros(16)};
    e.pages["PAGE FF/0"] = {Zeros(16), Zeros(16)};
    e.pages["PAGE FF/1"] = {Zeros(16), Zeros(16)};
    // User data: 355.6 mm maximum length, vertical scaling 100 %; identical to
    // the scanner's, so it is not sent.
    Bytes user = Zeros(128);
    Put32(user, 16, 355600);
    Put16(user, 44, 32768);
    e.pages["SEND 8C/01"] = {user, user};
    for (int id : {0, 1}) {
        Bytes scanner = Window(id);
        scanner[40] = 0x80;
        e.pages["SET WINDOW " + std::to_string(id)] = {Window(id), scanner};
    }
    return e;
}

void InsertAfter(Strings& trace, const std::string& after, const std::string& what)
{
    trace.insert(std::find(trace.begin(), trace.end(), after) + 1, what);
}

void Remove(Strings& trace, const std::string& what) { trace.erase(std::find(trace.begin(), trace.end(), what)); }

struct Setting {
    long id, value;
};
struct Multi {
    long id, value, window;
};

struct Case {
    const char* name;
    std::vector<Setting> settings;
    std::vector<Multi> multis;
    std::function<void(Expect&)> edit;
    scanemu::DeviceConfig config = scanemu::DeviceConfig::Feeder;
    bool prescan = false;
    int sheets = 0;
    // Raw page 6 of both sides with gamma mode 5 sent by the application first.
    bool gamma_mode_5 = false;
};

// Black and white as the scanner gets it: 8-bit gray JPEG, gamma mode 9.
void ModelBinary(Expect& e)
{
    for (const char* key : {"SET WINDOW 0", "SET WINDOW 1"}) {
        Bytes& w = e.pages[key].scanner;
        w[33] = 2;
        w[34] = 8;
    }
    e.pages["SET PARAM 06/0"].scanner[11] = 9;
    e.pages["SET PARAM 06/1"].scanner[11] = 9;
}

void AppWindows(Expect& e, std::size_t at, uint8_t v)
{
    e.pages["SET WINDOW 0"].app[at] = v;
    e.pages["SET WINDOW 1"].app[at] = v;
}

const std::vector<Case>& Cases()
{
    using namespace std::placeholders;
    static const std::vector<Case> cases = {
        {"defaults", {}, {}, [](Expect&) {}},
        {"geometry with a 5 mm margin",
         {{VS_XPOS, 100}, {VS_YPOS, 50}, {VS_WIDTH, 1000}, {VS_LENGTH, 2000}, {VS_MARGIN, 1}, {VS_MARGIN_VALUE, 5}},
         {},
         // margin 1200 x 10 x 5 / 254 = 236 units: x 400 - 236, y 200 - 236,
         // width 4000 + 472, length 8000 + 472.
         [](Expect& e) { Geometry(e, 164, uint32_t(-36), 4472, 8472); }},
        {"a margin of 11 mm adds none",
         {{VS_XPOS, 100}, {VS_YPOS, 50}, {VS_WIDTH, 1000}, {VS_LENGTH, 2000}, {VS_MARGIN, 1}, {VS_MARGIN_VALUE, 11}},
         {},
         [](Expect& e) { Geometry(e, 400, 200, 4000, 8000); }},
        {"automatic size: the scanner's whole area",
         {{VS_AUTOSIZE, 1}, {VS_XPOS, 100}, {VS_YPOS, 50}, {VS_WIDTH, 1000}},
         {},
         [](Expect& e) {
             Geometry(e, 0, 0, 10200, 16800);
             e.pages["SET PARAM 03/0"].app[6] = 0x20;
             e.pages["SET PARAM 03/0"].scanner[6] = 0x20;
         }},
        {"gray", {{VS_SPP, 1}, {VS_BPS, 8}}, {}, [](Expect& e) { EachWindow(e, [](Bytes& w) { w[33] = 2; }); }},
        {"black and white: no JPEG of 1 bit asked, the model makes it gray JPEG",
         {{VS_SPP, 1}, {VS_BPS, 1}, {VS_COMP, 1}, {VS_JPEGQUALITY, 80}},
         {},
         [](Expect& e) {
             EachWindow(e, [](Bytes& w) {
                 w[33] = 0;
                 w[34] = 1;
                 w[41] = 80;
             });
             ModelBinary(e);
         }},
        {"colour JPEG",
         {{VS_COMP, 1}, {VS_JPEGQUALITY, 90}},
         {},
         [](Expect& e) {
             EachWindow(e, [](Bytes& w) {
                 w[40] = 0x80;
                 w[41] = 90;
             });
         }},
        {"duplex", {{VS_SIDE, 1}}, {}, [](Expect& e) { e.duplex_app = e.duplex_scanner = true; }},
        {"folio forces a duplex scan",
         {{VS_FOLIO, 1}},
         {},
         [](Expect& e) {
             e.pages["SET PARAM 02/0"].app[15] = 0x01;
             e.duplex_app = e.duplex_scanner = true;
         }},
        {"back side turned by 180 degrees",
         {{VS_ROTATION, 90}, {VS_BACKSIDE_180ROTATION, 1}},
         {},
         [](Expect& e) {
             Put16(e.pages["SET WINDOW 0"].app, 48, 90);
             Put16(e.pages["SET WINDOW 1"].app, 48, 270);
         }},
        {"a rotation of 45 degrees is not turned",
         {{VS_ROTATION, 45}, {VS_BACKSIDE_180ROTATION, 1}},
         {},
         [](Expect& e) { AppWindows(e, 49, 45); }},
        {"brightness with its threshold byte, contrast clamped",
         {},
         {{VS_BRIGHTNESS, 0x1A5, 1}, {VS_CONTRAST, 4, 1}, {VS_BRIGHTNESS, -5, -1}, {VS_CONTRAST, 7, -1}},
         [](Expect& e) {
             for (Bytes* w : {&e.pages["SET WINDOW 0"].app, &e.pages["SET WINDOW 0"].scanner}) {
                 (*w)[30] = 255;
                 (*w)[31] = 0xA5;
                 (*w)[32] = 127;
             }
             for (Bytes* w : {&e.pages["SET WINDOW 1"].app, &e.pages["SET WINDOW 1"].scanner}) {
                 (*w)[30] = 0;
                 (*w)[31] = 0xFB;
                 (*w)[32] = 255;
             }
         }},
        {"long paper of 3 m",
         {{VS_LONGPAPER_MODE, 2}},
         {},
         [](Expect& e) {
             InsertAfter(e.trace, "SET PARAM 00/0", "SEND 8C/01");
             Put32(e.pages["SEND 8C/01"].app, 16, 3000000);
             Put32(e.pages["SEND 8C/01"].scanner, 16, 3000000);
         }},
        {"an unknown long-paper mode is 1 m",
         {{VS_LONGPAPER_MODE, 7}},
         {},
         [](Expect& e) {
             InsertAfter(e.trace, "SET PARAM 00/0", "SEND 8C/01");
             Put32(e.pages["SEND 8C/01"].app, 16, 1000000);
             Put32(e.pages["SEND 8C/01"].scanner, 16, 1000000);
         }},
        {"automatic place on an empty feeder with a flatbed: the flatbed scans",
         {{VS_SIDE, 1}, {VS_SCANAHEAD, 1}},
         {},
         [](Expect& e) {
             InsertAfter(e.trace, "INQUIRY VPD", "OBJECT POSITION 1");
             Bytes both = Zeros(16);
             both[6] = 0x10; // platen, no batch; the document count stays
             e.pages["SET PARAM 02/0"] = {both, both};
         },
         scanemu::DeviceConfig::FeederWithFlatbed},
        {"automatic place with paper in the feeder: the feeder scans",
         {{VS_SIDE, 1}, {VS_SCANAHEAD, 1}},
         {},
         [](Expect& e) {
             InsertAfter(e.trace, "INQUIRY VPD", "OBJECT POSITION 1");
             Bytes both = Zeros(16);
             both[6] = 0x40; // batch, no document limit
             e.pages["SET PARAM 02/0"] = {both, both};
             e.duplex_app = e.duplex_scanner = true;
         },
         scanemu::DeviceConfig::FeederWithFlatbed,
         false,
         1},
        {"feeder chosen on a scanner with a flatbed",
         {{VS_DOCUMENTPLACE, 2}},
         {},
         [](Expect&) {},
         scanemu::DeviceConfig::FeederWithFlatbed},
        {"flatbed unit without feeder",
         {{VS_SIDE, 1}},
         {},
         [](Expect& e) {
             Remove(e.trace, "INQUIRY VPD");
             Bytes both = Zeros(16);
             both[6] = 0x10;
             e.pages["SET PARAM 02/0"] = {both, both};
             // Page 0 starts from the unit's page 2: batch and platen.
             e.pages["SET PARAM 00/0"].app[6] = 0x50;
             e.pages["SET PARAM 00/0"].scanner[6] = 0x50;
         },
         scanemu::DeviceConfig::Flatbed},
        {"vardex before dither on a 1-bit window",
         {{VS_SPP, 1}, {VS_BPS, 1}, {VS_VARDEX, 1}, {VS_DITHER, 1}},
         {},
         [](Expect& e) {
             EachWindow(e, [](Bytes& w) {
                 w[33] = 0;
                 w[34] = 1;
                 w[50] = 0x03; // text mode; the model keeps it
             });
             AppWindows(e, 50, 0x07); // and gamma bypass, which the model drops
             ModelBinary(e);
         }},
        {"dither on a 1-bit window",
         {{VS_SPP, 1}, {VS_BPS, 1}, {VS_DITHER, 1}},
         {},
         [](Expect& e) {
             EachWindow(e, [](Bytes& w) {
                 w[33] = 1;
                 w[34] = 1;
             });
             ModelBinary(e);
         }},
        {"vardex and dither do nothing on an 8-bit window",
         {{VS_SPP, 1}, {VS_BPS, 8}, {VS_VARDEX, 1}, {VS_DITHER, 1}},
         {},
         [](Expect& e) { EachWindow(e, [](Bytes& w) { w[33] = 2; }); }},
        {"blank-page skip",
         {{VS_SKIPBLANKPAGE, 1}, {VS_DETECT_BLANKPAGE, 1}, {VS_BLANKPAGE_PARAM, 7}},
         {},
         [](Expect& e) {
             Bytes& app = e.pages["SET PARAM 00/0"].app;
             app[10] = 0x04;
             app[14] = 0x07;
             app[15] = 0x01;
             // The scanner detects blank paper; the library decides.
             e.pages["SET PARAM 06/0"].scanner[7] = 0x01;
             e.pages["SET PARAM 06/1"].scanner[7] = 0x01;
         }},
        {"double-feed detection",
         {{VS_DOUBLEFEEDDETECTION_LENGTH, 1},
          {VS_DOUBLEFEEDDETECTION_ULTRASONIC, 1},
          {VS_RETRY_PICKUP, 3},
          {VS_RAPID_RECOVERY, 1},
          {VS_DISABLE_DFD_STARTY, 100},
          {VS_DISABLE_DFD_ENDY, 200}},
         {},
         [](Expect& e) {
             e.pages["SET PARAM 00/0"].app[3] = 0x0D;
             e.pages["SET PARAM 00/0"].app[5] = 0x40;
             e.pages["SET PARAM 00/0"].scanner[3] = 0x0D;
             Bytes area = Zeros(16);
             Put16(area, 7, 100);
             Put16(area, 9, 200);
             e.pages["SET PARAM 01/0"] = {area, area};
         }},
        {"a band without double-feed detection that ends before it starts is none",
         {{VS_DISABLE_DFD_STARTY, 200}, {VS_DISABLE_DFD_ENDY, 100}},
         {},
         [](Expect&) {}},
        {"scan keeps the application's gamma mode of page 6",
         {},
         {},
         [](Expect& e) {
             e.pages["SET PARAM 06/0"].app[11] = 5;
             e.pages["SET PARAM 06/1"].app[11] = 5;
         },
         scanemu::DeviceConfig::Feeder,
         false,
         0,
         true},
        {"prescan: page 2 without batch, page 6 gamma mode 0, folio not scanned duplex",
         {{VS_SCANAHEAD, 1}, {VS_FOLIO, 1}},
         {},
         [](Expect& e) {
             Bytes both = Zeros(16);
             both[15] = 0x01;
             e.pages["SET PARAM 02/0"] = {both, Zeros(16)};
             // The stored SCAN is simplex; the generic rule lists both sides
             // for the scanner because folio was asked.
             e.duplex_scanner = true;
         },
         scanemu::DeviceConfig::Feeder,
         true,
         0,
         true},
    };
    return cases;
}

class TranslationTest : public qortest::VSTest {
protected:
    void SetUp() override
    {
        VSTest::SetUp();
        fakes_ = std::make_unique<qortest::FakeJobFactories>(jobs_);
    }
    void TearDown() override
    {
        vs_.reset();
        fakes_.reset();
        VSTest::TearDown();
    }

    static Bytes DataOf(const CCommand& c) { return Bytes(c.data(), c.data() + c.data_length()); }

    // The name under which a received command's bytes are expected.
    static std::string Key(const scanemu::CommandRecord& r)
    {
        std::string name = qortest::Describe(r.cdb);
        if (name == "SET WINDOW" && r.data_out.size() > 8)
            name += " " + std::to_string(r.data_out[8]);
        return name;
    }

    void SendGammaMode5()
    {
        for (unsigned char id : {0, 1}) {
            unsigned char cdb[10] = {0xE5, 0, 6, 0, 0, id, 0, 0, 0x10, 0};
            Bytes page = Zeros(16);
            page[11] = 5;
            ASSERT_EQ(0, driver().CommandWrite(cdb, 10, page.data(), 16));
        }
    }

    void Check(const Case& c, const Expect& e)
    {
        const auto records = Records();
        Strings names;
        for (const auto& r : records)
            names.push_back(qortest::Describe(r.cdb));
        ASSERT_GE(names.size(), e.trace.size()) << c.name;
        EXPECT_EQ(e.trace, Strings(names.begin(), names.begin() + long(e.trace.size()))) << c.name;
        // Then the scan procedure: the model's adjustment area of both sides.
        EXPECT_EQ((Strings{"SET PARAM 11/0", "SET PARAM 11/1"}),
                  Strings(names.begin() + long(e.trace.size()), names.end()))
            << c.name;
        for (std::size_t i = 0; i < e.trace.size() && i < records.size(); ++i) {
            auto it = e.pages.find(Key(records[i]));
            if (it != e.pages.end()) {
                EXPECT_EQ(it->second.scanner, records[i].data_out) << c.name << ": " << it->first;
            }
        }

        using S = CSettings;
        CSettings& s = *driver().settings();
        struct Copy {
            const char* key;
            std::function<CCommand&(S::tagDIRECTION_TYPE)> get;
        } copies[] = {
            {"SET PARAM 00/0", [&s](S::tagDIRECTION_TYPE d) -> CCommand& { return s.scan_option_cmd(d); }},
            {"SET PARAM 02/0", [&s](S::tagDIRECTION_TYPE d) -> CCommand& { return s.scan_both_cmd(d); }},
            {"SET PARAM 03/0", [&s](S::tagDIRECTION_TYPE d) -> CCommand& { return s.scan_bothr_cmd(d); }},
            {"SET PARAM 04/0", [&s](S::tagDIRECTION_TYPE d) -> CCommand& { return s.scan_sep_cmd(d, S::SIDE_FRONT); }},
            {"SET PARAM 04/1", [&s](S::tagDIRECTION_TYPE d) -> CCommand& { return s.scan_sep_cmd(d, S::SIDE_BACK); }},
            {"SET PARAM 06/0", [&s](S::tagDIRECTION_TYPE d) -> CCommand& { return s.scan_sepr_cmd(d, S::SIDE_FRONT); }},
            {"SET PARAM 06/1", [&s](S::tagDIRECTION_TYPE d) -> CCommand& { return s.scan_sepr_cmd(d, S::SIDE_BACK); }},
            {"PAGE FF/0",
             [&s](S::tagDIRECTION_TYPE d) -> CCommand& { return s.scan_original_sep_cmd(d, S::SIDE_FRONT); }},
            {"PAGE FF/1",
             [&s](S::tagDIRECTION_TYPE d) -> CCommand& { return s.scan_original_sep_cmd(d, S::SIDE_BACK); }},
            {"SEND 8C/01", [&s](S::tagDIRECTION_TYPE d) -> CCommand& { return s.user_data_cmd(d); }},
            {"SET WINDOW 0", [&s](S::tagDIRECTION_TYPE d) -> CCommand& { return s.window_cmd_front(d); }},
            {"SET WINDOW 1", [&s](S::tagDIRECTION_TYPE d) -> CCommand& { return s.window_cmd_back(d); }},
        };
        for (const Copy& copy : copies) {
            const Page& page = e.pages.at(copy.key);
            EXPECT_EQ(page.app, DataOf(copy.get(S::DIRECTION_APPLICATION))) << c.name << ": " << copy.key;
            EXPECT_EQ(page.scanner, DataOf(copy.get(S::DIRECTION_SCANNER))) << c.name << ": " << copy.key;
        }
        EXPECT_EQ(e.duplex_app, s.scan_cmd(S::DIRECTION_APPLICATION).Duplex()) << c.name;
        EXPECT_EQ(e.duplex_scanner, s.scan_cmd(S::DIRECTION_SCANNER).Duplex()) << c.name;
    }

    qortest::JobScript jobs_;
    std::unique_ptr<qortest::FakeJobFactories> fakes_;
};

} // namespace

TEST_F(TranslationTest, GoldenTraces)
{
    for (const Case& c : Cases()) {
        scanemu::Scenario s;
        s.config = c.config;
        for (int i = 0; i < c.sheets; ++i)
            s.sheets.push_back(scanemu::SheetSpec{});
        ASSERT_EQ(VS2_OK, Create(s)) << c.name;
        if (c.gamma_mode_5)
            SendGammaMode5();
        for (const Setting& v : c.settings)
            vs().set(v.id, v.value);
        for (const Multi& m : c.multis)
            vs().setmulti(m.id, m.value, m.window);
        Forget();
        EXPECT_EQ(VS2_OK, c.prescan ? vs().prescan() : vs().scan()) << c.name;
        Expect e = Baseline();
        c.edit(e);
        Check(c, e);
    }
}

} // namespace translation_test
