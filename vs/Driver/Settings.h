// CSettings: the settings copy of the driver core.  It keeps every scanner
// setting as the command that carries it, in two directions: as the
// application sent it (1) and as it went to the scanner after the model's
// changes (0).  It is filled from the scanner at probe time and updated by
// the command procedures; the option readers interpret it for the scan
// engine, the model hooks and the image pipeline.
#pragma once

#include <functional>

#include "vs/Command/InquiryCmd.h"
#include "vs/Command/Mode.h"
#include "vs/Command/ReadAgain.h"
#include "vs/Command/ScanCmd.h"
#include "vs/Command/ScanMode.h"
#include "vs/Command/ScanParam.h"
#include "vs/Command/StreamCmd.h"
#include "vs/Command/Window.h"

class CQorDriver;

class CSettings {
public:
    enum tagDIRECTION_TYPE {
        DIRECTION_SCANNER = 0,
        DIRECTION_APPLICATION = 1
    };
    enum tagSIDE_TYPE {
        SIDE_FRONT = 0,
        SIDE_BACK = 1
    };

    explicit CSettings(CQorDriver* parent);
    ~CSettings();
    CSettings(const CSettings&) = delete;
    CSettings& operator=(const CSettings&) = delete;

    // Fills the copies from the scanner: 0, 9 (the scanner did not answer
    // its state) or 5 (out of memory).
    int init();
    // The scan-mode or parameter pages and the user data: 0 or 9.
    int init_options();
    // Files a copy of a setting command by its operation code.
    void store(CCommand& command, tagDIRECTION_TYPE direction);
    // Fills a gamma READ (data type 3) for its side and colour: through the
    // identity ramp, the downloaded table or the built-in curve.
    void gamma(CStreamCmd& read);
    void download_gamma(CStreamCmd& read);
    void builtin_gamma(CStreamCmd& read);
    // Set the depth and samples of both application windows.
    void bps_from_application(long bps);
    void spp_from_application(long spp);

    // The stored commands themselves; callers read and change them in place.
    CScanCmd& scan_cmd() { return m_scan[DIRECTION_SCANNER]; }
    CScanCmd& scan_cmd(tagDIRECTION_TYPE d) { return m_scan[d]; }
    CInquiryCmd& inquiry_cmd() { return m_inquiry; }
    CInquiryCmd& vpd_inquiry_cmd() { return m_vpd; }
    CMode& mode_cmd() { return m_mode; }
    CWindow& window_cmd_front(tagDIRECTION_TYPE d) { return m_window[d][SIDE_FRONT]; }
    CWindow& window_cmd_back(tagDIRECTION_TYPE d) { return m_window[d][SIDE_BACK]; }
    CWindow& window_cmd(tagDIRECTION_TYPE d, tagSIDE_TYPE side) { return m_window[d][side]; }
    CScanMode& option_mode_cmd(tagDIRECTION_TYPE d) { return m_option_mode[d]; }
    CScanMode& filter_mode_cmd(tagDIRECTION_TYPE d) { return m_filter_mode[d]; }
    CScanMode& filter_mode_cmd2(tagDIRECTION_TYPE d) { return m_filter_mode2[d]; }
    CScanMode& scan_mode_cmd(tagDIRECTION_TYPE d) { return m_scan_mode[d]; }
    CScanMode& ocr_mode_cmd(tagDIRECTION_TYPE d) { return m_ocr_mode[d]; }
    CScanMode& micr_mode_cmd(tagDIRECTION_TYPE d) { return m_micr_mode[d]; }
    CScanParam& scan_option_cmd(tagDIRECTION_TYPE d) { return m_option[d]; }
    CScanParam& scan_both_cmd(tagDIRECTION_TYPE d) { return m_both[d]; }
    CScanParam& scan_bothr_cmd(tagDIRECTION_TYPE d) { return m_bothr[d]; }
    CScanParam& scan_sep_cmd(tagDIRECTION_TYPE d, tagSIDE_TYPE side) { return m_sep[d][side]; }
    CScanParam& scan_sepr_cmd(tagDIRECTION_TYPE d, tagSIDE_TYPE side) { return m_sepr[d][side]; }
    CScanParam& scan_original_sep_cmd(tagDIRECTION_TYPE d, tagSIDE_TYPE side) { return m_original_sep[d][side]; }
    CStreamCmd& user_data_cmd(tagDIRECTION_TYPE d) { return m_user_data[d]; }

    // Window and geometry readers.
    long xdpi_from_application();
    long xdpi_from_scanner();
    long ydpi_from_application();
    long ydpi_from_scanner();
    long xdpi(tagDIRECTION_TYPE d, tagSIDE_TYPE side);
    long ydpi(tagDIRECTION_TYPE d, tagSIDE_TYPE side);
    long bps_from_application();
    long bps_from_scanner();
    long spp_from_application();
    long spp_from_scanner();
    // With units true in window units (1/mud inch), else in pixels.
    long xoffset(tagDIRECTION_TYPE d, tagSIDE_TYPE side, bool units);
    long yoffset(tagDIRECTION_TYPE d, tagSIDE_TYPE side, bool units);
    long width(tagDIRECTION_TYPE d, tagSIDE_TYPE side, bool units);
    long length(tagDIRECTION_TYPE d, tagSIDE_TYPE side, bool units);
    long xoffset_from_application(bool units);
    long xoffset_from_scanner(bool units);
    long yoffset_from_scanner(bool units);
    long width_from_application(bool units);
    long width_from_scanner(bool units);
    long length_from_application(bool units);
    long length_from_scanner(bool units);
    long mud();
    bool duplex_from_application();
    bool duplex_from_scanner();
    bool autosize_from_scanner();
    bool dither_from_application();
    bool textmode_2_from_application();
    bool through_grc_from_application();
    long brightness_from_application(tagSIDE_TYPE side);
    long contrast_from_application(tagSIDE_TYPE side);
    long rotation_from_application(tagSIDE_TYPE side);
    long compression_type_from_application();
    long compression_type_from_scanner();
    long jpeg_quality_from_application();
    bool shadow_erasure_from_application();
    bool moire_reduction_from_application(tagSIDE_TYPE side);
    bool feeding_direction_from_application();
    long blank_page_param_from_application();
    void custom_gamma_gray_front_from_application(unsigned char* out);
    void custom_gamma_red_front_from_application(unsigned char* out);
    void custom_gamma_blue_front_from_application(unsigned char* out);
    void custom_gamma_green_front_from_application(unsigned char* out);
    void custom_gamma_gray_back_from_application(unsigned char* out);
    void custom_gamma_red_back_from_application(unsigned char* out);
    void custom_gamma_blue_back_from_application(unsigned char* out);
    void custom_gamma_green_back_from_application(unsigned char* out);

