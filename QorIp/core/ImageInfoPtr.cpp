// The owning pointer of the working image, copies and the comparison.
#include "QorIp/core/ImageInfoPtr.h"

#include <cstring>

#include "QorIp/core/IpAlloc.h"
#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"

using namespace Qor::Ip;

CImageInfoPtr::CImageInfoPtr(std::unique_ptr<CImageInfo> image) : m_pImg(std::move(image)) {}

CImageInfoPtr::~CImageInfoPtr() { ReleaseImage(); }

CImageInfo* CImageInfoPtr::Attach(CImageInfo* p)
{
    // reset(p) with the pointer already held would delete the object and keep its address, so that
    // case is skipped. A null p just drops the held image.
    if (p != m_pImg.get())
        m_pImg.reset(p);
    return p;
}

CImageInfo* CImageInfoPtr::Attach(std::unique_ptr<CImageInfo> p) { return Attach(p.release()); }

std::unique_ptr<CImageInfo> CImageInfoPtr::Detach() { return std::move(m_pImg); }

void CImageInfoPtr::ReleaseImage() { m_pImg.reset(); }

// Using an accessor without an image aborts the process. An image without a record reads as the
// all-zero kNoRecord, so the accessors then give 0 or a null pointer.
const tagQORIMAGEINFO& CImageInfoPtr::Held() const
{
    IpAssert(m_pImg != nullptr, "m_pImg");
    static const tagQORIMAGEINFO kNoRecord{};
    const tagQORIMAGEINFO* r = m_pImg->Info();
    return r != nullptr ? *r : kNoRecord;
}

long CImageInfoPtr::Width() const { return Held().lWidth; }
long CImageInfoPtr::Height() const { return Held().lHeight; }
long CImageInfoPtr::Sync() const { return Held().lSync; }
long CImageInfoPtr::Bps() const { return Held().lBps; }
long CImageInfoPtr::Spp() const { return Held().lSpp; }
long CImageInfoPtr::XResolution() const { return Held().lXResolution; }
long CImageInfoPtr::YResolution() const { return Held().lYResolution; }
unsigned char* CImageInfoPtr::GetPtr() const { return Held().lpImage; }
unsigned long CImageInfoPtr::GetSize() const { return Held().tImageSize; }
unsigned long CImageInfoPtr::RGBOrder() const { return Held().ulRGBOrder; }

int CImageInfoPtr::ReverseColor()
{
    // Called only for its check that an image is held.
    Held();
    m_pImg->Reverse();
    return 1;
}

// The new image is built and checked completely before Attach deletes the old one, so a failure
// leaves the held image in place. IpNewNoThrow turns an exception from the constructor into null.
int CImageInfoPtr::CreateImage(long width, long sync, long height, long bps, long spp, long xres, long yres)
{
    unsigned long order = spp == 3 ? kOrderInterleaved : kOrderPlanar;
    std::unique_ptr<CImageInfo> image(IpNewNoThrow<CImageInfo>(width, sync, height, bps, spp, order));
    if (!image || image->Info() == nullptr || image->Info()->lpImage == nullptr)
        return 0;
    image->SetResolution(xres, yres);
    Attach(std::move(image));
    return 1;
}

int SameSizeCImageInfo(CImageInfoPtr& dst, const CImageInfo& src)
{
    // src may be the image dst holds: the new one is finished before Attach deletes the old.
    std::unique_ptr<CImageInfo> image = src.CreateSameSize();
    if (!image)
        return 0;
    dst.Attach(std::move(image));
    return 1;
}

int CopyCImageInfo(CImageInfoPtr& dst, const CImageInfo& src)
{
    std::unique_ptr<CImageInfo> image = src.CreateCopy();
    if (!image)
        return 0;
    dst.Attach(std::move(image));
    return 1;
}

namespace {

// memcmp promises only the sign of its result, so it is reduced to -1, 0 or 1.
int Sign(int v) { return (v > 0) - (v < 0); }

} // namespace

int CompareImageContent(const CImageInfo& a, const CImageInfo& b, bool withResolutions)
{
    const tagQORIMAGEINFO* ra = a.Info();
    const tagQORIMAGEINFO* rb = b.Info();
    // Two images without a record are equal; one without against one with differs.
    if (ra == nullptr || rb == nullptr)
        return ra == rb ? 0 : 1;
    if (ra->lBps != rb->lBps || ra->lSpp != rb->lSpp || ra->lWidth != rb->lWidth || ra->lHeight != rb->lHeight ||
        ra->ulRGBOrder != rb->ulRGBOrder)
        return 1;
    if (withResolutions && (ra->lXResolution != rb->lXResolution || ra->lYResolution != rb->lYResolution))
        return 1;
    if (ra->lpImage == nullptr || rb->lpImage == nullptr)
        return ra->lpImage == rb->lpImage ? 0 : 1;
    long lines = ra->lHeight * IpPlanes(*ra);
    long bits = ra->lWidth * IpBitsPerPixelOfLine(ra->lBps, ra->lSpp, ra->ulRGBOrder);
    // A binary line of 19 pixels gives whole = 2 and rest = 3, and the mask below is 0xE0: only
    // the top three bits of the third byte count.
    long whole = bits / 8;
    long rest = bits % 8;
    if (whole + (rest != 0) > ra->lSync || whole + (rest != 0) > rb->lSync)
        return 1; // lines shorter than their pixels: not a comparable image
    unsigned char mask = static_cast<unsigned char>(0xFF00u >> rest);
    for (long i = 0; i < lines; ++i) {
        // Each side steps by its own lSync, so images with different padding can still be equal.
        const unsigned char* la = ra->lpImage + static_cast<std::size_t>(i) * ra->lSync;
        const unsigned char* lb = rb->lpImage + static_cast<std::size_t>(i) * rb->lSync;
        int c = std::memcmp(la, lb, static_cast<std::size_t>(whole));
        if (c != 0)
            return Sign(c);
        // With rest = 0 the byte at whole may lie past the line, so it is not read.
        if (rest != 0) {
            unsigned char ma = la[whole] & mask;
            unsigned char mb = lb[whole] & mask;
            if (ma != mb)
                return ma > mb ? 1 : -1;
        }
    }
    return 0;
}

int CompareImages(const CImageInfo& a, const CImageInfo& b) { return CompareImageContent(a, b, true); }
