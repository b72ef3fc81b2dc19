// The page detectors' image classes: factories and pixel access.
#include "QorIp/DetectorImg.h"

#include <cstring>

#include "QorIp/IpAlloc.h"

using Qor::Ip::IpAllocBytes;
using Qor::Ip::IpFreeBytes;
using Qor::Ip::IpNewNoThrow;

namespace {

// Builds gray or interleaved colour images over caller memory or over an owned copy, and gives
// bounds-checked access to their pixels. Set and Create choose the class through KindOf and share
// make, which fills the fields. Ownership is a single flag that the destructor reads.
constexpr long kBppGray = 8;
constexpr long kBppColor = 24;
constexpr unsigned long kLineOrder = 1;
constexpr long kColorBytes = 3;

// Which class an image set asks for; 0 when none here fits.
enum class ImgKind { None, Gray, Color };

ImgKind KindOf(const CImg::tagIMGSET& set)
{
    if (set.bpp == kBppGray)
        return ImgKind::Gray;
    if (set.bpp == kBppColor && set.pixelorder != kLineOrder)
        return ImgKind::Color;
    return ImgKind::None;
}

} // namespace

CImg::~CImg()
{
    if (m_bOwner)
        IpFreeBytes(m_pImg);
}

// Common part of Set and Create; T is the class to build. On failure it returns null and leaves
// nothing allocated.
template <class T>
CImg* CImg::make(const tagIMGSET& set, bool own)
{
    T* img = IpNewNoThrow<T>();
    if (img == nullptr)
        return nullptr;
    img->m_lWidth = set.width;
    img->m_lHeight = set.height;
    img->m_lXdpi = set.xdpi;
    img->m_lYdpi = set.ydpi;
    img->m_lBpp = set.bpp;
    if (!own) {
        img->m_lSync = set.sync;
        img->m_pImg = set.img;
    } else {
        long sync = set.sync != 0 ? set.sync : (set.bpp == kBppGray ? set.width : set.width * kColorBytes);
        img->m_lSync = sync;
        // A negative value would turn into a huge size in the cast below.
        if (sync < 0 || set.height < 0) {
            delete img;
            return nullptr;
        }
        std::size_t n = static_cast<std::size_t>(sync) * static_cast<std::size_t>(set.height);
        img->m_pImg = IpAllocBytes(n, set.img == nullptr);
        if (img->m_pImg == nullptr) {
            delete img;
            return nullptr;
        }
        // Set only once the buffer exists, so the deletes above never free memory the object does
        // not own.
        img->m_bOwner = true;
        // Reads height * sync bytes, padding included, so the source must be that large even after
        // its last pixel.
        if (set.img != nullptr && n != 0)
            std::memcpy(img->m_pImg, set.img, n);
    }
    img->m_pAddPos = img->m_pImg;
    return img;
}

CImg* CImg::Set(tagIMGSET& set)
{
    if (set.img == nullptr || set.sync == 0)
        return nullptr;
    switch (KindOf(set)) {
    case ImgKind::Gray:
        return make<CGrayImg>(set, false);
    case ImgKind::Color:
        return make<CColorImg>(set, false);
    default:
        return nullptr;
    }
}

CImg* CImg::Create(tagIMGSET& set)
{
    switch (KindOf(set)) {
    case ImgKind::Gray:
        return make<CGrayImg>(set, true);
    case ImgKind::Color:
        return make<CColorImg>(set, true);
    default:
        return nullptr;
    }
}

// Only the low 8 bits of value are stored.
void CGrayImg::put(long x, long y, unsigned long value)
{
    if (inside(x, y))
        line(y)[x] = static_cast<unsigned char>(value);
}

unsigned long CGrayImg::get(long x, long y)
{
    return inside(x, y) ? line(y)[x] : 0;
}

bool CGrayImg::black(long x, long y, long threshold)
{
    return inside(x, y) && static_cast<long>(line(y)[x]) < threshold;
}

void CColorImg::put(long x, long y, unsigned long value)
{
    if (!inside(x, y))
        return;
    // Value 0x030201 is stored as the bytes 1, 2, 3; get puts them together in the same order.
    unsigned char* p = line(y) + x * kColorBytes;
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
    p[2] = static_cast<unsigned char>(value >> 16);
}

unsigned long CColorImg::get(long x, long y)
{
    if (!inside(x, y))
        return 0;
    const unsigned char* p = line(y) + x * kColorBytes;
    return static_cast<unsigned long>(p[0]) | static_cast<unsigned long>(p[1]) << 8 |
           static_cast<unsigned long>(p[2]) << 16;
}

bool CColorImg::black(long x, long y, long threshold)
{
    // The inside test cannot be left to get: its 0 for outside pixels would count as black for a
    // positive threshold.
    return inside(x, y) && static_cast<long>((get(x, y) >> 8) & 0xFF) < threshold;
}
