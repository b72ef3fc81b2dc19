/*
 * Presents two scanners as one SANE device: the flatbed, run through the base class and its driver
 * core, and the feeder, reached by requests over a link to a child process. Opening builds one
 * option list, the child's entries first, and an index below the child's count goes over the link
 * while the others stay with the base class. The flatbed switch picks the path of a start, and
 * m_child_stream then tells the reading side where that page comes from. Before a data channel is
 * closed or a scan object replaced, the page stream has to end, because the transfer thread uses
 * both.
 */
#include "SaneWrapperFlatbed.h"

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>

#include "ImageTransfer.h"
#include "Log.h"
#include "OptionArea.h"
#include "OptionFlatbed.h"
#include "OptionPageSize.h"
#include "OptionTabex.h"
#include "OptionsBasic.h"
#include "OptionsMode.h"
#include "PmxCore.h"
#include "PmxDefs.h"
#include "Scan2.h"

namespace {

// Stays in force when the child has no "resolution" option: forward returns before it touches the
// value, and the driver core gets 300.
constexpr SANE_Word kDefaultResolution = 300;
const char kSourceName[] = "emulated_sane_api";

// A null pointer for %s is undefined in printf-style formatting, and a descriptor may come without
// a name.
const char* text(const char* s) { return s != nullptr ? s : "(null)"; }

// The own group that heads the flatbed's options.
const SANE_Option_Descriptor kFlatbedGroup =
    make_descriptor("Flatbed Option", "Flatbed Option", "Select scanner device", SANE_TYPE_GROUP, SANE_UNIT_NONE, 0, 0,
                    SANE_CONSTRAINT_NONE);

void log_descriptor(SANE_Int index, const SANE_Option_Descriptor& d)
{
    // The longest prefix, "desc[-2147483648]", takes 18 bytes with its terminator, so 32 are
    // enough.
    char p[32];
    std::snprintf(p, sizeof p, "desc[%d]", static_cast<int>(index));
    WriteLog("%s", p);
    WriteLog("%s.name:%s", p, text(d.name));
    WriteLog("%s.title:%s", p, text(d.title));
    WriteLog("%s.desc:%s", p, text(d.desc));
    WriteLog("%s.type:%d", p, d.type);
    WriteLog("%s.unit:%d", p, d.unit);
    WriteLog("%s.size:%d", p, d.size);
    WriteLog("%s.cap:%d", p, d.cap);
    switch (d.constraint_type) {
    case SANE_CONSTRAINT_NONE: WriteLog("%s.constraint_type:SANE_CONSTRAINT_NONE", p); break;
    case SANE_CONSTRAINT_RANGE:
        WriteLog("%s.constraint_type:SANE_CONSTRAINT_RANGE", p);
        if (d.constraint.range != nullptr) {
            WriteLog("%s.constraint.range->min:%d", p, d.constraint.range->min);
            WriteLog("%s.constraint.range->max:%d", p, d.constraint.range->max);
            WriteLog("%s.constraint.range->quant:%d", p, d.constraint.range->quant);
        }
        break;
    case SANE_CONSTRAINT_WORD_LIST:
        WriteLog("%s.constraint_type:SANE_CONSTRAINT_WORD_LIST", p);
        // Element 0 of a SANE word list is the count and the words follow it: {3, 100, 200, 300}
        // logs words 1 to 3.
        if (d.constraint.word_list != nullptr)
            for (SANE_Word i = 1; i <= d.constraint.word_list[0]; ++i)
                WriteLog("%s.word[%d]:%d", p, i, d.constraint.word_list[i]);
        break;
    case SANE_CONSTRAINT_STRING_LIST:
        WriteLog("%s.constraint_type:SANE_CONSTRAINT_STRING_LIST", p);
        // A SANE string list has no count and ends at a null pointer; a null list logs nothing.
        for (int i = 0; d.constraint.string_list != nullptr && d.constraint.string_list[i] != nullptr; ++i)
            WriteLog("%s.string[%d]:%s", p, i, d.constraint.string_list[i]);
        break;
    default: break;
    }
}

// The backend's own bridge link stays out of the children it starts.
void keep_from_children(int fd)
{
    if (fd < 0)
        return;
    // The present flags are read first so that setting close-on-exec keeps the others; if they
    // can't be read, the descriptor is left as it is.
    int flags = fcntl(fd, F_GETFD);
    if (flags >= 0)
        fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

} // namespace

CQorSaneWrapperFlatbed::CQorSaneWrapperFlatbed(const tagARGINFO& ainfo)
    : CQorSaneWrapper(ainfo), m_child_handle(0), m_child_init(false), m_child_open(false), m_own_init(false),
      m_own_open(false), m_flatbed(nullptr), m_child_stream(false), m_child_batch(false)
{}

CQorSaneWrapperFlatbed::~CQorSaneWrapperFlatbed()
{
    // The transfer thread may be reading the child's channel.
    transfer_close();
    // Closed only after transfer_close, when no transfer thread can still be inside m_data.read,
    // and before the processes at its other end are ended.
    m_data.close();
    end_children();
}

SANE_Status CQorSaneWrapperFlatbed::sane_init(SANE_Int* version)
{
    SANE_Status status = CQorSaneWrapper::sane_init(version);
    if (status != SANE_STATUS_GOOD)
        return status;
    // Set before the children are tried: the own side counts as initialised even when the child
    // side fails, and m_child_init records the child's result separately.
    m_own_init = true;
    status = start_children();
    m_child_init = status == SANE_STATUS_GOOD;
    return status;
}

SANE_Status CQorSaneWrapperFlatbed::start_children()
{
    WriteLog("[TABEX]sane_feeder_init() start");
    // With a link in place the children are running already, so a repeated init starts no second
    // pair and only sends the init request again. That is also the path after a child that
    // answered with an error, since such an answer keeps the link.
    if (!m_link) {
        // Must come before the start, because a started process inherits the descriptors that are
        // open without close-on-exec.
        keep_from_children(m_ainfo.com[tagARGINFO::READ]);
        keep_from_children(m_ainfo.com[tagARGINFO::WRITE]);
        if (m_children.start(m_ainfo.tabex) != SANE_STATUS_GOOD)
            return SANE_STATUS_IO_ERROR;
        // The non-throwing new turns a failed allocation into a null link, so the children just
        // started can be ended and the caller gets a status instead of an exception.
        m_link.reset(new (std::nothrow) CChildLink(m_children.socket()));
        if (!m_link) {
            end_children();
            return SANE_STATUS_NO_MEM;
        }
    }
    SANE_Word version = 0;
    SANE_Status status;
    try {
        status = m_link->init(kSaneVersionCode, m_ainfo.user_name, &version);
    } catch (const CWireBroken&) {
        // A child that cannot even answer its init was not started.
        end_children();
        return SANE_STATUS_IO_ERROR;
    }
    WriteLog("--");
    if (status != SANE_STATUS_GOOD)
        WriteErrorLog("[TABEX]the child's sane_init() error %s", sane_status_name(status));
    WriteLog("[TABEX]sane_feeder_init() end");
    return status;
}

void CQorSaneWrapperFlatbed::end_children()
{
    // The link was built on the socket of m_children, so it goes before the processes are ended.
    // The flags fall with it, and no later call takes the child for initialised, open or in a
    // batch.
    m_link.reset();
    m_children.end();
    m_child_init = false;
    m_child_open = false;
    m_child_batch = false;
}

void CQorSaneWrapperFlatbed::sane_exit()
{
    end_child_stream();
    if (m_link) {
        try {
            // A child that never answered its init ends at the end of its input.
            if (m_child_init)
                m_link->exit();
        } catch (const CWireBroken&) {
            // A child that is gone already ends all the same.
        }
        // Reached after a broken link too, since the exception is caught above; the processes are
        // ended in either case.
        end_children();
    }
    if (m_own_init)
        WriteLog("sane_exit()");
    m_child_init = false;
    m_own_init = false;
}

SANE_Status CQorSaneWrapperFlatbed::sane_open(const char* name, SANE_Handle* handle)
{
    WriteLog("[TABEX]sane_open() start");
    end_child_stream();
    // A second open without a close between: the old child handle is closed here, because
    // open_child overwrites it.
    if (m_child_open && m_link)
        m_link->close(m_child_handle);
    m_child_open = false;
    m_child_batch = false;

    SANE_Status status = CQorSaneWrapper::sane_open(name, handle);
    if (status != SANE_STATUS_GOOD)
        return status;
    // Recorded before the child is opened, so that a failure from here on still lets sane_close
    // close the own device.
    m_own_open = true;
    status = open_child();
    if (status != SANE_STATUS_GOOD)
        return status;
    m_child_open = true;
    status = init_options_for_tabex();
    if (status != SANE_STATUS_GOOD) {
        WriteErrorLog("init_options() error %d", status);
        // Drops a half-built list, but both devices stay open with their flags set; sane_close
        // ends them.
        clear_options();
        return status;
    }
    WriteLog("[TABEX]sane_open() end");
    return SANE_STATUS_GOOD;
}

SANE_Status CQorSaneWrapperFlatbed::open_child()
{
    WriteLog("[TABEX]sane_feeder_open(void) start");
    if (!m_link) {
        WriteErrorLog("[TABEX]no child backend to open L:%d F:%s", __LINE__, __FILE__);
        return SANE_STATUS_IO_ERROR;
    }
    SANE_Status status = m_link->open(m_ainfo.tabex.devicePortName, &m_child_handle);
    if (status != SANE_STATUS_GOOD)
        WriteErrorLog("[TABEX]the child's sane_open() error %s", sane_status_name(status));
    WriteLog("[TABEX]sane_feeder_open(void) end");
    return status;
}

SANE_Status CQorSaneWrapperFlatbed::sane_close(SANE_Handle handle)
{
    end_child_stream();
    if (m_child_open && m_link)
        m_link->close(m_child_handle);
    // With the flag down, a second close sends the child nothing. The close reports success
    // whatever the base class returned.
    m_child_open = false;
    m_child_batch = false;
    // Also what a failed open left of the own device.
    if (m_own_open || has_device())
        CQorSaneWrapper::sane_close(handle);
    m_own_open = false;
    return SANE_STATUS_GOOD;
}

// The feeder part must run first, as its entries take the child's own indices and the flatbed's
// follow. If the child sends 10 descriptors, they hold indices 0 to 9, and the flatbed's eight
// take 10 to 17, with the switch at 11. If it sends none, only index 0 precedes the flatbed's.
SANE_Status CQorSaneWrapperFlatbed::init_options_for_tabex()
{
    WriteLog("[TABEX]init_options_for_tabex() start");
    clear_options();
    SANE_Status status = init_options_for_tabex_feeder();
    if (status == SANE_STATUS_GOOD)
        status = init_options_for_tabex_flatbed();
    if (status != SANE_STATUS_GOOD)
        return status;
    log_options();
    WriteLog("[TABEX]init_options_for_tabex() end");
    return SANE_STATUS_GOOD;
}

SANE_Status CQorSaneWrapperFlatbed::init_options_for_tabex_feeder()
{
    WriteLog("[TABEX]init_options_for_tabex_feeder() start");
    // Needs the handle from open_child. It stands outside the try block, so only the building of
    // the lists is covered by the handler below.
    std::vector<tagCHILD_DESCRIPTOR> list = m_link->descriptors(m_child_handle);
    try {
        // The child's option 0 counts the merged list; it is there even when
        // the child sent none.
        m_options.push_back(std::make_unique<CNumOfOptions>(this));
        m_child.push_back(nullptr);
        for (std::size_t i = 1; i < list.size(); ++i) {
            if (!list[i].present) {
                // An absent descriptor still takes a place in both lists; without it, every later
                // option would reach the child under the wrong index.
                m_options.emplace_back();
                m_child.push_back(nullptr);
                continue;
            }
            std::unique_ptr<COptionTabex> proxy = make_child_option(this, list[i]);
            // The raw pointer is taken before the move empties proxy; m_options owns the object
            // and m_child only refers to it.
            m_child.push_back(proxy.get());
            m_options.push_back(std::move(proxy));
        }
    } catch (const std::bad_alloc&) {
        WriteErrorLog("no memory %d %s", __LINE__, kSourceName);
        // The two lists may differ in length here, when the second append of a pair failed;
        // sane_open clears both on this status.
        return SANE_STATUS_NO_MEM;
    }
    WriteLog("[TABEX]init_options_for_tabex_feeder() end");
    return SANE_STATUS_GOOD;
}

SANE_Status CQorSaneWrapperFlatbed::init_options_for_tabex_flatbed()
{
    WriteLog("[TABEX]init_options_for_tabex_flatbed() start");
    // The first index after the child's entries, so that the constraint initialisation below
    // leaves the child's proxies alone.
    std::size_t first = m_options.size();
    try {
        // All eight are made before the first is appended, so a failed allocation in this array
        // leaves the merged list as it was.
        std::unique_ptr<COption> own[] = {
            std::make_unique<COptionNone>(this, kFlatbedGroup),
            std::make_unique<CFlatbedTabex>(this),
            std::make_unique<CScanArea>(this),
            std::make_unique<CPageSize>(this),
            std::make_unique<CTlx>(this),
            std::make_unique<CTly>(this),
            std::make_unique<CBrx>(this),
            std::make_unique<CBry>(this),
        };
        // The cast is unchecked and relies on the switch being the second element of the array; a
        // change of order there needs a change here.
        m_flatbed = static_cast<CFlatbedTabex*>(own[1].get());
        for (auto& opt : own) {
            m_own.push_back(opt.get());
            // Moving the pointer leaves the object at its address, so the entries in m_own and
            // m_flatbed stay valid as long as m_options holds it.
            m_options.push_back(std::move(opt));
        }
    } catch (const std::bad_alloc&) {
        WriteErrorLog("no memory %d %s", __LINE__, kSourceName);
        return SANE_STATUS_NO_MEM;
    }
    SANE_Status status = init_constraints(first);
    if (status != SANE_STATUS_GOOD)
        return status;
    WriteLog("[TABEX]init_options_for_tabex_flatbed() end");
    return SANE_STATUS_GOOD;
}

void CQorSaneWrapperFlatbed::log_options()
{
    WriteLog("num is %d", static_cast<int>(m_options.size()));
    for (std::size_t i = 0; i < m_options.size(); ++i)
        if (m_options[i])
            log_descriptor(static_cast<SANE_Int>(i), *m_options[i]->descriptor());
}

// Builds nothing, because the merged list needs the child's descriptors, and those can be fetched
// only once the child is open.
SANE_Status CQorSaneWrapperFlatbed::init_options() { return SANE_STATUS_GOOD; }

// The plain pointers go before the base class clears the options they refer to. Afterwards
// child_option_count is 0 and flatbed_selected is false until the list is built again.
void CQorSaneWrapperFlatbed::clear_options()
{
    m_own.clear();
    m_child.clear();
    m_flatbed = nullptr;
    CQorSaneWrapper::clear_options();
}

COption* CQorSaneWrapperFlatbed::find_option(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (COption* opt : m_own) {
        const SANE_Option_Descriptor* d = opt->descriptor();
        if (d->name != nullptr && std::strcmp(d->name, name) == 0)
            return opt;
    }
    return nullptr;
}

// The counterpart of find_option for the child's entries. The search starts at 1 since slot 0 has
// no proxy, and a name not found gives -1, which forward turns down without asking the child.
SANE_Int CQorSaneWrapperFlatbed::child_index(const char* name) const
{
    for (std::size_t i = 1; i < m_child.size(); ++i) {
        const SANE_Option_Descriptor* d = m_child[i] != nullptr ? m_child[i]->descriptor() : nullptr;
        if (d != nullptr && d->name != nullptr && std::strcmp(d->name, name) == 0)
            return static_cast<SANE_Int>(i);
    }
    return -1;
}

// Before the options are built there is no switch, and the feeder counts as selected.
bool CQorSaneWrapperFlatbed::flatbed_selected() const { return m_flatbed != nullptr && m_flatbed->selected(); }

void CQorSaneWrapperFlatbed::device_switched()
{
    // The scan object of the other device must not serve this one: a child
    // scan object would send start and read back to the device object.
    // A feeder batch left open would go on at the child's next start, with
    // its held and read-ahead pages and the settings it began with.
    if (m_child_batch)
        cancel_child_batch();
    else
        end_child_stream();
    // Comes after the stream has ended, as the transfer thread may read through this object until
    // then.
    m_scan.reset();
}

// The order matters: the transfer thread reads from m_data, so its stream ends before the channel
// closes. The child's batch stays open, which lets child_start go on with its next page.
void CQorSaneWrapperFlatbed::end_child_stream()
{
    end_stream();
    m_data.close();
}

void CQorSaneWrapperFlatbed::cancel_child_batch()
{
    end_stream();
    // Cleared before the request, so the batch doesn't count as open any more even if the request
    // fails.
    m_child_batch = false;
    if (m_link)
        m_link->cancel(m_child_handle);
    // The child's cancel ended its stream: what it left in the channel is
    // read off before the channel closes.
    m_data.drain_and_close();
}

SANE_Status CQorSaneWrapperFlatbed::forward(SANE_Int index, SANE_Action action, void* value, std::size_t capacity,
                                            SANE_Int* info)
{
    // Index -1 from child_index ends here, while index 0 passes and is stopped by its null proxy
    // below.
    if (index < 0 || index >= child_option_count())
        return SANE_STATUS_INVAL;
    COptionTabex* proxy = m_child[static_cast<std::size_t>(index)];
    if (proxy == nullptr)
        return SANE_STATUS_NO_MEM;
    if (!m_link)
        return SANE_STATUS_IO_ERROR;
    if ((action == SANE_ACTION_SET_VALUE || action == SANE_ACTION_SET_AUTO) && value == nullptr)
        return SANE_STATUS_INVAL;
    const SANE_Option_Descriptor* d = proxy->descriptor();
    tagCHILD_CONTROL control;
    control.type = d->type;
    control.size = d->size;
    SANE_Status status = m_link->control(m_child_handle, index, action, &control, value, capacity);
    if (info != nullptr)
        *info = control.info;
    // Runs whatever the status was, so the proxy sees the type and size as they stand after the
    // request. The early returns above skip it and leave *info untouched.
    proxy->follow_reply(control.type, control.size);
    return status;
}

SANE_Status CQorSaneWrapperFlatbed::sane_control_option(SANE_Handle handle, SANE_Int index, SANE_Action action,
                                                        void* value, SANE_Int* info)
{
    WriteLog("[TABEX]sane_control_option(%x, %d, %s, value, info) start",
             static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(handle)), static_cast<int>(index),
             action != SANE_ACTION_GET_VALUE ? "set" : "get");
    // With 10 child entries, 0 and everything from 10 up are handled by the base class, and 1 to 9
    // go to the child. A negative index falls through to forward, which returns SANE_STATUS_INVAL.
    if (index == 0 || index >= child_option_count())
        return CQorSaneWrapper::sane_control_option(handle, index, action, value, info);
    // The caller's buffer holds the option's size.
    std::size_t capacity = 0;
    if (index > 0 && m_child[static_cast<std::size_t>(index)] != nullptr) {
        SANE_Int size = m_child[static_cast<std::size_t>(index)]->descriptor()->size;
        capacity = size > 0 ? static_cast<std::size_t>(size) : 0;
    }
    SANE_Status status = forward(index, action, value, capacity, info);
    // Done after reads and failed requests as well, so the flatbed's driver core is brought up to
    // the child's settings each time. It can cost three more requests to the child.
    copy_child_settings();
    WriteLog("[TABEX]sane_control_option() end");
    return status;
}

