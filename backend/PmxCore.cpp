#include "PmxCore.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "Device.h"
#include "Log.h"
#include "SaneTypes.h"

CPmxCore::CPmxCore(CDevice* device, const char* model)
    : m_device(device), m_initialised(false), m_probed(false), m_model(model)
{}

CPmxCore::~CPmxCore() { uninit(); }

int CPmxCore::init()
{
    WriteLog("CPmxCore::init() start");
    uninit(); // a core already running is ended before it is replaced
    m_dll.reset(new (std::nothrow) CPmxCoreDll(m_model));
    if (!m_dll) {
        WriteErrorLog("no memory %d %s", __LINE__, __FILE__);
        return SANE_STATUS_NO_MEM;
    }
    int r = m_dll->load();
    if (r != 0) {
        WriteErrorLog("m_dll->load() error %d", r);
        m_dll.reset(); // entries bound before a miss are not to be called
        return SANE_STATUS_IO_ERROR;
    }
    r = m_dll->PmxInit(nullptr);
    if (r != PMX_OK) {
        WriteErrorLog("m_dll->PmxInit() error %d", r);
        TellUser("the device library did not start (PmxInit error %d)", r);
        return SANE_STATUS_IO_ERROR;
    }
    m_initialised = true;

    tagPROBE_INFORMATION info;
    std::memset(&info, 0, sizeof info);
    info.dwSize = static_cast<long>(kProbeInformationSize);
    info.szProductName = const_cast<char*>(m_model);
    info.pSti = m_device;
    info.SimulationMode = 0;
    info.reserved = 0;
    r = m_dll->PmxProbeEx(&info);
    if (r != PMX_OK) {
        WriteErrorLog("m_dll->PmxProbeEx() error %d", r);
        const char* model = m_model != nullptr ? m_model : "(null)";
        // The driver API library answers 26 when it loaded no device
        // library for the model: none was there to open the scanner.  The
        // libraries tell what they know of a scanner they could not open
        // before this line.
        if (r == PMX_NOMEM)
            TellUser("no device library could be loaded for model %s (PmxProbeEx error %d)", model, r);
        else if (m_device != nullptr && m_device->link_lost())
            TellUser("the link to the scanner was lost while the device library opened it, model %s (PmxProbeEx "
                     "error %d); no sheet was fed; check its cable and connection, and open it again",
                     model, r);
        else
            TellUser("the device library could not open the scanner, model %s (PmxProbeEx error %d); no sheet was "
                     "fed",
                     model, r);
        return SANE_STATUS_IO_ERROR;
    }
    m_probed = true;
    WriteLog("CPmxCore::init() end");
    return SANE_STATUS_GOOD;
}

void CPmxCore::uninit()
{
    if (m_probed)
        terminate();
    m_probed = false;
    if (m_initialised && m_dll && m_dll->PmxUninit != nullptr)
        m_dll->PmxUninit();
    m_initialised = false;
    m_dll.reset();
}

#define QOR_CALL(entry, ...) ((m_dll && m_dll->entry != nullptr) ? m_dll->entry(__VA_ARGS__) : kPmxUnbound)

int CPmxCore::get(unsigned int id, void* value) { return QOR_CALL(PmxParGetA, id, value); }
int CPmxCore::set(unsigned int id, long value) { return QOR_CALL(PmxParSetA, id, value); }
int CPmxCore::choice_count(unsigned int id, unsigned long* count) { return QOR_CALL(PmxParGetChoiceCount, id, count); }
int CPmxCore::choice(unsigned int id, long index, void* value) { return QOR_CALL(PmxParGetChoiceA, id, index, value); }
int CPmxCore::start()
{
    const int r = QOR_CALL(PmxStartScanA, nullptr, nullptr, nullptr);
    // A start that fails does so before its batch runs, so before the
    // scanner draws a sheet; an empty feeder is the client's to tell.  The
    // device library tells what it knows of the cause before this line.
    const SANE_Status status = pmx_to_sane_status(r);
    if (status != SANE_STATUS_GOOD && status != SANE_STATUS_NO_DOCS) {
        if (m_device != nullptr && m_device->link_lost())
            TellUser("the link to the scanner was lost at the start of a scan (PmxStartScanA error %d); no sheet was "
                     "fed; check its cable and connection, and open it again",
                     r);
        else
            TellUser("the scan could not start (%s, PmxStartScanA error %d); no sheet was fed",
                     sane_status_name(status), r);
    }
    return r;
}
int CPmxCore::read_page(tagQORIMAGEINFO* record) { return QOR_CALL(PmxReadPage, record); }
int CPmxCore::release(tagQORIMAGEINFO* record) { return QOR_CALL(PmxReleaseImage, record); }
int CPmxCore::flash() { return QOR_CALL(PmxFlashScannedImage); }
int CPmxCore::probe(tagPROBE_INFORMATION* record) { return QOR_CALL(PmxProbeEx, record); }
int CPmxCore::terminate() { return QOR_CALL(PmxTerminate); }
int CPmxCore::stop() { return QOR_CALL(PmxStopScan); }
int CPmxCore::abort() { return QOR_CALL(PmxAbortScan); }

#undef QOR_CALL

int CPmxCore::get_long(unsigned int id, long* value) { return get(id, value); }

int CPmxCore::set_text(unsigned int id, const char* text)
{
    return set(id, static_cast<long>(reinterpret_cast<std::intptr_t>(text)));
}
