/*
 * Presents an image record to the caller as a pixel pointer and plain numbers. The getters for
 * image values read through info(), so the case of a page without an image is settled in one
 * place.
 */
#include "vs/Scan/Page.h"

#include <new>

#include "Log.h"
#include "vs/Image/Img.h"

using Qor::tagIMAGEINFO;
using Qor::LLiPm::CImg;

CPage::CPage(CImg* img) : m_img(img) {}

CPage::~CPage()
{
    if (m_img != nullptr)
        WriteLog("CPage::~CPage()--> Image data is freed.");
    else
        WriteLog("CPage::~CPage()");
    delete m_img;
}

const tagIMAGEINFO& CPage::info() const
{
    static const tagIMAGEINFO none = {};
    return m_img != nullptr ? *static_cast<const tagIMAGEINFO*>(*m_img) : none;
}

unsigned char* CPage::img() { return info().lpImage; }
long CPage::width() { return info().lWidth; }
long CPage::height() { return info().lHeight; }
long CPage::sync() { return info().lSync; }
long CPage::size() { return static_cast<long>(info().tImageSize); }
long CPage::bps() { return info().lBps; }
long CPage::spp() { return info().lSpp; }
long CPage::dpi() { return info().lXResolution; }
// Derived from the colour order: a value of 2 still reports 0, while 3 reports 1.
long CPage::cmp() { return info().ulRGBOrder > 2 ? 1 : 0; }
long CPage::quality() { return kQuality; }

CPage* new_page(CImg* img) { return new (std::nothrow) CPage(img); }
