/*
 * Runs a batch scan as a pipeline of threads joined by message queues: scan, optional
 * decompression, image processing, compression. The end stage has no thread; it takes finished
 * messages from the last queue when the application asks for images. start() sends the commands,
 * builds the stages and starts the threads, in that order. The stages share one CSequenceCtrl,
 * which also answers the status queries. Every queue must receive an end of batch, even when a
 * thread fails to start, or its reader would wait on it.
 */
#include "vs/Scan/BatchScan.h"

#include <cstdint>
#include <new>

#ifdef QOR_TEST_SEAM
#include <atomic>
#endif

#include "Log.h"
#include "vs/Command/SenseCmd.h"
#include "vs/Driver/QorDriver.h"
#include "vs/Driver/Settings.h"
#include "vs/Scan/BatchInformation.h"
#include "vs/Scan/Msg.h"
#include "vs/Scan/ScanJobs.h"
#include "vs/Sequence/IEndSequence.h"
#include "vs/Sequence/IMidSequence.h"
#include "vs/Sequence/ScanSequence.h"
#include "vs/Sequence/SequenceCtrl.h"
#include "vs/Sequence/Stages.h"

namespace {

const char* const kSource = "Sequence";
const char* const kSlashes = "////////////////////////////////////////////";

#ifdef QOR_TEST_SEAM
std::atomic<unsigned> g_thread_failures{0};
#endif

// Shortens a pointer to an unsigned for the %x log formats; on a 64-bit platform the upper half is
// lost, so it serves for logging only.
unsigned hex(const void* p) { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p)); }

// A thread of the batch: its log title, then the stage's whole run.
template <typename Stage, void (*Title)()> void* run(void* arg)
{
    Title();
    WriteLog("start");
    // The cast undoes the conversion to void* made in execute(), so the pointer passed there must
    // be of exactly this Stage type.
    static_cast<Stage*>(arg)->proc();
    WriteLog("end");
    return nullptr;
}

} // namespace

#ifdef QOR_TEST_SEAM
// Bit i of the mask makes create() fail for thread i, so a mask of 4 fails index 2.
void SetBatchThreadFailuresForTest(unsigned mask) { g_thread_failures = mask; }
#endif

CBatchScan::CBatchScan(CQorDriver* driver, IScan* prescan) : CScanJob(driver), m_prescan(prescan), m_compress(false)
{
    WriteLog("CBatchScan::CBatchScan(0x%x, 0x%x)", hex(driver), hex(prescan));
}

// The end stage goes first and drains the last queue, so that threads still pushing can finish and
// be joined. The stages are freed only after the joins because the threads run inside them, and
// the control last because the stages hold a pointer to it.
CBatchScan::~CBatchScan()
{
    WriteLog("CBatchScan::~CBatchScan() start");
    m_end.reset();
    for (qorthread& t : m_threads)
        if (t.started)
            pthread_join(t.handle, nullptr);
    WriteLog("CBatchScan::~CBatchScan() end");
    m_prescan.reset();
    m_scan.reset();
    m_decmp.reset();
    m_ip.reset();
    m_cmp.reset();
    m_ctrl.reset();
}

int CBatchScan::start()
{
    int r = send_cmds();
    if (r != 0) {
        WriteErrorLog("send_cmds() error");
        return r;
    }
    r = init_proc_class();
    if (r != 0) {
        // No thread runs: nothing is left for the teardown to drain.
        if (m_ctrl)
            m_ctrl->scanning(false);
        WriteErrorLog("init_proc_class() error");
        return r;
    }
    r = execute();
    if (r != 0) {
        WriteErrorLog("execute() error");
        return r;
    }
    return 0;
}

bool CBatchScan::flatbed_after_prescan()
{
    CSettings* s = m_driver->settings();
    return after_prescan() && s != nullptr && s->no_feeder();
}

