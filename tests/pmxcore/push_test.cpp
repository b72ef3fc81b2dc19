// The settings push at each start, the feeder/flatbed routing of the
// settings and the scan, and the page read.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "support/PmxFixture.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace push_test {

namespace {

// A non-null text makes expect_push compare the text and ignore value, because the value recorded
// for a text is only a pointer.
struct Pushed {
    int op;
    long id;
    long value;
    long window;
    const char* text; // for the texts, instead of the value
};

// The window is 0 because the test device reports 0 for a plain set; expect_push compares it as
// well.
Pushed set(long id, long value) { return {TVS_SET, id, value, 0, nullptr}; }
Pushed set_text(long id, const char* text) { return {TVS_SET, id, 0, 0, text}; }
Pushed multi(long id, long value, long window) { return {TVS_SETMULTI, id, value, window, nullptr}; }

// The push of a start with the defaults after a probe on a feeder of
// 5100 x 8400 at 600 dpi without a flatbed.
std::vector<Pushed> default_push()
{
    // The order is part of the expectation, as expect_push compares step by step. The feeder's
    // 5100 at 600 dpi is 2550 at 300 dpi, and the x position 35 is half of what a page of 2480
    // leaves over: (2550 - 2480) / 2. Window 1 is the front and -1 the back, with the whole front
    // sent first.
    return {
        set(VS_DOCUMENTPLACE, 0),
        set(VS_SIDE, 0),
        set(VS_SCANAHEAD, 0),
        set(VS_XPOS, 35),
        set(VS_YPOS, 0),
        set(VS_WIDTH, 2480),
        set(VS_LENGTH, 3507),
        set(VS_DPI, 300),
        set(VS_MARGIN, 0),
        set(VS_MARGIN_VALUE, 0),
        set(VS_SPP, 1),
        set(VS_BPS, 1),
        set(VS_EDGE_EMPHASIS, 3),
        set(VS_AUTOSIZE, 0),
        set(VS_DESKEW, 0),
        set(VS_DESKEW_OPTION_CONTENTS, 0),
        set(VS_VARDEX, 0),
        set(VS_DITHER, 0),
        set(VS_COMP, 0),
        set(VS_SKIPBLANKPAGE, 0),
        set(VS_DETECT_BLANKPAGE, 0),
        set(VS_BLANKPAGE_PARAM, 10),
        set(VS_ROTATION, 0),
        set(VS_AUTO_ROTATION, 0),
        set(VS_AUTO_COLORMODE, 0),
        set(VS_AUTO_COLORMODE_TYPE, 7),
        set(VS_AUTO_COLORMODE_SATURATION_OF_COLOR, 2),
        set(VS_AUTO_COLORMODE_PROPORTION_OF_COLOR, 2),
        set(VS_AUTO_COLORMODE_SATURATION_OF_GRAY, 2),
        set(VS_AUTO_COLORMODE_PROPORTION_OF_GRAY, 2),
        set(VS_AUTO_COLORMODE_BINARY_TYPE, 1),
        set(VS_AUTO_RESOLUTION, 0),
        set(VS_ERASE_BLEEDTHROUGH, 0),
        set(VS_ERASE_BLEEDTHROUGH_LEVEL, 4),
        set(VS_DOUBLEFEEDDETECTION_ULTRASONIC, 0),
        set(VS_DISABLE_DFD_STARTY, 0),
        set(VS_DISABLE_DFD_ENDY, 0),
        set(VS_DOUBLEFEEDDETECTION_LENGTH, 0),
        set(VS_RAPID_RECOVERY, 0),
        set(VS_BYPASS_MODE, 0),
        set(VS_THINPAPER_MODE, 0),
        set(VS_THICKPAPER_MODE, 0),
        set(VS_CARRIER_SHEET, 0),
        set(VS_FOLIO, 0),
        set(VS_LONGPAPER_MODE, 0),
        set(VS_JPEGQUALITY, 75),
        set(VS_BACKGROUND_COLOR_EQUALIZATION, 0),
        set(VS_NOTCH_ERASURE, 0),
        set(VS_DOT_ERASURE, 0),
        set(VS_SHADOW_ERASURE, 0),
        set(VS_MOIRE_REDUCTION, 0),
        set(VS_RETRY_PICKUP, 0),
        set(VS_BACKSIDE_180ROTATION, 0),
        set(VS_THICKING_LINE, 0),
        set(VS_DISABLE_IMAGEPROCESS, 0),
        set(VS_MICR, 0),
        set(VS_OCR, 0),
        set(VS_IMPRINTER, 0),
        set_text(VS_IMPRINTSTRING, ""),
        set(VS_IMPFONT, 0),
        set_text(VS_IMPCRVS1, "1"),
        set_text(VS_IMPCUPAS1, "1"),
        set(VS_IMPYPOS, 0),
        set(VS_IMPYPOSFROM, 0),
        set(VS_MAXDOCUMENT, 0),
        set(VS_PATCHCODE, 0),
        set(VS_PATCHORIENT, 0),
        set(VS_UPSIDEDOWN_FEEDING, 0),
        multi(VS_BRIGHTNESS, 128, 1),
        multi(VS_CONTRAST, 4, 1),
        multi(VS_DROPOUT, 0, 1),
        multi(VS_COLOREMPHASIS, 0, 1),
        multi(VS_BRIGHTNESS, 128, -1),
        multi(VS_CONTRAST, 4, -1),
        multi(VS_DROPOUT, 0, -1),
        multi(VS_COLOREMPHASIS, 0, -1),
    };
}

// A difference in length ends this helper at once, which keeps got[i] in range below, but the
// calling test goes on.
void expect_push(const std::vector<RecordedCall>& got, const std::vector<Pushed>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("push step " + std::to_string(i + 1));
        EXPECT_EQ(got[i].op, want[i].op);
        EXPECT_EQ(got[i].id, want[i].id);
        // Texts are compared by the copy the hook made, since the recorded value is just the
        // address the text had during the call.
        if (want[i].text != nullptr) {
            EXPECT_EQ(got[i].text, want[i].text);
        } else {
            EXPECT_EQ(got[i].value, want[i].value);
        }
        EXPECT_EQ(got[i].window, want[i].window);
    }
}

