// The library's working image: record and buffer handling, the setters.
#include "QorIp/core/ImageInfo.h"

#include <cstring>

#include "QorIp/core/IpAlloc.h"
#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"

using namespace Qor::Ip;

CImageInfo::CImageInfo() = default;

// A null rec leaves the image without a record; the setters then return 0 and change nothing.
CImageInfo::CImageInfo(tagQORIMAGEINFO* rec) : m_pInfo(rec)
{
    if (m_pInfo != nullptr)
        m_pInfo->tImageSize = IpSizeRule(*m_pInfo);
}

CImageInfo::CImageInfo(const tagQORIMAGEINFO& rec) { Init(rec, 1); }

CImageInfo::CImageInfo(long width, long sync, long height, long bps, long spp, unsigned long order)
{
    Init(width, sync, height, bps, spp, order);
}

CImageInfo::CImageInfo(long width, long height, long bps, long spp, unsigned long order)
{
    // The line's bits per pixel depend on samples and order as well as depth, so they are worked
    // out before padding.
    Init(width, IpPaddedSync(width, IpBitsPerPixelOfLine(bps, spp, order)), height, bps, spp, order);
}

CImageInfo::CImageInfo(long width, long sync, long height, long bps, long spp, unsigned long order, unsigned char* data,
                       unsigned long size)
{
    if (sync == 0)
        sync = IpPaddedSync(width, bps);
    Init(width, sync, height, bps, spp, order, data, size);
}

CImageInfo::CImageInfo(long width, long sync, long height, long bps, long spp, unsigned long order, unsigned char* data,
                       unsigned long size, bool owns, bool virtualAlloc)
    : CImageInfo(width, sync, height, bps, spp, order, data, size)
{
    // Ownership is set only after the delegated constructor has stored data in the record, because
    // release and detach both work on the record's lpImage.
    m_bOwnBuffer = owns;
    m_bAllocTypeVirtualYes = virtualAlloc;
}

// The record is copied with its lpImage, so both images see the same pixels and other's buffer
// must outlive this image. The ownership flag stays false here, which prevents a second free. If
// other has no record, this image gets none either.
CImageInfo::CImageInfo(CImageInfo& other) : m_bBlackIs(other.m_bBlackIs)
{
    if (other.m_pInfo != nullptr) {
        CreateQorImageInfoStruct();
        *m_pInfo = *other.m_pInfo;
    }
}

// A virtual call from a destructor runs this class's own version, so a derived class that
// overrides the release must do its extra work in its own destructor.
CImageInfo::~CImageInfo() { ReleaseImageBuffer(); }

tagQORIMAGEINFO* CImageInfo::CreateQorImageInfoStruct()
{
    if (m_pInfo != nullptr)
        return m_pInfo;
    m_ownInfo = IpMakeUnique<tagQORIMAGEINFO>();
    m_ownInfo->ulSize = kQorImageInfoSize;
    m_pInfo = m_ownInfo.get();
    return m_pInfo;
}

unsigned char* CImageInfo::AllocateBuffer(unsigned long n)
{
    // The ownership flag changes only on success, which Rebuild relies on to tell whether it got
    // an owned buffer.
    unsigned char* p = IpAllocBytes(n);
    if (p != nullptr)
        m_bOwnBuffer = true;
    return p;
}

void CImageInfo::ReleaseImageBuffer()
{
    if (!m_bOwnBuffer || m_pInfo == nullptr || m_pInfo->lpImage == nullptr)
        return;
    // The buffer is returned with IpFreeBytes, so memory from another allocator must not get this
    // far.
    IpAssert(!m_bAllocTypeVirtualYes, "!m_bAllocTypeVirtualYes");
    IpFreeBytes(m_pInfo->lpImage);
    m_pInfo->lpImage = nullptr;
    m_bOwnBuffer = false;
}

// The record keeps its lpImage, so the pixels stay readable through this image until the new owner
// frees them. Returns null for a borrowed buffer, which is not this image's to give away.
unsigned char* CImageInfo::DetachImageBuffer()
{
    if (!m_bOwnBuffer || m_pInfo == nullptr)
        return nullptr;
    m_bOwnBuffer = false;
    m_bAllocTypeVirtualYes = false;
    return m_pInfo->lpImage;
}

unsigned char* CImageInfo::SetPtr(unsigned char* p)
{
    // Refused while a buffer is owned, since overwriting lpImage would lose the pointer needed to
    // free it; detach or release it first.
    if (m_bOwnBuffer || m_pInfo == nullptr)
        return nullptr;
    m_pInfo->lpImage = p;
    return p;
}

// Only the width changes: lSync and tImageSize stay as they were, so a caller that needs another
// stride sets it separately.
long CImageInfo::SetWidth(long w)
{
    if (m_pInfo == nullptr)
        return 0;
    m_pInfo->lWidth = w;
    return w;
}

long CImageInfo::SetHeight(long h)
{
    if (m_pInfo == nullptr)
        return 0;
    m_pInfo->lHeight = h;
    // The height must already be in the record, because the size rule reads it from there.
    SetSize(IpSizeRule(*m_pInfo));
    return h;
}

long CImageInfo::SetSync(long s)
{
    if (m_pInfo == nullptr)
        return 0;
    m_pInfo->lSync = s;
    SetSize(IpSizeRule(*m_pInfo));
    return s;
}

