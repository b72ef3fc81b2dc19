// Scan control of the driver core: the batch, prescan and white-scan jobs,
// the batch information kept from an aborted batch, and the job queries.
#include "vs/Driver/QorDriver.h"

#include "Log.h"
#include "vs/Command/ObjectPositionCmd.h"
#include "vs/Command/ScanCmd.h"
#include "vs/Command/StreamCmd.h"
#include "vs/Driver/Settings.h"
#include "vs/Procedure/ScanStart.h"
#include "vs/Scan/IBatchInformation.h"
#include "vs/Scan/IScan.h"
#include "vs/Scan/ScanJobs.h"
#include "vs/Tamor_LLiPm/Adjust.h"
#include "vs/Tamor_LLiPm/ModelFactories.h"

namespace {
#ifdef QOR_TEST_SEAM
tagDRIVER_FACTORIES_FOR_TEST g_factories = {};
#endif

// Data type and qualifier of the batch scan information READ, and the
// OBJECT POSITION type that ejects a sheet.
constexpr long kServiceData = 0x8C;
constexpr long kBatchInformation = 0x99;
constexpr long kReject = 4;
} // namespace

#ifdef QOR_TEST_SEAM
// Passing null restores an empty table, so each new_ function goes back to its real factory.
void SetDriverFactoriesForTest(const tagDRIVER_FACTORIES_FOR_TEST* factories)
{
    g_factories = factories != nullptr ? *factories : tagDRIVER_FACTORIES_FOR_TEST{};
}
#endif

// prescan may be null. start_scan gives up its own pointer to the prescan here, so the batch is
// the only one left holding it.
IScan* CQorDriver::new_batch(IScan* prescan)
{
#ifdef QOR_TEST_SEAM
    if (g_factories.batch != nullptr)
        return g_factories.batch(this, prescan);
#endif
    return CreateBatchScan(this, prescan);
}

IScan* CQorDriver::new_prescan()
{
#ifdef QOR_TEST_SEAM
    if (g_factories.prescan != nullptr)
        return g_factories.prescan(this);
#endif
    return CreatePrescan(this);
}

IScan* CQorDriver::new_white_scan()
{
#ifdef QOR_TEST_SEAM
    if (g_factories.white != nullptr)
        return g_factories.white(this);
#endif
    return WhiteScan(this);
}

IAdjust* CQorDriver::new_adjust()
{
#ifdef QOR_TEST_SEAM
    if (g_factories.adjust != nullptr)
        return g_factories.adjust(this);
#endif
    return Adjust(this);
}

// The adjustment's own result goes back unchanged, and a non-zero value stops the job that asked
// for it. start_scan and white_scan call this before they drop anything, so there a failure leaves
// the earlier jobs as they were.
int CQorDriver::run_adjust()
{
    if (!m_adjust) {
        WriteErrorLog("m_adjust.get() is NULL L:%d F:%s", __LINE__, "Driver");
        return nomemory();
    }
    int r = m_adjust->adjust();
    if (r != 0)
        WriteErrorLog("m_adjust->adjust() error");
    return r;
}

// Turns a held prescan, if there is one, into the start of a batch. The old batch and white scan
// go only after the adjustment has succeeded, and the new batch is stored before it is started, so
// refresh_proc and the queries see it.
int CQorDriver::start_scan()
{
    WriteLog("CQorDriver::start_scan() start");
    m_current_side = 0;
    // This runs while the prescan is still held, since only a batch that follows a prescan asks
    // for the batch information. A non-zero status in that READ makes the driver eject the sheet
    // before the adjustment runs.
    if (m_prescan) {
        CStreamCmd last_page(kServiceData, kBatchInformation);
        CommandRead(last_page);
        if (last_page.status_is() != 0) {
            WriteLog("eject(prescan)(2)");
            CObjectPositionCmd eject(kReject);
            exec_none(eject);
        }
    }
    int r = run_adjust();
    if (r != 0)
        return r;
    m_white_scan.reset();
    error_clear();
    m_scan.reset();
    // Dropping the information kept by abort() also makes batch_aborted() answer false again.
    m_batch_info.reset();
    // The READ procedure's page cursor never outlives the job of its page.
    refresh_proc();

    // release() empties m_prescan. The queries that try the prescan first, such as get_image and
    // scanning, therefore reach the batch from here on.
    m_scan.reset(new_batch(m_prescan.release()));
    if (!m_scan) {
        WriteErrorLog("m_scan.get() is NULL L:%d F:%s", __LINE__, "Driver");
        return nomemory();
    }
    refresh_proc();
    r = m_scan->start();
    if (r != 0) {
        WriteErrorLog("m_scan->start() error L:%d F:%s", __LINE__, "Driver");
        // The prescan was handed to this batch, so after a failed start neither job is left and a
        // retry begins without a prescan.
        m_scan.reset();
        return r;
    }
    WriteLog("scanning is %s", scanning() ? "true" : "false");
    WriteLog("CQorDriver::start_scan() end");
    return 0;
}

