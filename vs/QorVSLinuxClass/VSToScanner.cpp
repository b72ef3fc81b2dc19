// Translation of the VS parameters into the scanner's setting commands at
// every scan and prescan: the scan parameter pages (or, with the old
// command set, the scan mode pages and the imprinter page), the user data
// and both windows.  Every command runs through the driver core's dispatch,
// so the procedures store it in the settings copy, apply the model's
// changes and forward it as if an application had sent it.  The results of
// the individual commands are not examined: a rejected command leaves its
// error held, where the following SCAN reports it.
#include <algorithm>
#include <cstring>

#include "Log.h"
#include "vs/Command/ImprintParam.h"
#include "vs/Command/InquiryCmd.h"
#include "vs/Command/Mode.h"
#include "vs/Command/ModePage.h"
#include "vs/Command/ObjectPositionCmd.h"
#include "vs/Command/ReadAgain.h"
#include "vs/Command/ScanMode.h"
#include "vs/Command/ScanParam.h"
#include "vs/Command/StreamCmd.h"
#include "vs/Command/VendorPage.h"
#include "vs/Command/Window.h"
#include "vs/Driver/QorDriver.h"
#include "vs/Driver/Settings.h"
#include "vs/QorVSLinuxClass/ImpString.h"
#include "vs/QorVSLinuxClass/VS.h"

namespace {

const char kFile[] = "QorVSLinuxClass";

constexpr long kMarginLimitMm = 10;
// An inch is 25.4 mm, held here as 254 tenths so that the margin conversion stays in whole
// numbers.
constexpr long kTenthMmPerInch = 254;
constexpr long kJpeg = 0x80;
constexpr long kContrastSteps = 6;
constexpr long kByteMax = 255;

// Document place of VS_DOCUMENTPLACE.
constexpr long kPlaceAutomatic = 0;
constexpr long kPlaceFlatbed = 1;
constexpr long kPlaceFeeder = 2;

// Bit values of VS_DISABLE_IMAGEPROCESS.
constexpr long kDisableGamma = 1;
// The bits are tested separately, so a setting of 3 acts on both gamma and edge emphasis.
constexpr long kDisableEdgeEmphasis = 2;

// Imprinter page values.
constexpr long kImprinterDpi = 96;
constexpr char kCountUpTiming = 3;
constexpr char kResetTiming = 4;

// The scanner's maximum paper length (1/1000 mm) of a long-paper mode.
long max_paper_length(long mode)
{
    // Mode 0 gives 355.6 mm, which is 14 inches, and mode 3 gives 3.048 m. An unknown mode gets
    // the same 1 m as mode 1.
    switch (mode) {
    case 0: return 355600;
    case 1: return 1000000;
    case 2: return 3000000;
    case 3: return 3048000;
    default: return 1000000;
    }
}

// Orientation id of a patch-code orientation setting.
long patch_orientation_id(long v)
{
    // The setting may be a small number or an angle: 3 and 180 both give id 2. Everything else, 0
    // and 1 included, gives id 0.
    switch (v) {
    case 2:
    case 90: return 1;
    case 3:
    case 180: return 2;
    case 4:
    case 270: return 3;
    default: return 0;
    }
}

// Adds half a turn among the four right angles, so 270 becomes 90. Any other value comes back
// unchanged.
long turned_180(long rotation)
{
    switch (rotation) {
    case 0: return 180;
    case 90: return 270;
    case 180: return 0;
    case 270: return 90;
    default: return rotation;
    }
}

// Colour type of the old filter page: 1, 2 or 3, anything else none.
CScanMode::tagCOLOR_TYPE colour_type(long v) { return static_cast<CScanMode::tagCOLOR_TYPE>(v >= 1 && v <= 3 ? v : 0); }

} // namespace

