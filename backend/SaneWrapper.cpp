/*
 * Carries out the SANE calls for one scanner by owning the objects beneath them and keeping their
 * order. An open builds the device interface, then the driver core on it, then the options that
 * read their limits through the core; a start adds the scan object, which delivers the pages.
 * Teardown runs the other way, stream first and device last, because each layer calls the one
 * below it. Option values reach a scan through the core's parameters, except a user-defined area,
 * which is worked out in dots and written to the core at start. An empty option list marks that
 * nothing is open.
 */
#include "SaneWrapper.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Device.h"
#include "ImageTransfer.h"
#include "Log.h"
#include "Option.h"
#include "OptionArea.h"
#include "OptionPageSize.h"
#include "OptionResolution.h"
#include "OptionsBasic.h"
#include "OptionsMode.h"
#include "PmxCore.h"
#include "PmxDefs.h"
#include "Scan.h"

namespace {

const char kSourceName[] = "emulated_sane_api";
const char kProgram[] = "veltis_backend";

// A null pointer given to a %s conversion is undefined behaviour, so strings that may be null pass
// through here before they are logged.
const char* text(const char* s) { return s != nullptr ? s : "(null)"; }

// A number of dots, or a value derived from one, as a SANE word.
SANE_Word to_word(long long v)
{
    // Values outside 32 bits are held at the nearest limit, since a plain cast would wrap: an RGB
    // line of 900000000 pixels needs 2700000000 bytes and comes out as 2147483647.
    if (v < std::numeric_limits<SANE_Word>::min())
        return std::numeric_limits<SANE_Word>::min();
    if (v > std::numeric_limits<SANE_Word>::max())
        return std::numeric_limits<SANE_Word>::max();
    return static_cast<SANE_Word>(v);
}

// trunc(dpi * mm / 25.4), held to the word range.
long dots(long dpi, double mm)
{
    // Cuts toward zero: 210 mm at 300 dpi is 2480.31 and gives 2480 dots.
    double d = std::trunc(static_cast<double>(dpi) * mm / 25.4);
    // Written as a negated comparison so that a NaN, for which every ordering comparison is false,
    // also leaves here and never reaches the cast below, where it would be undefined.
    if (!(d > std::numeric_limits<SANE_Word>::min()))
        return std::numeric_limits<SANE_Word>::min();
    if (!(d < std::numeric_limits<SANE_Word>::max()))
        return std::numeric_limits<SANE_Word>::max();
    return static_cast<long>(d);
}

// A missing core and a failed read both give the fallback, so callers choose one that suits their
// arithmetic: 1 for a resolution, 0 for sizes and sample counts.
long pmx_long(CPmxCore* pmx, unsigned int id, long fallback)
{
    long value = 0;
    if (pmx == nullptr || pmx->get(id, &value) != PMX_OK)
        return fallback;
    return value;
}

} // namespace

CQorSaneWrapper::CQorSaneWrapper(const tagARGINFO& ainfo) : m_ainfo(ainfo)
{
    // The last byte is forced to zero because a name that fills the whole array has no terminator,
    // and the log line below would read past its end.
    m_ainfo.user_name[kUserNameSize - 1] = '\0';
    WriteLog("m_ainfo.exe_name  %s", text(m_ainfo.exe_name));
    WriteLog("m_ainfo.com[WRITE]  %d", m_ainfo.com[tagARGINFO::WRITE]);
    WriteLog("m_ainfo.com[READ]  %d", m_ainfo.com[tagARGINFO::READ]);
    WriteLog("m_ainfo.modelName  %s", text(m_ainfo.modelName));
    WriteLog("m_ainfo.user_name  %s", m_ainfo.user_name);
    WriteLog("m_ainfo.tabex.flatbed %d", static_cast<int>(m_ainfo.tabex.flatbed));
    WriteLog("m_ainfo.tabex.backendName %s", text(m_ainfo.tabex.backendName));
    WriteLog("m_ainfo.tabex.modelName %s", text(m_ainfo.tabex.modelName));
    WriteLog("m_ainfo.tabex.devicePortName %s", text(m_ainfo.tabex.devicePortName));
}

// The transfer is stopped before the scan object goes, as it reads that object's page, and the
// core is shut down while the device it was built on still exists.
CQorSaneWrapper::~CQorSaneWrapper()
{
    clear_options();
    transfer_close();
    m_scan.reset();
    end_core();
    m_device.reset();
}

SANE_Status CQorSaneWrapper::sane_init(SANE_Int* version)
{
    WriteLog("sane_init() start");
    if (version != nullptr) {
        *version = kSaneVersionCode;
        WriteLog("major:%d, minor:%d, build:%d", 1, 0, 1);
    }
    WriteLog("sane_init() end");
    return SANE_STATUS_GOOD;
}

