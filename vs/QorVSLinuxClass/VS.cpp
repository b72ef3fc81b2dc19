// Life, scan control and parameter storage of the virtual scanner.  The
// live parameters are in VSLive.cpp, the translation into scanner commands
// in VSToScanner.cpp.
#include "vs/QorVSLinuxClass/VS.h"

#include <cstring>
#include <new>

#include "Log.h"
#include "vs/Command/ObjectPositionCmd.h"
#include "vs/Command/ScanCmd.h"
#include "vs/Command/SenseCmd.h"
#include "vs/Driver/QorDriver.h"
#include "vs/QorVSLinuxClass/VSError.h"
#include "vs/QorVSLinuxClass/VSGuard.h"
#include "vs/QorVSLinuxClass/VSImage.h"
#include "vs/Scan/IPage.h"

namespace {

const char kFile[] = "QorVSLinuxClass";

// Defaults of a new virtual scanner: an A4 page at 300 dpi, colour, 8 bits.
constexpr long kDefaultDpi = 300;
constexpr long kDefaultSpp = 3;
constexpr long kDefaultBps = 8;
// A4 is 210 by 297 mm, so at 300 dpi the width is 210 / 25.4 * 300 = 2480 pixels and the length
// 297 / 25.4 * 300 = 3508. Both depend on kDefaultDpi and have to change with it.
constexpr long kDefaultWidth = 2480;
constexpr long kDefaultLength = 3508;

// Probe codes of the driver core that have a VS error code of their own.
constexpr int kProbeDeviceNotFound = 6;
constexpr int kProbeCannotOpenUsb = 7;

// Last-page status of a sheet that must be ejected after an abort.
constexpr long kStatusEject = 6;

// Text of a string parameter; a null pointer counts as "".
const char* text_of(long value)
{
    // The pointer travels through the long argument of set(), which needs a long as wide as a
    // pointer, as on 64-bit Linux.
    const char* s = reinterpret_cast<const char*>(value);
    return s != nullptr ? s : "";
}

} // namespace

CVS::CVS() : m_force_imprint(true), m_prescan_count(1), m_text{} {}

// uninit() needs the driver core for Terminate, so it runs here, before the member m_driver is
// destroyed after this body.
CVS::~CVS() { uninit(); }

// The probe has to succeed before the defaults are stored. They go through set(), whose default
// case enters these five ids in m_values, so the caller can override each of them later.
long CVS::init(tagPROBE_INFORMATION* info)
{
    WriteLog("VS::init() start");
    // With nothrow a failed allocation gives null, which the next test turns into a code; init()
    // does not run under vs_guarded.
    m_driver.reset(new (std::nothrow) CQorDriver());
    if (!m_driver) {
        WriteErrorLog("memory error %s %d", kFile, __LINE__);
        return VS2_INITERROR;
    }
    int r = m_driver->Probe(info);
    if (r != 0) {
        WriteErrorLog("m_driver->PmxProbe() error %d", r);
        // Dropping the core makes later scan, image, abort and stop calls answer VS2_INITERROR,
        // because each of them tests m_driver first.
        m_driver.reset();
        if (r == kProbeDeviceNotFound)
            return VS2_DEVICE_NOT_FOUND;
        if (r == kProbeCannotOpenUsb)
            return VS2_CANNOT_OPEN_USB;
        return VS2_INITERROR;
    }
    set(VS_DPI, kDefaultDpi);
    set(VS_SPP, kDefaultSpp);
    set(VS_BPS, kDefaultBps);
    set(VS_WIDTH, kDefaultWidth);
    set(VS_LENGTH, kDefaultLength);
    WriteLog("CVS::init() end");
    return VS2_OK;
}

void CVS::uninit()
{
    WriteLog("CVS::uninit() start");
    if (m_driver)
        m_driver->Terminate();
    else
        WriteErrorLog("m_driver.get() is NULL LINE:%d FILE:%s", __LINE__, kFile);
    // This frees the text last returned for VS_MICRDATA, so a caller's pointer to it ends here.
    m_micr.reset();
    WriteLog("CVS::uninit() end");
}

// Called after a failed command to learn the reason. The result of the sense read itself is not
// tested: whatever the block then holds is translated, and a block without a table row gives
// VS2_INITERROR.
long CVS::sense_code(bool keep)
{
    CSenseCmd sense;
    m_driver->CommandRead(sense);
    if (keep)
        m_driver->set_error(sense);
    return sense2vserror(sense);
}