bool has_id(const std::vector<RecordedCall>& list, long id)
{
    return std::any_of(list.begin(), list.end(), [id](const RecordedCall& c) { return c.id == id; });
}

// Gives the first plain set of the id and passes over setmulti calls. LONG_MIN stands for "not
// sent", so a missing setting fails the comparison instead of passing as 0.
long value_of(const std::vector<RecordedCall>& list, long id)
{
    for (const RecordedCall& c : list)
        if (c.op == TVS_SET && c.id == id)
            return c.value;
    return LONG_MIN;
}

} // namespace

class PmxPushTest : public PmxTest {
protected:
    // The sets and setmultis of one start on one device, and what followed.
    std::vector<RecordedCall> start(const char* device = "feeder", int expect = PMX_OK)
    {
        // Clearing first means that calls() and log() describe this start alone once the helper
        // returns. Tests rely on that when they look at the scan or the log lines afterwards.
        clear_calls();
        clear_log();
        // The expectation is not fatal, so whatever was pushed before a refusal is still collected
        // and returned.
        EXPECT_EQ(PmxStartScanA(nullptr, nullptr, nullptr), expect);
        std::vector<RecordedCall> pushed;
        for (const RecordedCall& c : calls())
            if (c.device == device && (c.op == TVS_SET || c.op == TVS_SETMULTI))
                pushed.push_back(c);
        return pushed;
    }
    // The flatbed library has to be in place before probe_feeder(), because that call also runs
    // the probe.
    TestVsControl* probe_with_flatbed()
    {
        m_flatbed = place("QuentaVS.so", "flatbed");
        return m_feeder = probe_feeder();
    }

    // Set by probe_with_flatbed() only; tests that call probe_feeder() directly leave both null
    // and keep the returned pointer themselves.
    TestVsControl* m_feeder = nullptr;
    TestVsControl* m_flatbed = nullptr;
};

