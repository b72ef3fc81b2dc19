/*
 * Runs a preview on the caller's thread, stage after stage over one shared queue, and keeps a
 * processed copy of the pages in m_stock. start() takes the full path of commands, set-up and
 * execute() while m_end is null, and the shorter execute_2() once it exists. Fetching and status
 * calls go to m_end or m_ctrl and have an answer of their own while these are null. proc() takes
 * the stages apart and moves the stock into a batch's queue, after which the job counts as not yet
 * run.
 */
#include "vs/Scan/Prescan.h"

#include <new>

#include "Log.h"
#include "vs/Command/ScanParam.h"
#include "vs/Driver/QorDriver.h"
#include "vs/Driver/Settings.h"
#include "vs/Scan/BatchInformation.h"
#include "vs/Scan/Msg.h"
#include "vs/Scan/ScanJobs.h"
#include "vs/Sequence/CmpSequence.h"
#include "vs/Sequence/EndSequence.h"
#include "vs/Sequence/HookFactory.h"
#include "vs/Sequence/IPSequence.h"
#include "vs/Sequence/ReplayedPage.h"
#include "vs/Sequence/ReplaySequences.h"
#include "vs/Sequence/ScanSequence.h"
#include "vs/Sequence/SequenceCtrl.h"
#include "vs/Sequence/Stages.h"

namespace {

const char* const kSource = "Sequence";
// Gamma mode that leaves gamma out of the scanner.
constexpr char kNoGamma = 9;

void log_gap() { WriteLog("%s", ""); }

} // namespace

CPrescan::CPrescan(CQorDriver* driver) : CScanJob(driver) {}

CPrescan::~CPrescan()
{
    WriteLog("CPrescan::~CPrescan() start");
    // The end stage goes first and the control record last. CEndSequence's destructor still calls
    // m_ctrl and may drain m_queue, whereas plain member destruction, in reverse order of
    // declaration, would free m_ctrl before it.
    m_end.reset();
    m_stock.clear();
    WriteLog("CPrescan::~CPrescan() end");
    m_scan.reset();
    m_ip.reset();
    m_stock_sequence.reset();
    m_ip2.reset();
    m_cmp.reset();
    m_ctrl.reset();
}

int CPrescan::start()
{
    WriteLog("CPrescan::start() start");
    int r;
    // m_end doubles as the mark of a complete set-up: a failed set-up resets it, so the next
    // start() begins again with the commands.
    if (is_first()) {
        r = send_cmds();
        if (r != 0) {
            WriteErrorLog("send_cmds() error");
            return r;
        }
        r = init_proc_class();
        if (r != 0) {
            WriteErrorLog("init_proc_class() error");
            return r;
        }
        r = execute();
    } else {
        r = execute_2();
    }
    if (r != 0) {
        WriteErrorLog("execute() error");
        return r;
    }
    WriteLog("CPrescan::start() end");
    return 0;
}

int CPrescan::send_cmds()
{
    WriteLog("CPrescan::send_cmds() start");
    int r = CScanJob::send_cmds();
    if (r != 0)
        return r;
    CSettings* s = m_driver->settings();
    if (s != nullptr && m_driver->cmdversion() != 0) {
        // One write per side, front first. A failed write ends the loop at once, so the back is
        // not sent after a failed front.
        for (CSettings::tagSIDE_TYPE side : {CSettings::SIDE_FRONT, CSettings::SIDE_BACK}) {
            CScanParam page(s->scan_sepr_cmd(CSettings::DIRECTION_SCANNER, side));
            page.gamma_mode(kNoGamma);
            page.color_gamma_mode(kNoGamma);
            if (m_driver->exec_write(page) != 0) {
                WriteErrorLog("%d %s", __LINE__, "Scan");
                return CSenseCmd::kSenseStatus;
            }
        }
    }
    WriteLog("CPrescan::send_cmds() end");
    return 0;
}

int CPrescan::init_proc_class()
{
    WriteLog("CPrescan::init_proc_class() start");
    // The control record comes before the stages because each of them is given its pointer.
    m_ctrl.reset(new (std::nothrow) CSequenceCtrl(m_driver, nullptr));
    if (!m_ctrl) {
        WriteErrorLog("no memory %d %s", __LINE__, kSource);
        return m_driver->nomemory();
    }
    int r = m_ctrl->init();
    if (r != 0)
        return r;
    CSequenceCtrl* c = m_ctrl.get();
    m_scan.reset(CreateScanSequence(m_driver, c, m_queue));
    m_ip.reset(NewHookedStage<CIPSequence>(m_driver, c, m_queue, m_queue));
    m_stock_sequence.reset(new (std::nothrow) CStockSequence(m_driver, c, m_queue, m_queue, m_stock));
    m_ip2.reset(NewHookedStage<CIPSequence2>(m_driver, c, m_queue, m_queue));
    m_cmp.reset(new (std::nothrow) CCmpSequence(m_driver, c, m_queue, m_queue));
    m_end.reset(new (std::nothrow) CEndSequence(m_queue, m_driver, c));
    if (!m_scan || !m_ip || !m_stock_sequence || !m_ip2 || !m_cmp || !m_end) {
        WriteErrorLog("no memory %d %s", __LINE__, kSource);
        // Some stages may exist at this point. Without an end stage is_first() stays true and
        // image() answers with the bad-sequence code, so a half-built chain is not used.
        m_end.reset();
        return m_driver->nomemory();
    }
    m_ctrl->scanning(true);
    WriteLog("CPrescan::init_proc_class() end");
    return 0;
}