long CVS::scan()
{
    WriteLog("[VS]///////////////////////////////////////////");
    WriteLog("[VS]////////SCAN START/////////////////////////");
    WriteLog("[VS]///////////////////////////////////////////");
    WriteLog("[VS]CVS::scan() start");
    // Restarts the numbering of prescans, which serves the log line alone: two prescans log 1 and
    // 2, and the first one after a scan logs 1 again.
    m_prescan_count = 1;
    return vs_guarded("CVS::scan()", VS2_NOMEM, VS2_INITERROR, [this] { return do_scan(SCAN_STATE_SCAN); });
}

long CVS::prescan()
{
    WriteLog("[VS]//////////////////////////////////////////////////");
    WriteLog("[VS]////////PRESCAN START(%ld)/////////////////////////", m_prescan_count);
    WriteLog("[VS]//////////////////////////////////////////////////");
    ++m_prescan_count;
    WriteLog("[VS]CVS::prescan() start");
    return vs_guarded("CVS::prescan()", VS2_NOMEM, VS2_INITERROR, [this] { return do_scan(SCAN_STATE_PRESCAN); });
}

// The settings go out before the scan command, and a settings error ends the call before a scan is
// started. to_scanner() also decides about the flatbed, which the duplex choice below depends on.
long CVS::do_scan(SCAN_STATE_ID state)
{
    if (!m_driver)
        return VS2_INITERROR;
    bool flatbed = false;
    long r = to_scanner(flatbed, state);
    if (r != 0)
        return r;
    CScanCmd scan;
    bool duplex = value(VS_SIDE) != 0;
    // Folio needs both sides, so it forces duplex even with VS_SIDE at 0. A prescan ignores it and
    // follows VS_SIDE.
    if (state == SCAN_STATE_SCAN && value(VS_FOLIO) != 0)
        duplex = true;
    // The flatbed overrides duplex: VS_SIDE = 1 on the flatbed still sends Duplex(false).
    scan.Duplex(!flatbed && duplex);
    int status = state == SCAN_STATE_SCAN ? m_driver->CommandWrite(scan) : m_driver->Prescan(scan);
    if (status != 0) {
        WriteErrorLog("m_driver->CommandWrite(scan command) error %d %s", __LINE__, kFile);
        return sense_code(true);
    }
    WriteLog(state == SCAN_STATE_SCAN ? "[VS]CVS::scan() end" : "[VS]CVS::prescan() end");
    return VS2_OK;
}

long CVS::image(IVSImage** out)
{
    WriteLog("[VS]CVS::image() start");
    return vs_guarded("CVS::image()", VS2_NOMEM, VS2_INITERROR, [this, out] { return do_image(out); });
}

// *out is written only on the way to VS2_OK, so the caller must not use it after another code. The
// new image keeps plain pointers to the page and the driver core, so it has to be released before
// this scanner is.
long CVS::do_image(IVSImage** out)
{
    if (!m_driver)
        return VS2_INITERROR;
    if (out == nullptr) {
        WriteErrorLog("out is NULL. L:%d F:%s", __LINE__, kFile);
        return VS2_INITERROR;
    }
    if (m_driver->batch_aborted()) {
        // The batch ended and no scan has started since: it has no further
        // page, as a batch that ran to its end has none.
        WriteLog("[VS]CVS::image() end(VS_NOPAGE) the batch was aborted");
        return VS2_NOPAGE;
    }
    IPage* page = nullptr;
    int status = m_driver->get_image(&page);
    if (status != 0) {
        long code = sense_code(true);
        WriteLog("[VS]CVS::image() end(%ld:%s)", code, ErrorCodetoString(code));
        return code;
    }
    // Status 0 without a page is the normal end of the batch and not a failed command, so no sense
    // is fetched.
    if (page == nullptr) {
        WriteErrorLog("page is NULL. L:%d F:%s", __LINE__, kFile);
        WriteLog("[VS]CVS::image() end(VS_NOPAGE)");
        return VS2_NOPAGE;
    }
    *out = new CVSImage(page, m_driver.get());
    WriteLog("[VS]CVS::image() end");
    return VS2_OK;
}

long CVS::scanning()
{
    WriteLog("[VS]CVS::scanning() start");
    if (!m_driver) {
        WriteErrorLog("ERROR:L:%d, F:%s", __LINE__, kFile);
        return VS2_INITERROR;
    }
    long r = m_driver->scanning() ? 1 : 0;
    WriteLog("[VS]CVS::scanning() end %ld", r);
    return r;
}