void CQorSaneWrapperFlatbed::copy_child_settings()
{
    CPmxCore* pmx = pmxcore();
    if (pmx == nullptr || !m_link)
        return;
    // Zero-filled, so the text is terminated even when forward returns without asking the child.
    char mode[kStringOptionSize] = {};
    forward(child_index("mode"), SANE_ACTION_GET_VALUE, mode, sizeof mode, nullptr);
    WriteLog("mode:%s", mode);
    apply_scan_mode(pmx, mode);

    SANE_Word resolution = kDefaultResolution;
    forward(child_index("resolution"), SANE_ACTION_GET_VALUE, &resolution, sizeof resolution, nullptr);
    WriteLog("resolution:%d", resolution);
    pmx->set(PMXP_XRESOLUTION, resolution);

    // The option is looked up under two names. If neither exists, the index stays -1, forward
    // leaves the value alone and deskew is set to 0.
    SANE_Int deskew_index = child_index("Deskew");
    if (deskew_index < 0)
        deskew_index = child_index("deskew detection");
    SANE_Word deskew = 0;
    forward(deskew_index, SANE_ACTION_GET_VALUE, &deskew, sizeof deskew, nullptr);
    WriteLog("Deskew:%d", deskew);
    pmx->set(PMXP_DESKEW, deskew);
}