long CImageInfo::SetBps(long b)
{
    if (m_pInfo == nullptr)
        return 0;
    long old = m_pInfo->lBps;
    if (b == old)
        return b;
    m_pInfo->lBps = b;
    // Scales the stride with the depth: 8 to 16 bits turns 100 bytes into 16 * 100 / 8 = 200.
    // Multiplying first matters when the depth shrinks, as 8 / 16 alone would be 0. An old depth
    // of 0 or less gives no ratio, so the stride is kept.
    if (old > 0)
        SetSync(b * m_pInfo->lSync / old);
    return b;
}

unsigned long CImageInfo::SetSize(unsigned long n)
{
    if (m_pInfo == nullptr)
        return 0;
    m_pInfo->tImageSize = n;
    return n;
}

unsigned long CImageInfo::SetRGBOrder(unsigned long o)
{
    if (m_pInfo == nullptr)
        return 0;
    m_pInfo->ulRGBOrder = o;
    return o;
}

long CImageInfo::SetResolution(long x, long y)
{
    if (m_pInfo == nullptr)
        return 0;
    m_pInfo->lXResolution = x;
    // A y of 0 or less keeps the vertical resolution already stored, while x is stored whatever
    // its value.
    if (y > 0)
        m_pInfo->lYResolution = y;
    return x;
}

void CImageInfo::Init(long width, long sync, long height, long bps, long spp, unsigned long order)
{
    tagQORIMAGEINFO geometry{};
    geometry.lWidth = width;
    geometry.lSync = sync;
    geometry.lHeight = height;
    geometry.lBps = bps;
    geometry.lSpp = spp;
    geometry.ulRGBOrder = order;
    Rebuild(geometry, nullptr);
}

void CImageInfo::Init(long width, long sync, long height, long bps, long spp, unsigned long order, unsigned char* data,
                      unsigned long size)
{
    tagQORIMAGEINFO* r = CreateQorImageInfoStruct();
    // Release must come before lpImage is overwritten, as it frees what the record points to. When
    // data is the buffer already owned, it is kept and stays owned.
    if (m_bOwnBuffer && r->lpImage != data)
        ReleaseImageBuffer();
    r->lWidth = width;
    r->lSync = sync;
    r->lHeight = height;
    r->lBps = bps;
    r->lSpp = spp;
    r->ulRGBOrder = order;
    r->lpImage = data;
    r->tImageSize = size;
}

// The by-value work: own geometry of rec, offsets and resolutions 0, a new
// buffer by the size rule and, when asked, rec's pixels copied into it.  The
// copy takes as many bytes as the size rule gives, never rec's tImageSize,
// which may claim more than rec's buffer holds.
void CImageInfo::Init(const tagQORIMAGEINFO& rec, int copy)
{
    tagQORIMAGEINFO src = rec; // rec may be this image's own record
    Rebuild(src, copy != 0 ? src.lpImage : nullptr);
    // Rebuild leaves offsets and resolutions alone, so they are cleared here; it has also made
    // sure that m_pInfo exists.
    m_pInfo->lXpos = 0;
    m_pInfo->lYpos = 0;
    m_pInfo->lXResolution = 0;
    m_pInfo->lYResolution = 0;
}

// A new owned buffer of geometry's size (through AllocateBuffer), filled from
// copyFrom when given, replaces the old one, which is freed only after the
// copy (copyFrom may be the old buffer).
void CImageInfo::Rebuild(const tagQORIMAGEINFO& geometry, const unsigned char* copyFrom)
{
    tagQORIMAGEINFO* r = CreateQorImageInfoStruct();
    unsigned long n = IpSizeRule(geometry);
    unsigned char* old = r->lpImage;
    bool ownedOld = m_bOwnBuffer;
    // Clearing the flag first means that after AllocateBuffer it describes the new buffer alone;
    // the old buffer's ownership is held in ownedOld until it is freed.
    m_bOwnBuffer = false;
    unsigned char* p = AllocateBuffer(n);
    bool ownedNew = m_bOwnBuffer;
    if (p != nullptr && copyFrom != nullptr)
        std::memcpy(p, copyFrom, n);
    if (ownedOld && old != nullptr) {
        IpAssert(!m_bAllocTypeVirtualYes, "!m_bAllocTypeVirtualYes");
        IpFreeBytes(old);
    }
    m_bAllocTypeVirtualYes = false;
    m_bOwnBuffer = ownedNew;
    r->lWidth = geometry.lWidth;
    r->lSync = geometry.lSync;
    r->lHeight = geometry.lHeight;
    r->lBps = geometry.lBps;
    r->lSpp = geometry.lSpp;
    r->ulRGBOrder = geometry.ulRGBOrder;
    // If allocation failed, p is null, yet the old buffer is gone and the geometry and size are
    // still recorded. Callers must therefore test lpImage, not tImageSize, to know whether there
    // are pixels.
    r->lpImage = p;
    r->tImageSize = n;
}

unsigned char* CImageInfo::LineAt(long y) const
{
    if (m_pInfo == nullptr || m_pInfo->lpImage == nullptr || y < 0 || y >= m_pInfo->lHeight)
        return nullptr;
    return m_pInfo->lpImage + static_cast<std::size_t>(y) * IpLineStride(*m_pInfo);
}
