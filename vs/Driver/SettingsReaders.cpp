// Option readers of the settings copy: plain functions of the stored
// commands.  _from_application readers look at the copies as the
// application sent them, _from_scanner readers at the copies as they went to
// the scanner; the command-set readers ask the scanner state every time.
#include "vs/Driver/Settings.h"

#include "Log.h"
#include "vs/Driver/QorDriver.h"

namespace {

// Turns the raw fields of the stored commands into values the driver can use directly. Window
// readers fetch a field from the copy of one direction and side, and offsets and sizes can pass
// through to_pixels, which combines them with that window's resolution and the unit from the mode
// page. Many of the other readers first ask new_command_set() and then take the setting from a
// parameter page (m_option, m_both, m_bothr, m_sep, m_sepr, m_original_sep) or from its older
// counterpart, a mode page or the window. Byte fields that can be negative go through signed_byte
// before they are tested or returned. The readers keep no results of their own, so an answer is
// only as current as the stored copy, which has to be filled beforehand.
const auto APP = CSettings::DIRECTION_APPLICATION;
const auto SCN = CSettings::DIRECTION_SCANNER;
const auto FRONT = CSettings::SIDE_FRONT;

// Keeps the low eight bits and reads them as two's complement, so 0x7F gives 127 and 0xFF gives
// -1. Readers that test the result with > 0 therefore treat 0x80 to 0xFF as off, although the raw
// byte is not zero.
long signed_byte(long v) { return static_cast<signed char>(static_cast<unsigned char>(v)); }

// A colour of an old-set drop-out or emphasis byte: 1 to 3, else 0.
long colour_type(long v) { return (v >= 1 && v <= 3) ? v : 0; }

} // namespace

// Converts a window measure in 1/mud inch to pixels. With mud 1200, a width of 10200 at 300 dpi is
// 10200 * 300 / 1200 = 2550 pixels. The division drops any fraction: 1001 gives 250, not 250.25.
// The unit is the divisor, so the mode page must hold a non-zero one before pixels are asked for.
long CSettings::to_pixels(long value, long dpi)
{
    long long units = mud();
    // The product is formed in 64 bits because long may have only 32; it is narrowed after the
    // division has made it small again.
    return static_cast<long>(static_cast<long long>(value) * dpi / units);
}

long CSettings::xdpi_from_application() { return xdpi(APP, FRONT); }
long CSettings::xdpi_from_scanner() { return xdpi(SCN, FRONT); }
long CSettings::ydpi_from_application() { return ydpi(APP, FRONT); }
long CSettings::ydpi_from_scanner() { return ydpi(SCN, FRONT); }

// The cast keeps 16 bits and reads them as signed: 600 stays 600, while 0xFFFF would come out as
// -1. The pixel conversions use this same value.
long CSettings::xdpi(tagDIRECTION_TYPE d, tagSIDE_TYPE side) { return static_cast<short>(m_window[d][side].xdpi()); }

long CSettings::ydpi(tagDIRECTION_TYPE d, tagSIDE_TYPE side) { return static_cast<short>(m_window[d][side].ydpi()); }

// The front window answers for the whole scan here. This fits the setters of depth and samples,
// which write both application windows alike.
long CSettings::bps_from_application() { return m_window[APP][FRONT].bps(); }
long CSettings::bps_from_scanner() { return m_window[SCN][FRONT].bps(); }
long CSettings::spp_from_application() { return m_window[APP][FRONT].spp(); }
long CSettings::spp_from_scanner() { return m_window[SCN][FRONT].spp(); }

long CSettings::xoffset(tagDIRECTION_TYPE d, tagSIDE_TYPE side, bool units)
{
    long v = m_window[d][side].xoffset();
    return units ? v : to_pixels(v, xdpi(d, side));
}

// Vertical measures are scaled with ydpi and horizontal ones with xdpi, so a window whose two
// resolutions differ still converts correctly on each axis.
long CSettings::yoffset(tagDIRECTION_TYPE d, tagSIDE_TYPE side, bool units)
{
    long v = m_window[d][side].yoffset();
    return units ? v : to_pixels(v, ydpi(d, side));
}

long CSettings::width(tagDIRECTION_TYPE d, tagSIDE_TYPE side, bool units)
{
    long v = m_window[d][side].width();
    return units ? v : to_pixels(v, xdpi(d, side));
}

