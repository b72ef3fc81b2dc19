// The VS parameters read live from the scanner or the running job, and the
// ones whose set acts at once (counters, reduction ratio, convey).  Each
// query sends its commands through the driver core's dispatch, so that a
// registered procedure answers where one exists.  A failed command leaves
// its error held and the query answers what the command object holds:
// zeroed numbers, an empty text.
#include <cmath>
#include <cstring>

#include "Log.h"
#include "vs/Command/InquiryCmd.h"
#include "vs/Command/VendorPage.h"
#include "vs/Command/ObjectPositionCmd.h"
#include "vs/Command/RunSubsidiaryCmd.h"
#include "vs/Command/ServiceCmd.h"
#include "vs/Command/StreamCmd.h"
#include "vs/Driver/QorDriver.h"
#include "vs/QorVSLinuxClass/VS.h"
#include "vs/QorVSLinuxClass/VSError.h"

namespace {

constexpr long kInfo = CStreamCmd::TYPE_INFORMATION;
constexpr long kBasePercent = 100;
constexpr long kScalingUnit = 32768; // vertical scaling of 100 percent
constexpr long kScalingMax = 0xFFFF;
constexpr long kSizeDpi = 600; // resolution of the largest-size queries

// The vertical scaling the scanner takes for an adjustment in tenths of a
// percent (0 gives 32768), kept within the 16-bit field.
long vsFromTagToScanner(long v)
{
    WriteLog("vsFromTagToScanner(%ld) start", v);
    // An adjustment of 5 means 100.5 percent: 100.5 * 32768 / 100 = 32931.84, which floor turns
    // into 32931. An adjustment of -5 gives 32604.
    float scaled = (static_cast<float>(v) / 10.0f + static_cast<float>(kBasePercent)) *
                   static_cast<float>(kScalingUnit) / static_cast<float>(kBasePercent);
    long r = static_cast<long>(std::floor(scaled));
    if (r < 0)
        r = 0;
    // The limit is reached at 1000, or 200 percent: the product is 65536, one more than 16 bits
    // hold, and becomes 65535.
    if (r > kScalingMax)
        r = kScalingMax;
    WriteLog("vsFromTagToScanner() end 0x%lx", r);
    return r;
}

// Inverse of vsFromTagToScanner. That one rounds down, so this one rounds up to get the same tenth
// back: 32931 is 100.4974 percent, 4.974 tenths above 100, and ceil gives 5. A field of 0 comes
// out as -1000.
long vsFromScannerToTag(long v)
{
    WriteLog("vsFromScannerToTag(0x%lx) start", v);
    float percent = static_cast<float>(v) * static_cast<float>(kBasePercent) / static_cast<float>(kScalingUnit);
    long r = static_cast<long>(std::ceil((percent - static_cast<float>(kBasePercent)) * 10.0f));
    WriteLog("vsFromScannerToTag() return %ld", r);
    return r;
}

// The scanner reports the rotation as a number of quarter turns; a value outside 1 to 3 counts as
// not rotated.
long rotation_degrees(long id)
{
    switch (id) {
    case 1: return 90;
    case 2: return 180;
    case 3: return 270;
    default: return 0;
    }
}

} // namespace

// Tells do_get through handled whether the answer is live. When it is false the returned 0 means
// nothing and do_get reads the stored value instead.
long CVS::live_get(long id, bool& handled)
{
    // Without a driver core (only while init runs) nothing is live.
    handled = m_driver != nullptr;
    if (!handled)
        return 0;
    switch (id) {
    case VS_ROLLER_COUNTER: return get_rollercounter();
    case VS_PAGELOADED: return get_pageloaded();
    case VS_PAPERCOUNT:
    case VS_SKIPPEDPAPERCOUNT:
    case VS_LASTPAGE_STATUS: return get_batch_information(id);
    case VS_BLANKPAGE_DETECTED:
    case VS_LASTPAGE_SIDE:
    case VS_BLANKPAGE_DETECTED_BACK:
    case VS_ANGLE_OF_ROTATION: return get_image_information(id);
    case VS_TOTAL_PAGECOUNTER: return get_total_counter();
    case VS_REDUCTION_RATIO_ADJUSTMENT: return get_reduction_ratio_adjustment();
    case VS_SERIAL_NUMBER: return get_serial_number();
    case VS_FIRMVERSION: return get_firm_version(0);
    case VS_SUBFIRMVERSION: return get_firm_version(1);
    case VS_SCANNER_STATUS: return get_scanner_status();
    case VS_MICRDATA: return get_micr_text();
    case VS_PATCHCODE_TYPE: return get_patchcode_type();
    case VS_SCANNER_NAME: return get_scanner_name();
    case VS_MAX_WIDTH_600DPI: return get_max_size(true);
    case VS_MAX_LENGTH_600DPI: return get_max_size(false);
    case VS_SCANNER_BUTTON: return get_button();
    }
    // handled was set to true above for the cases that return directly, so it has to be taken back
    // for an id that is not live.
    handled = false;
    return 0;
}

