/*
 * Forwards the page queries to the scan engine's page and hands that page back on Release.
 */
#include "vs/QorVSLinuxClass/VSImage.h"

#include "Log.h"
#include "vs/Driver/QorDriver.h"
#include "vs/Scan/IPage.h"

unsigned char* CVSPageImage::image() { return m_page->img(); }
long CVSPageImage::width() { return m_page->width(); }
long CVSPageImage::height() { return m_page->height(); }
long CVSPageImage::sync() { return m_page->sync(); }
long CVSPageImage::size() { return m_page->size(); }
long CVSPageImage::bps() { return m_page->bps(); }
long CVSPageImage::spp() { return m_page->spp(); }
// The page has one resolution, so both axes answer the same value.
long CVSPageImage::xdpi() { return m_page->dpi(); }
long CVSPageImage::ydpi() { return m_page->dpi(); }
long CVSPageImage::cmp() { return m_page->cmp(); }
long CVSPageImage::quality() { return m_page->quality(); }

long CVSImage::Release()
{
    WriteLog("CVSImage::Release()");
    // Must precede the delete, since m_driver is a member of this object.
    m_driver->release_image();
    delete this;
    return 0;
}