// Sends the option pages first, then checks the vendor page, the position and resolution, and the
// mode page, and only then reads, fills and writes the two windows. A failed check therefore
// returns with the option pages already sent but no window written. The flatbed argument goes by
// reference down to choose_flatbed(), so the caller sees the choice made there.
long CVS::to_scanner(bool& flatbed, SCAN_STATE_ID state)
{
    WriteLog("CVS::to_scanner() start");
    show_settings();
    CSettings* settings = m_driver->settings();
    // fill_window() uses the settings without a test of its own and relies on this one.
    if (settings == nullptr) {
        WriteErrorLog("ERROR:%d %s", __LINE__, kFile);
        return VS2_INITERROR;
    }
    const long mud = settings->mud();
    long margin = 0;
    const long margin_mm = value(VS_MARGIN_VALUE);
    // A margin outside -10 to 10 mm is dropped, not clamped: 12 leaves margin at 0 and the windows
    // take the plain path in fill_window(). A negative margin is allowed and shrinks the window.
    if (value(VS_MARGIN) != 0 && margin_mm >= -kMarginLimitMm && margin_mm <= kMarginLimitMm) {
        WriteLog("add margin %ld mm", margin_mm);
        // Converts millimetres to window units, multiplying before dividing to keep precision.
        // With a mud of 1200 and 3 mm this is 1200 * 10 * 3 / 254 = 141.
        margin = mud * 10 * margin_mm / kTenthMmPerInch;
        WriteLog("marign %ld pixel of %ld dpi", margin, mud);
    }
    // The colour depth goes into the settings before any page is sent, because the commands of
    // scan_options() run through the same driver and its settings.
    settings->spp_from_application(value(VS_SPP));
    settings->bps_from_application(value(VS_BPS));

    long r = scan_options(flatbed, state);
    if (r != 0) {
        WriteLog("scan_options() error %ld", r);
        return r;
    }

    // No window is built from a vendor page that did not come whole, makes
    // no sense or was not confirmed: the scanner would refuse it only once
    // the sheet is fed, or scan the wrong part of it.
    CInquiryCmd vpd;
    ReadReport report;
    if (!read_vendor_page(vpd, &report)) {
        WriteErrorLog("ERROR:%d %s", __LINE__, kFile);
        vendor_page::tell_unconfirmed(report, kUnstartedAdvice);
        return VS2_DEVICE_NOT_FOUND;
    }
    // A resolution of 0 or less has no window; it fails like a negative
    // position instead of dividing by it.
    if (value(VS_XPOS) < 0 || value(VS_DPI) <= 0) {
        WriteErrorLog("ERROR:%d %s", __LINE__, kFile);
        return VS2_HARDERROR;
    }

    // Nor from a mode page whose unit makes no sense.
    CMode mode;
    if (!read_mode_page(mode, &report)) {
        WriteErrorLog("ERROR:%d %s", __LINE__, kFile);
        mode_page::tell_unconfirmed(mode, report, kUnstartedAdvice);
        return VS2_DEVICE_NOT_FOUND;
    }
    CWindow front;
    // The identifier has to be set before the read, since it tells the two sides apart. Reading
    // first also means that fields which fill_window() and send_window() do not touch go back as
    // they were read.
    front.window_identifier(0);
    m_driver->CommandRead(front);
    CWindow back;
    back.window_identifier(1);
    m_driver->CommandRead(back);
    // Rescales the largest window from the page's basic resolution to window units: with a unit of
    // 1200, a width of 5100 at 600 dpi gives 1200 * 5100 / 600 = 10200.
    const long maxw = mode.mud() * vpd.window_width() / vpd.basic_xdpi();
    const long maxl = mode.mud() * vpd.window_length() / vpd.basic_ydpi();

    fill_window(front, margin, maxw, maxl);
    fill_window(back, margin, maxw, maxl);
    // Both windows were filled from the same VS_ROTATION, so the back is turned relative to the
    // front: a front at 90 puts the back at 270. This must follow fill_window(), which would
    // overwrite the rotation.
    if (value(VS_BACKSIDE_180ROTATION) != 0) {
        WriteLog("backside 180");
        back.rotation(turned_180(front.rotation()));
        WriteLog("back window.rotation(%d)", static_cast<int>(back.rotation()));
    }
    send_window(front, VS_WINDOW_FRONT);
    send_window(back, VS_WINDOW_BACK);
    WriteLog("CVS::to_scanner() end");
    return VS2_OK;
}