    // Readers that depend on the command set in force.
    bool flatbed_from_scanner();
    bool scanahead_off_from_scanner();
    bool scanahead_off_from_application();
    bool micr_from_scanner();
    bool micr_from_application();
    long ftf_from_application();
    bool detect_blank_page_from_application();
    bool skip_blank_page_from_application();
    bool folio_from_application();
    bool custom_grc_from_application();
    long edge_emphasis_from_application();
    bool autosize_from_application();
    long skew_correction_option_from_application();
    bool detect_slant_option_from_application();
    bool skew_correction_from_application();
    long do_process_from_application();
    bool auto_resolution_from_application();
    bool auto_rotation_from_application();
    bool A4_carriersheet_from_application();
    bool background_color_equalization_from_application();
    bool dot_erasure_from_application();
    bool notch_erasure_from_application();
    bool erase_bleedthrough_from_application(tagSIDE_TYPE side);
    long erase_bleedthrough_level_from_application(tagSIDE_TYPE side);
    long coloremphasis_from_application(tagSIDE_TYPE side);
    long dropout_from_application(tagSIDE_TYPE side);
    long rapid_recovery_from_application();
    bool auto_colormode_from_application();
    long auto_colormode_type_from_application();
    long auto_colormode_binary_type_from_application();
    long auto_colormode_saturation_of_color_from_application();
    long auto_colormode_proportion_of_color_from_application();
    long auto_colormode_saturation_of_gray_from_application();
    long auto_colormode_proportion_of_gray_from_application();
    bool patch_from_application();
    long patch_orientation_from_application();

    // What the open confirmed of the vendor page and the mode page (two
    // answers alike), for the session's later reads to compare with; null
    // before a probe that confirmed them.
    const KeptValues* confirmed_vendor_page() const;
    const KeptValues* confirmed_mode_page() const;

    // True for a flatbed unit without a feeder (its standard INQUIRY product
    // name begins with "Tabex").
    bool no_feeder();

private:
    static constexpr int kDirections = 2;
    static constexpr int kSides = 2;

    bool new_command_set();
    // Reads a probe-time copy, repeating while the scanner reports a
    // power-on reset; 0, kNoAnswer when the read failed and the scanner
    // reports no fault (no answer came), or 9 after telling the user that
    // the scanner refused its `what` and why.  missing (when given)
    // receives the bytes of the answer that did not arrive.
    int read_with_retry(CCommand& c, const char* what, unsigned long* missing);
    // Reads a reply that sizes every window (the vendor page, the mode
    // page; `what` as the user knows it) until two whole answers that make
    // sense agree, and keeps what the driver takes of it in `confirmed`: a
    // window built from a damaged answer would be refused only once the
    // sheet is fed, and the driver keeps these values for the session.  0,
    // or 9 after `tell` has told the user how the reads went.
    int read_confirmed_page(const ConfirmedReply& page, const char* what, KeptValues& confirmed,
                            const std::function<void(const ReadReport&)>& tell);
    // Reads one option copy into direction 0 and copies it to direction 1;
    // 0 or 9.
    int read_option(CCommand& scanner, CCommand& application);
    // Sends REQUEST SENSE straight to the device and dumps its answer.
    void dump_sense();
    // The stored downloaded table of a side and colour, or null for an
    // unknown colour.
    CStreamCmd* gamma_copy(tagSIDE_TYPE side, long colour);
    void copy_gamma_table(tagSIDE_TYPE side, long colour, unsigned char* out);
    long to_pixels(long value, long dpi);

    CQorDriver* m_parent;
    CScanCmd m_scan[kDirections];
    CInquiryCmd m_inquiry;
    CInquiryCmd m_vpd;
    CMode m_mode;
    bool m_confirmed = false;
    KeptValues m_confirmed_vpd{};
    KeptValues m_confirmed_mode{};
    CWindow m_window[kDirections][kSides];
    CScanMode m_option_mode[kDirections];
    CScanMode m_filter_mode[kDirections];
    CScanMode m_filter_mode2[kDirections];
    CScanMode m_scan_mode[kDirections];
    CScanMode m_ocr_mode[kDirections];
    CScanMode m_micr_mode[kDirections];
    CStreamCmd m_gray_gamma[kSides];
    CStreamCmd m_red_gamma[kSides];
    CStreamCmd m_blue_gamma[kSides];
    CStreamCmd m_green_gamma[kSides];
    CScanParam m_option[kDirections];
    CScanParam m_both[kDirections];
    CScanParam m_bothr[kDirections];
    CScanParam m_sep[kDirections][kSides];
    CScanParam m_sepr[kDirections][kSides];
    CScanParam m_original_sep[kDirections][kSides];
    CStreamCmd m_user_data[kDirections];
};
