/*
 * Turns the messages of the last queue into answers for the application: a page, its information
 * records, an error code or the end of the paper. image(), has_paper() and image_information()
 * fetch through GetPage(), which hands messages to handle() until one of them ends the call. The
 * page then waits in m_page and the records in m_infos, so a query may come before image() without
 * losing the page. release_image() must empty m_page before image() fetches another.
 */
#include "vs/Sequence/EndSequence.h"

#include <new>

#include "Log.h"
#include "vs/Command/ObjectPositionCmd.h"
#include "vs/Command/StreamCmd.h"
#include "vs/Driver/QorDriver.h"
#include "vs/Image/Img.h"
#include "vs/Scan/BatchInformation.h"
#include "vs/Scan/Msg.h"
#include "vs/Scan/MsgQueue.h"
#include "vs/Scan/Page.h"
#include "vs/Sequence/MidStage.h"
#include "vs/Sequence/PageInformation.h"
#include "vs/Sequence/ReplayedPage.h"
#include "vs/Sequence/SequenceCtrl.h"
#include "vs/Sequence/Stages.h"

using Qor::tagIMAGEINFO;
using Qor::LLiPm::CImg;

namespace {
typedef CStreamCmd S;
const char* const kSource = "Sequence";
constexpr unsigned char kRead = 0x28;
// Last-page status of a page whose double feed rapid recovery let through.
constexpr long kStatusDoubleFeed = 6;
} // namespace

CEndSequence::CEndSequence(CQorMsgQueue& in, CQorDriver* driver, CSequenceCtrl* ctrl)
    : m_in(&in), m_driver(driver), m_ctrl(ctrl), m_settings(tagSTAGE_SETTINGS::from(driver)), m_replayed_next(false),
      m_replayed_page(false)
{}

CEndSequence::~CEndSequence()
{
    if (m_ctrl->scanning()) {
        WriteLog("m_page_control.reset(NULL)");
        // Stopping and unlocking come before the drain, which waits for the end of the batch: a
        // producer still held back at a page could not send it.
        m_ctrl->stopbatch();
        m_ctrl->page_force_unlock();
        WriteLog("clear queue start");
        m_in->drain_to_end_of_batch();
        WriteLog("clear queue end");
    }
    clear_infos();
    m_page.reset();
}

bool CEndSequence::scanning() { return m_ctrl->scanning(); }

void CEndSequence::abort() { m_ctrl->abort(); }

void CEndSequence::stopbatch() { m_ctrl->stopbatch(); }

void CEndSequence::clear_infos() { m_infos.clear(); }

int CEndSequence::image(IPage** out)
{
    // A page may be held already, fetched by has_paper() or image_information(). It is handed out
    // as it is, since GetPage() would free it and read the next one.
    if (m_page) {
        WriteErrorLog("m_page is NULL %d %s", __LINE__, kSource);
    } else {
        int r = GetPage();
        if (r != 0)
            return r;
    }
    if (out != nullptr)
        *out = m_page.get();
    return 0;
}

void CEndSequence::release_image()
{
    WriteLog("CEndSequence::release_image() start");
    // Only a page handed out is given back: a second release must not open
    // a read-ahead slot that no page holds.
    if (m_page) {
        m_page.reset();
        if (!m_replayed_page)
            m_ctrl->release_image();
        // Given back for a replayed page too, because the compression stage counts it like any
        // other.
        m_ctrl->release_cmp_image();
    } else {
        WriteLog("no page is held");
    }
    WriteLog("CEndSequence::release_image() end");
}

CCommand* CEndSequence::find(CCommand& key)
{
    WriteLog("CEndSequence::find() start (%d)", static_cast<int>(m_infos.size()));
    const unsigned char* cdb = key.cdb();
    // The length is checked first, since the lines below read up to byte 5.
    if (key.cdb_length() >= 6 && cdb[0] == kRead) {
        const long type = cdb[2];
        // High byte first: bytes 0x01 and 0x02 give 0x0102, which is 258.
        const long qualifier = (cdb[4] << 8) | cdb[5];
        for (CCommand* entry : m_infos.entries())
            if (entry != nullptr && *entry == key && is_read_of(*entry, type, qualifier)) {
                WriteLog("CEndSequence::find() end");
                return entry;
            }
    }
    WriteErrorLog("CEndSequence::find() end NULL");
    return nullptr;
}

int CEndSequence::image_information(CCommand& cmd)
{
    CCommand* found = find(cmd);
    if (found == nullptr) {
        WriteErrorLog("can not find");
        if (is_read_of(cmd, S::TYPE_INFORMATION, S::ID_BATCH_INFORMATION)) {
            // The counters of the batch so far answer at once: no page has
            // passed yet, and none may be coming.
            CBatchInformation batch(m_driver, m_ctrl->paper_count(), m_ctrl->skipped_paper_count());
            return batch.image_information(cmd);
        }
        // With a page held nothing is fetched, because GetPage() would free that page. The second
        // find() then fails again and the request is reported as an invalid parameter.
        if (!m_page) {
            int r = GetPage();
            if (r != 0)
                return r;
        }
        found = find(cmd);
        if (found == nullptr)
            return m_driver->invalid_param();
    }
    cmd.copy(*found);
    return 0;
}