TEST_F(PmxPushTest, DefaultPushThenScan)
{
    probe_feeder();
    expect_push(start(), default_push());
    std::vector<RecordedCall> all = calls();
    ASSERT_FALSE(all.empty());
    // The scan has to be the very last device call, so no setting may arrive after it. The next
    // check shows that a start asks the device nothing: the limits it works with were read before.
    EXPECT_EQ(all.back().op, TVS_SCAN);
    EXPECT_TRUE(calls(TVS_GET).empty());

    // logged() compares whole lines, so tabs and spaces count: the front's dropout line has a
    // blank after its tab and the back's has none.
    for (const char* line : {"CQorDriver::PmxStartScan() start",
                             "CQorDriver::toScanner() start",
                             "documentplace:0",
                             "xpos:35",
                             "dpi:300",
                             "spp:1",
                             "bps:1",
                             "edge emphasis:3",
                             "auto size:off",
                             "deskew method:by edge",
                             "compression:none",
                             "skip blankpage:off",
                             "detect blankpage:off",
                             "rotation:0",
                             "jpeg quality:75",
                             "disable imageprocess:0x0",
                             "imprintstring ",
                             "imprint initial counter 1",
                             "front",
                             "\tbrightness:128",
                             "\t dropout:0",
                             "back",
                             "\tdropout:0",
                             "\tcoloremphasis:0",
                             "CQorDriver::toScanner() end",
                             "CScanner::scan() end",
                             "CQorDriver::PmxStartScan() end",
                             "[PMX]PmxStartScanA() end"})
        EXPECT_TRUE(logged(line)) << line;
}

TEST_F(PmxPushTest, ValuesAreSentAsTheDeviceWantsThem)
{
    probe_feeder();
    // Each row gives a parameter and its value, the device id it ends up in, the value expected
    // there and the log line. Orientation 4, 5, 6 and 7 become 90, 180, 270 and 0 degrees, and
    // dither 5 becomes a plain 1, while compression 128 goes through unchanged.
    const struct {
        unsigned int pmxp;
        long value;
        long vs;
        long sent;
        const char* line;
    } kCases[] = {
        {PMXP_PAPER_ORIENTATION, 4, VS_ROTATION, 90, "rotation:90"},
        {PMXP_PAPER_ORIENTATION, 5, VS_ROTATION, 180, "rotation:180"},
        {PMXP_PAPER_ORIENTATION, 6, VS_ROTATION, 270, "rotation:270"},
        {PMXP_PAPER_ORIENTATION, 7, VS_ROTATION, 0, "rotation:0"},
        {PMXP_DITHER, 5, VS_DITHER, 1, "dither:on"},
        {PMXP_TEXTMODE_METHOD, 4, VS_VARDEX, 1, "Vardex:on"},
        {PMXP_COMPRESSION, 128, VS_COMP, 128, "compression:jpeg"},
        {PMXP_DESKEW_BY_CONTENTS, 1, VS_DESKEW_OPTION_CONTENTS, 1, "deskew method:by contents"},
        {PMXP_DISABLE_IMAGEPROCESS, 3, VS_DISABLE_IMAGEPROCESS, 3, "disable imageprocess:0x3"},
        {PMXP_LONGPAPERMODE, 3, VS_LONGPAPER_MODE, 3, "longpaper mode:on"},
        {PMXP_DISABLE_DBLFEEDUSS_CENTER_START_Y, 12, VS_DISABLE_DFD_STARTY, 12,
         "double-feed detection(ultra sonic):disable start 12 mm"},
    };
    // Parameters are not reset between rows, so each start also carries the values set by earlier
    // rows. Only the row's own id is looked up, which keeps the rows independent as long as one
    // does not disturb the setting of another.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(PmxParSetA(c.pmxp, c.value), PMX_OK);
        EXPECT_EQ(value_of(start(), c.vs), c.sent);
        EXPECT_TRUE(logged(c.line));
    }

    // PMXP_WINDOW chooses the window that the next contrast is stored for. So 6 goes to the back
    // window -1 and 7 to front window 2, while front window 1 keeps its default of 4.
    ASSERT_EQ(PmxParSetA(PMXP_WINDOW, -1), PMX_OK);
    ASSERT_EQ(PmxParSetA(PMXP_CONTRAST, 6), PMX_OK);
    ASSERT_EQ(PmxParSetA(PMXP_WINDOW, 2), PMX_OK);
    ASSERT_EQ(PmxParSetA(PMXP_CONTRAST, 7), PMX_OK); // front window 2 is not sent
    std::vector<RecordedCall> pushed = start();
    // Value and window are packed into one number, value * 10 + window: the front gives 4 * 10 + 1
    // = 41 and the back 6 * 10 - 1 = 59. A push of front window 2 would show up as an extra 72.
    std::vector<long> contrast;
    for (const RecordedCall& c : pushed)
        if (c.op == TVS_SETMULTI && c.id == VS_CONTRAST)
            contrast.push_back(c.value * 10 + c.window);
    EXPECT_EQ(contrast, (std::vector<long>{4 * 10 + 1, 6 * 10 - 1}));
}

