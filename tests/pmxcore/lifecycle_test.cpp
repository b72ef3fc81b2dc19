// The Pmx API's calling order: what every entry point answers before
// PmxInit, after a probe that failed, after PmxTerminate, and with null or
// short records.
#include <climits>
#include <cstring>
#include <functional>

#include "Log.h"
#include "pmxcore/PmxError.h"
#include "support/PmxFixture.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace lifecycle_test {

namespace {

// Calls the Pmx API at different stages of its life and checks return codes, the log and the
// counters that a test device library keeps in TestVsControl. The stages run from no object,
// through PmxInit and a probe, to PmxTerminate and PmxUninit; the parameter store and the current
// device exist only after a probe that succeeded. object_calls() is the shared table of calls that
// need them, and expect_all_refused() runs it where the answer must be PMX_NOMEM.
struct ApiCall {
    const char* name;
    std::function<int()> call;
};

// Every entry point that needs the driver-core object, the parameter store
// or the device holder.
std::vector<ApiCall> object_calls()
{
    // Static because the calls run after this function has returned; references to locals would
    // dangle by then. Every table shares these buffers.
    static long value;
    static char text[kPmxTextSize];
    static unsigned long count;
    static tagQORPAGEINFO page{};
    // PmxReadPage refuses a size below kQorImageInfoSize with PMX_BADPARM once a device is there,
    // so the full size leaves the missing object as the only reason for a refusal.
    page.image.ulSize = sizeof page;
    return {
        {"PmxParGetA", [] { return PmxParGetA(PMXP_XRESOLUTION, &value); }},
        {"PmxParGetA(text)", [] { return PmxParGetA(PMXP_PAGESIZE, text); }},
        {"PmxParSetA", [] { return PmxParSetA(PMXP_XRESOLUTION, 600); }},
        {"PmxParGetChoiceCount", [] { return PmxParGetChoiceCount(PMXP_XRESOLUTION, &count); }},
        {"PmxParGetChoiceA", [] { return PmxParGetChoiceA(PMXP_XRESOLUTION, 0, &value); }},
        {"PmxStartScanA", [] { return PmxStartScanA(nullptr, nullptr, nullptr); }},
        {"PmxStartPrescanA", [] { return PmxStartPrescanA(nullptr, nullptr, nullptr); }},
        {"PmxReadPage", [] { return PmxReadPage(&page.image); }},
        {"PmxFlashScannedImage", [] { return PmxFlashScannedImage(); }},
        {"PmxStopScan", [] { return PmxStopScan(); }},
        {"PmxAbortScan", [] { return PmxAbortScan(); }},
        {"PmxTerminate", [] { return PmxTerminate(); }},
    };
}

// Goes on after a mismatch, so each wrong call is reported by name. It fits only states in which
// PmxTerminate too has nothing to end; after a failed probe that call still answers PMX_OK.
void expect_all_refused(const char* when)
{
    for (const ApiCall& c : object_calls())
        EXPECT_EQ(c.call(), PMX_NOMEM) << c.name << " " << when;
}

// The braces zero the fields not set here, so simulation is off. The record keeps the model
// pointer itself, so the text must outlive the record.
tagPROBE_INFORMATION probe_record(const char* model)
{
    tagPROBE_INFORMATION info{};
    info.dwSize = static_cast<long>(sizeof info);
    info.szProductName = const_cast<char*>(model);
    info.pSti = fake_sti();
    return info;
}

} // namespace