// Builds the chain scan, q0, decompression, q1, image processing, q2, compression, q3, end.
// Without compressed data from the scanner, image processing reads q0 directly and q1 stays
// unused.
int CBatchScan::init_proc_class()
{
    for (CQorMsgQueue& q : m_q)
        q.init(CQorMsgQueue::kCapacity);
    m_ctrl.reset(new (std::nothrow) CSequenceCtrl(m_driver, m_prescan.get()));
    if (!m_ctrl) {
        WriteErrorLog("no memory %d %s", __LINE__, kSource);
        return m_driver->nomemory();
    }
    int r = m_ctrl->init();
    if (r != 0)
        return r;
    CSettings* s = m_driver->settings();
    m_compress = s != nullptr && s->compression_type_from_scanner() != 0;
    CSequenceCtrl* c = m_ctrl.get();
    m_scan.reset(CreateScanSequence(m_driver, c, m_q[0]));
    if (m_compress) {
        m_decmp.reset(NewDecmpSequence(m_driver, c, m_q[0], m_q[1]));
        m_ip.reset(NewIPSequence(m_driver, c, m_q[1], m_q[2]));
    } else {
        m_ip.reset(NewIPSequence(m_driver, c, m_q[0], m_q[2]));
    }
    m_cmp.reset(NewCmpSequence(m_driver, c, m_q[2], m_q[3]));
    m_end.reset(NewEndSequence(m_driver, c, m_q[3]));
    // A missing decompression stage is an error only when m_compress asked for one.
    if (!m_scan || (m_compress && !m_decmp) || !m_ip || !m_cmp || !m_end) {
        WriteErrorLog("no memory %d %s", __LINE__, kSource);
        return m_driver->nomemory();
    }
    m_ctrl->scanning(true);

    if (after_prescan()) {
        // The prescanned pages go ahead of the batch's own.
        r = RunReplayPrescan(m_driver, m_prescan.get(), m_q[2]);
        if (r != 0)
            return r;
        // With no feeder, the prescanned pages are the whole batch. A no-paper error and the end
        // of batch follow them, and the compression stage runs here on the calling thread, because
        // execute() will start none.
        if (flatbed_after_prescan()) {
            WriteLog("%s", kSlashes);
            WriteLog("flatbed with no adf");
            WriteLog("after prescan");
            CSenseCmd no_paper;
            no_paper.nopaper();
            std::unique_ptr<CMsg> error = new_msg<CErrorMsg>(no_paper);
            if (!error) {
                WriteErrorLog("no memory %d %s", __LINE__, kSource);
                // The end of batch is still pushed so that the compression stage has a point to
                // stop at.
                m_q[2].push_end_of_batch();
                m_cmp->proc();
                return m_driver->nomemory();
            }
            m_q[2].push(std::move(error));
            m_q[2].push_end_of_batch();
            m_cmp->proc();
            WriteLog("%s", kSlashes);
        }
    }
    return 0;
}

int CBatchScan::create(int i, void* (*entry)(void*), void* arg)
{
    qorthread& t = m_threads[i];
    // Set before the thread exists, so that the new thread cannot find it false, and taken back if
    // the creation fails.
    t.started = true;
    int r;
#ifdef QOR_TEST_SEAM
    if ((g_thread_failures.load() >> i) & 1u)
        r = EAGAIN;
    else
#endif
        r = pthread_create(&t.handle, nullptr, entry, arg);
    if (r != 0)
        t.started = false;
    return r;
}

int CBatchScan::execute()
{
    WriteLog("CBatchScan::execute() start");
    if (flatbed_after_prescan()) {
        WriteLog("flatbed with no adf");
        WriteLog("after prescan");
        WriteLog("CBatchScan::execute() end");
        return 0;
    }
    // All threads are tried even after one fails; end_after_failed_start() then finds from the
    // started flags which stages to stand in for.
    const int scan = create(THREAD_SCAN, run<IScanSequence, WriteLog_init_scan>, m_scan.get());
    int decmp = 0;
    if (m_compress)
        decmp = create(THREAD_DECMP, run<IMidSequence, WriteLog_init_decmp>, m_decmp.get());
    const int ip = create(THREAD_IP, run<IMidSequence, WriteLog_init_ip>, m_ip.get());
    const int cmp = create(THREAD_CMP, run<IMidSequence, WriteLog_init_cmp>, m_cmp.get());
    if (scan != 0 || decmp != 0 || ip != 0 || cmp != 0) {
        WriteErrorLog("create thread error %d %d", scan, ip);
        end_after_failed_start();
        return m_driver->nomemory();
    }
    WriteLog("CBatchScan::execute() end");
    return 0;
}

