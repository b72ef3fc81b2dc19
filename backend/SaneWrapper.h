// CQorSaneWrapper: the scanner as one SANE device over the Pmx API.  The
// request loop calls one operation per request; the transfer thread calls
// sane_read while it streams a page.  It owns the host device interface,
// the driver-core object, the options, the scan object of the current batch
// and the image transfer object.
#pragma once

#include <memory>
#include <vector>

#include "ArgInfo.h"
#include "SaneTypes.h"

class COption;
class CDevice;
class CPmxCore;
class IScan;
class CImageTransfer;

class CQorSaneWrapper {
public:
    explicit CQorSaneWrapper(const tagARGINFO& ainfo);
    virtual ~CQorSaneWrapper();
    CQorSaneWrapper(const CQorSaneWrapper&) = delete;
    CQorSaneWrapper& operator=(const CQorSaneWrapper&) = delete;

    virtual SANE_Status sane_init(SANE_Int* version);
    virtual void sane_exit();
    virtual SANE_Status sane_open(const char* name, SANE_Handle* handle);
    virtual SANE_Status sane_close(SANE_Handle handle);
    virtual const SANE_Option_Descriptor* get_option_descriptor(SANE_Handle handle, SANE_Int index);
    virtual SANE_Status sane_control_option(SANE_Handle handle, SANE_Int index, SANE_Action action, void* value,
                                            SANE_Int* info);
    virtual SANE_Status sane_get_parameters(SANE_Handle handle, SANE_Parameters* params);
    virtual SANE_Status sane_start(SANE_Handle handle);
    virtual SANE_Status sane_start_inputtags();
    virtual SANE_Status sane_read(SANE_Handle handle, SANE_Byte* buffer, SANE_Int max_length, SANE_Int* length);
    // The transfer thread's read: as sane_read, but *data points at the
    // bytes, inside the held page when the scan object lends them (no copy),
    // else in buffer, which sane_read filled.
    virtual SANE_Status read_record(SANE_Byte* buffer, SANE_Int max_length, const SANE_Byte** data, SANE_Int* length);
    virtual SANE_Status sane_cancel(SANE_Handle handle);
    virtual COption* find_option(const char* name);
    virtual SANE_Status init_options();
    virtual void clear_options();

    // The image transfer object, made at open and stopped at close.  Every
    // operation that releases the page it streams from (start, cancel,
    // close, open, destruction) ends the current stream first.
    SANE_Status transfer_open();
    void transfer_close();
    SANE_Status transfer_start(int* port);
    void end_stream();
    // Whether the last page's stream broke off on a failed write; true
    // once.
    bool transfer_broke();

    CPmxCore* pmxcore() const { return m_pmxcore.get(); }
    std::size_t option_count() const { return m_options.size(); }
    tagARGINFO& ainfo() { return m_ainfo; }
    // Whether anything of an open (successful or not) is left to close.
    bool has_device() const { return m_device != nullptr || m_pmxcore != nullptr; }
    // Whether the bridge link of the open device broke.
    bool link_lost() const;
    // Whether the bridge link broke at any time in this session: on the
    // device open now, or on one that a close or a later open ended.
    bool link_ever_lost() const;

protected:
    // The model to open: the command line's, or in flatbed-unit mode the
    // program name's text after "veltis_backend".
    const char* open_model() const;
    void end_core();
    // Ends the device interface, noting first whether its link broke.
    void end_device();
    // The user-defined area in dots at the current resolution; false (with
    // the status in *status) when the area options are missing or empty.
    bool user_area(long* xoff, long* yoff, long* width, long* length, long* xdpi, long* ydpi, SANE_Status* status);
    bool user_defined_size();
    // Runs the constraint initialisation of the options from index `first`
    // on, over the whole scan area; the first failure is returned.
    SANE_Status init_constraints(std::size_t first);

    tagARGINFO m_ainfo;
    std::vector<std::unique_ptr<COption>> m_options;
    std::unique_ptr<CDevice> m_device;
    // A device interface whose link broke was ended.
    bool m_ended_lost_link = false;
    std::unique_ptr<CPmxCore> m_pmxcore;
    std::unique_ptr<IScan> m_scan;
    std::unique_ptr<CImageTransfer> m_transfer;
};