TEST_F(PmxTest, BeforeInitEveryObjectCallAnswersNoMemWithoutItsEndLine)
{
    expect_all_refused("before PmxInit");
    tagQORPAGEINFO page{};
    page.image.ulSize = sizeof page;
    // Checked outside the table because its answer does not follow the others: PMX_NOMEM here, but
    // PMX_OK after PmxTerminate.
    EXPECT_EQ(PmxReleaseImage(&page.image), PMX_NOMEM);
    tagPROBE_INFORMATION info = probe_record("X-100");
    EXPECT_EQ(PmxProbeEx(&info), PMX_NOMEM);

    EXPECT_TRUE(logged("[PMX]PmxStartScanA() start"));
    EXPECT_TRUE(logged("[PMX]PmxTerminate() start"));
    for (const std::string& line : log()) {
        EXPECT_EQ(line.find("PmxParGetA"), std::string::npos) << line;
        EXPECT_EQ(line.find("() end"), std::string::npos) << line;
    }
    EXPECT_EQ(PmxUninit(), PMX_OK);
    EXPECT_EQ(PmxUninit(), PMX_OK);
}

TEST_F(PmxTest, VersionNamesTheLibrary) { EXPECT_STREQ(Version(), "1.1.11706.01001"); }

TEST_F(PmxTest, ErrorNamesAndDeviceCodeMapping)
{
    EXPECT_STREQ(pmx_error(0), "PMX_OK");
    EXPECT_STREQ(pmx_error(3), "PMX_BADPARMNO");
    EXPECT_STREQ(pmx_error(26), "PMX_NOMEM");
    EXPECT_STREQ(pmx_error(40), "PMX_CONNECT_ERROR_USB");
    EXPECT_STREQ(pmx_error(1000), "PMX_SOFTWARE");
    EXPECT_STREQ(pmx_error(1003), "PMX_SEQUENCEERR");
    for (long unknown : {41L, 999L, 1004L, -1L, LONG_MAX})
        EXPECT_STREQ(pmx_error(unknown), "unknown") << unknown;

    // The device codes 0 to 13 are listed without a gap, plus one negative. The mapping is no
    // plain offset: 5 becomes 26, which is PMX_NOMEM, while 4, 7, 8, 13 and -1 all share 27.
    const struct {
        long vs;
        int pmx;
    } kMap[] = {{0, 0},  {1, 1},  {2, 7},   {3, 8},   {4, 27},  {5, 26},  {6, 20}, {7, 27},
                {8, 27}, {9, 17}, {10, 33}, {11, 21}, {12, 30}, {13, 27}, {-1, 27}};
    for (const auto& row : kMap)
        EXPECT_EQ(vserror2pmxerror(row.vs), row.pmx) << row.vs;
}

TEST_F(PmxTest, ProbeRefusesNullShortRecordsAndOverlongNames)
{
    place("X100VS.so", "feeder");
    // Needed so that the codes below come from the record check; without an object the probe
    // answers PMX_NOMEM even for a good record.
    ASSERT_EQ(PmxInit(nullptr), PMX_OK);
    clear_log();
    EXPECT_EQ(PmxProbeEx(nullptr), PMX_BADPARM);
    EXPECT_TRUE(logged("[PMX]PmxProbeEx(PROBE_INFORMATION pInfo) start"));
    for (const std::string& line : log())
        EXPECT_EQ(line.find("pInfo->"), std::string::npos) << line;

    tagPROBE_INFORMATION info = probe_record("X-100");
    info.dwSize = static_cast<long>(sizeof info) - 1;
    EXPECT_EQ(PmxProbeEx(&info), PMX_BADPARM);

    // 64 characters do not fit the loader's name.
    std::string name(64, 'N');
    info = probe_record(name.c_str());
    EXPECT_EQ(PmxProbeEx(&info), PMX_BADPARM);
    EXPECT_TRUE(calls(TVS_CREATE).empty());
    // The object from PmxInit exists by now, yet with no store or device behind it even
    // PmxTerminate answers PMX_NOMEM.
    expect_all_refused("after refused probes");
}