TEST_F(PmxPushTest, ImprinterTextsTravelThroughOneBufferAndLongTextsAreCut)
{
    probe_feeder();
    // Text parameters are passed as a pointer inside the long, the same way the device receives
    // them.
    ASSERT_EQ(PmxParSetA(PMXP_IMPSTRING, reinterpret_cast<long>("PAID %05d")), PMX_OK);
    ASSERT_EQ(PmxParSetA(PMXP_IMPCUPAS1, reinterpret_cast<long>("2")), PMX_OK);
    std::vector<RecordedCall> pushed = start();
    // The texts are gathered in the order sent: string, initial counter, increment. The hook
    // copied each one during its call, so they stay distinct even when the sender reuses the same
    // memory for the next. The counter was not set and shows its default "1", and "%05d" must
    // arrive unexpanded.
    std::vector<std::string> texts;
    for (const RecordedCall& c : pushed)
        if (c.id == VS_IMPRINTSTRING || c.id == VS_IMPCRVS1 || c.id == VS_IMPCUPAS1)
            texts.push_back(c.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"PAID %05d", "1", "2"}));
    EXPECT_TRUE(logged("imprintstring PAID %05d"));
    EXPECT_TRUE(logged("imprint increment value 2"));

    // The parameter itself keeps all 600 characters, as the read back shows. The cut to 511
    // happens only in what is sent to the device.
    std::string long_text(600, 'x');
    ASSERT_EQ(PmxParSetA(PMXP_IMPSTRING, reinterpret_cast<long>(long_text.c_str())), PMX_OK);
    EXPECT_EQ(get_text(PMXP_IMPSTRING), long_text);
    pushed = start();
    for (const RecordedCall& c : pushed) {
        if (c.id == VS_IMPRINTSTRING) {
            EXPECT_EQ(c.text, std::string(511, 'x'));
        }
    }
    // The message is looked for as part of a line, since logged() would need the complete text.
    bool cut_logged = false;
    for (const std::string& line : log())
        cut_logged = cut_logged || line.find("cut to 511 characters") != std::string::npos;
    EXPECT_TRUE(cut_logged);
}

TEST_F(PmxPushTest, SkippingBlankPagesLeavesOutTheDetection)
{
    probe_feeder();
    ASSERT_EQ(PmxParSetA(PMXP_SKIPBLANKPAGE, 1), PMX_OK);
    std::vector<RecordedCall> pushed = start();
    EXPECT_FALSE(has_id(pushed, VS_DETECT_BLANKPAGE));
    EXPECT_EQ(value_of(pushed, VS_SKIPBLANKPAGE), 1);
    // Exactly one step is missing, so leaving out the detection must not drop or add any other
    // setting. The log must not mention the detection either, not even as off.
    EXPECT_EQ(pushed.size(), default_push().size() - 1);
    EXPECT_TRUE(logged("skip blankpage:on"));
    for (const std::string& line : log())
        EXPECT_EQ(line.find("detect blankpage"), std::string::npos);
}

