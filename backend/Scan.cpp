#include "Scan.h"

#include <algorithm>
#include <cstring>

#include "Log.h"
#include "PmxCore.h"
#include "PmxDefs.h"
#include "SaneWrapper.h"

namespace {

// m_count while no duplex batch is open: above 1, so the next start
// starts the scanner (m_count counts the pages since the last start that
// did, and every second page starts it again).
constexpr unsigned long kBeforeFirstPage = static_cast<unsigned long>(-1);

long read_setting(CPmxCore* pmx, unsigned int id)
{
    long value = 0;
    if (pmx == nullptr || pmx->get(id, &value) != PMX_OK)
        return 0;
    return value;
}

} // namespace

CScan::CScan(CQorSaneWrapper* parent)
    : m_parent(parent), m_read(nullptr), m_left(0), m_readahead(false), m_flatbed(false), m_first(true),
      m_duplex(false), m_count(kBeforeFirstPage), m_end(false), m_after_fault(false)
{
    std::memset(&m_page, 0, sizeof m_page);
    m_page.image.ulSize = kQorPageInfoSize;
    CPmxCore* pmx = m_parent->pmxcore();
    m_readahead = read_setting(pmx, PMXP_READAHEAD) != 0;
    m_flatbed = read_setting(pmx, PMXP_DOCUMENT_PLACE) == PMX_DOCUMENT_PLACE_FLATBED;
    m_duplex = read_setting(pmx, PMXP_FEEDER) != 0;
}

CScan::~CScan()
{
    WriteLog("CScan::~CScan() start");
    // The batch ends before the held page goes back: a page given back lets
    // the scan thread read one more sheet, which the ending batch would only
    // throw away.  The page object is still given back; its pixels went with
    // the batch, and nothing reads them (the stream ended before this).
    if (CPmxCore* pmx = m_parent->pmxcore())
        pmx->flash();
    release_page();
    WriteLog("CScan::~CScan() end");
}

void CScan::release_page()
{
    if (m_page.image.lpImage != nullptr) {
        if (CPmxCore* pmx = m_parent->pmxcore())
            pmx->release(&m_page.image);
    }
    m_page.image.lpImage = nullptr;
    m_read = nullptr;
    m_left = 0;
}

bool CScan::start_due() const
{
    if (m_flatbed)
        return true;
    if (m_readahead)
        return m_first;
    if (m_duplex)
        return m_count > 1;
    return true;
}

void CScan::end_batch()
{
    // The next start starts the scanner as the first start of a batch does.
    m_first = true;
    m_count = kBeforeFirstPage;
}

SANE_Status CScan::no_next_page()
{
    WriteLog("No page error ---> end of the batch. return NO_DOCS.");
    m_end = true;
    // The batch is over; once sheets are loaded again, the next start scans
    // them.
    end_batch();
    return SANE_STATUS_NO_DOCS;
}

SANE_Status CScan::sane_start(SANE_Handle)
{
    WriteLog("CScan::sane_start() start");
    release_page();
    m_page.image.ulSize = kQorPageInfoSize;
    m_end = false;

    CPmxCore* pmx = m_parent->pmxcore();
    if (pmx == nullptr)
        return SANE_STATUS_INVAL;

    const bool after_fault = m_after_fault;
    m_after_fault = false;
    if (!start_due() && after_fault) {
        // The batch goes on after a page that failed on its way (its sheets
        // already read come next), or ended with the fault (a jam, an open
        // cover, a hardware fault): then it has no next page, and the
        // scanner is started again with the sheets left in the feeder.
        int r = pmx->read_page(&m_page.image);
        if (r != PMX_NOPAGE && r != PMX_NOPAPER)
            return page_read(r);
        m_page.image.lpImage = nullptr;
        WriteLog("No page after the fault ---> the batch ended with it; start the scanner.");
        end_batch();
    }
    if (start_due()) {
        SANE_Status status = start_scanner(pmx);
        if (status != SANE_STATUS_GOOD)
            return status;
    }
    return page_read(pmx->read_page(&m_page.image));
}

SANE_Status CScan::start_scanner(CPmxCore* pmx)
{
    int r = pmx->start();
    if (r != PMX_OK) {
        WriteErrorLog("ppmx->PmxStartScan() error %d", r);
        SANE_Status status = pmx_to_sane_status(r);
        if (status == SANE_STATUS_NO_DOCS)
            return no_next_page();
        return status;
    }
    if (!m_flatbed && m_readahead)
        m_first = false;
    else if (!m_flatbed && m_duplex)
        m_count = 0;
    return SANE_STATUS_GOOD;
}