// Makes the end stage read the queue up to its first page and hold it there. The local pointer can
// be dropped because m_end keeps ownership; the caller's later image() gets that same page without
// reading the queue again.
int CPrescan::first_page(const char* end_line)
{
    IPage* page = nullptr;
    int r = m_end->image(&page);
    if (r != 0) {
        WriteErrorLog("m_end_sequence->image() error %d", r);
        return r;
    }
    log_gap();
    WriteLog("%s", end_line);
    return 0;
}

int CPrescan::execute()
{
    WriteLog("CPrescan::execute() start");
    m_ctrl->scanning(false);
    log_gap();
    // The order of these calls is the pipeline itself. The stages share m_queue, so each one works
    // on what the call before it left there, and swapping two calls would change which messages a
    // stage sees. The stock is filled ahead of CIPSequence2, so a replay can run that step again
    // with other settings.
    m_scan->proc();
    log_gap();
    m_ip->proc();
    log_gap();
    m_stock_sequence->proc();
    log_gap();
    m_ip2->proc();
    log_gap();
    m_cmp->proc();
    return first_page("CPrescan::execute() end");
}

void CPrescan::clean_queue()
{
    WriteLog("CPrescan::clean_queue() start");
    m_queue.clear();
    WriteLog("CPrescan::clean_queue() end");
}

int CPrescan::init_proc_class_2()
{
    WriteLog("CPrescan::init_proc_class_2() start");
    // The flag must be down before m_end is replaced below: the old end stage's destructor would
    // otherwise stop the batch on the control record the new stages share and drain their queue.
    m_ctrl->scanning(false);
    // Messages left from the run before would sit ahead of the replayed ones and be processed
    // again.
    clean_queue();
    CSequenceCtrl* c = m_ctrl.get();
    // The replay source takes the place of the scan stage, reading m_stock instead of the scanner.
    // m_ip and m_stock_sequence stay as they are, since execute_2() does not run them.
    m_scan.reset(new (std::nothrow) COutputSequence(m_queue, m_driver, c, m_stock));
    m_ip2.reset(NewHookedStage<CIPSequence2>(m_driver, c, m_queue, m_queue));
    m_cmp.reset(new (std::nothrow) CCmpSequence(m_driver, c, m_queue, m_queue));
    m_end.reset(new (std::nothrow) CEndSequence(m_queue, m_driver, c));
    if (!m_scan || !m_ip2 || !m_cmp || !m_end) {
        WriteErrorLog("no memory %d %s", __LINE__, kSource);
        m_end.reset();
        return m_driver->nomemory();
    }
    m_ctrl->scanning(true);
    WriteLog("CPrescan::init_proc_class_2() end");
    return 0;
}

int CPrescan::execute_2()
{
    WriteLog("CPrescan::execute_2() start");
    m_ctrl->scanning(false);
    int r = init_proc_class_2();
    if (r != 0)
        return r;
    log_gap();
    m_scan->proc();
    log_gap();
    m_ip2->proc();
    log_gap();
    m_cmp->proc();
    return first_page("CPrescan::execute_2() end");
}

