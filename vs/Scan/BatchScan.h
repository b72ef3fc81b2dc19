// CBatchScan: the batch job.  It sends its start commands, builds four
// bounded queues and the stages (scan, decompression when the scanner sends
// JPEG, image processing, compression, end), starts a thread per middle
// stage and one for the scan stage, and hands finished pages to the
// caller's thread through the end stage.  It can take over a finished
// prescan job, whose pages then come first.
//
//   scan thread:  the scanner -> q0
//   decmp thread: q0 -> q1          (only when the scanner compresses)
//   ip thread:    q1 (or q0) -> q2
//   cmp thread:   q2 -> q3
//   caller:       q3 (image, has_paper) through the end stage
//
// Teardown deletes the end stage first (which, while the batch still runs,
// stops it and drains q3 to its end), then joins the threads.
#pragma once

#include <memory>
#include <pthread.h>

#include "vs/Scan/MsgQueue.h"
#include "vs/Scan/ScanJob.h"

class CQorDriver;
class CSequenceCtrl;
class IEndSequence;
class IMidSequence;
class IScanSequence;

class CBatchScan : public CScanJob {
public:
    // Takes ownership of prescan (null when there is none).
    CBatchScan(CQorDriver* driver, IScan* prescan);
    ~CBatchScan() override;
    CBatchScan(const CBatchScan&) = delete;
    CBatchScan& operator=(const CBatchScan&) = delete;

    int start() override;
    int image(IPage** page) override;
    void release_image() override;
    // paper is always set: false unless the end stage has a further page.
    int has_paper(bool& paper) override;
    int image_information(CCommand& cmd) override;
    bool scanning() override;
    bool abortable() override;
    int get_image_status(long& buffered, long& error) override;
    int get_imageinfo_status(long& complete) override;
    IBatchInformation* batchinfo() override;
    void read_panel(CStreamCmd& cmd) override;

    bool after_prescan() const { return m_prescan != nullptr; }
    int init_proc_class();
    int execute();

protected:
    IEndSequence* end_stage() const override { return m_end.get(); }
    CSequenceCtrl* sequence_ctrl() const override { return m_ctrl.get(); }

private:
    enum {
        THREAD_SCAN,
        THREAD_DECMP,
        THREAD_IP,
        THREAD_CMP,
        kThreads
    };
    struct qorthread {
        bool started = false;
        pthread_t handle{};
    };

    // Starts thread i on arg; its result (0 on success).
    int create(int i, void* (*entry)(void*), void* arg);
    // Whether every thread the pipeline needs was started.
    bool joinable() const;
    // After a thread could not be started: stops the batch and stands in for
    // each missing stage, so that every running thread reaches its end.
    void end_after_failed_start();
    bool flatbed_after_prescan();

    qorthread m_threads[kThreads];
    CQorMsgQueue m_q[4];
    std::unique_ptr<IScanSequence> m_scan;
    std::unique_ptr<IMidSequence> m_decmp;
    std::unique_ptr<IMidSequence> m_ip;
    std::unique_ptr<IMidSequence> m_cmp;
    std::unique_ptr<IEndSequence> m_end;
    std::unique_ptr<CSequenceCtrl> m_ctrl;
    std::unique_ptr<IScan> m_prescan;
    bool m_compress;
};

#ifdef QOR_TEST_SEAM
// Makes the creation of the batch threads whose bits are set fail (bit 0
// scan, 1 decompression, 2 image processing, 3 compression); 0 disarms.
void SetBatchThreadFailuresForTest(unsigned mask);
#endif