long CVS::get_rollercounter()
{
    WriteLog("CVS::get_rollercounter() start");
    CStreamCmd service(kInfo, CStreamCmd::ID_SERVICE_DATA);
    m_driver->CommandRead(service);
    // The scanner keeps no roller count of its own here; it is the distance of the total from the
    // mark in part1. A total of 5000 with a mark of 4800 gives 200.
    long r = service.paper_counter() - service.part1_counter();
    WriteLog("CVS::get_rollercounter() end");
    return r;
}

// Answers a VS code and not a truth value: VS2_OK, which is 0, when the position command succeeds,
// otherwise the code of the sense.
long CVS::get_pageloaded()
{
    WriteLog("CVS::get_pageloaded() start");
    CObjectPositionCmd position(CObjectPositionCmd::POSITION_MEDIUM);
    if (m_driver->CommandNone(position) == 0) {
        WriteLog("CVS::get_pageloaded() end");
        return VS2_OK;
    }
    // With false the sense is not put back as the held error, since a failure here is the answer
    // to the query.
    long code = sense_code(false);
    WriteLog("CVS::get_pageloaded() end %ld", code);
    return code;
}

long CVS::get_scanner_status()
{
    WriteLog("[VS]VS_SCANNER_STATUS start");
    CObjectPositionCmd position(CObjectPositionCmd::POSITION_MEDIUM);
    long code = m_driver->CommandRead(position) == 0 ? VS2_OK : sense_code(false);
    WriteLog("[VS]VS_SCANNER_STATUS::get(%ld) end", code);
    return code;
}

// Each call reads the batch block afresh and picks one field by id. do_abort() depends on the
// VS_LASTPAGE_STATUS branch for its eject decision.
long CVS::get_batch_information(long id)
{
    const char* name = id == VS_SKIPPEDPAPERCOUNT ? "VS_SKIPPED_PAPER_COUNT"
                       : id == VS_PAPERCOUNT      ? "VS_PAPERCOUNT"
                                                  : "VS_LASTPAGE_STATUS";
    WriteLog("[VS]%s::get() start", name);
    CStreamCmd batch(kInfo, CStreamCmd::ID_BATCH_INFORMATION);
    m_driver->CommandRead(batch);
    long r = id == VS_SKIPPEDPAPERCOUNT ? batch.skipped_paper_counter()
             : id == VS_PAPERCOUNT      ? batch.paper_counter2()
                                        : static_cast<long>(batch.status_is());
    WriteLog("[VS]%s::get() end %ld", name, r);
    return r;
}

long CVS::get_image_information(long id)
{
    const char* name = id == VS_BLANKPAGE_DETECTED        ? "VS_BLANKPAGE_DETECTED"
                       : id == VS_BLANKPAGE_DETECTED_BACK ? "VS_BLANKPAGE_DETECTED_BACK"
                       : id == VS_LASTPAGE_SIDE           ? "VS_LASTPAGE_SIDE"
                                                          : "VS_ANGLE_OF_ROTATION";
    WriteLog("[VS]%s::get() start", name);
    CStreamCmd info(kInfo, CStreamCmd::ID_IMAGE_INFORMATION);
    m_driver->CommandRead(info);
    long r = 0;
    switch (id) {
    case VS_BLANKPAGE_DETECTED: r = info.image_is_blankpage_front() ? 1 : 0; break;
    case VS_BLANKPAGE_DETECTED_BACK: r = info.image_is_blankpage_back() ? 1 : 0; break;
    case VS_LASTPAGE_SIDE: r = info.image_is(); break;
    // live_get sends four ids here, so the default is VS_ANGLE_OF_ROTATION.
    default: r = rotation_degrees(info.angle_of_rotation_is()); break;
    }
    WriteLog("[VS]%s::get() end %ld", name, r);
    return r;
}

