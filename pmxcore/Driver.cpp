/*
 * Runs one scanner session behind the Pmx calls. PmxProbeEx builds the scanner and then the
 * settings store, and they last until PmxTerminate, the next probe or the destructor. Parameter
 * calls look up a tag by number in the store; a start call pushes the store's values to the
 * scanner before it runs the scan or prescan. PmxReadPage then hands out one page at a time, held
 * in m_img until it is released. Calls that need a missing scanner or store answer PMX_NOMEM.
 */
#include "pmxcore/Driver.h"

#include <cstdio>
#include <cstring>

#include "Log.h"
#include "pmxcore/PmxError.h"
#include "pmxcore/Push.h"
#include "pmxcore/Scanner/Scanner.h"
#include "pmxcore/Tag/Settings.h"

CQorDriver::CQorDriver() : m_product_name(), m_sti(nullptr), m_img(nullptr) {}

CQorDriver::~CQorDriver() { release_all(); }

int CQorDriver::init(tagINIT_INFORMATION* info)
{
    (void)info;
    return 0;
}

int CQorDriver::uninit() { return 0; }

void CQorDriver::release_page()
{
    // The member is cleared before Release, so it does not point to a released page at any moment.
    // With no page held this does nothing, which lets every caller use it without a test.
    if (m_img != nullptr) {
        IVSImage* page = m_img;
        m_img = nullptr;
        page->Release();
    }
}

void CQorDriver::release_all()
{
    // The device library needs every page back before its scanner goes.
    release_page();
    // The store goes before the scanner because it works on the scanner's devices. No uninit() is
    // called on this path; PmxTerminate is where that happens.
    m_settings.reset();
    m_scanner.reset();
}

int CQorDriver::PmxProbeEx(tagPROBE_INFORMATION* info)
{
    WriteLog("CQorDriver::PmxProbeEx() start");
    const char* name = info->szProductName;
    // strnlen stops one character past the limit, enough to tell a name of exactly kProductNameMax
    // from a longer one without reading on. The refusal comes before anything is changed, so an
    // existing session survives it.
    if (name != nullptr && strnlen(name, kProductNameMax + 1) > kProductNameMax) {
        WriteErrorLog("product name longer than %zu characters L:%d F:%s", kProductNameMax, __LINE__, __FILE__);
        return PMX_BADPARM;
    }
    std::snprintf(m_product_name, sizeof m_product_name, "%s", name != nullptr ? name : "");
    m_sti = info->pSti;

    // The old store works on the old devices: both go together.
    release_all();
    m_scanner = std::make_unique<CScanner>(this);
    int r = m_scanner->init();
    if (r != 0)
        return r;

    m_settings = std::make_unique<CSettings>(this);
    r = m_settings->init();
    // A store that failed to start is dropped, but the scanner stays. Parameter and start calls
    // then answer PMX_NOMEM, while PmxTerminate still finds a scanner to close.
    if (r != 0) {
        m_settings.reset();
        return r;
    }
    WriteLog("CQorDriver::PmxProbeEx() end");
    return 0;
}

int CQorDriver::PmxTerminate()
{
    // One of the two is enough to go on, so a probe that got only halfway can be ended too. A
    // second call in a row finds neither and answers PMX_NOMEM.
    if (!m_scanner && !m_settings)
        return PMX_NOMEM;
    WriteLog("CQorDriver::PmxTerminate() start");
    release_page();
    if (m_scanner) {
        m_scanner->uninit();
        m_scanner.reset();
    }
    if (m_settings) {
        m_settings->uninit();
        m_settings.reset();
    }
    WriteLog("CQorDriver::PmxTerminate() end");
    return 0;
}

int CQorDriver::PmxParGet(unsigned int id, void* out)
{
    if (!m_settings)
        return PMX_NOMEM;
    CTag* parameter = m_settings->tag(id);
    if (parameter == nullptr) {
        WriteErrorLog("CQorDriver::PmxParGet() error PMX_BADPARMNO(%u)", id);
        return PMX_BADPARMNO;
    }
    return parameter->get(out);
}

