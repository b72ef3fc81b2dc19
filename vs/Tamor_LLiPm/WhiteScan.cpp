/*
 * Implements a white scan job that starts without sending anything, and separately sizes an image
 * for white data from a window. The job hands out a page only while it holds one and drops it on
 * release. The sizing function uses no job state; it takes its unit and duplex flag from the
 * driver's settings.
 */
#include "vs/Tamor_LLiPm/WhiteScan.h"

#include <new>

#include "Log.h"
#include "vs/Command/Window.h"
#include "vs/Driver/QorDriver.h"
#include "vs/Driver/Settings.h"
#include "vs/Image/Img.h"
#include "vs/Tamor_LLiPm/ModelFactories.h"

using Qor::LLiPm::CImg;

CWhiteScan::CWhiteScan(CQorDriver* driver) : m_driver(driver) {}

int CWhiteScan::start()
{
    WriteLog("CWhiteScan::start() start");
    WriteLog("CWhiteScan::start() end");
    return 0;
}

int CWhiteScan::image(IPage** page)
{
    WriteLog("CWhiteScan::image() start");
    if (!m_page)
        return m_driver->bad_sequence();
    // The job keeps ownership: the pointer is valid until release_image or the job's destruction,
    // and the caller must not delete it. A null page argument is allowed and just skips the
    // hand-over.
    if (page != nullptr)
        *page = m_page.get();
    WriteLog("CWhiteScan::image() end");
    return 0;
}

void CWhiteScan::release_image()
{
    WriteLog("CWhiteScan::release_image() start");
    m_page.reset();
    WriteLog("CWhiteScan::release_image() end");
}

IScan* WhiteScan(CQorDriver* driver) { return new (std::nothrow) CWhiteScan(driver); }

int make_data_for_whiteimage(CQorDriver* driver, CImg& image, CWindow& window)
{
    WriteLog("make_data_for_whiteimage() start");
    CSettings* s = driver->settings();
    // Missing settings count as unit 0, so the check below guards both the division and the later
    // use of s.
    const long unit = s != nullptr ? s->mud() : 0;
    if (unit <= 0) {
        WriteErrorLog("no memory %d %s", __LINE__, "Tamor_LLiPm");
        return driver->nomemory();
    }
    const long long xdpi = window.xdpi();
    const long long ydpi = window.ydpi();
    // Window units to pixels, in long long so the product has room: 10200 units at 300 dpi with
    // unit 1200 give 2550 pixels, or 5100 for duplex. The line size is calculated after the
    // doubling, so it covers both sides.
    long width = static_cast<long>(window.width() * xdpi / unit);
    if (s->duplex_from_scanner())
        width *= 2;
    const long height = static_cast<long>(window.length() * ydpi / unit);
    const long spp = window.spp();
    const long sync = CImg::calcMinSync(width, 8, spp, Qor::IMG_ORDER_PIXEL);
    image.createImg(width, height, sync, 8, spp, Qor::IMG_ORDER_PIXEL, static_cast<long>(xdpi),
                    static_cast<long>(ydpi));
    if (image.isNull()) {
        WriteErrorLog("no memory %d %s", __LINE__, "Tamor_LLiPm");
        return driver->nomemory();
    }
    WriteLog("make_data_for_whiteimage end");
    return 0;
}