long CVS::get_total_counter()
{
    WriteLog("[VS]VS_TOTAL_PAGECOUNTER::get() start");
    CStreamCmd service(kInfo, CStreamCmd::ID_SERVICE_DATA);
    m_driver->CommandRead(service);
    long r = service.paper_counter();
    WriteLog("[VS]VS_TOTAL_PAGECOUNTER::get(%ld) end", r);
    return r;
}

long CVS::get_reduction_ratio_adjustment()
{
    WriteLog("[VS]VS_REDUCTION_RATIO_ADJUSTMENT::get() start");
    CStreamCmd user(kInfo, CStreamCmd::ID_USER_DATA);
    m_driver->CommandRead(user);
    long r = vsFromScannerToTag(user.vertical_scaling());
    WriteLog("[VS]VS_REDUCTION_RATIO_ADJUSTMENT::get() end %ld", r);
    return r;
}

long CVS::get_serial_number()
{
    WriteLog("[VS]VS_SERIAL_NUMBER::get() start");
    CStreamCmd service(kInfo, CStreamCmd::ID_SERVICE_DATA);
    m_driver->CommandRead(service);
    // Serial number, firmware version and scanner name share m_text, so the next of these queries
    // overwrites the text and a caller has to copy it first. Clearing it also supplies the end of
    // the string, which the fixed-size memcpy below does not add; kNameSize must therefore stay
    // below kTextSize.
    std::memset(m_text, 0, sizeof m_text);
    const char* serial = service.serial_number();
    if (serial != nullptr)
        std::memcpy(m_text, serial, CInquiryCmd::kNameSize);
    WriteLog("[VS]VS_SERIAL_NUMBER::get() end %s", m_text);
    return reinterpret_cast<long>(m_text);
}

long CVS::get_firm_version(long selector)
{
    const char* name = selector == 0 ? "VS_FIRMVERSION" : "VS_SUBFIRMVERSION";
    WriteLog("[VS]%s::get() start", name);
    // The command works on this local block, so the block is declared first and outlives it.
    // Zeroing it keeps stack contents out of the version text when the read fails.
    char block[CServiceCmd::kFirmwareLength] = {};
    CServiceCmd service(CServiceCmd::kFirmwareVersion, selector, block, sizeof block);
    m_driver->CommandRead(service);
    std::memset(m_text, 0, sizeof m_text);
    service.firm_version(m_text);
    WriteLog("[VS]%s::get() end %s", name, m_text);
    return reinterpret_cast<long>(m_text);
}

long CVS::get_scanner_name()
{
    WriteLog("[VS]VS_SCANNER_NAME::get() start");
    CInquiryCmd inquiry;
    m_driver->CommandRead(inquiry);
    std::memset(m_text, 0, sizeof m_text);
    inquiry.scanner_name(m_text);
    WriteLog("[VS]VS_SCANNER_NAME::get() end %s", m_text);
    return reinterpret_cast<long>(m_text);
}

long CVS::get_micr_text()
{
    WriteLog("[VS]VS_MICRDATA::get() start");
    CStreamCmd micr(kInfo, CStreamCmd::ID_MICR_DATA);
    // The trailing () zeroes the block, so bytes the scanner does not fill read as the end of the
    // text.
    unsigned char* block = new unsigned char[kMicrSize]();
    micr.attach_buffer(block, kMicrSize);
    m_driver->CommandRead(micr);
    // The scanner's text need not end inside the block.
    const char* text = reinterpret_cast<const char*>(micr.data());
    // strnlen stops at the end of the block: a text that fills it gives n = 1024, and the copy
    // then takes 1025 bytes with its NUL.
    std::size_t n = text != nullptr ? strnlen(text, kMicrSize) : 0;
    std::unique_ptr<char[]> copy(new char[n + 1]);
    if (n > 0)
        std::memcpy(copy.get(), text, n);
    copy[n] = '\0';
    // The new text replaces the old one only when it is complete, so a failed allocation above
    // leaves the old one in place. The returned pointer holds until the next VS_MICRDATA query or
    // uninit().
    m_micr = std::move(copy);
    WriteLog("[VS]VS_MICRDATA::get() end %s", m_micr.get());
    return reinterpret_cast<long>(m_micr.get());
}

