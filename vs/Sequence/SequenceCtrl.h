// CSequenceCtrl: the control record that all stages of one scan job share:
// the scanning, abort, stop-batch and internal-error flags, the page
// counters, the panel status gathered during the batch, and the page
// control, a semaphore of sheet slots that keeps the scanner a bounded
// number of sheets ahead of the application.
//
// Page control.  The scan thread takes a slot before each sheet
// (page_lock) and reads images_per_slot() images in it.  A slot comes back
// once every page of those images has been released, skipped or dropped
// (release_image, called once per such page); pages_per_slot() says how
// many that is.  So the sheets held never exceed the limit, whatever the
// side and folio settings.
//
// Threads: the flags and plain counters are atomic; the other counters and
// the panel status are guarded by their own locks.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "QorSemaphore.h"
#include "vs/Command/StreamCmd.h"

class CQorDriver;
class IScan;

class CSequenceCtrl {
public:
    static constexpr long kScanAhead = 3;     // sheets the scanner may be ahead
    static constexpr long kScanAheadSlow = 1; // for the heavy settings
    static constexpr int kPanelSize = 8;      // bytes of the panel status READ

    // A previous job (a prescan taken over, or null) supplies the paper and
    // skipped paper counts.
    CSequenceCtrl(CQorDriver* driver, IScan* previous);
    ~CSequenceCtrl();
    CSequenceCtrl(const CSequenceCtrl&) = delete;
    CSequenceCtrl& operator=(const CSequenceCtrl&) = delete;

    // Page control from the settings; 0, or the driver's out-of-memory code.
    int init();
    int init_page_control();
    // The slot limit the settings ask for (3, or 1 for the heavy settings).
    long use_page_control();

    void page_lock();
    void page_unlock();
    // Opens the page control for good: the scan thread never waits again.
    void page_force_unlock();
    // One page released, skipped or dropped (caller's or image thread).
    void release_image();
    // One image that failed: the pages it would have given are released.
    void release_failed_image();

    // Images the scan stage reads per slot, and pages those images give.
    long images_per_slot() const;
    long pages_per_slot() const;

    // Flags.
    void scanning(bool on) { m_scanning = on; }
    bool scanning() const { return m_scanning; }
    void abort() { m_abort = true; }
    bool is_abort() const { return m_abort; }
    void stopbatch() { m_stop_batch = true; }
    bool is_stopbatch() const { return m_stop_batch; }
    void internal_error() { m_internal_error = true; }
    bool is_internal_error() const { return m_internal_error; }
    void mixed_image(bool on) { m_mixed_image = on; }
    bool mixed_image() const { return m_mixed_image; }
    bool page_control_forced() const { return m_forced; }

    // Counters.
    long paper_count() const { return m_paper_count; }
    // Adds one image read; returns the count before.
    long increment_paper_count() { return m_paper_count++; }
    long skipped_paper_count() const { return m_skipped_paper_count; }
    void increment_skipped_paper_count() { ++m_skipped_paper_count; }
    void scanned_page_count();
    long scanned_pages();
    void cmp_1proc_done();
    void release_cmp_image();
    void cmp_endpage_done();
    // The compression stage saw an error (or failed itself).
    void error_indicator(long value);
    int get_image_status(long& buffered, long& error);
    int get_imageinfo_status(long& done);

    // Panel status: the scan thread ORs a panel READ in; read_panel ORs the
    // gathered bytes into the caller's READ (at most its block) and clears them.
    void add_panel(const CStreamCmd& panel);
    void read_panel(CStreamCmd& cmd);

    // Diagnostic values of the page semaphore (count - max = sheets held).
    long page_count();
    long page_max();

private:
    void unlock_locked_count();

    std::mutex m_release_lock; // release_image and the scanned and slot counts
    CQorDriver* m_driver;
    std::atomic<bool> m_scanning{false};
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_stop_batch{false};
    std::atomic<bool> m_internal_error{false};
    std::atomic<long> m_skipped_paper_count{0};
    std::atomic<bool> m_forced{false};
    std::atomic<long> m_paper_count{0};
    std::unique_ptr<qor_semaphore> m_page;
    std::mutex m_page_lock; // count and max of the page semaphore
    long m_scanned_page_count = 0;
    long m_slot_pages = 0; // pages of the oldest slot given back so far
    long m_compressed_page_count = 0;
    long m_error_indicator = 0;
    std::mutex m_count_lock; // the two fields above
    long m_completed_page_count = 0;
    std::mutex m_completion_lock;
    std::unique_ptr<CStreamCmd> m_panel;
    std::mutex m_panel_lock;
    std::atomic<bool> m_mixed_image{true};
    // Settings of the job, taken when it is built.
    bool m_duplex_scanner = false;
    bool m_folio = false;
};
