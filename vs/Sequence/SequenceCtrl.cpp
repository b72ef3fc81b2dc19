#include "vs/Sequence/SequenceCtrl.h"

#include <algorithm>
#include <new>

#include "Log.h"
#include "vs/Driver/QorDriver.h"
#include "vs/Driver/Settings.h"
#include "vs/Scan/IBatchInformation.h"
#include "vs/Scan/IScan.h"

namespace {
constexpr long kHighDpi = 400; // above: one sheet ahead for the heavier settings
constexpr long kColourDuplexDpi = 300;
} // namespace

CSequenceCtrl::CSequenceCtrl(CQorDriver* driver, IScan* previous) : m_driver(driver)
{
    CSettings* s = driver != nullptr ? driver->settings() : nullptr;
    m_duplex_scanner = s != nullptr && s->duplex_from_scanner();
    m_folio = s != nullptr && s->folio_from_application();
    if (previous != nullptr) {
        std::unique_ptr<IBatchInformation> info(previous->batchinfo());
        if (info) {
            m_paper_count = info->paper_count();
            m_skipped_paper_count = info->skipped_paper_count();
        }
    }
    m_panel.reset(new (std::nothrow) CStreamCmd(CStreamCmd::TYPE_PANEL, 0));
}

CSequenceCtrl::~CSequenceCtrl() = default;

int CSequenceCtrl::init()
{
    int r = init_page_control();
    if (r != 0) {
        WriteErrorLog("init_page_control() error L:%d F:%s", __LINE__, "Sequence");
        return r;
    }
    WriteLog("paper count %d", static_cast<int>(m_paper_count));
    WriteLog("skipped paper count %d", static_cast<int>(m_skipped_paper_count));
    return 0;
}

long CSequenceCtrl::use_page_control()
{
    long limit = kScanAhead;
    CSettings* s = m_driver != nullptr ? m_driver->settings() : nullptr;
    if (s != nullptr) {
        const bool colour = s->spp_from_scanner() == 3;
        const bool duplex = s->duplex_from_scanner();
        const long ydpi = s->ydpi_from_scanner();
        if ((!colour && duplex && ydpi > kHighDpi) || (colour && !duplex && ydpi > kHighDpi) ||
            (colour && duplex && (s->folio_from_application() || ydpi > kColourDuplexDpi)))
            limit = kScanAheadSlow;
    }
    WriteLog("MAX SCAN AHEAD PAGE NUMBER:%d", static_cast<int>(limit));
    return limit;
}

int CSequenceCtrl::init_page_control()
{
    const long limit = use_page_control();
    std::unique_ptr<qor_semaphore> page(new (std::nothrow) qor_semaphore);
    if (!page)
        return m_driver != nullptr ? m_driver->nomemory() : 3;
    // A semaphore that cannot be made stays invalid: page control is off.
    page->init(limit, limit);
    std::lock_guard<std::mutex> lock(m_page_lock);
    m_page = std::move(page);
    return 0;
}

long CSequenceCtrl::images_per_slot() const { return !m_mixed_image && m_duplex_scanner ? 2 : 1; }

long CSequenceCtrl::pages_per_slot() const
{
    // One image per side gives one page per image.  One image carrying both
    // sides gives two pages (the back may be dropped), one when folio joins them.
    if (!m_mixed_image)
        return images_per_slot();
    return m_duplex_scanner && !m_folio ? 2 : 1;
}

void CSequenceCtrl::page_lock()
{
    if (m_forced || !m_page)
        return;
    WriteLog("CSequenceCtrl::page_lock() start");
    m_page->wait();
    {
        std::lock_guard<std::mutex> lock(m_page_lock);
        ++m_page->count;
    }
    WriteLog("CSequenceCtrl::page_lock() end");
}

void CSequenceCtrl::page_unlock()
{
    if (m_forced || !m_page)
        return;
    WriteLog("CSequenceCtrl::page_unlock() start");
    unlock_locked_count();
    WriteLog("CSequenceCtrl::page_unlock() end");
}