// Sets everything the two sides have in common; send_window() adds what differs. The margin and
// both maxima are in window units, while the VS position and size are in pixels at VS_DPI. VS_DPI
// must be above 0, as to_scanner() has checked, because it is a divisor here.
void CVS::fill_window(CWindow& w, long margin, long maxw, long maxl)
{
    const long mud = m_driver->settings()->mud();
    const long dpi = value(VS_DPI);
    // Pixels to window units, rounded toward zero: 2550 pixels at 300 dpi with a mud of 1200
    // become 2550 * 1200 / 300 = 10200.
    auto p2w = [mud, dpi](long v) { return v * mud / dpi; };

    // Automatic size needs the whole scan area, so the requested position and size and the margin
    // are all ignored.
    if (value(VS_AUTOSIZE) != 0) {
        w.xoffset(0);
        w.yoffset(0);
        w.width(maxw);
        w.length(maxl);
    } else if (margin != 0) {
        // The margin moves the start back by its width and adds twice that to the size, so it
        // applies on both edges. With a margin of 141 and a position of 0, the x offset is held at
        // 0 while the y offset becomes -141, and a width of 10200 grows to 10482 unless maxw is
        // smaller.
        w.xoffset(std::max(0L, p2w(value(VS_XPOS)) - margin));
        w.yoffset(p2w(value(VS_YPOS)) - margin);
        w.width(std::min(maxw, 2 * margin + p2w(value(VS_WIDTH))));
        long length = 2 * margin + p2w(value(VS_LENGTH));
        // Only a shrinking margin is held to maxl; a positive one may make the window longer than
        // that.
        w.length(margin < 0 ? std::min(maxl, length) : length);
    } else {
        w.xoffset(p2w(value(VS_XPOS)));
        w.yoffset(p2w(value(VS_YPOS)));
        w.width(p2w(value(VS_WIDTH)));
        w.length(p2w(value(VS_LENGTH)));
    }
    w.dpi(static_cast<short>(dpi));
    w.spp(static_cast<char>(value(VS_SPP)));
    w.bps(static_cast<char>(value(VS_BPS)));
    w.rotation(value(VS_ROTATION));
    // Reads back the depth set just above, so the bps setter has to come first. Compression is
    // requested only for 8 bits per sample; a 1-bit window gets type 0 even with VS_COMP set.
    w.compression_type(value(VS_COMP) != 0 && w.bps() == 8 ? kJpeg : 0);
    w.compression_argument(value(VS_JPEGQUALITY));

    // The window was read from the scanner and may still carry these flags from an earlier scan,
    // so they are cleared before the current parameters set them.
    w.error_diffusion(false);
    w.vardex(false);
    w.through_grc(false);
    if (w.spp() == 1 && w.bps() == 1) {
        // Applies to 1-bit single-channel images only. VS_VARDEX takes precedence: with both
        // parameters set, VS_DITHER has no effect.
        if (value(VS_VARDEX) != 0) {
            w.vardex(true);
            w.through_grc(true);
        } else if (value(VS_DITHER) != 0) {
            w.error_diffusion(true);
        }
    }
    // Only the value 1 selects high speed, whereas the scan parameter page turns moire reduction
    // on for any value above 0.
    w.high_speed(value(VS_MOIRE_REDUCTION) == 1);
    // Comes after the block above because that block clears the flag; here it is set for every
    // colour depth.
    if ((value(VS_DISABLE_IMAGEPROCESS) & kDisableGamma) != 0)
        w.through_grc(true);
}