long CSettings::length(tagDIRECTION_TYPE d, tagSIDE_TYPE side, bool units)
{
    long v = m_window[d][side].length();
    return units ? v : to_pixels(v, ydpi(d, side));
}

long CSettings::xoffset_from_application(bool units) { return xoffset(APP, FRONT, units); }
long CSettings::xoffset_from_scanner(bool units) { return xoffset(SCN, FRONT, units); }
long CSettings::yoffset_from_scanner(bool units) { return yoffset(SCN, FRONT, units); }
long CSettings::width_from_application(bool units) { return width(APP, FRONT, units); }
long CSettings::width_from_scanner(bool units) { return width(SCN, FRONT, units); }
long CSettings::length_from_application(bool units) { return length(APP, FRONT, units); }
long CSettings::length_from_scanner(bool units) { return length(SCN, FRONT, units); }

long CSettings::mud() { return m_mode.mud(); }

bool CSettings::duplex_from_application() { return m_scan[APP].Duplex(); }
bool CSettings::duplex_from_scanner() { return m_scan[SCN].Duplex(); }
bool CSettings::autosize_from_scanner() { return m_scan_mode[SCN].autosize(); }
bool CSettings::dither_from_application() { return m_window[APP][FRONT].error_diffusion(); }
bool CSettings::textmode_2_from_application() { return m_window[APP][FRONT].vardex(); }

// Either source is enough: the flag in the front window or gamma mode 9 on the front page. The
// command set is not asked. Mode 8 of the same field is what custom_grc_from_application looks
// for, so the page cannot select both at once.
bool CSettings::through_grc_from_application()
{
    return m_window[APP][FRONT].through_grc() || m_sepr[APP][FRONT].gamma_mode() == 9;
}

long CSettings::brightness_from_application(tagSIDE_TYPE side) { return m_window[APP][side].brightness(); }

long CSettings::contrast_from_application(tagSIDE_TYPE side) { return m_window[APP][side].contrast(); }

long CSettings::rotation_from_application(tagSIDE_TYPE side) { return m_window[APP][side].rotation(); }

long CSettings::compression_type_from_application() { return m_window[APP][FRONT].compression_type(); }

long CSettings::compression_type_from_scanner() { return m_window[SCN][FRONT].compression_type(); }

long CSettings::jpeg_quality_from_application() { return m_window[APP][FRONT].compression_argument(); }

bool CSettings::shadow_erasure_from_application() { return m_sepr[APP][FRONT].shadow_erasure(); }

bool CSettings::moire_reduction_from_application(tagSIDE_TYPE side) { return m_sepr[APP][side].moire_reduction(); }

bool CSettings::feeding_direction_from_application() { return m_scan_mode[APP].feeding_direction(); }

long CSettings::blank_page_param_from_application() { return m_option[APP].blank_page_param(); }

// The second argument is the colour code by which the stored table is found: 2 gray, 4 blue, 8
// green, 0x10 red. No buffer size is passed, so the caller must provide room for everything
// copy_gamma_table writes.
void CSettings::custom_gamma_gray_front_from_application(unsigned char* out) { copy_gamma_table(SIDE_FRONT, 2, out); }
void CSettings::custom_gamma_red_front_from_application(unsigned char* out) { copy_gamma_table(SIDE_FRONT, 0x10, out); }
void CSettings::custom_gamma_blue_front_from_application(unsigned char* out) { copy_gamma_table(SIDE_FRONT, 4, out); }
void CSettings::custom_gamma_green_front_from_application(unsigned char* out) { copy_gamma_table(SIDE_FRONT, 8, out); }
void CSettings::custom_gamma_gray_back_from_application(unsigned char* out) { copy_gamma_table(SIDE_BACK, 2, out); }
void CSettings::custom_gamma_red_back_from_application(unsigned char* out) { copy_gamma_table(SIDE_BACK, 0x10, out); }
void CSettings::custom_gamma_blue_back_from_application(unsigned char* out) { copy_gamma_table(SIDE_BACK, 4, out); }
void CSettings::custom_gamma_green_back_from_application(unsigned char* out) { copy_gamma_table(SIDE_BACK, 8, out); }

bool CSettings::flatbed_from_scanner() { return new_command_set() ? m_both[SCN].platen() : m_scan_mode[SCN].platen(); }

// The stored flag is batch, which has the opposite sense, hence the negation: batch set means
// scan-ahead is not off.
bool CSettings::scanahead_off_from_scanner()
{
    return !(new_command_set() ? m_both[SCN].batch() : m_scan_mode[SCN].batch());
}