void CSequenceCtrl::unlock_locked_count()
{
    m_page->post();
    std::lock_guard<std::mutex> lock(m_page_lock);
    --m_page->count;
}

void CSequenceCtrl::page_force_unlock()
{
    if (!m_page)
        return;
    WriteLog("CSequenceCtrl::page_force_unlock() start");
    // Forced at the first call whatever the count, so that no later
    // page_lock can wait for a release that will never come; the post wakes
    // a scan thread that is waiting now.
    if (!m_forced.exchange(true)) {
        WriteLog("CSequenceCtrl::page_unlock() start");
        unlock_locked_count();
        WriteLog("CSequenceCtrl::page_unlock() end");
    }
    WriteLog("CSequenceCtrl::page_force_unlock() end");
}

void CSequenceCtrl::release_image()
{
    std::lock_guard<std::mutex> lock(m_release_lock);
    if (++m_slot_pages < pages_per_slot())
        return;
    m_slot_pages = 0;
    page_unlock();
}

void CSequenceCtrl::release_failed_image()
{
    for (long page = pages_per_slot() / images_per_slot(); page > 0; --page)
        release_image();
}

void CSequenceCtrl::scanned_page_count()
{
    std::lock_guard<std::mutex> lock(m_release_lock);
    ++m_scanned_page_count;
}

long CSequenceCtrl::scanned_pages()
{
    std::lock_guard<std::mutex> lock(m_release_lock);
    return m_scanned_page_count;
}

void CSequenceCtrl::cmp_1proc_done()
{
    std::lock_guard<std::mutex> lock(m_count_lock);
    ++m_compressed_page_count;
}

void CSequenceCtrl::release_cmp_image()
{
    std::lock_guard<std::mutex> lock(m_count_lock);
    --m_compressed_page_count;
}

void CSequenceCtrl::error_indicator(long value)
{
    std::lock_guard<std::mutex> lock(m_count_lock);
    m_error_indicator = value;
}

void CSequenceCtrl::cmp_endpage_done()
{
    std::lock_guard<std::mutex> lock(m_completion_lock);
    ++m_completed_page_count;
}

int CSequenceCtrl::get_image_status(long& buffered, long& error)
{
    std::lock_guard<std::mutex> lock(m_count_lock);
    buffered = m_compressed_page_count;
    error = m_error_indicator;
    return 0;
}

int CSequenceCtrl::get_imageinfo_status(long& done)
{
    WriteLog("CSequencCtrl::get_imageinfo_status() start");
    {
        std::lock_guard<std::mutex> lock(m_completion_lock);
        done = m_completed_page_count != 0 ? 1 : 0;
    }
    WriteLog("CSequencCtrl::get_imageinfo_status() end");
    return 0;
}

void CSequenceCtrl::add_panel(const CStreamCmd& panel)
{
    std::lock_guard<std::mutex> lock(m_panel_lock);
    if (!m_panel || m_panel->data() == nullptr || panel.data() == nullptr)
        return;
    const int n = std::min(panel.data_length(), m_panel->data_length());
    for (int i = 0; i < n; ++i)
        m_panel->data()[i] |= panel.data()[i];
}

void CSequenceCtrl::read_panel(CStreamCmd& cmd)
{
    std::lock_guard<std::mutex> lock(m_panel_lock);
    if (!m_panel || m_panel->data() == nullptr)
        return;
    if (cmd.data() != nullptr) {
        const int n = std::min(cmd.data_length(), m_panel->data_length());
        for (int i = 0; i < n; ++i)
            cmd.data()[i] |= m_panel->data()[i];
    }
    std::fill(m_panel->data(), m_panel->data() + m_panel->block_size(), 0);
}

long CSequenceCtrl::page_count()
{
    std::lock_guard<std::mutex> lock(m_page_lock);
    return m_page ? m_page->count : 0;
}

long CSequenceCtrl::page_max()
{
    std::lock_guard<std::mutex> lock(m_page_lock);
    return m_page ? m_page->max : 0;
}