long CVS::get_patchcode_type()
{
    WriteLog("CVS::get_patchcode_type() start");
    CStreamCmd patch(CStreamCmd::TYPE_PATCH_CODE, 0);
    m_driver->CommandRead(patch);
    long r = patch.patchcode_type();
    WriteLog("CVS::get_patchcode_type() end %ld", r);
    return r;
}

long CVS::get_max_size(bool width)
{
    // Read at the open: the driver API keeps the largest size for the
    // session and fails the open on the 0 given for a page that never made
    // sense, so the user is told why here, where it is known.
    CInquiryCmd vpd;
    ReadReport report;
    if (!read_vendor_page(vpd, &report)) {
        vendor_page::tell_unconfirmed(report, kUnopenedAdvice);
        return 0;
    }
    // The window size is counted in the scanner's basic resolution, which can differ between the
    // two axes, so each is converted with its own. Multiplying first keeps the precision of the
    // integer division: 1205 units at 400 dpi give 1205 * 600 / 400 = 1807, whereas 600 / 400
    // taken first would be 1.
    long basic = width ? vpd.basic_xdpi() : vpd.basic_ydpi();
    return (width ? vpd.window_width() : vpd.window_length()) * kSizeDpi / basic;
}

long CVS::get_button()
{
    WriteLog("[VS]VS_SCANNER_BUTTON::get() start");
    CStreamCmd panel(CStreamCmd::TYPE_PANEL, 0);
    m_driver->CommandRead(panel);
    // The start key wins when both keys are reported; 0 means neither.
    long r = panel.start_key() ? 1 : panel.stop_key() ? 2 : 0;
    WriteLog("[VS]VS_SCANNER_BUTTON::get() end : button number is %ld", r);
    return r;
}

void CVS::set_total_counter(long n)
{
    WriteLog("CVS::set_total_counter(%ld) start", n);
    CStreamCmd service(kInfo, CStreamCmd::ID_SERVICE_DATA);
    // The service block also carries the serial number and the part1 mark, so it is read first and
    // written back with one field changed. As the mark stays, the roller count moves with the
    // total: with a mark of 4800, a new total of 6000 makes it 1200.
    m_driver->CommandRead(service);
    service.paper_counter(n);
    m_driver->CommandWrite(service);
    WriteLog("CVS::set_total_counter() end");
}

void CVS::set_rollercounter(long n)
{
    WriteLog("CVS::set_rollercounter(%ld) start", n);
    CStreamCmd service(kInfo, CStreamCmd::ID_SERVICE_DATA);
    m_driver->CommandRead(service);
    // Moves the mark and leaves the total alone: a total of 5000 and n = 200 put it at 4800. An n
    // above the total would make it negative, so it stops at 0 and the roller count then reads as
    // the total.
    long part1 = service.paper_counter() - n;
    service.part1_counter(part1 < 0 ? 0 : part1);
    m_driver->CommandWrite(service);
    WriteLog("CVS::set_rollercounter() end");
}

void CVS::set_reduction_ratio_adjustment(long v)
{
    WriteLog("[VS]VS_REDUCTION_RATIO_ADJUSTMENT::set(%ld) start", v);
    CStreamCmd user(kInfo, CStreamCmd::ID_USER_DATA);
    // Read first so that the other user data goes back as it was; only the vertical scaling
    // changes.
    m_driver->CommandRead(user);
    user.vertical_scaling(vsFromTagToScanner(v));
    m_driver->CommandWrite(user);
    WriteLog("[VS]VS_REDUCTION_RATIO_ADJUSTMENT::set() end");
}

// The value given to set() does not reach this method, so setting the parameter to 0 conveys the
// document too.
void CVS::set_convey_document()
{
    WriteLog("[VS]VS_CONVEY_DOCUMENT::set() start");
    CRunSubsidiaryCmd convey;
    m_driver->CommandWrite(convey);
    WriteLog("[VS]VS_CONVEY_DOCUMENT::set() end");
}
