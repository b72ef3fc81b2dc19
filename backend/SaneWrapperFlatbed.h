// CQorSaneWrapperFlatbed: the device object of a flatbed-unit backend.  The
// backend drives the flatbed unit itself, over its own driver core and
// bridge link, and reaches the sheet-fed scanner through a child
// veltis_backend that it starts at init together with that scanner's bridge
// program; towards the child it is a SANE network client.  Its client sees
// one device: the child's options (index i is the child's option i) followed
// by the flatbed's own, with a "Flatbed" switch that decides which device
// scans.
//
// The socket to the child is used on the main thread only; the child's data
// channel by the transfer thread while a child page streams, and by the
// main thread only after that stream has ended.  A broken link to the child
// ends the process with exit code 2 on the control channel (CWireBroken) and
// the page with status 9 on the data channel.
#pragma once

#include <memory>
#include <vector>

#include "ChildData.h"
#include "ChildLink.h"
#include "ChildProcess.h"
#include "SaneWrapper.h"

class COptionTabex;
class CFlatbedTabex;

class CQorSaneWrapperFlatbed : public CQorSaneWrapper {
public:
    explicit CQorSaneWrapperFlatbed(const tagARGINFO& ainfo);
    // Stops the page stream, then ends the children (the socket closes and
    // each child is reaped within a bound).
    ~CQorSaneWrapperFlatbed() override;

    SANE_Status sane_init(SANE_Int* version) override;
    void sane_exit() override;
    SANE_Status sane_open(const char* name, SANE_Handle* handle) override;
    SANE_Status sane_close(SANE_Handle handle) override;
    SANE_Status sane_control_option(SANE_Handle handle, SANE_Int index, SANE_Action action, void* value,
                                    SANE_Int* info) override;
    SANE_Status sane_get_parameters(SANE_Handle handle, SANE_Parameters* params) override;
    SANE_Status sane_start(SANE_Handle handle) override;
    SANE_Status sane_start_inputtags() override;
    SANE_Status sane_read(SANE_Handle handle, SANE_Byte* buffer, SANE_Int max_length, SANE_Int* length) override;
    SANE_Status read_record(SANE_Byte* buffer, SANE_Int max_length, const SANE_Byte** data, SANE_Int* length) override;
    SANE_Status sane_cancel(SANE_Handle handle) override;
    // Searches the flatbed's own options only.
    COption* find_option(const char* name) override;
    // The open builds the merged list itself.
    SANE_Status init_options() override;
    void clear_options() override;

    // "Flatbed" is about to change: the page stream and the scan object of
    // the device scanning so far end, and a batch the child has open is
    // cancelled.
    void device_switched();
    bool flatbed_selected() const;
    // The number of merged options that stand for the child's.
    SANE_Int child_option_count() const { return static_cast<SANE_Int>(m_child.size()); }

private:
    SANE_Status start_children();
    void end_children();
    SANE_Status open_child();
    SANE_Status init_options_for_tabex();
    SANE_Status init_options_for_tabex_feeder();
    SANE_Status init_options_for_tabex_flatbed();
    void log_options();

    // Sends a control option for child option `index`; at most `capacity`
    // bytes of the reply reach `value`.
    SANE_Status forward(SANE_Int index, SANE_Action action, void* value, std::size_t capacity, SANE_Int* info);
    // The child's "mode", "resolution" and "Deskew" into the own driver core.
    void copy_child_settings();
    SANE_Int child_index(const char* name) const;

    SANE_Status child_start();
    // Ends the page stream, then closes the child's data channel.
    void end_child_stream();
    // Ends the page stream, cancels the child's batch and drains and closes
    // its data channel, so that the child's next start begins a new batch.
    void cancel_child_batch();

    CChildProcesses m_children;
    std::unique_ptr<CChildLink> m_link;
    CChildData m_data;
    SANE_Word m_child_handle;
    bool m_child_init;
    bool m_child_open;
    bool m_own_init;
    bool m_own_open;
    std::vector<COption*> m_own;        // the flatbed's own options (in the list, not owned)
    std::vector<COptionTabex*> m_child; // proxies by child index; null at 0 and for null descriptors
    CFlatbedTabex* m_flatbed;           // "Flatbed", one of m_own
    bool m_child_stream;                // the page of the last start comes from the child
    bool m_child_batch;                 // the child was started and not cancelled since
};