SANE_Status CScan::page_read(int r)
{
    if (r != PMX_OK) {
        WriteErrorLog("ppmx->PmxReadPage() error %d", r);
        m_page.image.lpImage = nullptr; // nothing is held after a failed read
        if (r == PMX_NOPAGE || r == PMX_NOPAPER)
            return no_next_page();
        // A jam, an open cover, a hardware or link fault, a damaged page:
        // told at this start only.  The page counts among the batch's pages,
        // so that a duplex batch keeps its sheets' sides in step.
        WriteLog("Page read failed ---> told once; the next start asks for the next page.");
        ++m_count;
        m_after_fault = true;
        return pmx_to_sane_status(r);
    }

    ++m_count;
    const tagQORIMAGEINFO& img = m_page.image;
    WriteLog("image information");
    WriteLog("image size:%d", static_cast<int>(img.tImageSize));
    WriteLog("width:%d", static_cast<int>(img.lWidth));
    WriteLog("height:%d", static_cast<int>(img.lHeight));
    WriteLog("sync:%d", static_cast<int>(img.lSync));
    WriteLog("bps:%d", static_cast<int>(img.lBps));
    WriteLog("spp:%d", static_cast<int>(img.lSpp));
    WriteLog("xdpi:%d", static_cast<int>(img.lXResolution));
    WriteLog("ydpi:%d", static_cast<int>(img.lYResolution));
    m_read = img.lpImage;
    m_left = img.lpImage != nullptr ? img.tImageSize : 0;
    WriteLog("CScan::sane_start() end");
    return SANE_STATUS_GOOD;
}

SANE_Status CScan::take(SANE_Int max_length, const SANE_Byte** data, SANE_Int* length)
{
    if (m_end)
        return SANE_STATUS_NO_DOCS;
    if (m_read == nullptr) {
        WriteLog("EOF(2)");
        return SANE_STATUS_EOF;
    }
    if (m_left > 0) {
        if (data == nullptr || length == nullptr || max_length <= 0)
            return SANE_STATUS_INVAL;
        unsigned long n = std::min(static_cast<unsigned long>(max_length), m_left);
        *data = m_read;
        m_read += n;
        m_left -= n;
        *length = static_cast<SANE_Int>(n);
        WriteLog("CScan::sane_read() end");
        return SANE_STATUS_GOOD;
    }
    WriteLog("EOF");
    m_read = nullptr;
    if (length != nullptr)
        *length = 0;
    return SANE_STATUS_EOF;
}

SANE_Status CScan::sane_read(SANE_Handle, SANE_Byte* buffer, SANE_Int max_length, SANE_Int* length)
{
    WriteLog("CScan::sane_read() start");
    const SANE_Byte* bytes = nullptr;
    SANE_Status status = take(buffer != nullptr ? max_length : 0, &bytes, length);
    if (status == SANE_STATUS_GOOD)
        std::memcpy(buffer, bytes, static_cast<std::size_t>(*length));
    return status;
}

SANE_Status CScan::sane_read_in_place(SANE_Byte*, SANE_Int max_length, const SANE_Byte** data, SANE_Int* length)
{
    WriteLog("CScan::sane_read() start");
    return take(max_length, data, length);
}

SANE_Status CScan::sane_get_parameters(SANE_Handle, SANE_Parameters* params)
{
    if (params == nullptr)
        return SANE_STATUS_INVAL;
    const tagQORIMAGEINFO& img = m_page.image;
    params->format = img.lSpp == 3 ? SANE_FRAME_RGB : SANE_FRAME_GRAY;
    params->last_frame = 1;
    params->bytes_per_line = static_cast<SANE_Int>(img.lSync);
    params->pixels_per_line = static_cast<SANE_Int>(img.lWidth);
    params->lines = static_cast<SANE_Int>(img.lHeight);
    params->depth = static_cast<SANE_Int>(img.lBps);
    log_parameters(*params);
    return SANE_STATUS_GOOD;
}

bool CScan::has_image()
{
    bool held = m_page.image.lpImage != nullptr;
    WriteLog("CScan::has_image() %s", held ? "true" : "false");
    return held;
}
