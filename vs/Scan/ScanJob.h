// CScanJob: what the batch and prescan jobs share.  Both send the same
// start commands, and both hand abort and stop to their end stage once it
// exists (it stops the scanner side and frees what is queued), before that
// to their control record.
#pragma once

#include "vs/Scan/IScan.h"

class CQorDriver;
class CSequenceCtrl;
class IEndSequence;

class CScanJob : public IScan {
public:
    void abort() override;
    void stopbatch() override;
    // The start commands (send_cmds of ScanJobs.h); 0 or the sense status,
    // the failure logged.
    int send_cmds();

protected:
    explicit CScanJob(CQorDriver* driver) : m_driver(driver) {}

    // The job's end stage and control record, each null until made.
    virtual IEndSequence* end_stage() const = 0;
    virtual CSequenceCtrl* sequence_ctrl() const = 0;

    CQorDriver* m_driver;
};