SANE_Status CQorSaneWrapperFlatbed::sane_get_parameters(SANE_Handle handle, SANE_Parameters* params)
{
    if (flatbed_selected())
        return CQorSaneWrapper::sane_get_parameters(handle, params);
    WriteLog("sane_get_parameters() start");
    if (params == nullptr)
        return SANE_STATUS_INVAL;
    // A scan object that holds a page describes that page itself; otherwise the child is asked.
    if (m_scan && m_scan->has_image())
        return m_scan->sane_get_parameters(handle, params);
    if (!m_link)
        return SANE_STATUS_IO_ERROR;
    SANE_Status status = m_link->parameters(m_child_handle, params);
    log_parameters(*params);
    WriteLog("sane_get_parameters() end");
    return status;
}

SANE_Status CQorSaneWrapperFlatbed::sane_start(SANE_Handle handle)
{
    WriteLog("sane_start() start");
    SANE_Status status;
    if (flatbed_selected()) {
        // A CScan2 here is left from a feeder page and has to go before the base class starts. On
        // the first start m_scan is null, the cast gives null, and nothing is switched.
        if (dynamic_cast<CScan2*>(m_scan.get()) != nullptr)
            device_switched();
        m_child_stream = false;
        status = CQorSaneWrapper::sane_start(handle);
    } else {
        status = child_start();
    }
    WriteLog("sane_start() end %d", status);
    return status;
}