TEST_F(PmxTest, ProbeLogsTheRecord)
{
    place("X100VS.so", "feeder");
    PmxInit(nullptr);
    clear_log();
    tagPROBE_INFORMATION info = probe_record("X-100");
    // In 0x100 the low byte is 0, and on a little-endian machine it comes first in memory, so the
    // mode is logged as off although the whole value is not zero.
    info.SimulationMode = 0x100; // only the first byte counts
    info.reserved = 7;
    ASSERT_EQ(PmxProbeEx(&info), PMX_OK);
    EXPECT_TRUE(logged("pInfo->dwSize:" + std::to_string(sizeof info)));
    EXPECT_TRUE(logged("pInfo->szProductName:X-100"));
    EXPECT_TRUE(logged("pInfo->SimulationMode:off"));
    EXPECT_TRUE(logged("pInfo->reserved:7"));
    EXPECT_TRUE(logged("CQorDriver::PmxProbeEx() end"));
    EXPECT_TRUE(logged("[PMX]PmxProbeEx() end 0"));
}

TEST_F(PmxTest, UnknownIdsAnswerBadParmNo)
{
    probe_feeder();
    clear_log();
    long value = 0;
    unsigned long count = 0;
    EXPECT_EQ(PmxParGetA(9999, &value), PMX_BADPARMNO);
    EXPECT_TRUE(logged("CQorDriver::PmxParGet() error PMX_BADPARMNO(9999)"));
    EXPECT_TRUE(logged("PmxParGetA() return PMX_BADPARMNO"));
    EXPECT_EQ(PmxParSetA(9999, 1), PMX_BADPARMNO);
    EXPECT_TRUE(logged("PmxParSetA() return PMX_BADPARMNO"));
    EXPECT_EQ(PmxParGetChoiceCount(9999, &count), PMX_BADPARMNO);
    EXPECT_EQ(PmxParGetChoiceA(9999, 0, &value), PMX_BADPARMNO);
    // Id 0 and the internal scan area are not reachable, and asking twice
    // changes nothing.
    for (unsigned int id : {0u, 0u, static_cast<unsigned int>(-1)})
        EXPECT_EQ(PmxParGetA(id, &value), PMX_BADPARMNO) << id;
}

TEST_F(PmxTest, TerminateReleasesThePageFirstThenTheDevicesAndASecondTerminateFinds26)
{
    TestVsControl* feeder = probe_and_hold_page();
    tagQORPAGEINFO& page = m_page;
    clear_calls();
    clear_log();

    EXPECT_EQ(PmxTerminate(), PMX_OK);
    std::vector<RecordedCall> released = calls();
    // An ASSERT, since the two entries are indexed next. The page goes back while its scanner
    // still exists; the other order would return a page to a scanner already released.
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(released[0].op, TVS_PAGE_RELEASE);
    EXPECT_EQ(released[1].op, TVS_RELEASE);
    EXPECT_EQ(feeder->live_pages, 0);
    EXPECT_EQ(feeder->live_scanners, 0);
    EXPECT_TRUE(logged("CQorDriver::PmxTerminate() start"));
    EXPECT_TRUE(logged("[PMX]PmxTerminate() end 0"));

    expect_all_refused("after PmxTerminate");
    EXPECT_EQ(PmxReleaseImage(&page.image), PMX_OK);

    // A new probe may follow.
    tagPROBE_INFORMATION info = probe_record("X-100");
    // No second PmxInit is needed: PmxTerminate drops the store and the devices but keeps the
    // object that PmxProbeEx requires.
    EXPECT_EQ(PmxProbeEx(&info), PMX_OK);
    EXPECT_EQ(get_long(PMXP_XRESOLUTION), 300);
}