long CVS::abort()
{
    WriteLog("[VS]CVS::abort() start");
    if (!m_driver) {
        WriteErrorLog("ERROR:L:%d, F:%s", __LINE__, kFile);
        return VS2_INITERROR;
    }
    return vs_guarded("CVS::abort()", VS2_NOMEM, VS2_INITERROR, [this] { return do_abort(); });
}

long CVS::do_abort()
{
    // The status is fetched from the scanner before the job is aborted and acted on afterwards, so
    // the eject follows the abort. The result of the eject is not looked at.
    long status = get(VS_LASTPAGE_STATUS);
    m_driver->abort();
    if (status == kStatusEject) {
        WriteLog("eject");
        CObjectPositionCmd eject(CObjectPositionCmd::POSITION_REJECT);
        m_driver->exec_none(eject);
    }
    WriteLog("[VS]CVS::abort() end");
    return VS2_OK;
}

long CVS::stop()
{
    WriteLog("[VS]CVS::stop() start");
    if (!m_driver) {
        WriteErrorLog("ERROR:L:%d, F:%s", __LINE__, kFile);
        return VS2_INITERROR;
    }
    m_driver->stopbatch();
    WriteLog("[VS]CVS::stop() end");
    return VS2_OK;
}

long CVS::Release()
{
    // The object is gone after this line, so the caller's pointer must not be used again.
    delete this;
    return 0;
}

// The answer is 0 even when the body throws, so it does not tell whether the value was taken.
long CVS::set(long id, long value)
{
    return vs_guarded("CVS::set()", 0, 0, [=] { return do_set(id, value); });
}

// The counters, the reduction ratio and the convey act on the scanner at once, are not stored, and
// are skipped without a driver core. Text parameters are copied, so the caller may free its buffer
// after the call.
long CVS::do_set(long id, long value)
{
    switch (id) {
    case VS_ROLLER_COUNTER:
        if (m_driver)
            set_rollercounter(value);
        break;
    case VS_TOTAL_PAGECOUNTER:
        if (m_driver)
            set_total_counter(value);
        break;
    case VS_REDUCTION_RATIO_ADJUSTMENT:
        if (m_driver)
            set_reduction_ratio_adjustment(value);
        break;
    case VS_CONVEY_DOCUMENT:
        if (m_driver)
            set_convey_document();
        break;
    case VS_IMPRINTSTRING:
        // The previous text must be saved before it is overwritten: setting "A" and then "B"
        // leaves "A" in m_imprint_old and "B" in m_imprint.
        m_imprint_old = m_imprint;
        m_imprint = text_of(value);
        break;
    case VS_IMPCRVS1:
    case VS_IMPCUPAS1: m_strings[id] = text_of(value); break;
    case VS_IMPRESETCOUNTER:
        WriteLog("reset imprint counter value");
        m_force_imprint = true;
        break;
    default: m_values[id] = value; break;
    }
    return 0;
}

long CVS::get(long id)
{
    return vs_guarded("CVS::get()", 0, 0, [=] { return do_get(id); });
}

// Live parameters take precedence over stored ones. A text is answered as a pointer into this
// object's own string, valid until that parameter is set again or the scanner is released.
long CVS::do_get(long id)
{
    bool handled = false;
    long live = live_get(id, handled);
    if (handled)
        return live;
    switch (id) {
    case VS_IMPRINTSTRING: return reinterpret_cast<long>(m_imprint.c_str());
    case VS_IMPCRVS1:
    case VS_IMPCUPAS1: return reinterpret_cast<long>(text_value(id));
    default: return value(id);
    }
}

// Window values live apart from m_values, so set() and setmulti() of the same id do not overwrite
// each other.
long CVS::setmulti(long id, long value, long window) { return m_windows.set(id, value, window); }

long CVS::getmulti(long id, long window) { return m_windows.get(id, window); }

void CVS::show_settings()
{
    ShowVSValues(m_values);
    WriteLog("VS_IMPRINTSTRING[CUR]=%s", m_imprint.c_str());
    WriteLog("VS_IMPRINTSTRING[OLD]=%s", m_imprint_old.c_str());
    for (const auto& entry : m_strings) {
        // An id without a row in the name table, such as VS_IMPCRVS1, is logged by its number.
        const char* name = VSIdName(entry.first);
        if (name != nullptr)
            WriteLog("\t%s=%s", name, entry.second.c_str());
        else
            WriteLog("\t%ld=%s", entry.first, entry.second.c_str());
    }
    m_windows.show();
}
