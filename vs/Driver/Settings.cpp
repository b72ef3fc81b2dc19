/*
 * Keeps the scan settings in two copies, one for the scanner and one for the application, and the
 * gamma tables for each side and colour. init() reads the starting values from the device and
 * derives the application's copy from them. After that, store() files each command by its
 * operation code and page, and gamma() answers gamma reads from the application's window and the
 * stored tables. The page codes and side numbers set on the members are the ones store() uses to
 * find them again.
 */
#include "vs/Driver/Settings.h"

#include <algorithm>
#include <cstring>

#include "IVS.h"
#include "Log.h"
#include "vs/Command/ModePage.h"
#include "vs/Command/OpCode.h"
#include "vs/Command/ReadAgain.h"
#include "vs/Command/SenseCmd.h"
#include "vs/Command/VendorPage.h"
#include "vs/Driver/QorDriver.h"
#include "vs/Scan/IScan.h"

namespace {

// Probe-time reads are repeated at most this many times while the scanner
// reports a power-on reset.
constexpr int kResetTries = 10;
constexpr int kGammaEntries = 256;
// A probe-time read that failed: the scanner's hard error.
constexpr int kReadFailed = VS2_HARDERROR;

// Gamma colour types of a downloaded table.
enum {
    GAMMA_GRAY = 2,
    GAMMA_BLUE = 4,
    GAMMA_GREEN = 8,
    GAMMA_RED = 0x10
};

const char* side_name(CSettings::tagSIDE_TYPE side) { return side != 0 ? "back" : "front"; }

} // namespace

CSettings::CSettings(CQorDriver* parent) : m_parent(parent)
{
    // The identifiers are set before anything is read, because a command must already say which
    // page or side it is for. Index 0 is the front and 1 the back, the same numbers store() takes
    // from incoming commands.
    m_vpd.evpd(true);
    for (int d = 0; d < kDirections; ++d) {
        m_window[d][SIDE_BACK].window_identifier(1);
        for (int s = 0; s < kSides; ++s) {
            auto id = static_cast<unsigned short>(s);
            m_sep[d][s].identification(id);
            m_sepr[d][s].identification(id);
            m_original_sep[d][s].page_code(0xFF);
            m_original_sep[d][s].identification(id);
        }
    }
}

CSettings::~CSettings() = default;

bool CSettings::new_command_set() { return m_parent->cmdversion() != 0; }

// Asks the device itself, not the error held by the driver. It has to follow the failed command
// directly, as a further command may replace the scanner's sense data.
void CSettings::dump_sense()
{
    CSenseCmd sense;
    m_parent->exec_read(sense);
    sense.dump();
}

// Gives 0, kReadFailed or kNoAnswer. With kReadFailed the user has already been told the reason;
// with kNoAnswer only the log has it, and the caller must tell the user. A retry happens only
// after a power-on reset.
int CSettings::read_with_retry(CCommand& c, const char* what, unsigned long* missing)
{
    for (int tries = 1;; ++tries) {
        if (m_parent->exec_read(c, missing) == 0)
            return 0;
        WriteErrorLog("error %d %s", __LINE__, "Driver");
        CSenseCmd sense;
        if (m_parent->exec_read(sense) != 0) {
            TellUser("the scanner did not give its %s, nor its reason: %s", what, kUnopenedAdvice);
            return kReadFailed;
        }
        // All three values must be zero. A zero sense key with a non-zero additional code still
        // counts as an answer and goes on to the checks below.
        if (sense.sense_key() == 0 && sense.additional_sense_code() == 0 &&
            sense.additional_sense_code_qualifier() == 0) {
            // The read failed on its way, and the scanner knows of no fault:
            // no answer came.
            WriteErrorLog("no answer came, and the scanner reports no fault %d %s", __LINE__, "Driver");
            return kNoAnswer;
        }
        if (!sense.is_power_on_reset_error()) {
            sense.dump();
            TellUser("the scanner refused to give its %s, with sense key %X (%02X/%02X): %s", what,
                     static_cast<unsigned>(sense.sense_key()), static_cast<unsigned>(sense.additional_sense_code()),
                     static_cast<unsigned>(sense.additional_sense_code_qualifier()), kUnopenedAdvice);
            return kReadFailed;
        }
        WriteErrorLog("error %d %s", __LINE__, "Driver");
        // tries counts reads already made, so the tenth reset ends the loop and there is no
        // eleventh read.
        if (tries >= kResetTries) {
            TellUser("the scanner still reported a power-on reset at the %dth ask for its %s: %s", tries, what,
                     kUnopenedAdvice);
            return kReadFailed;
        }
    }
}