int CEndSequence::has_paper(bool& out)
{
    WriteLog("CEndSequence::has_paper() start");
    out = false;
    if (m_page) {
        out = true;
        return 0;
    }
    int r = GetPage();
    if (r == 0) {
        // Success does not imply a page: GetPage() also returns 0 when it meets the end of the
        // batch, and then the answer is no paper.
        out = m_page != nullptr;
        WriteLog("CEndSequence::has_paper() end %s", out ? "paper" : "no paper");
        return 0;
    }
    WriteErrorLog("GetPage() error %d %s", __LINE__, kSource);
    // Only the no-paper outcome gets a second look. Other errors are returned as they are, while a
    // feed that succeeds below turns the answer into paper.
    if (!m_driver->is_no_paper_error()) {
        WriteLog("error");
        return r;
    }
    WriteLog("no paper error");
    // Straight to the device: through the command procedures the feed and
    // its sense would reach the very job that is asking.
    CObjectPositionCmd load(CObjectPositionCmd::POSITION_MEDIUM);
    if (m_driver->exec_none(load) == 0) {
        out = true;
        return 0;
    }
    CSenseCmd sense;
    CPageInformation::fetch_sense(m_driver, sense, kSource);
    if (sense.IsNoPaper())
        sense.nopaper();
    return m_driver->set_error(sense);
}

// Skips null entries, so handle() can use the message without a check. False comes only from an
// uninitialised queue that has run empty; otherwise pop() waits.
bool CEndSequence::next(std::unique_ptr<CMsg>& msg)
{
    for (;;) {
        if (!m_in->pop(msg))
            return false;
        if (msg)
            return true;
    }
}

int CEndSequence::GetPage()
{
    WriteLog("CEndSequence::GetPage() start");
    m_page.reset();
    if (m_driver->prescan()) {
        WriteLog("Precan");
    } else {
        WriteLog("Normal Scan");
        // Once the flag is down a normal scan must not touch the queue, where pop() could wait for
        // a message that does not come. A prescan skips this test: CPrescan::execute() lowers the
        // flag before its stages run, and their messages are already queued.
        if (!m_ctrl->scanning()) {
            WriteLog("scanning() is false");
            WriteLog("CEndSequence::GetPage() end");
            return m_driver->nopaper();
        }
    }
    int result = 0;
    for (;;) {
        std::unique_ptr<CMsg> msg;
        if (!next(msg)) {
            // The batch was taken to its end before: nothing more comes.
            WriteLog("no message left");
            // With the flag down, later calls of a normal scan return no paper without reading the
            // queue.
            m_ctrl->scanning(false);
            result = m_driver->nopaper();
            break;
        }
        if (handle(std::move(msg), result))
            break;
    }
    WriteLog("CEndSequence::GetPage() end");
    return result;
}

// Returns true when the call is over, with result as its code, and false when GetPage() should
// read on.
bool CEndSequence::handle(std::unique_ptr<CMsg> msg, int& result)
{
    switch (msg->type()) {
    case MSG_START_PAGE: {
        const CStartPageMsg* start = dynamic_cast<const CStartPageMsg*>(msg.get());
        const long side = start != nullptr ? start->side() : 0;
        m_driver->current_side(side);
        // Remembered until the image arrives, when on_image() copies it to the page.
        // release_image() then knows whether a read-ahead slot has to be given back.
        m_replayed_next = dynamic_cast<const CReplayedStartPageMsg*>(msg.get()) != nullptr;
        msg.reset();
        if (side != 1 || !m_driver->prescan())
            return false;
        WriteLog("remove msgs 0f backimage when it's prescan.");
        std::unique_ptr<CMsg> rest;
        while (next(rest)) {
            const long type = rest->type();
            if (type == MSG_END_PAGE || type == MSG_END_BATCH || type == MSG_ERROR) {
                WriteLog("Removing msgs finished.");
                // The message that closes the skipped page is handled like any other, since an
                // error or the end of the batch must still set the result and the flag.
                return handle(std::move(rest), result);
            }
        }
        WriteLog("Removing msgs finished.");
        m_ctrl->scanning(false);
        result = m_driver->nopaper();
        return true;
    }
    // An image alone does not end the call, so that the messages up to the page end are still
    // read; only a failure stops here.
    case MSG_IMAGE: on_image(std::move(msg), result); return result != 0;
    // The old records last until the next page's arrive, not just until release_image(), so a
    // released page can still be queried.
    case MSG_START_INFO: clear_infos(); break;
    case MSG_INFO: m_infos.add(take_command(msg.get())); break;
    // Adds the batch counters as they stand now to the page's own records. If memory is short the
    // record is simply left out, and image_information() works the counters out when asked.
    case MSG_END_INFO: {
        std::unique_ptr<CStreamCmd> batch(new (std::nothrow) CStreamCmd(S::TYPE_INFORMATION, S::ID_BATCH_INFORMATION));
        if (batch && batch->data() != nullptr) {
            CBatchInformation counters(m_driver, m_ctrl->paper_count(), m_ctrl->skipped_paper_count());
            counters.image_information(*batch);
            m_infos.add(batch.release());
        }
        break;
    }
    case MSG_ERROR: {
        bool done = false;
        on_error(std::move(msg), done, result);
        return done;
    }
    case MSG_END_PAGE:
        msg.reset();
        on_end_page();
        return true;
    case MSG_END_BATCH:
        msg.reset();
        m_ctrl->scanning(false);
        WriteLog("app thread gets MSG_END_BATCH(2)");
        return true;
    default: break;
    }
    return false;
}