TEST_F(PmxPushTest, WindowCountsOtherThanOneLeaveOutThatSide)
{
    probe_feeder();
    ASSERT_EQ(PmxParSetA(PMXP_WINDOWCOUNT_FRONT, 2), PMX_OK);
    std::vector<RecordedCall> pushed = start();
    // Each side normally sends four setmulti calls: brightness, contrast, dropout and color
    // emphasis. With a front count of 2 only the four for window -1 remain, and the start still
    // succeeds and scans.
    std::vector<long> windows;
    for (const RecordedCall& c : pushed)
        if (c.op == TVS_SETMULTI)
            windows.push_back(c.window);
    EXPECT_EQ(windows, (std::vector<long>{-1, -1, -1, -1}));
    EXPECT_TRUE(logged("window count front 2"));
    EXPECT_TRUE(logged("not imple L:2015 F:Driver"));
    EXPECT_EQ(calls(TVS_SCAN).size(), 1u);

    // The front count goes back to 1 first, so that the second half shows the effect of a back
    // count of 0 alone: four calls for window 1 and none for -1.
    ASSERT_EQ(PmxParSetA(PMXP_WINDOWCOUNT_FRONT, 1), PMX_OK);
    ASSERT_EQ(PmxParSetA(PMXP_WINDOWCOUNT_BACK, 0), PMX_OK);
    pushed = start();
    windows.clear();
    for (const RecordedCall& c : pushed)
        if (c.op == TVS_SETMULTI)
            windows.push_back(c.window);
    EXPECT_EQ(windows, (std::vector<long>{1, 1, 1, 1}));
    EXPECT_TRUE(logged("window count back 0"));
    EXPECT_TRUE(logged("not imple L:2033 F:Driver"));
}

TEST_F(PmxPushTest, WithAFlatbedEverySettingGoesToTheFlatbedThenTheFeeder)
{
    probe_with_flatbed();
    start();
    // The calls are taken unfiltered here, unlike the result of start(), because the order between
    // the two devices is what is being checked.
    std::vector<RecordedCall> sets;
    for (const RecordedCall& c : calls())
        if (c.op == TVS_SET || c.op == TVS_SETMULTI)
            sets.push_back(c);
    ASSERT_EQ(sets.size(), 2 * default_push().size());
    // Sets come in pairs, the flatbed at even positions and the feeder right after it. The size
    // check above keeps i + 1 in range.
    for (std::size_t i = 0; i < sets.size(); i += 2) {
        EXPECT_EQ(sets[i].device, "flatbed") << i;
        EXPECT_EQ(sets[i + 1].device, "feeder") << i;
        EXPECT_EQ(sets[i].id, sets[i + 1].id) << i;
        // Texts are sent as pointers, so the values of a pair may differ when there is a text; the
        // next check then compares the texts themselves.
        EXPECT_EQ(sets[i].value == sets[i + 1].value || !sets[i].text.empty(), true) << i;
        EXPECT_EQ(sets[i].text, sets[i + 1].text) << i;
    }

    // A fixed document place addresses one device.
    ASSERT_EQ(PmxParSetA(PMXP_DOCUMENT_PLACE, 1), PMX_OK);
    // Every start() is a scan of its own: this one is filtered for the flatbed and the next, with
    // the same setting, for the feeder. The later look at TVS_SCAN therefore sees only the second
    // of them.
    EXPECT_EQ(start("flatbed").size(), default_push().size());
    EXPECT_EQ(start("feeder").size(), 0u);
    EXPECT_TRUE(logged("DOCUMENT_PLACE is flatbed"));
    EXPECT_EQ(calls(TVS_SCAN)[0].device, "flatbed");
    ASSERT_EQ(PmxParSetA(PMXP_DOCUMENT_PLACE, 2), PMX_OK);
    EXPECT_EQ(start("flatbed").size(), 0u);
    EXPECT_TRUE(logged("DOCUMENT_PLACE is feeder"));
    EXPECT_EQ(calls(TVS_SCAN)[0].device, "feeder");
}