// Adds the brightness, threshold and contrast of one side and writes the window. The index picks
// the per-side value map, so it has to match the window identifier set in to_scanner().
void CVS::send_window(CWindow& w, long index)
{
    const long brightness = getmulti(VS_BRIGHTNESS, index);
    w.brightness(brightness);
    // The threshold is the low byte of the brightness, so one parameter drives both.
    w.threshold(static_cast<char>(brightness & 0xFF));
    // Spreads settings 1 to 7 over the byte range: 4 gives 3 * 255 / 6 = 127 and 7 gives 255.
    // Setting 1 gives 0, and an unset 0 gives -42; both are raised to 1 below.
    const long contrast = (getmulti(VS_CONTRAST, index) - 1) * kByteMax / kContrastSteps;
    w.contrast(std::max(1L, contrast));
    m_driver->CommandWrite(w);
}

long CVS::scan_options(bool& flatbed, SCAN_STATE_ID state)
{
    const long orientation = patch_orientation_id(value(VS_PATCHORIENT));
    // The paper source is settled first because both command sets write it into their platen
    // field.
    choose_flatbed(flatbed);
    if (m_driver->cmdversion() != 0)
        scan_options_new(flatbed, state, orientation);
    else
        scan_options_old(flatbed, orientation);
    return VS2_OK;
}

bool CVS::read_vendor_page(CInquiryCmd& vpd, ReadReport* report)
{
    // The flag turns the plain inquiry into the vendor page request, so it is set before the reply
    // is described from the command.
    vpd.evpd(true);
    CSettings* settings = m_driver->settings();
    return read_page(vendor_page::confirmed_reply(vpd),
                     settings != nullptr ? settings->confirmed_vendor_page() : nullptr, report);
}

bool CVS::read_mode_page(CMode& mode, ReadReport* report)
{
    CSettings* settings = m_driver->settings();
    return read_page(mode_page::confirmed_reply(mode), settings != nullptr ? settings->confirmed_mode_page() : nullptr,
                     report);
}

// Shared by the vendor and mode page reads. The lambda does one read through the driver and
// reduces its result to 0 or kNoAnswer; read_confirmed() uses it together with the values kept in
// the settings, which may be null, and decides whether the page counts.
bool CVS::read_page(const ConfirmedReply& page, const KeptValues* confirmed, ReadReport* report)
{
    const ReadOnce read = [this, &page](unsigned long* missing) {
        const int r = m_driver->exec_read(page.reply, missing);
        // Dumped whether or not the read succeeded, so the log also shows a reply that is then
        // refused.
        CCommand::exec_dump2(page.reply.cdb(), page.reply.cdb_length(), page.reply.data(), page.reply.data_length());
        return r == 0 ? 0 : kNoAnswer;
    };
    return read_confirmed(page, confirmed, read, report) == 0;
}

// Decides in three steps: a scanner name starting with "Tabex" means flatbed, a scanner without a
// flatbed means feeder, and otherwise VS_DOCUMENTPLACE decides. The argument is the result.
void CVS::choose_flatbed(bool& flatbed)
{
    CInquiryCmd inquiry;
    m_driver->CommandRead(inquiry);
    // The extra zeroed byte ends the string even when the name takes up all kNameSize characters.
    char name[CInquiryCmd::kNameSize + 1] = {};
    inquiry.scanner_name(name);
    WriteLog("scanner name is %s", name);
    if (std::strncmp(name, "Tabex", 5) == 0) {
        WriteLog("VS is for flatbed scanner.");
        flatbed = true;
        return;
    }
    // A vendor page that does not make sense says nothing of a flatbed:
    // the feeder scans, and the window's own read of the page decides
    // whether the scan starts at all.
    CInquiryCmd vpd;
    if (!read_vendor_page(vpd) || !vpd.has_flatbed()) {
        flatbed = false;
        return;
    }
    switch (value(VS_DOCUMENTPLACE)) {
    case kPlaceFlatbed:
        WriteLog("documentplace is flatbed");
        flatbed = true;
        break;
    case kPlaceFeeder:
        WriteLog("documentplace is feeder");
        flatbed = false;
        break;
    case kPlaceAutomatic: {
        WriteLog("documentplace is automatic");
        CObjectPositionCmd paper(CObjectPositionCmd::POSITION_MEDIUM);
        // Asks the feeder to position a sheet. Any result other than 0 selects the flatbed, not
        // only an empty feeder.
        if (m_driver->CommandNone(paper) == 0) {
            WriteLog("feeder scan");
            flatbed = false;
        } else {
            WriteLog("flatbed scan");
            flatbed = true;
        }
        break;
    }
    // An unknown place leaves the caller's value as it came in.
    default: break;
    }
}