// Reads a page through read_confirmed, which uses read_with_retry for each ask. confirmed is
// written only on success, so a failed call leaves the caller's values alone.
int CSettings::read_confirmed_page(const ConfirmedReply& page, const char* what, KeptValues& confirmed,
                                   const std::function<void(const ReadReport&)>& tell)
{
    ReadReport report;
    const int r = read_confirmed(
        page, nullptr,
        [this, &page, what](unsigned long* missing) { return read_with_retry(page.reply, what, missing); }, &report);
    // Only this result still needs a message to the user, built by tell from the report. It then
    // becomes kReadFailed, so kNoAnswer does not reach init() from here.
    if (r == kNoAnswer) {
        WriteErrorLog("the scanner's %s was not confirmed: the device is not opened", page.name);
        tell(report);
        return kReadFailed;
    }
    if (r == 0)
        confirmed = page.kept();
    return r;
}

// Null until init() has confirmed both the vendor page and the mode page; one confirmed page alone
// is not enough. The pointer refers to a member, so it must not outlive this object, and a new
// init() changes what it shows.
const KeptValues* CSettings::confirmed_vendor_page() const { return m_confirmed ? &m_confirmed_vpd : nullptr; }
const KeptValues* CSettings::confirmed_mode_page() const { return m_confirmed ? &m_confirmed_mode : nullptr; }

int CSettings::init()
{
    WriteLog("CSettings::init() start");
    // Cleared first, so that a repeated init() that fails does not leave the earlier run's pages
    // looking confirmed.
    m_confirmed = false;
    int r = read_with_retry(m_inquiry, "identity", nullptr);
    // The identity is read without read_confirmed_page, so the missing answer has to be reported
    // and converted here.
    if (r == kNoAnswer) {
        TellUser("no answer came when the scanner was asked for its identity, and the scanner reports no fault: %s",
                 kUnopenedAdvice);
        r = kReadFailed;
    }
    // Each read runs only when the one before it succeeded, so the first failure decides the
    // result and later pages are not asked for.
    if (r == 0)
        r = read_confirmed_page(
            vendor_page::confirmed_reply(m_vpd), vendor_page::kWhat, m_confirmed_vpd,
            [](const ReadReport& report) { vendor_page::tell_unconfirmed(report, kUnopenedAdvice); });
    if (r == 0)
        r = read_confirmed_page(
            mode_page::confirmed_reply(m_mode), mode_page::kWhat, m_confirmed_mode,
            [this](const ReadReport& report) { mode_page::tell_unconfirmed(m_mode, report, kUnopenedAdvice); });
    if (r != 0)
        return r;
    m_confirmed = true;

    // The scanner's window is read for each side and becomes the application's starting window.
    // The changes below touch only the application's copy; the scanner's copy keeps what the
    // device reported.
    for (int s = 0; s < kSides; ++s) {
        CWindow& scanner = m_window[DIRECTION_SCANNER][s];
        CWindow& application = m_window[DIRECTION_APPLICATION][s];
        if (m_parent->exec_read(scanner) != 0) {
            WriteErrorLog("error %d %s", __LINE__, "Driver");
            dump_sense();
            TellUser("the scanner refused to give its %s window: %s", side_name(static_cast<tagSIDE_TYPE>(s)),
                     kUnopenedAdvice);
            return kReadFailed;
        }
        application.copy(scanner);
        // The vertical resolution is used for both axes: a window read with 300 by 200 starts at
        // 200 by 200 for the application.
        application.xdpi(application.ydpi());
        // One-bit windows start with type 0 and other depths with 0x80; the argument 75 is set for
        // both.
        application.compression_type(application.bps() == 1 ? 0 : 0x80);
        application.compression_argument(75);
    }

    // The codes must be in place before init_options(), whose reads name their page by them. Both
    // directions get the same codes.
    for (int d = 0; d < kDirections; ++d) {
        m_option_mode[d].page_code(0x30);
        m_scan_mode[d].page_code(0x32);
        m_filter_mode[d].page_code(0x36);
        m_filter_mode2[d].page_code(0x11);
        m_micr_mode[d].page_code(0x3A);
        m_ocr_mode[d].page_code(0x10);
        // The page-0 copy carries page 2 until the application sends a page 0.
        m_option[d].page_code(2);
        m_both[d].page_code(2);
        m_bothr[d].page_code(3);
        for (int s = 0; s < kSides; ++s) {
            m_sep[d][s].page_code(4);
            m_sepr[d][s].page_code(6);
        }
    }

    init_options();

    // Prepares eight tables, four colours for two sides. gamma_copy knows each of these colours,
    // so its result needs no null test here.
    for (int colour : {GAMMA_GRAY, GAMMA_RED, GAMMA_BLUE, GAMMA_GREEN}) {
        for (int s = 0; s < kSides; ++s) {
            CStreamCmd* table = gamma_copy(static_cast<tagSIDE_TYPE>(s), colour);
            if (table->gamma_init(static_cast<CStreamCmd::enumSIDE_TYPE>(s),
                                  static_cast<CStreamCmd::enumTransferIdentification>(colour)) != 0)
                return m_parent->nomemory();
        }
    }
    WriteLog("CSettings::init() end");
    return 0;
}