TEST_F(PmxPushTest, AutomaticChoiceTakesTheFlatbedWhenTheFeederHasNoSheet)
{
    probe_with_flatbed();
    // A sheet in the feeder: the feeder scans, nothing is cleared.
    ASSERT_EQ(PmxParSetA(PMXP_PAGESIZE, reinterpret_cast<long>("Maximum")), PMX_OK);
    // The offset of 100 is a marker: it survives while the feeder stays the chosen device and must
    // be gone once the choice changes.
    ASSERT_EQ(PmxParSetA(PMXP_XOFFSET, 100), PMX_OK);
    std::vector<RecordedCall> pushed = start();
    EXPECT_TRUE(logged("DOCUMENT_PLACE is Automatic"));
    EXPECT_TRUE(logged("current is feeder"));
    EXPECT_EQ(value_of(pushed, VS_XPOS), 100);
    EXPECT_EQ(calls(TVS_SCAN)[0].device, "feeder");

    // No sheet: the flatbed scans; the choice changed while the page is
    // "Maximum", so the area is derived again and the offset returns to 0.
    m_feeder->answers[VS_PAGELOADED] = VS2_NOPAGE;
    // start() still returns the feeder's calls here. The feeder gets the newly derived area as
    // well, although the flatbed is the one that scans.
    pushed = start();
    EXPECT_TRUE(logged("current is flatbed"));
    EXPECT_TRUE(logged("Clear area settings because max page is different between feeder and flatbed"));
    EXPECT_EQ(value_of(pushed, VS_XPOS), 0);
    // Both test devices answer a maximum width of 5100 at 600 dpi, which is 5100 * 300 / 600 =
    // 2550 at 300 dpi. The clearing thus follows from the change of device, not from a difference
    // in size.
    EXPECT_EQ(value_of(pushed, VS_WIDTH), 2550);
    // The stored parameter is reset too, not only the value sent, so the old 100 cannot come back
    // on a later start.
    EXPECT_EQ(get_long(PMXP_XOFFSET), 0);
    std::vector<RecordedCall> scans = calls(TVS_SCAN);
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(scans[0].device, "flatbed");

    // The page comes from the device that scans.
    m_flatbed->pages = 1;
    tagQORPAGEINFO page{};
    // The caller states the size of the whole record in the leading image part, and the read fills
    // fields only as far as that size reaches.
    page.image.ulSize = sizeof page;
    clear_calls();
    EXPECT_EQ(PmxReadPage(&page.image), PMX_OK);
    ASSERT_EQ(calls(TVS_IMAGE).size(), 1u);
    EXPECT_EQ(calls(TVS_IMAGE)[0].device, "flatbed");
    EXPECT_EQ(PmxReleaseImage(&page.image), PMX_OK);
    // The count is the flatbed's own, as each loaded library has its own block. Zero means the
    // page went back to the device that made it.
    EXPECT_EQ(m_flatbed->live_pages, 0);

    // Unchanged choice on the next start: no clearing.
    ASSERT_EQ(PmxParSetA(PMXP_XOFFSET, 20), PMX_OK);
    // The feeder is still empty, so the flatbed is chosen again. With no change of device the new
    // offset of 20 has to reach the push.
    pushed = start();
    EXPECT_FALSE(logged("Clear area settings because max page is different between feeder and flatbed"));
    EXPECT_EQ(value_of(pushed, VS_XPOS), 20);
}