TEST_F(PmxTest, FailedProbeLeavesNoStore)
{
    TestVsControl* feeder = place("X100VS.so", "feeder");
    feeder->create_result = VS2_INITERROR;
    EXPECT_EQ(init_and_probe("X-100"), PMX_COMM);
    for (const ApiCall& c : object_calls()) {
        // Left out of the loop because it would end the state that the failed probe leaves. That
        // state still counts as something to end: the first PmxTerminate below answers PMX_OK, the
        // second PMX_NOMEM.
        if (std::strcmp(c.name, "PmxTerminate") == 0)
            continue;
        int r = c.call();
        // Without a current device the holder's calls answer 26 or, for
        // those that pass no device result on, nothing at all.
        EXPECT_TRUE(r == PMX_NOMEM || r == PMX_OK) << c.name << " " << r;
        // Six characters match every PmxPar call and eight match both PmxStart calls. The looser
        // check above is thus left to PmxFlashScannedImage, PmxStopScan and PmxAbortScan.
        if (std::strncmp(c.name, "PmxPar", 6) == 0 || std::strncmp(c.name, "PmxStart", 8) == 0 ||
            std::strcmp(c.name, "PmxReadPage") == 0) {
            EXPECT_EQ(r, PMX_NOMEM) << c.name;
        }
    }
    EXPECT_EQ(PmxTerminate(), PMX_OK);
    EXPECT_EQ(PmxTerminate(), PMX_NOMEM);
}

TEST_F(PmxTest, FailedReprobeDropsTheOldStoreDevicesAndPage)
{
    TestVsControl* feeder = probe_and_hold_page();
    tagQORPAGEINFO& page = m_page;
    // A value other than the default of 300, so that an old store that survived would show at the
    // end as 600.
    ASSERT_EQ(PmxParSetA(PMXP_XRESOLUTION, 600), PMX_OK);

    feeder->create_result = VS2_DEVICE_NOT_FOUND;
    tagPROBE_INFORMATION info = probe_record("X-100");
    EXPECT_EQ(PmxProbeEx(&info), PMX_NODEVICE);
    // The old page and scanner are gone although the new probe failed: there is no falling back to
    // the earlier device.
    EXPECT_EQ(feeder->live_pages, 0);
    EXPECT_EQ(feeder->live_scanners, 0);
    long value = 0;
    EXPECT_EQ(PmxParGetA(PMXP_XRESOLUTION, &value), PMX_NOMEM);
    EXPECT_EQ(PmxParSetA(PMXP_XRESOLUTION, 300), PMX_NOMEM);
    EXPECT_EQ(PmxStartScanA(nullptr, nullptr, nullptr), PMX_NOMEM);
    EXPECT_EQ(PmxReadPage(&page.image), PMX_NOMEM);

    // A good probe afterwards starts from the defaults.
    feeder->create_result = 0;
    EXPECT_EQ(PmxProbeEx(&info), PMX_OK);
    EXPECT_EQ(get_long(PMXP_XRESOLUTION), 300);
}

TEST_F(PmxTest, InitTwiceDeletesTheFirstObjectWithItsDevices)
{
    TestVsControl* feeder = probe_feeder();
    ASSERT_EQ(feeder->live_scanners, 1);
    // Called with no PmxTerminate or PmxUninit before it, so the count falling from 1 to 0 is the
    // work of PmxInit alone.
    EXPECT_EQ(PmxInit(nullptr), PMX_OK);
    EXPECT_EQ(feeder->live_scanners, 0);
    long value = 0;
    EXPECT_EQ(PmxParGetA(PMXP_XRESOLUTION, &value), PMX_NOMEM);
    EXPECT_TRUE(logged("[PMX]PmxInit() end"));
}

TEST_F(PmxTest, UninitReleasesAHeldPageAndTheDevices)
{
    TestVsControl* feeder = probe_and_hold_page();
    EXPECT_EQ(PmxUninit(), PMX_OK);
    EXPECT_EQ(feeder->live_pages, 0);
    EXPECT_EQ(feeder->live_scanners, 0);
    EXPECT_TRUE(logged("[PMX]PmxUninit() end"));
}