void CQorSaneWrapper::sane_exit() { WriteLog("sane_exit()"); }

// With flatbed above 2 the model is whatever follows the program name in exe_name:
// "/usr/bin/veltis_backend-a" gives "-a", and a name without the program in it is used whole. The
// result points into the strings of m_ainfo and is not a copy.
const char* CQorSaneWrapper::open_model() const
{
    if (m_ainfo.tabex.flatbed > 2) {
        const char* exe = m_ainfo.exe_name != nullptr ? m_ainfo.exe_name : "";
        const char* hit = std::strstr(exe, kProgram);
        return hit != nullptr ? hit + sizeof kProgram - 1 : exe;
    }
    return m_ainfo.modelName;
}

// uninit() has to run before the object is released, and while m_device still exists. Calling this
// with no core does nothing, so the open and close paths need no check.
void CQorSaneWrapper::end_core()
{
    if (m_pmxcore)
        m_pmxcore->uninit();
    m_pmxcore.reset();
}

SANE_Status CQorSaneWrapper::sane_open(const char* name, SANE_Handle* handle)
{
    WriteLog("sane_open(%s) start", text(name));
    if (handle != nullptr)
        *handle = nullptr;
    const char* model = open_model();

    // Whatever an earlier open left goes first: the stream reads the page of
    // the scan object, the scan object and the options use the driver core,
    // and the core uses the device interface.
    end_stream();
    clear_options();
    m_scan.reset();
    end_core();
    end_device();
    // From here on a failed step returns without undoing the earlier ones. The device and core
    // stay until the next open, a close or the destructor, while the option list is empty, so a
    // start or a parameter request is answered with SANE_STATUS_INVAL.
    m_device.reset(new (std::nothrow) CDevice(m_ainfo.com, model));
    if (!m_device) {
        WriteErrorLog("no memory %d %s", __LINE__, kSourceName);
        return SANE_STATUS_NO_MEM;
    }
    m_pmxcore.reset(new (std::nothrow) CPmxCore(m_device.get(), model));
    if (!m_pmxcore) {
        WriteErrorLog("no memory %d %s", __LINE__, kSourceName);
        return SANE_STATUS_NO_MEM;
    }
    // init() answers in SANE status codes, not in Pmx result codes, so its result is passed on
    // without pmx_to_sane_status().
    int r = m_pmxcore->init();
    if (r != SANE_STATUS_GOOD) {
        WriteErrorLog("m_pmxcore->init() error %d", r);
        return static_cast<SANE_Status>(r);
    }
    SANE_Status status = init_options();
    if (status != SANE_STATUS_GOOD) {
        WriteErrorLog("init_options() error %d", status);
        clear_options();
        return status;
    }
    WriteLog("sane_open() end");
    return SANE_STATUS_GOOD;
}

// The stream is ended but the transfer object itself is kept, so it can serve a later open.
// end_device() comes last and also notes whether the link had broken.
SANE_Status CQorSaneWrapper::sane_close(SANE_Handle)
{
    WriteLog("sane_close() start");
    end_stream();
    clear_options();
    // The scan object ends as at cancel, while the core it calls still runs.
    m_scan.reset();
    end_core();
    end_device();
    WriteLog("sane_close() end");
    return SANE_STATUS_GOOD;
}

const SANE_Option_Descriptor* CQorSaneWrapper::get_option_descriptor(SANE_Handle, SANE_Int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_options.size() || !m_options[index])
        return nullptr;
    return m_options[index]->descriptor();
}

SANE_Status CQorSaneWrapper::sane_control_option(SANE_Handle, SANE_Int index, SANE_Action action, void* value,
                                                 SANE_Int* info)
{
    // Set before anything can fail, so the caller finds a defined value even when the call is
    // refused. The option receives the same pointer and may replace it.
    if (info != nullptr)
        *info = SANE_INFO_RELOAD_PARAMS;
    if (index < 0 || static_cast<std::size_t>(index) >= m_options.size() || !m_options[index]) {
        WriteErrorLog("error %d %s", __LINE__, kSourceName);
        return SANE_STATUS_NO_MEM;
    }
    COption* opt = m_options[index].get();
    SANE_Status status;
    switch (action) {
    case SANE_ACTION_GET_VALUE:
        status = opt->get(value, info);
        if (status != SANE_STATUS_GOOD)
            WriteErrorLog("opt->get() error %d", status);
        return status;
    case SANE_ACTION_SET_VALUE:
        // constrain() goes first and may refuse the value, in which case set() is not called and
        // the option keeps its setting. The last argument of set() tells an automatic setting (1)
        // from a value chosen by the client (0).
        status = opt->constrain(value, info);
        if (status == SANE_STATUS_GOOD)
            status = opt->set(value, info, 0);
        if (status != SANE_STATUS_GOOD)
            WriteErrorLog("opt->set() error %d", status);
        return status;
    case SANE_ACTION_SET_AUTO:
        status = opt->constrain(value, info);
        if (status == SANE_STATUS_GOOD)
            status = opt->set(value, info, 1);
        if (status != SANE_STATUS_GOOD)
            WriteErrorLog("opt->set(auto) error %d", status);
        return status;
    default: return SANE_STATUS_INVAL;
    }
}