TEST_F(PmxPushTest, DeviceRefusalsOfStartsComeBackAsPmxCodes)
{
    TestVsControl* feeder = probe_feeder();
    // Each row pairs a device result with the code the caller gets and the name written to the
    // log. VS2_INITERROR is the row that comes back as PMX_UNKNOWN.
    const struct {
        long vs;
        int pmx;
        const char* name;
    } kCases[] = {{VS2_JAM, PMX_JAM, "PMX_JAM"},
                  {VS2_COVEROPEN, PMX_COVEROPEN, "PMX_COVEROPEN"},
                  {VS2_NOMEM, PMX_NOMEM, "PMX_NOMEM"},
                  {VS2_SKEW, PMX_SKEWFEED, "PMX_SKEWFEED"},
                  {VS2_STAPLE, PMX_STAPLEDETECTED, "PMX_STAPLEDETECTED"},
                  {VS2_INITERROR, PMX_UNKNOWN, "PMX_UNKNOWN"},
                  {VS2_NOCARTRIDGE, PMX_NOCARTRIDGE, "PMX_NOCARTRIDGE"}};
    for (const auto& c : kCases) {
        // Only the scan is refused; the device still answers 0 to every set before it, so the
        // error comes from the end of the start.
        feeder->scan_result = c.vs;
        clear_log();
        EXPECT_EQ(PmxStartScanA(nullptr, nullptr, nullptr), c.pmx) << c.vs;
        EXPECT_TRUE(logged("m_current->scan() error " + std::to_string(c.vs)));
        EXPECT_TRUE(logged(std::string("PmxStartScanA() return ") + c.name));
        // A refused start leaves before its closing log line, so this line's absence shows that
        // the error path was taken.
        EXPECT_FALSE(logged("CQorDriver::PmxStartScan() end"));
        // A prescan has its own scripted answer and must translate it by the same table.
        feeder->prescan_result = c.vs;
        EXPECT_EQ(PmxStartPrescanA(nullptr, nullptr, nullptr), c.pmx) << c.vs;
    }
    // scan_result still holds the last refusal. The prescan succeeds all the same, because it
    // calls prescan() and not scan().
    feeder->prescan_result = 0;
    clear_calls();
    EXPECT_EQ(PmxStartPrescanA(nullptr, nullptr, nullptr), PMX_OK);
    EXPECT_EQ(calls(TVS_PRESCAN).size(), 1u);
    // A prescan sends as many settings as a start with defaults; only the count is compared here,
    // not the order.
    EXPECT_EQ(calls(TVS_SET).size() + calls(TVS_SETMULTI).size(), default_push().size());
}

TEST_F(PmxPushTest, PageRecordsAreFilledWithinTheirSize)
{
    TestVsControl* feeder = probe_feeder();
    // The sync of 368 is wider than the 120 * 3 = 360 bytes of pixels in a row. This tells lSync
    // and the image size, 368 * 40 = 14720, apart from values worked out from the width.
    feeder->page = {120, 40, 368, 8, 3, 200, 1, 80};
    feeder->pages = 2;
    ASSERT_EQ(PmxStartScanA(nullptr, nullptr, nullptr), PMX_OK);

    tagQORPAGEINFO full{};
    full.image.ulSize = sizeof full;
    // These marks tell written fields from untouched ones: position and color order must turn from
    // 9 to 0, while the reserved fields must keep their -9.
    full.image.lXpos = full.image.lYpos = 9;
    full.image.ulRGBOrder = 9;
    full.lReserved1 = full.lReserved2 = -9;
    ASSERT_EQ(PmxReadPage(&full.image), PMX_OK);
    EXPECT_NE(full.image.lpImage, nullptr);
    EXPECT_EQ(full.image.ulSize, sizeof full);
    EXPECT_EQ(full.image.lXpos, 0);
    EXPECT_EQ(full.image.lYpos, 0);
    EXPECT_EQ(full.image.lWidth, 120);
    EXPECT_EQ(full.image.lHeight, 40);
    EXPECT_EQ(full.image.lSync, 368);
    EXPECT_EQ(full.image.tImageSize, 368u * 40u);
    EXPECT_EQ(full.image.lBps, 8);
    EXPECT_EQ(full.image.lSpp, 3);
    EXPECT_EQ(full.image.ulRGBOrder, 0u);
    EXPECT_EQ(full.image.lXResolution, 200);
    EXPECT_EQ(full.image.lYResolution, 200);
    EXPECT_EQ(full.lCompression, 1);
    EXPECT_EQ(full.lQuality, 80);
    EXPECT_EQ(full.lReserved1, -9);
    EXPECT_EQ(full.lReserved2, -9);
    EXPECT_TRUE(logged("\t\twidth:120"));
    EXPECT_TRUE(logged("\t\tydpi:200"));

    // The thirteen common fields only: compression and quality stay.
    clear_calls();
    tagQORPAGEINFO shorter{};
    // One byte short of the full record is enough to lose both extra fields, so they are filled
    // together or not at all. The -7 marks must survive.
    shorter.image.ulSize = kQorPageInfoSize - 1;
    shorter.lCompression = shorter.lQuality = -7;
    ASSERT_EQ(PmxReadPage(&shorter.image), PMX_OK);
    EXPECT_EQ(shorter.image.lWidth, 120);
    EXPECT_EQ(shorter.lCompression, -7);
    EXPECT_EQ(shorter.lQuality, -7);

    // The second read handed the first page back before asking for the next.
    std::vector<RecordedCall> order = calls();
    // Fatal, because the next lines index the first two calls.
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0].op, TVS_PAGE_RELEASE);
    EXPECT_EQ(order[1].op, TVS_IMAGE);
    // Two pages were made and the first was released, so the driver never holds more than the
    // current one.
    EXPECT_EQ(feeder->live_pages, 1);

    // After the last page the batch ends with no page.
    clear_log();
    // The third read first gives back the second page and then gets the scripted VS2_NOPAGE. That
    // is why no page is alive afterwards, although the read itself returned none.
    EXPECT_EQ(PmxReadPage(&full.image), PMX_NOPAGE);
    EXPECT_EQ(feeder->live_pages, 0);
    EXPECT_TRUE(logged("m_current->image() error 1"));
    EXPECT_TRUE(logged("m_scanner->image() error 1"));
    EXPECT_TRUE(logged("PmxReadPage() return PMX_NOPAGE"));
    EXPECT_TRUE(logged("[PMX]PmxReadPage() end"));
}