void CEndSequence::on_image(std::unique_ptr<CMsg> msg, int& result)
{
    CImgMsg* image = dynamic_cast<CImgMsg*>(msg.get());
    const CImg* img = image != nullptr ? image->img() : nullptr;
    const tagIMAGEINFO* info = img != nullptr ? static_cast<const tagIMAGEINFO*>(*img) : nullptr;
    // A missing image and one of zero width or height are treated alike, as out of memory.
    if (info != nullptr && info->lWidth != 0 && info->lHeight != 0) {
        CImg* taken = image->detach_img();
        CPage* page = new_page(taken);
        if (page != nullptr) {
            m_page.reset(page);
            m_replayed_page = m_replayed_next;
            m_ctrl->scanned_page_count();
            return;
        }
        // The image was detached from its message, and new_page() leaves it with the caller on
        // failure, so it has to be freed here.
        delete taken;
    }
    m_page.reset();
    WriteErrorLog("no memory %d %s", __LINE__, kSource);
    msg.reset();
    result = m_driver->nomemory();
}

void CEndSequence::on_error(std::unique_ptr<CMsg> msg, bool& done, int& result)
{
    CErrorMsg* error = dynamic_cast<CErrorMsg*>(msg.get());
    const bool page_only = is_page_error(msg.get());
    CSenseCmd sense;
    // The sense is copied out because error points into msg, which is freed next. A message
    // without a sense object counts as out of memory.
    if (error != nullptr)
        sense.copy(error->sense());
    else
        sense.nomemory();
    msg.reset();
    if (page_only) {
        // This page failed and is told at this call; the batch goes on, and
        // the page's sheet slot is given back as the page would have been.
        result = m_driver->set_error(sense);
        clear_infos();
        m_ctrl->release_failed_image();
        WriteLog("the page failed, the batch goes on");
        done = true;
        return;
    }
    // The driver keeps the sense, but done stays false and result unchanged, so GetPage() reads on
    // and still delivers the page.
    if (m_settings.rapid_recovery && sense.is_double_feed_error()) {
        WriteErrorLog("double feed error occures--->ignore error code. driver will notify it later.");
        m_driver->set_error(sense);
        if (CStreamCmd* batch = m_infos.find(S::TYPE_INFORMATION, S::ID_BATCH_INFORMATION))
            batch->status_is(kStatusDoubleFeed);
        return;
    }
    result = m_driver->set_error(sense);
    WriteLog("m_page is %s", m_page ? "full" : "empty");
    // Whatever of the batch follows the error (its end, and any rest of the
    // sheet in progress) is freed here, so no producer stays blocked.
    m_in->drain_to_end_of_batch();
    m_ctrl->scanning(false);
    WriteLog("app thread gets MSG_END_BATCH(1)");
    done = true;
}

// Without scan-ahead the scan is over after one sheet, and the next GetPage() of a normal scan
// reports no paper. In simplex the first page end lowers the flag. In duplex the front's page end
// leaves it up and the page whose image_is() is 1 lowers it; without an image record it stays up.
void CEndSequence::on_end_page()
{
    if (!m_settings.scanahead_off_application)
        return;
    WriteLog("app thread gets MSG_END_PAGE (scanahead off)");
    if (m_settings.duplex_application) {
        CStreamCmd* info = m_infos.find(S::TYPE_INFORMATION, S::ID_IMAGE_INFORMATION);
        if (info != nullptr && info->image_is() == 1) {
            WriteLog("duplex(rearimage):m_ctrl->scanning(false);");
            m_ctrl->scanning(false);
        }
    } else {
        WriteLog("simplex:m_ctrl->scanning(false);");
        m_ctrl->scanning(false);
    }
}

IEndSequence* CreateEndSequence(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in)
{
    return new (std::nothrow) CEndSequence(in, driver, ctrl);
}
