/*
 * Dispatches a read on its data type to the scan job, the settings or the scanner. Image data is
 * the one type with state between commands: the first read fetches a page from the driver, later
 * reads move a cursor through it, and the read that empties it releases the page, so that the next
 * one fetches another.
 */
#include "vs/Procedure/Read.h"

#include <cstring>

#include "Log.h"
#include "vs/Command/StreamCmd.h"
#include "vs/Driver/QorDriver.h"
#include "vs/Driver/Settings.h"
#include "vs/Scan/IPage.h"

namespace {
// Gamma colour types of the scanner's own tables, which always go to it.
bool scanner_gamma(long colour) { return colour == 0x1C || colour == 0x1D || colour == 0x3C; }
constexpr unsigned char kComplete = 0x80; // byte 0 bit 7 of complete image information
} // namespace

CRead::CRead(CQorDriver* parent) : CReadProc(parent), m_page(nullptr), m_cursor(nullptr), m_unread(0) {}

void CRead::refresh()
{
    // Only forgets the page; handing it back to the driver is left to OnImage().
    m_page = nullptr;
    m_cursor = nullptr;
    m_unread = 0;
}

int CRead::Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length)
{
    CStreamCmd read(cdb, cdb_length, data, data_length);
    switch (read.transfer_data_type()) {
    case 0x00: return OnImage(data, data_length);
    case 0x03: return OnGamma(read);
    case 0x80: return OnAreaInformation(read);
    case 0x84: return OnPanel(read);
    case 0x85: return m_parent->image_information(read);
    case 0x8B: return forward(read);
    case 0x8C: return OnServiceData(read, data, data_length);
    case 0xA1: return OnEject(read);
    case 0xA7: return 0;
    case 0xA8: return OnCompleteImageInfo(data, data_length);
    case 0xB0: WriteLog("CRead::OnNetwork()"); return forward(read);
    case 0xB1: WriteLog("CRead::OnSeOnNetwork()"); return forward(read);
    default: return CReadProc::Command(cdb, cdb_length, data, data_length);
    }
}

int CRead::OnImage(unsigned char* data, long data_length)
{
    // A failed fetch leaves m_page null, so the next image read asks the driver again.
    if (m_page == nullptr) {
        IPage* page = nullptr;
        int r = m_parent->get_image(&page);
        if (r != 0) {
            WriteErrorLog("m_parent->get_image() error %d", r);
            return r;
        }
        if (page == nullptr) {
            WriteErrorLog("page is NULL. L:%d F:%s", __LINE__, "Command");
            return m_parent->bad_sequence();
        }
        m_page = page;
        m_cursor = page->img();
        // A page without a buffer or with no positive size counts as empty; the same command then
        // releases it.
        m_unread = m_cursor != nullptr && page->size() > 0 ? page->size() : 0;
    }
    if (data_length < 0)
        return m_parent->invalid_param();

    // Example: a page of 100000 bytes read in blocks of 65536 gives 65536 bytes and status 0, then
    // the last 34464.
    long n = m_unread < data_length ? m_unread : data_length;
    if (n > 0) {
        std::memcpy(data, m_cursor, static_cast<std::size_t>(n));
        m_cursor += n;
        m_unread -= n;
    }
    if (m_unread > 0)
        return 0;
    // The cursor points into the page, so it is dropped before the page is released. The driver is
    // then told how many requested bytes were not delivered: 65536 - 34464 = 31072 in the example
    // above, or 0 when the read ends exactly with the page.
    refresh();
    m_parent->release_image();
    return m_parent->information_bytes(data_length - n);
}

int CRead::OnGamma(CStreamCmd& read)
{
    // A downloaded table is kept in the settings and not sent on from here.
    if (read.gamma_download()) {
        settings().gamma(read);
        return 0;
    }
    if (scanner_gamma(read.gamma_colortype()))
        return forward(read);
    return 0;
}

int CRead::OnAreaInformation(CStreamCmd& read)
{
    long qualifier = read.transfer_identification();
    // Folds related qualifiers onto 0, 1, 4 and 5 before the job answers: 18 becomes 0, 19 becomes
    // 1 and 23 becomes 5. One not listed, such as 2, goes to the scanner unchanged.
    switch (qualifier) {
    case 0:
    case 1:
    case 4:
    case 5: break;
    case 7:
    case 21:
    case 23: qualifier = 5; break;
    case 16:
    case 18: qualifier = 0; break;
    case 17:
    case 19: qualifier = 1; break;
    case 20:
    case 22:
        // Under rapid recovery a double feed is hidden: the image area is
        // answered instead of the paper information.
        qualifier = settings().rapid_recovery_from_application() && m_parent->is_double_feed_error() ? 0 : 4;
        break;
    default: return forward(read);
    }
    read.transfer_identification(static_cast<CStreamCmd::enumTransferIdentification>(qualifier));
    return m_parent->image_information(read);
}

int CRead::OnPanel(CStreamCmd& read)
{
    if (!m_parent->scanning())
        return forward(read);
    WriteLog("CRead::OnPanel_scanning() start");
    m_parent->read_panel(read);
    WriteLog("CRead::OnPanel_scanning() end");
    return 0;
}

int CRead::OnServiceData(CStreamCmd& read, unsigned char* data, long data_length)
{
    switch (read.transfer_identification()) {
    case 1: {
        // Returns the user data held for the application's direction, cut to the caller's length
        // by copy_back().
        CStreamCmd& stored = settings().user_data_cmd(CSettings::DIRECTION_APPLICATION);
        copy_back(stored, data, data_length);
        return 0;
    }
    case 0x97:
    case 0x98:
    case 0x99: return m_parent->image_information(read);
    default: return forward(read);
    }
}

int CRead::OnEject(CStreamCmd& read)
{
    // A pending error comes before the page information; status 5 sends the caller to the sense
    // held by the driver.
    if (m_parent->has_error()) {
        WriteErrorLog("CRead::OnEject() end(1)");
        return 5;
    }
    return m_parent->image_information(read);
}

int CRead::OnCompleteImageInfo(unsigned char* data, long data_length)
{
    WriteLog("CRead::OnCompleteImageInfo() start");
    // Stays true when no job is scanning, so an idle library reports complete.
    bool complete = true;
    if (m_parent->scanning()) {
        long done = 0;
        int r = m_parent->get_imageinfo_status(done);
        if (r != 0) {
            WriteErrorLog("m_parent->get_imageinfo_status() error");
            return r;
        }
        WriteLog("m_parent->get_imageinfo_status() return %d", static_cast<int>(done));
        complete = done != 0;
    } else {
        WriteLog("CRead::OnCompleteImageInfo end(2)");
    }
    // Changes bit 7 of byte 0 and keeps the rest of the caller's block: 0x01 becomes 0x81 when
    // complete, 0x81 becomes 0x01 when not.
    if (data != nullptr && data_length > 0)
        data[0] = static_cast<unsigned char>(complete ? (data[0] | kComplete) : (data[0] & ~kComplete));
    return 0;
}