// The application's copy is replaced only after a successful read; on failure it keeps its earlier
// content.
int CSettings::read_option(CCommand& scanner, CCommand& application)
{
    if (m_parent->exec_read(scanner) != 0) {
        WriteErrorLog("error %d %s", __LINE__, "Driver");
        dump_sense();
        return kReadFailed;
    }
    application.copy(scanner);
    return 0;
}

// Reads the option pages of the command set in force and stops at the first failure, leaving the
// later pages as they were. The user data is read last, for both command sets.
int CSettings::init_options()
{
    const auto S = DIRECTION_SCANNER;
    const auto A = DIRECTION_APPLICATION;
    if (new_command_set()) {
        WriteLog("SCSII COMMAND TYPE:new (ex. Velan, Sorin....)");
        struct Pair {
            CCommand& scanner;
            CCommand& application;
        };
        // The pairs hold references, so each read lands directly in the member arrays.
        const Pair pages[] = {
            {m_both[S], m_both[A]},
            {m_bothr[S], m_bothr[A]},
            {m_sep[S][SIDE_FRONT], m_sep[A][SIDE_FRONT]},
            {m_sep[S][SIDE_BACK], m_sep[A][SIDE_BACK]},
            {m_sepr[S][SIDE_FRONT], m_sepr[A][SIDE_FRONT]},
            {m_sepr[S][SIDE_BACK], m_sepr[A][SIDE_BACK]},
        };
        for (const Pair& p : pages) {
            if (read_option(p.scanner, p.application) != 0)
                return kReadFailed;
        }
        // Only the application starts with gamma mode 0; the scanner's copy keeps the mode it
        // reported.
        m_sepr[A][SIDE_FRONT].gamma_mode(0);
        m_sepr[A][SIDE_BACK].gamma_mode(0);
        if (read_option(m_option[S], m_option[A]) != 0)
            return kReadFailed;
    } else {
        WriteLog("SCSII COMMAND TYPE:old (ex.Nessa, Ollin...)");
        if (read_option(m_option_mode[S], m_option_mode[A]) != 0 ||
            read_option(m_filter_mode[S], m_filter_mode[A]) != 0 || read_option(m_scan_mode[S], m_scan_mode[A]) != 0)
            return kReadFailed;
        // For the old command set this page is not read from the device; the application simply
        // takes over the scanner-side copy.
        m_ocr_mode[A].copy(m_ocr_mode[S]);
    }

    // The buffers for both directions must be set up before the read below fills one and copies it
    // into the other.
    for (CStreamCmd& user : m_user_data) {
        if (user.userdata_init() != 0) {
            WriteErrorLog("error %d %s", __LINE__, "Driver");
            return kReadFailed;
        }
    }
    return read_option(m_user_data[S], m_user_data[A]);
}

// Any colour other than the four listed gives null, which callers handling an incoming command
// must test before use.
CStreamCmd* CSettings::gamma_copy(tagSIDE_TYPE side, long colour)
{
    switch (colour) {
    case GAMMA_GRAY: return &m_gray_gamma[side];
    case GAMMA_RED: return &m_red_gamma[side];
    case GAMMA_BLUE: return &m_blue_gamma[side];
    case GAMMA_GREEN: return &m_green_gamma[side];
    }
    return nullptr;
}