TEST_F(PmxPushTest, ReleaseFlashStopAndAbort)
{
    TestVsControl* feeder = probe_and_hold_page();
    // Drops the calls and log lines of the probe, the start and the read, so the count of three
    // below covers only the flash, stop and abort.
    clear_calls();
    clear_log();
    EXPECT_EQ(PmxFlashScannedImage(), PMX_OK);
    EXPECT_EQ(PmxStopScan(), PMX_OK);
    EXPECT_EQ(PmxAbortScan(), PMX_OK);
    std::vector<RecordedCall> ops = calls();
    // One device call is expected for each request, in order. The flash reaches the device as an
    // abort, so the first and third entries look the same.
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[0].op, TVS_ABORT);
    EXPECT_EQ(ops[1].op, TVS_STOP);
    EXPECT_EQ(ops[2].op, TVS_ABORT);
    EXPECT_EQ(feeder->live_pages, 1); // a flash keeps the page
    EXPECT_TRUE(logged("[PMX]PmxFlashScannedImage() end 0"));

    // The image argument may be null: the page released is the one the driver holds, not one named
    // by the caller.
    EXPECT_EQ(PmxReleaseImage(nullptr), PMX_OK);
    EXPECT_EQ(feeder->live_pages, 0);
    clear_log();
    // With no page held a second release still succeeds and logs its start and end.
    EXPECT_EQ(PmxReleaseImage(nullptr), PMX_OK);
    EXPECT_TRUE(logged("CQorDriver::PmxReleaseImage() start"));
    EXPECT_TRUE(logged("CQorDriver::PmxReleaseImage() end"));
    EXPECT_TRUE(logged("[PMX]PmxReleaseImage() end 0"));

    // A device that answers 0 without a page object.
    feeder->page_without_object = 1;
    tagQORPAGEINFO page{};
    page.image.ulSize = sizeof page;
    // The device reports success but leaves the page pointer unwritten, so the reader has to check
    // the pointer as well as the result. The answer is PMX_NOMEM and not PMX_OK.
    EXPECT_EQ(PmxReadPage(&page.image), PMX_NOMEM);
    EXPECT_TRUE(logged("m_img is NULL error"));
}

} // namespace push_test
