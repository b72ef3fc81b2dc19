/*
 * Creates, copies, joins and releases images, keeping each record together with the buffer it
 * owns. The createImg calls meet in create and the JPEG ones in create_jpg; both take memory
 * through AllocImgBuffer, and deleteImg and attachImg return it through FreeImgBuffer. Line and
 * image sizes are computed with overflow checks, so a geometry that does not fit is refused before
 * anything is allocated. A null lpImage marks an empty image, which is how a failed copy or a
 * createImg short of memory shows itself.
 */
#include "vs/Image/Img.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#ifdef QOR_TEST_SEAM
#include <atomic>
#include <mutex>
#include <unordered_map>
#endif

#include "vs/Image/ImgJpg.h"
#include "vs/Image/PagePool.h"

namespace Qor {
namespace LLiPm {

namespace {

#ifdef QOR_TEST_SEAM
std::atomic<long> g_fail_countdown{0};

// The byte count of the buffers allocated while counting is on.
struct ByteCount {
    std::mutex lock;
    bool on = false;
    // Keyed by address, because FreeImgBuffer is given no size.
    std::unordered_map<const unsigned char*, unsigned long> sizes;
    unsigned long live = 0;
    unsigned long peak = 0;
};

ByteCount& byte_count()
{
    static ByteCount count;
    return count;
}

void count_allocation(const unsigned char* buffer, unsigned long size)
{
    ByteCount& c = byte_count();
    std::lock_guard<std::mutex> lock(c.lock);
    if (!c.on || buffer == nullptr)
        return;
    c.sizes[buffer] = size;
    c.live += size;
    c.peak = std::max(c.peak, c.live);
}

void count_free(const unsigned char* buffer)
{
    ByteCount& c = byte_count();
    std::lock_guard<std::mutex> lock(c.lock);
    auto it = c.sizes.find(buffer);
    // Null, and buffers taken while counting was off or before the last reset, have no entry;
    // subtracting for them would wrap live below 0.
    if (it == c.sizes.end())
        return;
    c.live -= it->second;
    c.sizes.erase(it);
}

bool fail_this_allocation()
{
    long n = g_fail_countdown.load();
    while (n > 0) {
        // A failed exchange reloads n and the loop tries again, so two threads cannot use up the
        // same count. From 2, the first allocation leaves 1 and proceeds; the second leaves 0 and
        // fails.
        if (g_fail_countdown.compare_exchange_weak(n, n - 1))
            return n == 1;
    }
    return false;
}
#endif

// On overflow out holds a wrapped value, so the result must be tested before out is used.
bool mul(long a, long b, long& out) { return !__builtin_mul_overflow(a, b, &out); }

// calcMinSync with overflow reported as false.
bool min_sync(long width, long bps, long spp, unsigned long order, long& out)
{
    long bits;
    if (order == IMG_ORDER_PIXEL) {
        if (!mul(width, bps, bits) || !mul(bits, spp, bits))
            return false;
    } else if (order == IMG_ORDER_LINE) {
        if (!mul(width, bps, bits))
            return false;
    } else {
        // Not an overflow, so this succeeds with -1. image_size gives 0 for the same orders, so
        // checkInfo passes such a record only with tImageSize 0, which create refuses.
        out = -1;
        return true;
    }
    // Rounds up to whole bytes: 10 pixels of 1 bit and 1 sample give 10 + 7 = 17, and 17 / 8 = 2
    // bytes.
    if (__builtin_add_overflow(bits, 7L, &bits))
        return false;
    out = bits / 8;
    return true;
}

// calcSize with overflow reported as false.
bool image_size(long sync, long height, long spp, unsigned long order, long& out)
{
    if (order == IMG_ORDER_PIXEL)
        return mul(sync, height, out);
    // With a sync of 100, 50 lines and 3 samples this is 5000, then 15000 bytes.
    if (order == IMG_ORDER_LINE)
        return mul(sync, height, out) && mul(out, spp, out);
    out = 0;
    return true;
}

// Stored rows of an image (a planar line holds one row per sample) when they
// all lie inside its buffer.
bool stored_rows(const tagIMAGEINFO& info, long& rows)
{
    long bytes;
    if (info.lHeight <= 0 || info.lSync < 0)
        return false;
    if (info.ulRGBOrder == IMG_ORDER_LINE) {
        if (!mul(info.lHeight, info.lSpp, rows))
            return false;
    } else {
        rows = info.lHeight;
    }
    // appendImg copies rows on the strength of this test. A buffer larger than its rows need is
    // accepted, a smaller one is not.
    return mul(rows, info.lSync, bytes) && bytes >= 0 && static_cast<unsigned long>(bytes) <= info.tImageSize;
}

// out := src with a buffer of its own holding a copy of src's bytes.
bool duplicate(const tagIMAGEINFO& src, tagIMAGEINFO& out)
{
    out = src;
    if (src.lpImage == nullptr)
        return true;
    // Until this line out shares src's buffer. After a failure its other fields still describe
    // src, so callers must drop out.
    out.lpImage = AllocImgBuffer(src.tImageSize, false);
    if (out.lpImage == nullptr)
        return false;
    std::memcpy(out.lpImage, src.lpImage, src.tImageSize);
    return true;
}

} // namespace

unsigned char* AllocImgBuffer(unsigned long size, bool zeroed)
{
#ifdef QOR_TEST_SEAM
    if (fail_this_allocation())
        return nullptr;
#endif
    if (size > static_cast<unsigned long>(std::numeric_limits<long>::max()))
        return nullptr;
    unsigned char* buffer = ProcessPagePool().take(size, zeroed);
#ifdef QOR_TEST_SEAM
    count_allocation(buffer, size);
#endif
    return buffer;
}

void FreeImgBuffer(unsigned char* buffer)
{
#ifdef QOR_TEST_SEAM
    // Must come before the pool gets the buffer: afterwards another thread could be handed the
    // same address, and its new entry would be the one erased.
    count_free(buffer);
#endif
    ProcessPagePool().give(buffer);
}

#ifdef QOR_TEST_SEAM
void ImgFailAllocationForTest(long n) { g_fail_countdown.store(n < 0 ? 0 : n); }

void ImgCountBytesForTest(bool on)
{
    ByteCount& c = byte_count();
    std::lock_guard<std::mutex> lock(c.lock);
    c.on = on;
    c.sizes.clear();
    c.live = 0;
    c.peak = 0;
}

unsigned long ImgLiveBytesForTest()
{
    ByteCount& c = byte_count();
    std::lock_guard<std::mutex> lock(c.lock);
    return c.live;
}

unsigned long ImgPeakBytesForTest()
{
    ByteCount& c = byte_count();
    std::lock_guard<std::mutex> lock(c.lock);
    return c.peak;
}
#endif

CImg::CImg() : m_info() {}

CImg::CImg(const CImg& other) : m_info()
{
    tagIMAGEINFO copy;
    if (duplicate(other.m_info, copy))
        m_info = copy;
}

CImg& CImg::operator=(const CImg& other)
{
    // Without this, a failed copy would empty an image that needed no change.
    if (this == &other)
        return *this;
    tagIMAGEINFO copy;
    bool ok = duplicate(other.m_info, copy);
    deleteImg();
    if (ok)
        m_info = copy;
    return *this;
}

CImg::~CImg() { deleteImg(); }

long CImg::calcMinSync(long width, long bps, long spp, unsigned long order)
{
    long sync;
    return min_sync(width, bps, spp, order, sync) ? sync : -1;
}

long CImg::calcSize(long sync, long height, long spp, unsigned long order)
{
    long size;
    return image_size(sync, height, spp, order, size) ? size : 0;
}

bool CImg::checkInfo(const tagIMAGEINFO* info)
{
    if (info == nullptr || info->lWidth <= 0 || info->lHeight <= 0)
        return false;
    // Depth is restricted only for other sample counts: 12 bits pass with 1 sample but not with 4.
    if (info->lSpp != 1 && info->lSpp != 3) {
        long bps = info->lBps;
        if (bps != 1 && bps != 4 && bps != 8 && bps != 16)
            return false;
    }
    long sync;
    long size;
    if (info->lSync < 0 || !min_sync(info->lWidth, info->lBps, info->lSpp, info->ulRGBOrder, sync) ||
        info->lSync < sync)
        return false;
    if (!image_size(info->lSync, info->lHeight, info->lSpp, info->ulRGBOrder, size) || size < 0)
        return false;
    // Line padding is allowed but must be counted: a sync of 304 over 10 interleaved lines needs
    // exactly 3040.
    return static_cast<unsigned long>(size) == info->tImageSize;
}

long CImg::deleteImg()
{
    FreeImgBuffer(m_info.lpImage);
    m_info = tagIMAGEINFO();
    return 0;
}

long CImg::attachImg(CImg& other)
{
    // Attaching an image to itself would free the buffer and then lose the record.
    if (&other == this)
        return 0;
    FreeImgBuffer(m_info.lpImage);
    m_info = other.m_info;
    // Leaves one owner; otherwise both destructors would give the same buffer back.
    other.m_info = tagIMAGEINFO();
    return 0;
}

bool CImg::createImg(const tagIMAGEINFO* info) { return create(info, true); }

bool CImg::createImgUncleared(const tagIMAGEINFO* info) { return create(info, false); }

bool CImg::create(const tagIMAGEINFO* info, bool cleared)
{
    // A record of size 0 (bits 0 with 1 or 3 samples passes checkInfo) would
    // make an image without pixels that still looks like a page.
    if (!checkInfo(info) || info->tImageSize == 0)
        return false;
    // Copied first because info may point at this image's own record, which deleteImg clears. A
    // refused record has already returned, leaving the old image intact.
    tagIMAGEINFO record = *info;
    deleteImg();
    record.lpImage = AllocImgBuffer(record.tImageSize, cleared);
    if (record.lpImage != nullptr)
        m_info = record;
    return true;
}

bool CImg::createImg(const CImg& other)
{
    // Takes the geometry only, not the pixels. An empty other is refused, as its width is 0.
    tagIMAGEINFO record = other.m_info;
    record.lpImage = nullptr;
    return createImg(&record);
}

bool CImg::createImg(long x, long y, long width, long height, long sync, long bps, long spp, unsigned long order,
                     long xdpi, long ydpi)
{
    // calcSize gives 0 for an overflow or an unknown order, and create refuses that size, so no
    // separate check is needed here.
    tagIMAGEINFO record = {sizeof(tagIMAGEINFO),
                           nullptr,
                           x,
                           y,
                           width,
                           height,
                           sync,
                           static_cast<unsigned long>(calcSize(sync, height, spp, order)),
                           bps,
                           spp,
                           order,
                           xdpi,
                           ydpi};
    return createImg(&record);
}

bool CImg::createImg(long width, long height, long sync, long bps, long spp, unsigned long order, long xdpi, long ydpi)
{
    return createImg(0, 0, width, height, sync, bps, spp, order, xdpi, ydpi);
}

bool CImg::createImg(long width, long height, long bps, long spp, unsigned long order, long xdpi, long ydpi)
{
    // A calcMinSync failure arrives as a sync of -1, which checkInfo refuses.
    return createImg(width, height, calcMinSync(width, bps, spp, order), bps, spp, order, xdpi, ydpi);
}

bool CImg::createImg(long width, long height, long sync, long bps, long spp, unsigned long order)
{
    return createImg(width, height, sync, bps, spp, order, 0, 0);
}

bool CImg::createImg(long width, long height, long bps, long spp, unsigned long order)
{
    return createImg(width, height, bps, spp, order, 0, 0);
}

bool CImg::createJpg(long width, long bps, long spp, long xdpi, long ydpi, unsigned long size)
{
    return create_jpg(width, bps, spp, xdpi, ydpi, size, true);
}

bool CImg::createJpgUncleared(long width, long bps, long spp, long xdpi, long ydpi, unsigned long size)
{
    return create_jpg(width, bps, spp, xdpi, ydpi, size, false);
}

bool CImg::create_jpg(long width, long bps, long spp, long xdpi, long ydpi, unsigned long size, bool cleared)
{
    // The old image is gone even when the allocation below fails, unlike a record refused by
    // create.
    deleteImg();
    unsigned char* buffer = AllocImgBuffer(size, cleared);
    if (buffer == nullptr)
        return false;
    m_info = {sizeof(tagIMAGEINFO), buffer, 0, 0, width, -1, -1, size, bps, spp, IMG_ORDER_JPEG, xdpi, ydpi};
    return true;
}

bool CImg::appendImg(const CImg& other)
{
    if (other.isNull())
        return true;
    if (isNull()) {
        *this = other;
        return !isNull();
    }
    const tagIMAGEINFO& top = m_info;
    const tagIMAGEINFO& bottom = other.m_info;
    // Only the lower image must sit at 0,0; the position of the upper one is not checked and
    // becomes 0,0 in the result.
    if (top.lBps != bottom.lBps || top.lSpp != bottom.lSpp || top.ulRGBOrder != bottom.ulRGBOrder ||
        top.lXResolution != bottom.lXResolution || top.lYResolution != bottom.lYResolution || bottom.lXpos != 0 ||
        bottom.lYpos != 0)
        return false;
    long top_rows;
    long bottom_rows;
    long height;
    if (!stored_rows(top, top_rows) || !stored_rows(bottom, bottom_rows) ||
        __builtin_add_overflow(top.lHeight, bottom.lHeight, &height))
        return false;

    CImg joined;
    // Takes the larger width and sync. Gray 8-bit images of 100 x 50 and 120 x 30 without padding
    // give 120 x 80, 9600 bytes; the last 20 bytes of each upper row stay zero from the cleared
    // buffer. A JPEG image that kept a positive height is refused here at the latest, since its
    // size comes out as 0.
    if (!joined.createImg(0, 0, std::max(top.lWidth, bottom.lWidth), height, std::max(top.lSync, bottom.lSync),
                          top.lBps, top.lSpp, top.ulRGBOrder, top.lXResolution, top.lYResolution))
        return false;
    // createImg returned true without a buffer, so memory ran out. This image is emptied as well,
    // while the refusals above leave it unchanged.
    if (joined.isNull()) {
        deleteImg();
        return false;
    }
    const long stride = joined.m_info.lSync;
    unsigned char* dst = joined.m_info.lpImage;
    for (long r = 0; r < top_rows; ++r, dst += stride)
        std::memcpy(dst, top.lpImage + r * top.lSync, top.lSync);
    // dst carries on where the upper rows ended. A planar image stores its sample rows line by
    // line, so 2 lines of 3 samples are 6 rows and the planes stay in step.
    for (long r = 0; r < bottom_rows; ++r, dst += stride)
        std::memcpy(dst, bottom.lpImage + r * bottom.lSync, bottom.lSync);
    // Both sources have been read by now, so appending an image to itself works. From here top
    // describes the joined image.
    attachImg(joined);
    return true;
}

// A conversion replaces the buffer, so pixel pointers taken before it are no longer valid.
bool CImg::convertToJpg(int quality) { return CImgJpg::Compress(*this, quality); }

} // namespace LLiPm
} // namespace Qor