// Stops the batch through the control, then plays the part of each stage that has no thread. If
// only image processing is missing in a compressed scan, q1 is drained and q2 gets the end of
// batch, which lets the compression thread finish.
void CBatchScan::end_after_failed_start()
{
    m_ctrl->abort();
    m_ctrl->stopbatch();
    m_ctrl->internal_error();
    m_ctrl->page_force_unlock();
    // Each missing stage, in pipeline order: its input is taken up to the end
    // of the batch (its producer runs, or stood in before), and the batch
    // ends on its output.  The end stage drains q3 at the teardown.
    struct Link {
        int thread;
        CQorMsgQueue* in;
        CQorMsgQueue* out;
    };
    const Link links[] = {
        {THREAD_SCAN, nullptr, &m_q[0]},
        {THREAD_DECMP, &m_q[0], &m_q[1]},
        {THREAD_IP, m_compress ? &m_q[1] : &m_q[0], &m_q[2]},
        {THREAD_CMP, &m_q[2], &m_q[3]},
    };
    // The order matters: when two neighbours are missing, the first must put its end of batch on
    // the queue before the second drains it.
    for (const Link& link : links) {
        if (m_threads[link.thread].started || (link.thread == THREAD_DECMP && !m_compress))
            continue;
        if (link.in != nullptr)
            link.in->drain_to_end_of_batch();
        link.out->push_end_of_batch();
    }
}

// Tells that every needed thread was created, not that it is still running.
bool CBatchScan::joinable() const
{
    return m_threads[THREAD_SCAN].started && m_threads[THREAD_IP].started && m_threads[THREAD_CMP].started &&
           (!m_compress || m_threads[THREAD_DECMP].started);
}

int CBatchScan::image(IPage** page) { return m_end ? m_end->image(page) : m_driver->bad_sequence(); }

void CBatchScan::release_image()
{
    if (m_end)
        m_end->release_image();
}

int CBatchScan::image_information(CCommand& cmd)
{
    return m_end ? m_end->image_information(cmd) : m_driver->bad_sequence();
}

bool CBatchScan::scanning() { return m_ctrl && m_ctrl->scanning(); }

int CBatchScan::get_image_status(long& buffered, long& error)
{
    if (!m_ctrl) {
        buffered = 0;
        error = 0;
        return 0;
    }
    return m_ctrl->get_image_status(buffered, error);
}

int CBatchScan::get_imageinfo_status(long& complete)
{
    if (!m_ctrl) {
        complete = 0;
        return 0;
    }
    return m_ctrl->get_imageinfo_status(complete);
}

// Asks the end stage only while the whole pipeline is up and scanning; otherwise it reports no
// paper and still returns 0.
int CBatchScan::has_paper(bool& paper)
{
    WriteLog("CBatchScan::has_paper() start");
    paper = false;
    const bool running = m_ctrl && m_ctrl->scanning();
    if (joinable() && running && m_end) {
        int r = m_end->has_paper(paper);
        if (r != 0)
            return r;
    } else {
        WriteLog("CBatchScan::has_paper() --> joinable() return false. %s",
                 running ? "m_ctrl->scanning returns true" : "m_ctrl->scanning returns false");
        WriteLog("%d %d %d %d", m_threads[THREAD_SCAN].started, m_threads[THREAD_DECMP].started,
                 m_threads[THREAD_IP].started, m_threads[THREAD_CMP].started);
    }
    WriteLog("CBatchScan::has_paper() end %s", paper ? "paper" : "no paper");
    return 0;
}

bool CBatchScan::abortable()
{
    if (!joinable() || !m_end || !m_end->scanning()) {
        WriteLog(m_compress ? "CBatchScan::abortable() return true (1)" : "CBatchScan::abortable() return true (2)");
        return true;
    }
    WriteLog("IEndSequence::abortable() start");
    // Only this thread takes from q3, so the front stays while it is looked at.
    if (m_q[3].size() == 0) {
        WriteLog("IEndSequence::abortable() end false");
        return false;
    }
    const CMsg* front = m_q[3].front();
    // A null front counts as the end of the batch.
    const long type = front != nullptr ? front->type() : static_cast<long>(MSG_END_BATCH);
    const bool end = type == MSG_END_BATCH;
    WriteLog("IEndSequence::abortable() end %s %d", end ? "true" : "false", static_cast<int>(type));
    return end;
}

// Copies the counters into a new object that outlives this job and belongs to the caller; null
// when memory runs out.
IBatchInformation* CBatchScan::batchinfo()
{
    const long paper = m_ctrl ? m_ctrl->paper_count() : 0;
    const long skipped = m_ctrl ? m_ctrl->skipped_paper_count() : 0;
    return new (std::nothrow) CBatchInformation(m_driver, paper, skipped);
}

void CBatchScan::read_panel(CStreamCmd& cmd)
{
    if (m_ctrl)
        m_ctrl->read_panel(cmd);
}

IScan* CreateBatchScan(CQorDriver* driver, IScan* prescan)
{
    CBatchScan* job = new (std::nothrow) CBatchScan(driver, prescan);
    // The job owns the prescan once it exists, so it is deleted here when the job could not be
    // made. The caller gives it up either way.
    if (job == nullptr)
        delete prescan;
    return job;
}
