// The device library's image object.  A CImg is an image record that owns
// its pixel buffer (from AllocImgBuffer, zero-filled).  Images move
// between stages with attachImg, which passes the buffer without copying.
//
// An empty image has all thirteen words 0.  A JPEG image has ulRGBOrder 3
// (any order above 2 counts as JPEG), lHeight and lSync -1 and tImageSize
// the stream's length.
#pragma once

#include <cstddef>
#include <memory>

#include "QorRecords.h"

namespace Qor {

// Same thirteen platform words, in the same order, as tagQORIMAGEINFO.
struct tagIMAGEINFO {
    unsigned long ulSize;
    unsigned char* lpImage;
    long lXpos;
    long lYpos;
    long lWidth;
    long lHeight;
    long lSync;
    unsigned long tImageSize;
    long lBps;
    long lSpp;
    unsigned long ulRGBOrder; // 0 interleaved, 1 planar lines, >2 JPEG stream
    long lXResolution;
    long lYResolution;
};

#define QOR_SAME_FIELD(f) static_assert(offsetof(tagIMAGEINFO, f) == offsetof(tagQORIMAGEINFO, f), #f " differs")
static_assert(sizeof(tagIMAGEINFO) == kQorImageInfoSize, "image records differ in size");
QOR_SAME_FIELD(ulSize);
QOR_SAME_FIELD(lpImage);
QOR_SAME_FIELD(lXpos);
QOR_SAME_FIELD(lYpos);
QOR_SAME_FIELD(lWidth);
QOR_SAME_FIELD(lHeight);
QOR_SAME_FIELD(lSync);
QOR_SAME_FIELD(tImageSize);
QOR_SAME_FIELD(lBps);
QOR_SAME_FIELD(lSpp);
QOR_SAME_FIELD(ulRGBOrder);
QOR_SAME_FIELD(lXResolution);
QOR_SAME_FIELD(lYResolution);
#undef QOR_SAME_FIELD

constexpr unsigned long IMG_ORDER_PIXEL = 0;
constexpr unsigned long IMG_ORDER_LINE = 1;
constexpr unsigned long IMG_ORDER_JPEG = 3;

namespace LLiPm {

class CImg {
public:
    CImg();
    CImg(const CImg& other);            // deep copy; empty when out of memory
    CImg& operator=(const CImg& other); // deep copy; empty when out of memory
    virtual ~CImg();

    operator tagIMAGEINFO*() { return &m_info; }
    operator const tagIMAGEINFO*() const { return &m_info; }
    bool isNull() const { return m_info.lpImage == nullptr; }

    // Bytes of one (plane) line: order 0 all samples, order 1 one plane;
    // -1 for any other order or when the product does not fit a long.
    static long calcMinSync(long width, long bps, long spp, unsigned long order);
    // Bytes of the image: order 0 sync x height, order 1 sync x height x spp;
    // 0 for any other order or when the product does not fit a long.
    static long calcSize(long sync, long height, long spp, unsigned long order);
    static bool checkInfo(const tagIMAGEINFO* info);

    long deleteImg();
    // Takes over other's record and buffer and leaves other empty.
    long attachImg(CImg& other);

    // Replace this image by a zero-filled one of the record's geometry (the
    // record's buffer pointer is ignored).  False when the record is refused
    // (checkInfo, or a size of 0); true otherwise, also when the buffer could
    // not be allocated (the image is then empty: test isNull).
    bool createImg(const tagIMAGEINFO* info);
    // As createImg(info), but the new buffer is not cleared: for a caller
    // that writes every byte of it before the image is read (a decoder that
    // fills a whole page).
    bool createImgUncleared(const tagIMAGEINFO* info);
    bool createImg(const CImg& other);
    bool createImg(long x, long y, long width, long height, long sync, long bps, long spp, unsigned long order,
                   long xdpi, long ydpi);
    bool createImg(long width, long height, long sync, long bps, long spp, unsigned long order, long xdpi, long ydpi);
    bool createImg(long width, long height, long bps, long spp, unsigned long order, long xdpi, long ydpi);
    bool createImg(long width, long height, long sync, long bps, long spp, unsigned long order);
    bool createImg(long width, long height, long bps, long spp, unsigned long order);

    // An empty JPEG image with a zero-filled buffer of size bytes; false (and
    // empty) when the buffer cannot be allocated.
    bool createJpg(long width, long bps, long spp, long xdpi, long ydpi, unsigned long size);
    // As createJpg, but the buffer is not cleared: for a caller that fills
    // it and clears whatever it did not fill (the scan stage's READ).
    bool createJpgUncleared(long width, long bps, long spp, long xdpi, long ydpi, unsigned long size);

    // Joins other below this image; true when done or when other is null.
    bool appendImg(const CImg& other);
    bool convertToJpg(int quality);

private:
    bool create(const tagIMAGEINFO* info, bool cleared);
    bool create_jpg(long width, long bps, long spp, long xdpi, long ydpi, unsigned long size, bool cleared);

    tagIMAGEINFO m_info;
};

// Every image buffer comes from here (the process's page pool, shared with
// the image pipeline): zero-filled when asked; null when it cannot be had.
unsigned char* AllocImgBuffer(unsigned long size, bool zeroed);
// Gives a buffer of AllocImgBuffer back (null allowed).
void FreeImgBuffer(unsigned char* buffer);

// A buffer of AllocImgBuffer owned outside an image (a stage's working
// buffer).
struct ImgBufferFree {
    void operator()(unsigned char* buffer) const { FreeImgBuffer(buffer); }
};
using ImgBuffer = std::unique_ptr<unsigned char[], ImgBufferFree>;

#ifdef QOR_TEST_SEAM
// Makes the n-th buffer allocation from now fail (1: the next); 0 disarms.
void ImgFailAllocationForTest(long n);
// Counts the bytes of the buffers allocated while counting is on and not
// yet freed; switching it on starts a new count and a new peak.
void ImgCountBytesForTest(bool on);
unsigned long ImgLiveBytesForTest();
unsigned long ImgPeakBytesForTest();
#endif

} // namespace LLiPm
} // namespace Qor
