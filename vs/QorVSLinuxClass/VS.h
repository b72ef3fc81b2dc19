// CVS: the virtual scanner of the device library.  It keeps the caller's
// settings as VS parameters, turns them into the scanner's setting commands
// at every scan and prescan, starts scans through the driver core's command
// dispatch, hands out finished pages as IVSImage objects and reports
// failures as VS error codes.  Some parameters are read live from the
// scanner or the running job.  Every operation runs on the caller's thread
// and answers a code; no exception leaves it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "IVS.h"
#include "vs/Command/ReadAgain.h"
#include "vs/QorVSLinuxClass/VSWindowMaps.h"

class CCommand;
class CInquiryCmd;
class CMode;

class CQorDriver;
class CSenseCmd;
class CWindow;

class CVS final : public IVS {
public:
    enum SCAN_STATE_ID {
        SCAN_STATE_SCAN = 0,
        SCAN_STATE_PRESCAN = 1
    };

    static constexpr std::size_t kTextSize = 256;
    static constexpr std::size_t kMicrSize = 1024;

    CVS();
    // Ends the driver core (uninit) and frees everything; reached through
    // Release only.
    virtual ~CVS();
    CVS(const CVS&) = delete;
    CVS& operator=(const CVS&) = delete;

    // Creates and probes the driver core and sets the defaults (A4 at
    // 300 dpi, colour, 8 bits).  0, or 7, 8 or 4 for a failed probe.
    long init(tagPROBE_INFORMATION* info);
    void uninit();

    long scan() override;
    long prescan() override;
    long image(IVSImage** out) override;
    long scanning() override;
    long abort() override;
    long stop() override;
    long set(long id, long value) override;
    long get(long id) override;
    long setmulti(long id, long value, long window) override;
    long getmulti(long id, long window) override;
    long Release() override;

    // The translation of the VS parameters into the scanner's setting
    // commands; flatbed must be false on entry and tells whether the
    // flatbed scans.  0, or a VS error code.
    long to_scanner(bool& flatbed, SCAN_STATE_ID state);
    long scan_options(bool& flatbed, SCAN_STATE_ID state);
    void show_settings();

    CQorDriver* driver() { return m_driver.get(); }

private:
    long do_scan(SCAN_STATE_ID state);
    long do_image(IVSImage** out);
    long do_abort();
    long do_set(long id, long value);
    long do_get(long id);
    // A stored value; an id never set is entered with 0.
    long value(long id) { return m_values[id]; }
    const char* text_value(long id) { return m_strings[id].c_str(); }

    // REQUEST SENSE through the dispatch; with keep the sense is put back
    // as the held error.  The VS error code of the sense.
    long sense_code(bool keep);

    // Live queries and actions.
    long live_get(long id, bool& handled);
    long get_rollercounter();
    long get_pageloaded();
    long get_scanner_status();
    long get_patchcode_type();
    long get_button();
    long get_reduction_ratio_adjustment();
    long get_max_size(bool width);
    long get_batch_information(long id);
    long get_image_information(long id);
    long get_micr_text();
    long get_serial_number();
    long get_firm_version(long selector);
    long get_scanner_name();
    long get_total_counter();
    void set_total_counter(long n);
    void set_rollercounter(long n);
    void set_reduction_ratio_adjustment(long v);
    void set_convey_document();

    // Reads the scanner's vendor page into vpd.  It changes nothing in the
    // scanner, and a scan cannot be set up without it: an answer that did
    // not come (a link fault, a reply lost), came short or makes no sense
    // (noise under a good status) is read again, and one is taken only
    // when it agrees with what the open confirmed, or with a second
    // answer.  False when none was confirmed; then *report, when given,
    // says how the reads went.
    bool read_vendor_page(CInquiryCmd& vpd, ReadReport* report = nullptr);
    // Reads the scanner's mode page into mode as read_vendor_page reads
    // the vendor page: its divisor sizes every window.
    bool read_mode_page(CMode& mode, ReadReport* report = nullptr);
    // Reads the page straight from the device (the link tells how much of
    // the answer came) until read_confirmed confirms it.
    bool read_page(const ConfirmedReply& page, const KeptValues* confirmed, ReadReport* report);
    // Translation pieces.
    void choose_flatbed(bool& flatbed);
    void scan_options_new(bool flatbed, SCAN_STATE_ID state, long orientation);
    void scan_options_old(bool flatbed, long orientation);
    void send_imprinter();
    void fill_window(CWindow& w, long margin, long maxw, long maxl);
    void send_window(CWindow& w, long index);

    std::map<long, long> m_values;
    std::map<long, std::string> m_strings;
    CVSWindowMaps m_windows;
    std::unique_ptr<CQorDriver> m_driver;
    std::string m_imprint;
    std::string m_imprint_old;
    bool m_force_imprint;
    long m_prescan_count;
    char m_text[kTextSize];
    std::unique_ptr<char[]> m_micr;
};