// A prescan that is already held is started again as it is; the adjustment and the creation belong
// to the first one only. Unlike in start_scan, the other jobs and the kept batch information are
// gone even when the adjustment then fails.
int CQorDriver::start_prescan()
{
    bool duplex = m_settings && m_settings->duplex_from_application();
    WriteLog("CQorDriver::start_prescan() start(%s)", duplex ? "duplex" : "simplex");
    m_current_side = 0;
    m_white_scan.reset();
    m_scan.reset();
    m_batch_info.reset();
    error_clear();
    refresh_proc();

    if (!m_prescan) {
        int r = run_adjust();
        if (r != 0)
            return r;
        m_prescan.reset(new_prescan());
        if (!m_prescan) {
            WriteErrorLog("m_prescan.get() is NULL L:%d F:%s", __LINE__, "Driver");
            return nomemory();
        }
        refresh_proc();
    }
    int r = m_prescan->start();
    if (r != 0) {
        WriteErrorLog("m_scan->start() error L:%d F:%s", __LINE__, "Driver");
        // A prescan that did not start must not stay, or the next call would reuse it and the
        // queries would go on asking it.
        m_prescan.reset();
        refresh_proc();
        return r;
    }
    WriteLog("CQorDriver::start_prescan() end");
    return 0;
}

// Files the SCAN command in the settings for both directions and then starts the prescan. The
// settings must exist; without them nothing is stored or started.
int CQorDriver::Prescan(CScanCmd& scan)
{
    WriteLog("CQorDriver::Prescan() start");
    if (!m_settings) {
        WriteErrorLog("m_settings.get() is NULL L:%d F:%s", __LINE__, "Driver");
        return nomemory();
    }
    CScanCmd copy;
    copy.copy(scan);
    // The order matters: the application's values are stored before CScanStart::change works on
    // the copy, and the scanner's values after it. The caller's command is not the one passed to
    // change.
    m_settings->store(copy, CSettings::DIRECTION_APPLICATION);
    CScanStart::change(copy, this);
    m_settings->store(copy, CSettings::DIRECTION_SCANNER);
    int r = start_prescan();
    WriteLog("CQorDriver::Prescan() end");
    return r;
}

// The white scan runs alone: once the adjustment has succeeded, the batch and the prescan are both
// dropped. The information kept from an aborted batch stays.
int CQorDriver::white_scan()
{
    int r = run_adjust();
    if (r != 0)
        return r;
    m_white_scan.reset();
    m_scan.reset();
    m_prescan.reset();
    error_clear();
    refresh_proc();
    m_white_scan.reset(new_white_scan());
    if (!m_white_scan) {
        WriteErrorLog("m_white_scan.get() is NULL L:%d F:%s", __LINE__, "Driver");
        return nomemory();
    }
    refresh_proc();
    r = m_white_scan->start();
    if (r != 0) {
        m_white_scan.reset();
        WriteErrorLog("m_white_scan->white_scan() error");
        return r;
    }
    WriteLog("CQorDriver::white_scan() end");
    return 0;
}