bool CSettings::scanahead_off_from_application()
{
    return !(new_command_set() ? m_both[APP].batch() : m_scan_mode[APP].batch());
}

// Under the new command set the answer is false whatever the option mode copy holds.
bool CSettings::micr_from_scanner() { return new_command_set() ? false : m_option_mode[SCN].micr(); }

bool CSettings::micr_from_application() { return new_command_set() ? false : m_option_mode[APP].micr(); }

long CSettings::ftf_from_application()
{
    return new_command_set() ? m_original_sep[APP][FRONT].ftf() : m_filter_mode2[APP].ftf();
}

bool CSettings::detect_blank_page_from_application()
{
    return new_command_set() ? m_option[APP].detect_blank_page() : false;
}

bool CSettings::skip_blank_page_from_application()
{
    return new_command_set() ? m_option[APP].skip_blank_page() : m_scan_mode[APP].skip_blank_page();
}

bool CSettings::folio_from_application() { return new_command_set() ? m_both[APP].folio() : m_scan_mode[APP].folio(); }

bool CSettings::custom_grc_from_application()
{
    return new_command_set() ? m_sepr[APP][FRONT].gamma_mode() == 8 : m_window[APP][FRONT].grc();
}

// Zero stands both for a disabled emphasis and for an enabled one with intensity 0; callers cannot
// tell them apart. A stored intensity is ignored while the switch is off and appears only in the
// log.
long CSettings::edge_emphasis_from_application()
{
    bool on;
    long intensity;
    if (new_command_set()) {
        on = m_sepr[APP][FRONT].edgeemphasis();
        intensity = m_sepr[APP][FRONT].intensity_of_edgeemphasis();
    } else {
        on = m_filter_mode[APP].edgeemphasis();
        intensity = m_filter_mode[APP].intensity_of_edgeemphasis();
    }
    if (!on) {
        WriteLog("Edgeemphasis is disalbed.%d", static_cast<int>(intensity));
        return 0;
    }
    return intensity;
}

bool CSettings::autosize_from_application()
{
    return new_command_set() ? m_bothr[APP].autosize() != 0 : m_scan_mode[APP].autosize();
}

long CSettings::skew_correction_option_from_application()
{
    return new_command_set() ? m_bothr[APP].deskew_option() : m_option_mode[APP].deskew_option();
}

// Under the new command set this is the same deskew flag that skew_correction_from_application
// returns. Under the old one the two come from different pages and can differ.
bool CSettings::detect_slant_option_from_application()
{
    return new_command_set() ? m_bothr[APP].deskew() : m_scan_mode[APP].detect_slant_option() != 0;
}

bool CSettings::skew_correction_from_application()
{
    return new_command_set() ? m_bothr[APP].deskew() : m_option_mode[APP].deskew();
}

// Returns 0 or 1. Under the new command set an autosize of 2 or more is enough by itself; an
// autosize of 1 counts as on for autosize_from_application, but here the result then depends on
// deskew.
long CSettings::do_process_from_application()
{
    if (!new_command_set())
        return m_scan_mode[APP].autosize_option() != 0;
    if (m_bothr[APP].autosize() >= 2)
        return 1;
    return m_bothr[APP].deskew();
}

bool CSettings::auto_resolution_from_application()
{
    return new_command_set() ? signed_byte(m_bothr[APP].auto_resolution()) > 0 : false;
}

bool CSettings::auto_rotation_from_application()
{
    return new_command_set() ? m_bothr[APP].auto_rotation() : m_filter_mode2[APP].auto_rotation();
}

// Only the value 1 counts; any other non-zero value reads as false.
bool CSettings::A4_carriersheet_from_application()
{
    return new_command_set() ? m_bothr[APP].carrier_sheet() == 1 : false;
}

bool CSettings::background_color_equalization_from_application()
{
    return new_command_set() ? m_sepr[APP][FRONT].background_color_equalization()
                             : m_filter_mode2[APP].background_color_equalization();
}

// The new command set has separate switches for white and black dots, and either one turns the
// result on; the old set has a single switch.
bool CSettings::dot_erasure_from_application()
{
    if (!new_command_set())
        return m_filter_mode[APP].dot_erasure();
    CScanParam& page = m_sepr[APP][FRONT];
    return page.white_dot_erasure() ? true : page.black_dot_erasure();
}

