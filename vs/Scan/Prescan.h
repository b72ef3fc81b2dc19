// CPrescan: the prescan (preview) job.  It scans one sheet and keeps the
// page after the model's pipeline, so that a further prescan shows it again
// with the settings of that moment without scanning again, and so that a
// following batch delivers it as its first page.  It has no threads: during
// start() its stages run one after the other on the caller's thread, each
// taking the batch its predecessor left in the one main queue and appending
// its own output behind it.  The queues are never bounded, so that a stage
// never waits for the next one.
//
//   first run:  scan -> image processing -> stock -> replay image processing
//               -> compression -> end
//   later runs: replay of the stock -> replay image processing -> compression -> end
#pragma once

#include <memory>

#include "vs/Scan/MsgQueue.h"
#include "vs/Scan/ScanJob.h"

class CCmpSequence;
class CEndSequence;
class CIPSequence;
class CIPSequence2;
class CQorDriver;
class CSequenceCtrl;
class CStockSequence;
class IScanSequence;

class CPrescan : public CScanJob {
public:
    explicit CPrescan(CQorDriver* driver);
    ~CPrescan() override;
    CPrescan(const CPrescan&) = delete;
    CPrescan& operator=(const CPrescan&) = delete;

    int start() override;
    int image(IPage** page) override;
    void release_image() override;
    int has_paper(bool& paper) override;
    int image_information(CCommand& cmd) override;
    bool scanning() override;
    bool abortable() override;
    int get_image_status(long& buffered, long& error) override;
    int get_imageinfo_status(long& complete) override;
    IBatchInformation* batchinfo() override;

    // No run has built the stages yet.
    bool is_first() const { return !m_end; }
    // The batch's start commands, then page 6 of both sides without the
    // scanner's gamma: the generic chain applies gamma at every replay.
    int send_cmds();
    int init_proc_class();
    int execute();
    int init_proc_class_2();
    int execute_2();
    // Moves the stocked pages, processed with the settings of now, into
    // target (a batch's queue in front of its compression stage), without
    // their error and end of batch; 0 or the out-of-memory code.
    int proc(CQorMsgQueue& target);
    void clean_queue();

protected:
    IEndSequence* end_stage() const override;
    CSequenceCtrl* sequence_ctrl() const override { return m_ctrl.get(); }

private:
    // Fetches the first page of a run through the end stage.
    int first_page(const char* end_line);

    CQorMsgQueue m_queue;
    CQorMsgQueue m_stock;
    std::unique_ptr<IScanSequence> m_scan;
    std::unique_ptr<CIPSequence> m_ip;
    std::unique_ptr<CStockSequence> m_stock_sequence;
    std::unique_ptr<CIPSequence2> m_ip2;
    std::unique_ptr<CCmpSequence> m_cmp;
    std::unique_ptr<CEndSequence> m_end;
    std::unique_ptr<CSequenceCtrl> m_ctrl;
};