// Reads each page before changing it, so that fields without a VS parameter keep the scanner's
// current values, then writes the pages back one by one.
void CVS::scan_options_new(bool flatbed, SCAN_STATE_ID state, long orientation)
{
    typedef CScanParam P;
    P both(P::PAGE_SCAN_BOTH, 0);
    P bothr(P::PAGE_SCAN_BOTH_RESCAN, 0);
    P sep_front(P::PAGE_SCAN_SEPARATE, P::ID_FRONT);
    P sepr_front(P::PAGE_SCAN_SEPARATE_RESCAN, P::ID_FRONT);
    P original_front(P::PAGE_ORIGINAL_SCAN_SEPARATE, P::ID_FRONT);
    P sep_back(P::PAGE_SCAN_SEPARATE, P::ID_BACK);
    P sepr_back(P::PAGE_SCAN_SEPARATE_RESCAN, P::ID_BACK);
    P original_back(P::PAGE_ORIGINAL_SCAN_SEPARATE, P::ID_BACK);
    P option(P::PAGE_OPTION, 0);
    CStreamCmd user(CStreamCmd::TYPE_INFORMATION, CStreamCmd::ID_USER_DATA);
    for (CCommand* page : std::initializer_list<CCommand*>{&both, &bothr, &sep_front, &sepr_front, &original_front,
                                                           &sep_back, &sepr_back, &original_back, &option, &user})
        m_driver->CommandRead(*page);

    P dfd(P::PAGE_DFD_AREA, 0);
    m_driver->CommandRead(dfd);
    const long starty = value(VS_DISABLE_DFD_STARTY);
    const long endy = value(VS_DISABLE_DFD_ENDY);
    // The area is valid only when it starts before it ends; otherwise both ends are zeroed. A
    // start of 50 with an end of 20 is sent as 0 and 0, and so is an equal pair.
    dfd.disable_dfd_starty(starty < endy ? starty : 0);
    dfd.disable_dfd_endy(starty < endy ? endy : 0);
    m_driver->CommandWrite(dfd);

    if (flatbed) {
        both.batch(false);
        both.platen(true);
    } else {
        // A prescan never runs as a batch, whatever VS_SCANAHEAD says. The document limit is then
        // left as read.
        if (state == SCAN_STATE_PRESCAN) {
            both.batch(false);
        } else {
            both.batch(value(VS_SCANAHEAD) != 0);
            // Without scan-ahead the limit is one document; with it the field is 0.
            both.maximum_number_of_documents_in_batch_mode(value(VS_SCANAHEAD) == 0 ? 1 : 0);
        }
        both.platen(false);
    }
    both.nsf(value(VS_BYPASS_MODE) != 0);
    const bool thin = value(VS_THINPAPER_MODE) != 0;
    both.thinpaper(thin);
    // Thin and thick paper exclude each other, and thin wins when both parameters are set.
    both.thickpaper(!thin && value(VS_THICKPAPER_MODE) != 0);
    both.folio(value(VS_FOLIO) != 0);
    m_driver->CommandWrite(both);

    bothr.autosize(value(VS_AUTOSIZE) != 0 ? 2 : 0);
    bothr.deskew(value(VS_DESKEW) != 0);
    bothr.deskew_option(static_cast<char>(value(VS_DESKEW_OPTION_CONTENTS)));
    bothr.auto_rotation(value(VS_AUTO_ROTATION) != 0);
    bothr.auto_resolution(static_cast<char>(value(VS_AUTO_RESOLUTION)));
    bothr.carrier_sheet(value(VS_CARRIER_SHEET));
    m_driver->CommandWrite(bothr);

    option.skip_blank_page(value(VS_SKIPBLANKPAGE) != 0);
    option.detect_blank_page(value(VS_DETECT_BLANKPAGE) != 0);
    option.blank_page_param(value(VS_BLANKPAGE_PARAM));
    option.patch(value(VS_PATCHCODE) != 0);
    // With patch codes off, the orientation on the page stays as it was read.
    if (value(VS_PATCHCODE) != 0)
        option.patch_orientation(orientation);
    option.double_feed_detection_length(value(VS_DOUBLEFEEDDETECTION_LENGTH) != 0);
    option.double_feed_detection_ultrasonic(value(VS_DOUBLEFEEDDETECTION_ULTRASONIC) != 0);
    option.error_recovery_ex(value(VS_RAPID_RECOVERY) != 0);
    option.dfd_retry(value(VS_RETRY_PICKUP));
    m_driver->CommandWrite(option);

    user.maximum_paper_length(max_paper_length(value(VS_LONGPAPER_MODE)));
    m_driver->CommandWrite(user);

    // Binds the three pages of each side to its window index, so that one loop body serves front
    // and back. The members are references: the loops change the page objects read above, not
    // copies.
    struct Side {
        P& sepr;
        P& sep;
        P& original;
        long index;
    } sides[] = {{sepr_front, sep_front, original_front, VS_WINDOW_FRONT},
                 {sepr_back, sep_back, original_back, VS_WINDOW_BACK}};
    const bool edge = (value(VS_DISABLE_IMAGEPROCESS) & kDisableEdgeEmphasis) == 0;
    for (Side& side : sides) {
        P& p = side.sepr;
        // Drop-out and emphasis colour come from the per-side maps; the rest of this page uses the
        // common values and is the same on both sides.
        p.drop_out(static_cast<char>(getmulti(VS_DROPOUT, side.index)));
        p.emphasis(static_cast<char>(getmulti(VS_COLOREMPHASIS, side.index)));
        p.erase_bleedthrough(static_cast<char>(value(VS_ERASE_BLEEDTHROUGH)));
        p.erase_bleedthrough_level(static_cast<char>(value(VS_ERASE_BLEEDTHROUGH_LEVEL)));
        p.edgeemphasis(edge);
        p.intensity_of_edgeemphasis(value(VS_EDGE_EMPHASIS));
        // One parameter switches both the white and the black dot erasure.
        p.white_dot_erasure(value(VS_DOT_ERASURE) != 0);
        p.black_dot_erasure(value(VS_DOT_ERASURE) != 0);
        p.notch_erasure(value(VS_NOTCH_ERASURE) != 0);
        p.background_color_equalization(value(VS_BACKGROUND_COLOR_EQUALIZATION) != 0);
        p.moire_reduction(value(VS_MOIRE_REDUCTION) > 0);
        p.shadow_erasure(value(VS_SHADOW_ERASURE) != 0);
        // Only a prescan resets the gamma mode; a scan sends back the mode that was read.
        if (state == SCAN_STATE_PRESCAN)
            p.gamma_mode(0);
        m_driver->CommandWrite(p);
    }
    for (Side& side : sides) {
        P& p = side.sep;
        p.autocolor(static_cast<char>(value(VS_AUTO_COLORMODE)));
        p.autocolor_type(static_cast<char>(value(VS_AUTO_COLORMODE_TYPE)));
        p.autocolor_binary_type(static_cast<char>(value(VS_AUTO_COLORMODE_BINARY_TYPE)));
        p.sensitivity_of_colorbinary(static_cast<char>(value(VS_AUTO_COLORMODE_SATURATION_OF_COLOR)));
        p.intensity_of_colorbinary(static_cast<char>(value(VS_AUTO_COLORMODE_PROPORTION_OF_COLOR)));
        p.sensitivity_of_colorgray(static_cast<char>(value(VS_AUTO_COLORMODE_SATURATION_OF_GRAY)));
        p.intensity_of_colorgray(static_cast<char>(value(VS_AUTO_COLORMODE_PROPORTION_OF_GRAY)));
        m_driver->CommandWrite(p);
        side.original.ftf(value(VS_THICKING_LINE));
        m_driver->CommandWrite(side.original);
    }
}