bool CSettings::notch_erasure_from_application()
{
    return new_command_set() ? m_sepr[APP][FRONT].notch_erasure() : m_filter_mode[APP].notch_erasure();
}

// The old command set stores one value for both sides, so side matters only under the new set. A
// byte such as 0xFF reads as -1 and counts as off.
bool CSettings::erase_bleedthrough_from_application(tagSIDE_TYPE side)
{
    long v = new_command_set() ? m_sepr[APP][side].erase_bleedthrough() : m_filter_mode2[APP].erase_bleedthrough();
    return signed_byte(v) > 0;
}

long CSettings::erase_bleedthrough_level_from_application(tagSIDE_TYPE side)
{
    return signed_byte(new_command_set() ? m_sepr[APP][side].erase_bleedthrough_level()
                                         : m_filter_mode2[APP].erase_bleedthrough_level());
}

// The new set's byte is returned as a signed number without a range check, so it may be negative
// or above 3. The old set's value is limited to 1 to 3, and a 5 there becomes 0.
long CSettings::coloremphasis_from_application(tagSIDE_TYPE side)
{
    if (new_command_set())
        return signed_byte(m_sepr[APP][side].emphasis());
    // The cast carries the side over by number, so both side enums must number front and back
    // alike.
    return colour_type(m_filter_mode[APP].emphasis(static_cast<CScanMode::tagSIDE_TYPE>(side)));
}

long CSettings::dropout_from_application(tagSIDE_TYPE side)
{
    if (new_command_set())
        return signed_byte(m_sepr[APP][side].drop_out());
    return colour_type(m_filter_mode[APP].drop_out(static_cast<CScanMode::tagSIDE_TYPE>(side)));
}

// Under the old command set the answer is fixed at 1. Under the new one either error recovery flag
// gives 1, and only when both are clear does continue_scan decide.
long CSettings::rapid_recovery_from_application()
{
    if (!new_command_set())
        return 1;
    CScanParam& page = m_option[APP];
    if (!page.error_recovery_ex() && !page.error_recovery())
        return page.continue_scan();
    return 1;
}

bool CSettings::auto_colormode_from_application()
{
    return signed_byte(new_command_set() ? m_sep[APP][FRONT].autocolor() : m_filter_mode2[APP].autocolor()) > 0;
}

// The old command set has no separate type field here, so the result is just 1 or 0, matching
// auto_colormode_from_application. The new set's type may be any signed byte value.
long CSettings::auto_colormode_type_from_application()
{
    if (new_command_set())
        return signed_byte(m_sep[APP][FRONT].autocolor_type());
    return signed_byte(m_filter_mode2[APP].autocolor()) > 0;
}

long CSettings::auto_colormode_binary_type_from_application()
{
    return signed_byte(new_command_set() ? m_sep[APP][FRONT].autocolor_binary_type()
                                         : m_filter_mode2[APP].autocolor_binary_type());
}

// The saturation readers take the sensitivity fields and the proportion readers the intensity
// fields; the colorbinary pair serves colour and the colorgray pair serves gray. All four can
// return negative numbers, since the byte is read as signed.
long CSettings::auto_colormode_saturation_of_color_from_application()
{
    return signed_byte(new_command_set() ? m_sep[APP][FRONT].sensitivity_of_colorbinary()
                                         : m_filter_mode2[APP].sensitivity_of_colorbinary());
}

long CSettings::auto_colormode_proportion_of_color_from_application()
{
    return signed_byte(new_command_set() ? m_sep[APP][FRONT].intensity_of_colorbinary()
                                         : m_filter_mode2[APP].intensity_of_colorbinary());
}

long CSettings::auto_colormode_saturation_of_gray_from_application()
{
    return signed_byte(new_command_set() ? m_sep[APP][FRONT].sensitivity_of_colorgray()
                                         : m_filter_mode2[APP].sensitivity_of_colorgray());
}

long CSettings::auto_colormode_proportion_of_gray_from_application()
{
    return signed_byte(new_command_set() ? m_sep[APP][FRONT].intensity_of_colorgray()
                                         : m_filter_mode2[APP].intensity_of_colorgray());
}

bool CSettings::patch_from_application()
{
    return new_command_set() ? m_option[APP].patch() : m_filter_mode2[APP].patch();
}

long CSettings::patch_orientation_from_application()
{
    return new_command_set() ? m_option[APP].patch_orientation() : m_filter_mode2[APP].patch_orientation();
}