int CPrescan::proc(CQorMsgQueue& target)
{
    WriteLog("CPrescan::proc() start");
    // From here on image() gives the bad-sequence code and is_first() is true again. The end stage
    // goes before the queue is cleaned, as its destructor may still use the queue.
    m_end.reset();
    m_cmp.reset();
    m_stock_sequence.reset();
    m_ip.reset();
    clean_queue();
    // Without a control record no stage was ever built, so there is nothing to replay: target
    // stays untouched and the result is success.
    if (!m_ctrl) {
        WriteLog("CPrescan::proc() end");
        return 0;
    }
    CSequenceCtrl* c = m_ctrl.get();
    std::unique_ptr<IScanSequence> mover(new (std::nothrow) COutputSequence2(m_queue, m_driver, c, m_stock));
    // This stage writes to target instead of m_queue, and no compression stage follows it here.
    m_ip2.reset(NewHookedStage<CIPSequence2>(m_driver, c, m_queue, target));
    if (!mover || !m_ip2) {
        WriteErrorLog("no memory %d %s", __LINE__, kSource);
        return m_driver->nomemory();
    }
    mover->proc();
    WriteLog("image process start");
    m_ip2->proc();
    WriteLog("image process end");
    // Kept until the pass below is over: when it is set, the loop discards each message it pops,
    // so target does not keep part of a page.
    const bool failed = m_ip2->failed();

    // One pass over what the replay left in target: the prescan's own error
    // and end of batch go; a page the application no longer asks for (the
    // back, now in simplex) goes; every other page is marked as taking no
    // read-ahead slot of the batch.
    const bool drop_backs = !tagSTAGE_SETTINGS::from(m_driver).duplex_application;
    bool dropping = false;
    // The count is taken once, before the pass. Kept messages go to the back of target, so a full
    // round restores their order and does not meet them twice. For example, start page, image, end
    // page and end batch make 4 pops and 3 pushes, leaving 3 messages.
    for (long left = target.size(); left > 0; --left) {
        std::unique_ptr<CMsg> msg;
        if (!target.pop(msg))
            break;
        // A null message counts as an end of batch and is dropped, so the code below can rely on
        // msg.
        const long type = msg ? msg->type() : static_cast<long>(MSG_END_BATCH);
        if (failed || type == MSG_ERROR || type == MSG_END_BATCH)
            continue;
        if (type == MSG_START_PAGE) {
            const CStartPageMsg* start = dynamic_cast<const CStartPageMsg*>(msg.get());
            const long side = start != nullptr ? start->side() : static_cast<long>(CStartPageMsg::SIDE_FRONT);
            dropping = drop_backs && side == CStartPageMsg::SIDE_BACK;
            if (dropping)
                continue;
            // side was copied out earlier because this assignment frees the message that start
            // points into.
            msg = new_msg<CReplayedStartPageMsg>(side);
            if (!msg) {
                WriteErrorLog("no memory %d %s", __LINE__, kSource);
                // A page without its start message would be useless to the batch, so everything in
                // target goes, including pages already passed.
                target.clear();
                return m_driver->nomemory();
            }
        } else if (dropping) {
            // The end of the dropped page is discarded too; it only closes the dropping, so the
            // next page is judged by its own side.
            if (type == MSG_END_PAGE)
                dropping = false;
            continue;
        }
        target.push(std::move(msg));
    }
    if (failed) {
        WriteErrorLog("no memory %d %s", __LINE__, kSource);
        return m_driver->nomemory();
    }
    WriteLog("CPrescan::proc() end");
    return 0;
}

int CPrescan::image(IPage** page)
{
    WriteLog("CPrescan::image() start");
    if (!m_end)
        return m_driver->bad_sequence();
    int r = m_end->image(page);
    if (r == 0)
        WriteLog("CPrescan::image() end");
    return r;
}

void CPrescan::release_image()
{
    WriteLog("CPrescan::release_image() start");
    if (m_end)
        m_end->release_image();
    WriteLog("CPrescan::release_image() end");
}

int CPrescan::image_information(CCommand& cmd)
{
    WriteLog("CPrescan::image_information() start");
    if (!m_end)
        return m_driver->bad_sequence();
    int r = m_end->image_information(cmd);
    if (r == 0)
        WriteLog("CPrescan::image_information() end");
    return r;
}

int CPrescan::has_paper(bool& paper)
{
    WriteLog("CPrescan::has_paper() start");
    paper = false;
    // Before the first run the answer is success with no paper, not the bad-sequence code that
    // image() gives.
    if (!m_end)
        return 0;
    int r = m_end->has_paper(paper);
    if (r == 0)
        WriteLog("CPrescan::has_paper() end %s", paper ? "paper" : "no paper");
    return r;
}

IEndSequence* CPrescan::end_stage() const { return m_end.get(); }

bool CPrescan::scanning() { return m_ctrl && m_ctrl->scanning(); }

// True when there is no end stage or it is not scanning. During a scan the front of the queue
// decides: an empty queue or a waiting image gives false, a null message or MSG_END_BATCH gives
// true.
bool CPrescan::abortable()
{
    if (!m_end || !m_end->scanning())
        return true;
    if (m_queue.size() == 0)
        return false;
    const CMsg* front = m_queue.front();
    return front == nullptr || front->type() == MSG_END_BATCH;
}

int CPrescan::get_image_status(long& buffered, long& error)
{
    // Both results are set first, so they are defined even when there is no control record to ask.
    buffered = 0;
    error = 0;
    return m_ctrl ? m_ctrl->get_image_status(buffered, error) : 0;
}

int CPrescan::get_imageinfo_status(long& complete)
{
    complete = 0;
    return m_ctrl ? m_ctrl->get_imageinfo_status(complete) : 0;
}

IBatchInformation* CPrescan::batchinfo()
{
    const long paper = m_ctrl ? m_ctrl->paper_count() : 0;
    const long skipped = m_ctrl ? m_ctrl->skipped_paper_count() : 0;
    // The caller receives a new object, or null when memory is short. Before the first set-up both
    // counts are 0.
    return new (std::nothrow) CBatchInformation(m_driver, paper, skipped);
}

IScan* CreatePrescan(CQorDriver* driver) { return new (std::nothrow) CPrescan(driver); }

int ReplayPrescan(CQorDriver*, IScan* prescan, CQorMsgQueue& target)
{
    CPrescan* job = dynamic_cast<CPrescan*>(prescan);
    // A null prescan and a job of another class both end here. The result is still 0, so the batch
    // can go on without a replayed page.
    if (job == nullptr) {
        WriteErrorLog("no prescan to replay %d %s", __LINE__, kSource);
        return 0;
    }
    return job->proc(target);
}