// The counterpart of scan_options_new() for command version 0, with the same read, change and
// write pattern on the scan mode pages. It takes no scan state, so the values do not depend on
// whether this is a prescan.
void CVS::scan_options_old(bool flatbed, long orientation)
{
    typedef CScanMode M;
    M option(M::PAGE_OPTION_MODE);
    M filter(M::PAGE_FILTER_MODE);
    M filter2(M::PAGE_FILTER_MODE2);
    M scan(M::PAGE_SCAN_MODE);
    M micr(M::PAGE_MICR_MODE);
    M ocr(M::PAGE_OCR_MODE);
    for (M* page : {&option, &filter, &filter2, &scan, &micr, &ocr})
        m_driver->CommandRead(*page);

    scan.autosize(value(VS_AUTOSIZE) != 0);
    scan.duplex(value(VS_SIDE) != 0);
    scan.batch(value(VS_SCANAHEAD) != 0);
    scan.feeding_direction(value(VS_UPSIDEDOWN_FEEDING) > 0);
    scan.platen(flatbed);
    // The condition groups as (deskew or autosize) ? 1 : 0, so either parameter alone gives 1.
    scan.autosize_option(value(VS_DESKEW) != 0 || value(VS_AUTOSIZE) != 0 ? 1 : 0);
    // Zero and negative limits are all sent as 0.
    scan.maxdocument(value(VS_MAXDOCUMENT) < 1 ? 0 : value(VS_MAXDOCUMENT));
    scan.skip_blank_page(value(VS_SKIPBLANKPAGE) > 0);
    m_driver->CommandWrite(scan);

    option.deskew(value(VS_DESKEW) != 0);
    option.deskew_option(static_cast<char>(value(VS_DESKEW_OPTION_CONTENTS)));
    option.micr(value(VS_MICR) != 0);
    option.imprinter(value(VS_IMPRINTER) != 0);
    option.dfd_length(value(VS_DOUBLEFEEDDETECTION_LENGTH) > 0);
    option.dfd_uss(value(VS_DOUBLEFEEDDETECTION_ULTRASONIC) > 0);
    m_driver->CommandWrite(option);

    // Per-side values pass through colour_type(), so a setting of 5, for example, is sent as 0
    // instead of reaching the page.
    filter.drop_out(M::SIDE_FRONT, colour_type(getmulti(VS_DROPOUT, VS_WINDOW_FRONT)));
    filter.drop_out(M::SIDE_BACK, colour_type(getmulti(VS_DROPOUT, VS_WINDOW_BACK)));
    filter.emphasis(M::SIDE_FRONT, colour_type(getmulti(VS_COLOREMPHASIS, VS_WINDOW_FRONT)));
    filter.emphasis(M::SIDE_BACK, colour_type(getmulti(VS_COLOREMPHASIS, VS_WINDOW_BACK)));
    filter.edgeemphasis((value(VS_DISABLE_IMAGEPROCESS) & kDisableEdgeEmphasis) == 0);
    filter.intensity_of_edgeemphasis(value(VS_EDGE_EMPHASIS));
    filter.notch_erasure(value(VS_NOTCH_ERASURE) != 0);
    filter.dot_erasure(value(VS_DOT_ERASURE) != 0);
    m_driver->CommandWrite(filter);

    filter2.autocolor(static_cast<char>(value(VS_AUTO_COLORMODE)));
    filter2.autocolor_type(static_cast<char>(value(VS_AUTO_COLORMODE_TYPE)));
    filter2.autocolor_binary_type(static_cast<char>(value(VS_AUTO_COLORMODE_BINARY_TYPE)));
    filter2.sensitivity_of_colorbinary(static_cast<char>(value(VS_AUTO_COLORMODE_SATURATION_OF_COLOR)));
    filter2.intensity_of_colorbinary(static_cast<char>(value(VS_AUTO_COLORMODE_PROPORTION_OF_COLOR)));
    filter2.sensitivity_of_colorgray(static_cast<char>(value(VS_AUTO_COLORMODE_SATURATION_OF_GRAY)));
    filter2.intensity_of_colorgray(static_cast<char>(value(VS_AUTO_COLORMODE_PROPORTION_OF_GRAY)));
    filter2.patch(value(VS_PATCHCODE) != 0);
    if (value(VS_PATCHCODE) != 0)
        filter2.patch_orientation(orientation);
    filter2.auto_rotation(value(VS_AUTO_ROTATION) != 0);
    filter2.erase_bleedthrough(static_cast<char>(value(VS_ERASE_BLEEDTHROUGH)));
    filter2.erase_bleedthrough_level(static_cast<char>(value(VS_ERASE_BLEEDTHROUGH_LEVEL)));
    filter2.background_color_equalization(value(VS_BACKGROUND_COLOR_EQUALIZATION) != 0);
    filter2.ftf(value(VS_THICKING_LINE));
    m_driver->CommandWrite(filter2);

    // The imprinter page goes out only on this path, and after the option page that switches the
    // imprinter on.
    if (value(VS_IMPRINTER) != 0)
        send_imprinter();

    ocr.ocr(value(VS_OCR) != 0);
    m_driver->CommandWrite(ocr);
}