int CQorDriver::PmxParSet(unsigned int id, long value)
{
    // During a scan the value is dropped and the call still reports 0. This test comes first, so
    // even an unknown number gets 0 then.
    if (m_scanner && m_scanner->scanning())
        return 0;
    if (!m_settings)
        return PMX_NOMEM;
    CTag* parameter = m_settings->tag(id);
    if (parameter == nullptr)
        return PMX_BADPARMNO;
    return parameter->set(value);
}

int CQorDriver::PmxParGetChoiceCount(unsigned int id, unsigned long* count)
{
    if (!m_settings)
        return PMX_NOMEM;
    CTag* parameter = m_settings->tag(id);
    if (parameter == nullptr)
        return PMX_BADPARMNO;
    if (count == nullptr)
        return PMX_BADPARM;
    // A negative count from the tag is reported as 0, since the cast would otherwise turn -1 into
    // a huge number.
    int n = parameter->choice_count();
    *count = n > 0 ? static_cast<unsigned long>(n) : 0;
    return 0;
}

int CQorDriver::PmxParGetChoice(unsigned int id, long index, void* out)
{
    if (!m_settings)
        return PMX_NOMEM;
    CTag* parameter = m_settings->tag(id);
    if (parameter == nullptr)
        return PMX_BADPARMNO;
    return parameter->choice_get(index, out);
}

int CQorDriver::PmxStartScan(const char* arg1, void* arg2, void* arg3)
{
    (void)arg1;
    (void)arg2;
    (void)arg3;
    return start("PmxStartScan", &CScanner::scan);
}

int CQorDriver::PmxStartPrescan(const char* arg1, void* arg2, void* arg3)
{
    (void)arg1;
    (void)arg2;
    (void)arg3;
    return start("PmxStartPrescan", &CScanner::prescan);
}

// Common body of scan and prescan, with the operation passed as a member pointer. The settings
// must reach the scanner before the operation runs. The "end" line is logged only on success, so a
// start line without one marks a failed start.
int CQorDriver::start(const char* what, int (CScanner::*operation)())
{
    if (!m_scanner || !m_settings)
        return PMX_NOMEM;
    WriteLog("CQorDriver::%s() start", what);
    showSettings();
    toScanner();
    int r = (m_scanner.get()->*operation)();
    if (r == 0)
        WriteLog("CQorDriver::%s() end", what);
    return r;
}

int CQorDriver::PmxReadPage(tagQORIMAGEINFO* record)
{
    // The caller must fill in ulSize beforehand. It is the only guard against writing past a short
    // record.
    if (record == nullptr || record->ulSize < kQorImageInfoSize) {
        WriteErrorLog("page record %s L:%d F:%s", record == nullptr ? "is NULL" : "too short", __LINE__, __FILE__);
        return PMX_BADPARM;
    }
    if (!m_scanner)
        return PMX_NOMEM;
    // The previous page is given back before the next is requested, so the lpImage of an earlier
    // record must no longer be used, even if this call then fails.
    release_page();

    IVSImage* page = nullptr;
    int r = m_scanner->image(&page);
    if (r != 0) {
        WriteErrorLog("m_scanner->image() error %d", r);
        return r;
    }
    if (page == nullptr) {
        WriteErrorLog("m_img is NULL error");
        return PMX_NOMEM;
    }
    m_img = page;

    // The record receives the page's own pointer, not a copy of the pixels. It is good until the
    // next read, PmxReleaseImage, PmxTerminate or a new probe.
    record->lpImage = page->image();
    record->lXpos = 0;
    record->lYpos = 0;
    record->lWidth = page->width();
    record->lHeight = page->height();
    record->lSync = page->sync();
    record->tImageSize = static_cast<unsigned long>(page->size());
    record->lBps = page->bps();
    record->lSpp = page->spp();
    record->ulRGBOrder = 0;
    record->lXResolution = page->xdpi();
    record->lYResolution = page->ydpi();

    WriteLog("\timage information:");
    WriteLog("\t\twidth:%ld", record->lWidth);
    WriteLog("\t\theight:%ld", record->lHeight);
    WriteLog("\t\tsync:%ld", record->lSync);
    WriteLog("\t\tbps:%ld", record->lBps);
    WriteLog("\t\tspp:%ld", record->lSpp);
    WriteLog("\t\txdpi:%ld", record->lXResolution);
    WriteLog("\t\tydpi:%ld", record->lYResolution);

    // A larger ulSize announces the longer record, and only then are the two extra fields written.
    // The cast relies on tagQORPAGEINFO starting with the same layout.
    if (record->ulSize >= kQorPageInfoSize) {
        tagQORPAGEINFO* full = reinterpret_cast<tagQORPAGEINFO*>(record);
        full->lCompression = page->cmp();
        full->lQuality = page->quality();
    }
    return 0;
}