bool CQorSaneWrapper::user_defined_size()
{
    auto* size = dynamic_cast<CPageSize*>(find_option("Size"));
    return size != nullptr && size->user_defined();
}

// Turns the four corner options from millimetres into offsets and sizes in dots at the core's
// current resolution. Sizes are differences of the cut edges: at 300 dpi, 10 mm and 100 mm give
// 1181 - 118 = 1063 dots, where 90 mm converted alone would give 1062. When an option is missing
// the outputs stay unset, so callers must look at the result before using them.
bool CQorSaneWrapper::user_area(long* xoff, long* yoff, long* width, long* length, long* xdpi, long* ydpi,
                                SANE_Status* status)
{
    auto* tlx = dynamic_cast<CArea*>(find_option("tl-x"));
    auto* tly = dynamic_cast<CArea*>(find_option("tl-y"));
    auto* brx = dynamic_cast<CArea*>(find_option("br-x"));
    auto* bry = dynamic_cast<CArea*>(find_option("br-y"));
    *status = SANE_STATUS_INVAL;
    if (tlx == nullptr || tly == nullptr || brx == nullptr || bry == nullptr)
        return false;
    *xdpi = pmx_long(pmxcore(), PMXP_XRESOLUTION, 1);
    *ydpi = pmx_long(pmxcore(), PMXP_YRESOLUTION, 1);
    *xoff = dots(*xdpi, tlx->value());
    *yoff = dots(*ydpi, tly->value());
    *width = dots(*xdpi, brx->value()) - *xoff;
    *length = dots(*ydpi, bry->value()) - *yoff;
    // Corners that coincide, are swapped or lie less than a dot apart leave no area to scan, and
    // *status keeps SANE_STATUS_INVAL.
    if (*length < 1 || *width < 1)
        return false;
    *status = SANE_STATUS_GOOD;
    return true;
}

// Only a user-defined size needs this step; for any other size the core's own page dimensions
// stand. The caller must have checked that a core exists, as the pointer is used here without a
// test.
SANE_Status CQorSaneWrapper::sane_start_inputtags()
{
    WriteLog("sane_start_inputtags() start");
    if (!user_defined_size())
        return SANE_STATUS_GOOD;
    long xoff, yoff, width, length, xdpi, ydpi;
    SANE_Status status;
    if (!user_area(&xoff, &yoff, &width, &length, &xdpi, &ydpi, &status))
        return status;
    CPmxCore* pmx = pmxcore();
    pmx->set(PMXP_XOFFSET, xoff);
    pmx->set(PMXP_YOFFSET, yoff);
    pmx->set(PMXP_IMAGEWIDTH, width);
    pmx->set(PMXP_IMAGELENGTH, length);
    WriteLog("User Define");
    WriteLog("xoffset %d, yoffset %d, width %d, length %d, xdpi %d, ydpi %d", static_cast<int>(xoff),
             static_cast<int>(yoff), static_cast<int>(width), static_cast<int>(length), static_cast<int>(xdpi),
             static_cast<int>(ydpi));
    WriteLog("sane_start_inputtags() end");
    return SANE_STATUS_GOOD;
}

