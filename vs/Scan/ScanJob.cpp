/*
 * Sends the start commands the jobs have in common and routes abort and stop requests. A request
 * goes to one receiver, the end stage if it exists and otherwise the control record; with neither
 * there is nothing to stop and the call does nothing.
 */
#include "vs/Scan/ScanJob.h"

#include "Log.h"
#include "vs/Command/ScanParam.h"
#include "vs/Command/SenseCmd.h"
#include "vs/Driver/QorDriver.h"
#include "vs/Driver/Settings.h"
#include "vs/Scan/ScanJobs.h"
#include "vs/Sequence/IEndSequence.h"
#include "vs/Sequence/SequenceCtrl.h"

int send_cmds(CQorDriver* driver)
{
    CSettings* s = driver->settings();
    if (s == nullptr)
        return 0;
    constexpr long kBatchDpiLimit = 400;
    // The limit itself is still allowed: 400 on both sides sends nothing, 401 on either side does,
    // provided cmdversion() is not 0.
    if ((s->xdpi_from_application() > kBatchDpiLimit || s->xdpi_from_scanner() > kBatchDpiLimit) &&
        driver->cmdversion() != 0) {
        // The stored scanner-side page itself: the scan stage reads the
        // scan-ahead setting from it and then feeds and scans every sheet.
        CScanParam& both = s->scan_both_cmd(CSettings::DIRECTION_SCANNER);
        // The change is made through the reference, so it stays in the settings even when the
        // write fails.
        both.batch(false);
        if (driver->exec_write(both) != 0) {
            WriteErrorLog("%d %s", __LINE__, "Scan");
            return CSenseCmd::kSenseStatus;
        }
    }
    return 0;
}

int CScanJob::send_cmds()
{
    int r = ::send_cmds(m_driver);
    if (r != 0)
        WriteErrorLog("%d %s", __LINE__, "Scan");
    return r;
}

void CScanJob::abort()
{
    if (IEndSequence* end = end_stage())
        end->abort();
    else if (CSequenceCtrl* ctrl = sequence_ctrl())
        ctrl->abort();
}

void CScanJob::stopbatch()
{
    if (IEndSequence* end = end_stage())
        end->stopbatch();
    else if (CSequenceCtrl* ctrl = sequence_ctrl())
        ctrl->stopbatch();
}