void CQorDriver::abort()
{
    WriteLog("CQorDriver::abort() start");
    m_white_scan.reset();
    if (m_scan) {
        // The information has to be taken while the batch still exists, because the batch is
        // deleted two steps later. image_information can then answer from it until the next
        // start_scan or start_prescan. When no batch is running, whatever was kept earlier stays.
        m_batch_info.reset(m_scan->batchinfo());
        m_scan->abort();
        m_scan.reset();
    }
    m_prescan.reset();
    error_clear();
    refresh_proc();
    WriteLog("CQorDriver::abort() end");
}

void CQorDriver::stopbatch()
{
    if (m_scan)
        m_scan->stopbatch();
}

void CQorDriver::release_image()
{
    if (m_white_scan)
        m_white_scan->release_image();
    if (m_prescan)
        m_prescan->release_image();
    if (m_scan)
        m_scan->release_image();
}

// The white scan comes before the prescan and the prescan before the batch. With no job, the
// bad-sequence sense is set and page is left untouched.
int CQorDriver::get_image(IPage** page)
{
    WriteLog("CQorDriver::get_image() start");
    int r;
    if (m_white_scan) {
        r = m_white_scan->image(page);
        WriteLog("CQorDriver::get_image() end(1)");
    } else if (m_prescan) {
        r = m_prescan->image(page);
        WriteLog("CQorDriver::get_image() end(2)");
    } else if (m_scan) {
        r = m_scan->image(page);
        WriteLog("CQorDriver::get_image() end(3)");
    } else {
        WriteErrorLog("m_scan.get() is NULL L:%d F:%s", __LINE__, "Driver");
        r = bad_sequence();
    }
    return r;
}

// The batch is asked first, then the information left by an aborted batch, and the prescan last.
// This is not the order of get_image, so the two may answer from different jobs.
int CQorDriver::image_information(CCommand& cmd)
{
    if (m_scan)
        return m_scan->image_information(cmd);
    if (m_batch_info)
        return m_batch_info->image_information(cmd);
    if (m_prescan) {
        WriteErrorLog("m_scan.get() is NULL L:%d F:%s", __LINE__, "Driver");
        return m_prescan->image_information(cmd);
    }
    return bad_sequence();
}

// A white scan is not consulted here. Without a prescan or batch the call fails with the
// out-of-memory sense and leaves both outputs as they were.
int CQorDriver::get_image_status(long& buffered, long& error)
{
    if (m_prescan)
        return m_prescan->get_image_status(buffered, error);
    if (m_scan)
        return m_scan->get_image_status(buffered, error);
    WriteErrorLog("m_scan.get() is NULL L:%d F:%s", __LINE__, "Driver");
    return nomemory();
}

int CQorDriver::get_imageinfo_status(long& complete)
{
    if (m_prescan)
        return m_prescan->get_imageinfo_status(complete);
    if (m_scan)
        return m_scan->get_imageinfo_status(complete);
    WriteErrorLog("m_scan.get() is NULL L:%d F:%s", __LINE__, "Driver");
    return nomemory();
}

// Having no job is not an error here: the answer is no paper, with status 0.
int CQorDriver::has_paper(bool& paper)
{
    if (m_prescan)
        return m_prescan->has_paper(paper);
    if (m_scan)
        return m_scan->has_paper(paper);
    paper = false;
    return 0;
}

// A white scan alone does not count as scanning.
bool CQorDriver::scanning()
{
    if (m_prescan)
        return m_prescan->scanning();
    return m_scan ? m_scan->scanning() : false;
}

bool CQorDriver::prescan() { return m_prescan != nullptr; }

// True only while no job of any kind exists and abort() has left batch information behind; a batch
// that gave none does not count as aborted.
bool CQorDriver::batch_aborted() const { return !m_scan && !m_prescan && !m_white_scan && m_batch_info; }

bool CQorDriver::abortable() { return m_scan ? m_scan->abortable() : true; }

void CQorDriver::read_panel(CStreamCmd& cmd)
{
    // Only a batch gathers panel status; with a prescan alone the READ keeps
    // its data block as it is.
    if (m_scan)
        m_scan->read_panel(cmd);
}