SANE_Status CQorSaneWrapper::sane_get_parameters(SANE_Handle handle, SANE_Parameters* params)
{
    WriteLog("sane_get_parameters() start");
    if (params == nullptr)
        return SANE_STATUS_INVAL;
    // Once there is an image, its own record is the answer, as it may differ from the settings.
    // Before that the figures below are worked out from the options and the core.
    if (m_scan && m_scan->has_image())
        return m_scan->sane_get_parameters(handle, params);

    CPmxCore* pmx = pmxcore();
    if (pmx == nullptr || !pmx->probed() || m_options.empty())
        return SANE_STATUS_INVAL; // nothing is open
    WriteLog("sane_get_parameters(normal) start");
    long width, length;
    if (user_defined_size()) {
        long xoff, yoff, xdpi, ydpi;
        SANE_Status status;
        if (!user_area(&xoff, &yoff, &width, &length, &xdpi, &ydpi, &status))
            return status;
    } else {
        width = pmx_long(pmx, PMXP_IMAGEWIDTH, 0);
        length = pmx_long(pmx, PMXP_IMAGELENGTH, 0);
    }
    long spp = pmx_long(pmx, PMXP_SAMPLESPERPIXEL, 0);
    long bps = pmx_long(pmx, PMXP_BITSPERSAMPLE, 0);
    // The wider type keeps w * 3 from overflowing where long has 32 bits; to_word() then limits
    // the result.
    long long w = width;
    if (spp == 3) {
        params->format = SANE_FRAME_RGB;
        params->bytes_per_line = to_word(w * 3);
    } else {
        params->format = SANE_FRAME_GRAY;
        // Eight-bit gray takes a byte per pixel. Other depths are packed eight pixels to a byte
        // and rounded up, so 2481 pixels need 311 bytes.
        params->bytes_per_line = to_word(bps == 8 ? w : (w + 7) / 8);
    }
    params->depth = to_word(bps);
    params->last_frame = 1;
    params->pixels_per_line = to_word(width);
    params->lines = to_word(length);
    log_parameters(*params);
    WriteLog("sane_get_parameters(normal) end");
    WriteLog("sane_get_parameters() end");
    return SANE_STATUS_GOOD;
}

SANE_Status CQorSaneWrapper::sane_start(SANE_Handle handle)
{
    WriteLog("sane_start() start");
    CPmxCore* pmx = pmxcore();
    if (pmx == nullptr || !pmx->probed() || m_options.empty())
        return SANE_STATUS_INVAL; // nothing is open
    // The area is checked before the running stream is ended, so a start refused for a bad area
    // leaves that stream and its page alone.
    SANE_Status status = sane_start_inputtags();
    if (status != SANE_STATUS_GOOD)
        return status;
    end_stream(); // the page it streams is released by this start
    // The scan object is kept from one start to the next and made anew only after a cancel, a
    // close or an open has released it.
    if (!m_scan) {
        m_scan.reset(new (std::nothrow) CScan(this));
        if (!m_scan)
            return SANE_STATUS_NO_MEM;
    }
    status = m_scan->sane_start(handle);
    if (status == SANE_STATUS_GOOD)
        WriteLog("sane_start() end");
    return status;
}

SANE_Status CQorSaneWrapper::sane_read(SANE_Handle handle, SANE_Byte* buffer, SANE_Int max_length, SANE_Int* length)
{
    WriteLog("sane_read() start");
    if (!m_scan)
        return SANE_STATUS_NO_MEM;
    SANE_Status status = m_scan->sane_read(handle, buffer, max_length, length);
    if (status == SANE_STATUS_GOOD)
        WriteLog("sane_read() end");
    return status;
}

// The caller must take the bytes from *data rather than assume they are in buffer, since the scan
// object decides where the record lies.
SANE_Status CQorSaneWrapper::read_record(SANE_Byte* buffer, SANE_Int max_length, const SANE_Byte** data,
                                         SANE_Int* length)
{
    if (!m_scan) {
        // Answered and logged as sane_read answers it.
        *data = buffer;
        return sane_read(nullptr, buffer, max_length, length);
    }
    WriteLog("sane_read() start");
    SANE_Status status = m_scan->sane_read_in_place(buffer, max_length, data, length);
    if (status == SANE_STATUS_GOOD)
        WriteLog("sane_read() end");
    return status;
}

// Options, core and device stay as they are, so another start can follow without a new open. The
// stream ends first because it reads the page held by the scan object.
SANE_Status CQorSaneWrapper::sane_cancel(SANE_Handle)
{
    WriteLog("sane_cancel() start");
    end_stream();
    m_scan.reset();
    WriteLog("sane_cancel() end");
    return SANE_STATUS_GOOD;
}

// The result still belongs to m_options and is dead after clear_options(). Callers can cast a null
// result directly, because dynamic_cast of null gives null, so one test covers both a missing
// option and one of another type.
COption* CQorSaneWrapper::find_option(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const auto& opt : m_options) {
        const SANE_Option_Descriptor* d = opt ? opt->descriptor() : nullptr;
        if (d != nullptr && d->name != nullptr && std::strcmp(d->name, name) == 0)
            return opt.get();
    }
    return nullptr;
}