// Files a command under the member it belongs to, with direction choosing the copy. The local w
// objects only decode the fields; what is stored is always copied from command itself. Operation
// codes not listed are ignored without a log line.
void CSettings::store(CCommand& command, tagDIRECTION_TYPE direction)
{
    unsigned char* cdb = command.cdb();
    long cdblen = command.cdb_length();
    unsigned char* data = command.data();
    long datalen = command.data_length();
    switch (cdb[0]) {
    // There is one copy of each inquiry, so direction plays no part; the EVPD flag alone separates
    // the vendor page from the identity.
    case OP_INQUIRY: {
        CInquiryCmd w(cdb, cdblen, data, datalen);
        (w.evpd() ? m_vpd : m_inquiry).copy(command);
        break;
    }
    case OP_SCAN: m_scan[direction].copy(command); break;
    case OP_SET_WINDOW:
    case OP_GET_WINDOW: {
        CWindow w(cdb, cdblen, data, datalen);
        // Any non-zero identifier means the back, so identifier 1 goes to SIDE_BACK and 0 to
        // SIDE_FRONT.
        m_window[direction][w.window_identifier() != 0 ? SIDE_BACK : SIDE_FRONT].copy(command);
        break;
    }
    case OP_SEND: {
        CStreamCmd w(cdb, cdblen, data, datalen);
        // Gamma tables are not kept per direction: a table sent for the front in gray replaces the
        // front gray table whatever direction is given. A SEND of any type other than 3 or 0x8C is
        // not kept.
        if (w.transfer_data_type() == 3) {
            auto side = w.gamma_back() ? SIDE_BACK : SIDE_FRONT;
            long colour = w.gamma_colortype();
            CStreamCmd* table = gamma_copy(side, colour);
            if (table == nullptr) {
                WriteErrorLog("CSettings::store unknwon line:%d", __LINE__);
                break;
            }
            table->copy(command);
            switch (colour) {
            case GAMMA_GRAY: WriteLog("m_gray_downloadgamma[%s]=send;", side_name(side)); break;
            case GAMMA_RED: WriteLog("m_red_downloadgamma[%s]=send;", side_name(side)); break;
            case GAMMA_BLUE: WriteLog("m_blue_downloadgamma[%s]=send;", side_name(side)); break;
            default: WriteLog("m_green_downloadgamma[%s]=send", side_name(side)); break;
            }
        } else if (w.transfer_data_type() == 0x8C) {
            m_user_data[direction].copy(command);
        }
        break;
    }
    case OP_GET_SCAN_MODE:
    case OP_DEFINE_SCAN_MODE: {
        CScanMode w(cdb, cdblen, data, datalen);
        CScanMode* page = nullptr;
        switch (w.page_code()) {
        case 0x10: page = &m_ocr_mode[direction]; break;
        case 0x11: page = &m_filter_mode2[direction]; break;
        case 0x30: page = &m_option_mode[direction]; break;
        case 0x32: page = &m_scan_mode[direction]; break;
        case 0x36: page = &m_filter_mode[direction]; break;
        case 0x3A: page = &m_micr_mode[direction]; break;
        }
        if (page == nullptr)
            WriteErrorLog("CSettings::store unknwon line:%d", __LINE__);
        else
            page->copy(command);
        break;
    }
    case OP_GET_SCAN_PARAMETER:
    case OP_SET_SCAN_PARAMETER: {
        CScanParam w(cdb, cdblen, data, datalen);
        unsigned short id = w.identification();
        CScanParam* page = nullptr;
        switch (w.page_code()) {
        case 0: page = &m_option[direction]; break;
        case 2: page = &m_both[direction]; break;
        case 3: page = &m_bothr[direction]; break;
        case 4:
        case 6:
        case 0xFF: {
            // The identification is used as an array index below, so values above 1 must be turned
            // away first. They leave without a log line.
            if (id > 1)
                return;
            // Binds to the whole array chosen by the page code. For example, page 6 with
            // identification 1 ends at m_sepr[direction][1].
            CScanParam(&pages)[kDirections][kSides] =
                w.page_code() == 4 ? m_sep : (w.page_code() == 6 ? m_sepr : m_original_sep);
            page = &pages[direction][id];
            break;
        }
        }
        if (page == nullptr)
            WriteErrorLog("CSettings::store unknwon line:%d", __LINE__);
        else
            page->copy(command);
        break;
    }
    default: break;
    }
}