SANE_Status CQorSaneWrapperFlatbed::child_start()
{
    // Ends only the previous page's stream and does not cancel, so a batch already open in the
    // child continues with this start.
    end_child_stream();
    m_child_stream = true;
    m_scan.reset(new (std::nothrow) CScan2(this));
    if (!m_scan)
        return SANE_STATUS_NO_MEM;
    if (!m_link)
        return SANE_STATUS_IO_ERROR;
    SANE_Word port = -1;
    SANE_Word byte_order = 0;
    // Set before the request, so that a start that fails is still followed by a cancel at the next
    // switch or sane_cancel.
    m_child_batch = true;
    SANE_Status status = m_link->start(m_child_handle, &port, &byte_order);
    if (status != SANE_STATUS_GOOD) {
        WriteErrorLog("[TABEX]the child's sane_start() error %s", sane_status_name(status));
        return status;
    }
    // Also catches a reply that left the port at its initial -1.
    if (port <= 0) {
        WriteErrorLog("[TABEX]the child's start gave port %d L:%d F:%s", port, __LINE__, __FILE__);
        return SANE_STATUS_IO_ERROR;
    }
    if (!m_data.open(m_children.backend_pid(), port))
        return SANE_STATUS_IO_ERROR;
    return SANE_STATUS_GOOD;
}