SANE_Status CQorSaneWrapper::init_options()
{
    WriteLog("init_options() start");
    clear_options();
    try {
        // The position in this list is the option number the client uses, so inserting or moving
        // an entry renumbers those after it. SANE requires option 0 to be the number of options.
        m_options.emplace_back(new CNumOfOptions(this));
        m_options.emplace_back(new CPreview(this));
        m_options.emplace_back(new CScanMode(this));
        m_options.emplace_back(new CResolution(this));
        m_options.emplace_back(new CScanSide(this));
        m_options.emplace_back(new CScanAhead(this));
        m_options.emplace_back(new CDeskew(this));
        m_options.emplace_back(new CDfdByUss(this));
        m_options.emplace_back(new CDfdByLength(this));
        m_options.emplace_back(new CDocuType(this));
        m_options.emplace_back(new CNsf(this));
        m_options.emplace_back(new CScanArea(this));
        m_options.emplace_back(new CPageSize(this));
        m_options.emplace_back(new CTlx(this));
        m_options.emplace_back(new CTly(this));
        m_options.emplace_back(new CBrx(this));
        m_options.emplace_back(new CBry(this));
    } catch (const std::bad_alloc&) {
        WriteErrorLog("no memory %d %s", __LINE__, kSourceName);
        return SANE_STATUS_NO_MEM;
    }

    SANE_Status status = init_constraints(0);
    if (status != SANE_STATUS_GOOD)
        return status;
    WriteLog("init_options() end");
    return SANE_STATUS_GOOD;
}

SANE_Status CQorSaneWrapper::init_constraints(std::size_t first)
{
    // The constraints are read over the whole scan area, and the device
    // then starts at A4, or at a page it offers when it does not take A4.
    CPmxCore* pmx = pmxcore();
    if (pmx != nullptr)
        pmx->set_text(PMXP_PAGESIZE, PMX_PAGESIZE_MAXIMUM);
    // Stops at the first option that fails, before the page size is set back from the maximum;
    // sane_open() then drops all the options.
    for (std::size_t i = first; i < m_options.size(); ++i) {
        SANE_Status status = m_options[i] ? m_options[i]->init_constraint() : SANE_STATUS_GOOD;
        if (status != SANE_STATUS_GOOD)
            return status;
    }
    if (pmx != nullptr)
        pmx->set_text(PMXP_PAGESIZE, "A4");
    // Runs after A4 has been requested, so that the page size option checks the size the device
    // actually ended up with.
    for (std::size_t i = first; i < m_options.size(); ++i)
        if (auto* size = dynamic_cast<CPageSize*>(m_options[i].get()))
            size->hold_to_list();
    return SANE_STATUS_GOOD;
}

void CQorSaneWrapper::clear_options()
{
    // Two passes, so that each before_delete() runs while all the options still exist; clearing
    // the list in the same loop would take that away.
    for (auto& opt : m_options)
        if (opt)
            opt->before_delete();
    m_options.clear();
}

// An earlier transfer is stopped and released first, and one that fails to initialise is dropped,
// so m_transfer is either ready to start or null.
SANE_Status CQorSaneWrapper::transfer_open()
{
    transfer_close();
    m_transfer.reset(new (std::nothrow) CImageTransfer(this));
    if (!m_transfer)
        return SANE_STATUS_NO_MEM;
    SANE_Status status = m_transfer->init();
    if (status != SANE_STATUS_GOOD) {
        WriteErrorLog("m_transfer->init() error %s", sane_status_name(status));
        m_transfer.reset();
    }
    return status;
}

void CQorSaneWrapper::transfer_close()
{
    if (m_transfer)
        m_transfer->stop();
    m_transfer.reset();
}

SANE_Status CQorSaneWrapper::transfer_start(int* port)
{
    if (!m_transfer)
        return SANE_STATUS_IO_ERROR;
    return m_transfer->start(port);
}

// Unlike transfer_close(), this ends only the current stream and keeps the transfer object for the
// next page. With no transfer it does nothing.
void CQorSaneWrapper::end_stream()
{
    if (m_transfer)
        m_transfer->end_stream();
}

bool CQorSaneWrapper::transfer_broke() { return m_transfer && m_transfer->take_broken(); }

bool CQorSaneWrapper::link_lost() const { return m_device && m_device->link_lost(); }

// Remembers a break beyond the life of the device: after a close m_device is null and link_lost()
// is false again, but the flag kept by end_device() still makes this true.
bool CQorSaneWrapper::link_ever_lost() const { return m_ended_lost_link || link_lost(); }

void CQorSaneWrapper::end_device()
{
    // Must be read before the reset, since the device object holds the answer. The flag is only
    // ever added to, so a later device with a good link does not erase an earlier loss.
    m_ended_lost_link = m_ended_lost_link || link_lost();
    m_device.reset();
}