// Releases whatever page is held without looking at the record, so null and repeated calls are
// accepted.
int CQorDriver::PmxReleaseImage(tagQORIMAGEINFO* record)
{
    (void)record;
    WriteLog("CQorDriver::PmxReleaseImage() start");
    release_page();
    WriteLog("CQorDriver::PmxReleaseImage() end");
    return 0;
}

int CQorDriver::PmxFlashScannedImage()
{
    if (!m_scanner)
        return PMX_NOMEM;
    WriteLog("CQorDriver::PmxFlashScannedImage() start");
    m_scanner->abort();
    WriteLog("CQorDriver::PmxFlashScannedImage() end");
    return 0;
}

int CQorDriver::PmxStopScan()
{
    if (!m_scanner)
        return PMX_NOMEM;
    m_scanner->stop();
    return 0;
}

int CQorDriver::PmxAbortScan()
{
    if (!m_scanner)
        return PMX_NOMEM;
    m_scanner->abort();
    return 0;
}

void CQorDriver::showSettings()
{
    if (m_settings)
        m_settings->showSettings();
}

void CQorDriver::toScanner_with_flatbed()
{
    if (!m_scanner || !m_settings || !m_scanner->has_flatbed())
        return;
    long place = m_settings->value(PMXP_DOCUMENT_PLACE);
    if (place == PMX_DOCUMENT_PLACE_FLATBED) {
        WriteLog("DOCUMENT_PLACE is flatbed");
        return;
    }
    if (place == PMX_DOCUMENT_PLACE_FEEDER) {
        WriteLog("DOCUMENT_PLACE is feeder");
        return;
    }
    if (place != PMX_DOCUMENT_PLACE_AUTO)
        return;
    WriteLog("DOCUMENT_PLACE is Automatic");
    // Read before choose(), which may switch the device; only a comparison with the state
    // afterwards shows whether the page size needs attention.
    bool feeder_before = m_scanner->feeder_will_scan();
    if (m_scanner->current_is_selector())
        m_scanner->choose();
    bool feeder_now = m_scanner->feeder_will_scan();
    WriteLog("current is %s", feeder_now ? "feeder" : "flatbed");
    if (feeder_now == feeder_before)
        return;

    char page[kProductNameSize] = {};
    CTag* page_size = m_settings->tag(PMXP_PAGESIZE);
    if (page_size != nullptr)
        page_size->get(page);
    if (std::strcmp(page, PMX_PAGESIZE_MAXIMUM) == 0) {
        WriteLog("Clear area settings because max page is different between feeder and flatbed");
        WriteLog("%s", "");
        // The maximum differs between the two devices, so it is set anew after a switch; other
        // page sizes are kept. The string travels as a pointer inside the long, which needs a long
        // as wide as a pointer.
        PmxParSet(PMXP_PAGESIZE, reinterpret_cast<long>(PMX_PAGESIZE_MAXIMUM));
    }
}

// The document place is settled first, because that step may change both the current device and
// the page size that push_settings then works with.
void CQorDriver::toScanner()
{
    WriteLog("CQorDriver::toScanner() start");
    WriteLog("%s", "");
    toScanner_with_flatbed();
    if (m_scanner && m_settings)
        push_settings(*m_settings, *m_scanner);
    WriteLog("%s", "");
    WriteLog("CQorDriver::toScanner() end");
}