// Sends the imprint page when the string differs from m_imprint_old or when a send is forced, and
// otherwise leaves the scanner's page alone.
void CVS::send_imprinter()
{
    if (m_force_imprint) {
        // The force flag works once: it is cleared as it is used, and the next call compares the
        // strings again.
        m_force_imprint = false;
        WriteLog("force");
    } else if (m_imprint == m_imprint_old) {
        WriteLog("skip to send imprint param");
        WriteLog("cur:%s old:%s", m_imprint.c_str(), m_imprint_old.c_str());
        return;
    }
    CImprintParam imprinter;
    m_driver->CommandRead(imprinter);
    const char* counter = text_value(VS_IMPCRVS1);
    const char* increment = text_value(VS_IMPCUPAS1);
    WriteLog("imp string(driver) is %s", m_imprint.c_str());
    WriteLog("initial counter value is %s", counter);
    WriteLog("increment value is %s", increment);
    char converted[kTextSize] = {};
    // The initial counter value is worked into the converted string, while the increment is sent
    // separately as the count-up amount below.
    convert_impstring_for_scanner(converted, sizeof converted, m_imprint.c_str(), counter);
    imprinter.string(converted);
    WriteLog("imp.string(scanner) is %s", converted);
    imprinter.fontsize(value(VS_IMPFONT) != 0 ? 1 : 0);
    imprinter.startpoint(value(VS_IMPYPOSFROM) != 0 ? 1 : 0);
    imprinter.layer_enable(true);
    imprinter.xdpi(kImprinterDpi);
    imprinter.ydpi(kImprinterDpi);
    imprinter.xoffset(0);
    imprinter.yoffset(value(VS_IMPYPOS));
    imprinter.countup_timing1(kCountUpTiming);
    imprinter.countup_amount1(increment);
    imprinter.reset_timing1(kResetTiming);
    m_driver->CommandWrite(imprinter);
}