// The application's window for the asked side decides the source: a straight table, the downloaded
// one, or one computed from brightness and contrast. The straight case is tested first, so it wins
// when both flags are set.
void CSettings::gamma(CStreamCmd& read)
{
    auto side = read.gamma_back() ? SIDE_BACK : SIDE_FRONT;
    CWindow& window = m_window[DIRECTION_APPLICATION][side];
    if (window.through_grc()) {
        // Entry i gets the value i, so 17 stays 17. The count stops at 256, and a shorter read
        // gets only the first part of the line.
        int n = std::min(read.data_length(), kGammaEntries);
        for (int i = 0; i < n; ++i)
            read.data()[i] = static_cast<unsigned char>(i);
    } else if (window.grc()) {
        download_gamma(read);
    } else {
        builtin_gamma(read);
    }
}

// Answers with the table last filed by store(), or with the one set up in init() when none has
// been sent. An unknown colour leaves the read as it was.
void CSettings::download_gamma(CStreamCmd& read)
{
    auto side = read.gamma_back() ? SIDE_BACK : SIDE_FRONT;
    CStreamCmd* table = gamma_copy(side, read.gamma_colortype());
    if (table == nullptr) {
        WriteErrorLog("CSettings::store unknwon line:%d", __LINE__);
        return;
    }
    read.copy(*table);
}

// Works in a local table of full size, so the builder cannot write past a short read buffer.
// gamma_copy serves only as a test for a known colour; the stored table is not used.
void CSettings::builtin_gamma(CStreamCmd& read)
{
    auto side = read.gamma_back() ? SIDE_BACK : SIDE_FRONT;
    long colour = read.gamma_colortype();
    if (gamma_copy(side, colour) == nullptr) {
        WriteErrorLog("CSettings::store unknwon line:%d", __LINE__);
        return;
    }
    // The builder always fills a whole table; a shorter READ gets its part.
    unsigned char table[kGammaEntries] = {};
    // A read of 128 bytes puts 128 bytes into the table, has 256 entries built, and gets the first
    // 128 back. With null data n is 0 and nothing is copied either way.
    int n = read.data() != nullptr ? std::min(read.data_length(), kGammaEntries) : 0;
    if (n > 0)
        std::memcpy(table, read.data(), static_cast<std::size_t>(n));
    CWindow& window = m_window[DIRECTION_APPLICATION][side];
    IScan::gamma(table, kGammaEntries, window.brightness(), window.contrast(), colour);
    if (n > 0)
        std::memcpy(read.data(), table, static_cast<std::size_t>(n));
}

// Changes both sides of the application's windows and leaves the scanner's alone. The value is
// narrowed to a char, so it must fit one.
void CSettings::bps_from_application(long bps)
{
    for (int s = 0; s < kSides; ++s)
        m_window[DIRECTION_APPLICATION][s].bps(static_cast<char>(bps));
}

void CSettings::spp_from_application(long spp)
{
    for (int s = 0; s < kSides; ++s)
        m_window[DIRECTION_APPLICATION][s].spp(static_cast<char>(spp));
}

// out must have room for 256 bytes, since all of them are cleared first. A shorter stored table
// therefore ends in zeros; a null out or an unknown colour writes nothing.
void CSettings::copy_gamma_table(tagSIDE_TYPE side, long colour, unsigned char* out)
{
    CStreamCmd* table = gamma_copy(side, colour);
    if (out == nullptr || table == nullptr)
        return;
    std::memset(out, 0, kGammaEntries);
    int n = std::min(table->data_length(), kGammaEntries);
    if (table->data() != nullptr && n > 0)
        std::memcpy(out, table->data(), static_cast<std::size_t>(n));
}

// Decided by the identity's name alone, so it needs the inquiry read by init(). Only the first
// five characters are compared, and any longer name with that beginning matches too.
bool CSettings::no_feeder()
{
    char name[17] = {};
    m_inquiry.scanner_name(name);
    return std::strncmp(name, "Tabex", 5) == 0;
}