SANE_Status CQorSaneWrapperFlatbed::sane_start_inputtags()
{
    // The base class works with the own driver core, which must have the child's current mode,
    // resolution and deskew first.
    copy_child_settings();
    return CQorSaneWrapper::sane_start_inputtags();
}

SANE_Status CQorSaneWrapperFlatbed::sane_read(SANE_Handle handle, SANE_Byte* buffer, SANE_Int max_length,
                                              SANE_Int* length)
{
    if (!m_child_stream)
        return CQorSaneWrapper::sane_read(handle, buffer, max_length, length);
    // The callback lets a read that waits for the child give up once the transfer has been
    // abandoned.
    SANE_Status status =
        m_data.read(buffer, max_length, length, [this] { return m_transfer && m_transfer->abandoned(); });
    if (m_data.broken())
        m_children.collect();
    return status;
}

SANE_Status CQorSaneWrapperFlatbed::read_record(SANE_Byte* buffer, SANE_Int max_length, const SANE_Byte** data,
                                                SANE_Int* length)
{
    if (!m_child_stream)
        return CQorSaneWrapper::read_record(buffer, max_length, data, length);
    // The child's page arrives through the data connection into buffer.
    *data = buffer;
    // The null handle does no harm on this path: with m_child_stream set, sane_read takes its
    // bytes from m_data and ignores the handle.
    return sane_read(nullptr, buffer, max_length, length);
}

SANE_Status CQorSaneWrapperFlatbed::sane_cancel(SANE_Handle handle)
{
    WriteLog("sane_cancel() start");
    // Also a child batch that the flatbed selection left open.
    if (!flatbed_selected() || m_child_batch)
        cancel_child_batch();
    // The own side is cancelled in both cases, after the child's, and the caller gets success
    // whatever it returns.
    CQorSaneWrapper::sane_cancel(handle);
    WriteLog("sane_cancel() end");
    return SANE_STATUS_GOOD;
}