TEST_F(PmxTest, NullPointersAndBadSizesGiveCodes)
{
    probe_feeder();
    unsigned long count = 0;
    const unsigned int kLongIds[] = {PMXP_XRESOLUTION, PMXP_BRIGHTNESS, PMXP_FEEDCOUNT, PMXP_XOFFSET, PMXP_JPEGQUALITY};
    for (unsigned int id : kLongIds) {
        EXPECT_EQ(PmxParGetChoiceCount(id, nullptr), PMX_BADPARM) << id;
        EXPECT_EQ(PmxParGetChoiceA(id, 0, nullptr), PMX_BADPARM) << id;
    }
    const unsigned int kNullGetRefused[] = {
        PMXP_XRESOLUTION, PMXP_BRIGHTNESS,    PMXP_FEEDCOUNT,           PMXP_PAGESIZE,
        PMXP_IMPSTRING,   PMXP_SERIAL_NUMBER, PMXP_FLATBED_SCANNER_NAME};
    for (unsigned int id : kNullGetRefused)
        EXPECT_EQ(PmxParGetA(id, nullptr), PMX_BADPARM) << id;
    EXPECT_EQ(PmxParGetChoiceA(PMXP_PAGESIZE, 0, nullptr), PMX_BADPARM);
    EXPECT_EQ(PmxParGetChoiceCount(PMXP_PAGESIZE, &count), PMX_OK);

    // Null texts are ignored.
    EXPECT_EQ(PmxParSetA(PMXP_PAGESIZE, 0), PMX_OK);
    // The 0 passed above is a null text pointer, as text parameters take their pointer through the
    // same value argument. The set answers PMX_OK but the default stays.
    EXPECT_EQ(get_text(PMXP_PAGESIZE), "A4");
    EXPECT_EQ(PmxParSetA(PMXP_IMPCRVS1, 0), PMX_OK);
    EXPECT_EQ(get_text(PMXP_IMPCRVS1), "1");

    // Page records: null or shorter than the image record are refused
    // before the device is asked.
    clear_calls();
    EXPECT_EQ(PmxReadPage(nullptr), PMX_BADPARM);
    tagQORPAGEINFO page{};
    page.image.ulSize = kQorImageInfoSize - 1;
    EXPECT_EQ(PmxReadPage(&page.image), PMX_BADPARM);
    EXPECT_TRUE(calls(TVS_IMAGE).empty());
    EXPECT_EQ(PmxReleaseImage(nullptr), PMX_OK);
}

TEST_F(PmxTest, SetIsIgnoredWhileScanning)
{
    TestVsControl* feeder = probe_feeder();
    // Raised by hand in the test library; no scan is started. The set answers PMX_OK all the same,
    // so a caller cannot tell from the code that 600 was dropped.
    feeder->scanning = 1;
    EXPECT_EQ(PmxParSetA(PMXP_XRESOLUTION, 600), PMX_OK);
    // Cleared before the value is read, so 300 also shows that the earlier 600 was not put off
    // until the scan ended.
    feeder->scanning = 0;
    EXPECT_EQ(get_long(PMXP_XRESOLUTION), 300);
    EXPECT_EQ(PmxParSetA(PMXP_XRESOLUTION, 600), PMX_OK);
    EXPECT_EQ(get_long(PMXP_XRESOLUTION), 600);
}

TEST_F(PmxTest, LogModeIsForwardedToTheDeviceLibrary)
{
    TestVsControl* device = place("QorVSLinux.so", "device");
    // LogMode reaches the standard library by itself; no PmxInit or probe comes before it here.
    LogMode(1);
    EXPECT_EQ(device->logmode_calls, 1);
    EXPECT_EQ(device->logmode_value, 1);
    EXPECT_TRUE(logged("LOG MODE START"));
    LogMode(0);
    EXPECT_EQ(device->logmode_calls, 2);
    EXPECT_EQ(device->logmode_value, 0);
    EXPECT_FALSE(std::filesystem::exists(m_root("/tmp/pmxcore.log")));
}

} // namespace lifecycle_test
