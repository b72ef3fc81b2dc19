// The first steps of the model chain: the collection of the page as the
// scanner delivers it (raw 8-bit samples widened to 16 bits, or a JPEG
// stream decoded to an 8-bit pixel-order page), and the widening of 12-bit
// pages to 16 bits.
//
// Setting record (tagCOLLECTARRAYINFO, every filter of this family): its own
// size, the dummy-pixel counts of the three sensor segments, the width the
// collected images are given, the number of lines to decode from a JPEG
// stream (negative: the header's) and the pipeline variant word.  Every
// filter accepts exactly sizeof(tagCOLLECTARRAYINFO).
//
// 12-bit samples are packed two in three bytes (Extend12To16BitCore); the
// raw collections read 8-bit samples only and refuse other depths.
#pragma once

#include <cstddef>
#include <cstdint>

#include "llipm/framework/IPBase.h"

namespace Qor {
namespace LLiPm {

// Dummy pixels of the three sensor segments of a raw line.
struct tagDUMMYPIXELS {
    long lDummyFirst;
    long lDummySecond;
    long lDummyThird;
};

namespace Tamor {

struct tagCOLLECTARRAYINFO {
    unsigned long ulSize;        // sizeof(tagCOLLECTARRAYINFO)
    tagDUMMYPIXELS tDummyPixels; // read by the dummy-pixel re-ordering only
    long lWidth;                 // width of the collected images
    long lHeight;                // lines to decode; negative: the header's
    long lReserved;              // not read
    long lVariant;               // pipeline variant word (not used)
};

// The family's base: the filters' common slots and its line routines.
class CCollectArray : public CIPBase {
public:
    // The back side of a two-sided page; nothing in the base.
    virtual void getBackImage(CImg& image);
    virtual void setBackImage(CImg& image);

    // dst[i] = src[i] for i < count.
    static void Extend8To16BitCore(unsigned short* dst, const unsigned char* src, long count);
    // count 8-bit samples widened into dst; nothing when a pointer is null.
    // The two integers (resolution and variant word) are not used.
    static void Extend12To16BitAndArrayCollect(unsigned short* dst, const unsigned char* src, long count, int, int);
    // count 8-bit samples widened; the first count / 2 into first, the next
    // count / 2 into second.  Nothing when a pointer is null.
    static void Extend12To16BitAndSeparate(unsigned short* first, unsigned short* second, const unsigned char* src,
                                           long count, int, int);
    // Unpacks count packed 12-bit samples: each three bytes b0 b1 b2 hold
    // b0 + 256 * (b1 & 0x0F) and (b1 >> 4) + 16 * b2.  Reads exactly
    // (3 * count + 1) / 2 bytes.  Nothing when a pointer is null.
    static void Extend12To16BitCore(unsigned short* dst, const unsigned char* src, long count);

    // count values, every step-th of src, written backwards from dst (dst,
    // dst - 1, ...); nothing for count <= 0.
    static void ArrayCollectPara(unsigned char* dst, const unsigned char* src, long step, long count);
    static void ArrayCollectPara(unsigned short* dst, const unsigned short* src, long step, long count);
    // Re-orders a raw line of byte triples (byte k from sensor segment k)
    // by the fixed table of 300 or 600 dpi (index 0): 936 or 1872 triples
    // into 2552 or 5104 pixels.  Any other resolution or index writes
    // nothing.  The third argument is not read.
    static void ArrayCollection(const unsigned char* src, unsigned char* dst, long, long resolution, int index);
    // Re-orders a raw line of width pixels (a multiple of 3) by the dummy
    // pixels of the segments into width - first - second - third pixels.
    // Nothing for another width, a negative count or a first count above
    // the third.
    static void ArrayCollection(const unsigned char* src, unsigned char* dst, long width, const tagDUMMYPIXELS& dummy);
    // A three-way split of a raw line: offered by the family, without use
    // in this driver; does nothing.
    static void Separate(unsigned char*, unsigned char*, unsigned char*, long, long, int);
};

// The chain's collection step, one per side count (two-sided or not).  A
// whole-page step: the band calls answer RTN_NOSPT.
class CCollectArrayForJpeg : public CCollectArray {
public:
    explicit CCollectArrayForJpeg(bool duplex);
    ~CCollectArrayForJpeg() override;

    const char* getName() const override;
    // Raw layouts (0-2) are widened, a JPEG stream is decoded; a two-sided
    // page leaves its back side in the back image.
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR for a null record or one of another size; else copies it.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;
    // Moves the back image out to / in from the caller's image.
    void getBackImage(CImg& image) override;
    void setBackImage(CImg& image) override;

    // Decodes the JPEG stream held by image into an 8-bit pixel-order page
    // of the record's lHeight lines (the header's when negative; never more
    // than the stream holds: lHeight becomes the lines delivered).  RTN_PAR
    // for a stream the decoder refuses, RTN_NOMEM without a page buffer;
    // the image is unchanged on every failure.
    RTN DecompressJpeg(CImg& image);

    // A two-sided stream: one header for both sides, the restart intervals
    // alternating between them (the front's first).  Splits it into two
    // streams of the same header and decodes both; the image takes the
    // front, the back image the back.  RTN_PAR for an odd width, an empty
    // or damaged stream; the image is unchanged on every failure.
    RTN Separate(CImg& image);
    // The split alone: front and back become JPEG images of half the
    // width, each with the header and its own intervals, renumbered.
    static RTN SeparateStream(const CImg& image, CImg& front, CImg& back);

    // Measures one marker segment at pos (rest bytes available).  A whole
    // segment: consumed is its length, offset and remaining 0, and false
    // for a complete scan header (the header ends there), else true.  A
    // segment cut short: all rest bytes are consumed, offset grows by them
    // and remaining keeps the bytes still missing (0 when the length bytes
    // themselves are cut off); a later call with offset and remaining
    // carried in goes on with the rest of the segment.
    using JPEG_MARKER = unsigned char;
    static bool ProcessInHeaderSegment(const unsigned char* pos, size_t rest, size_t* consumed, JPEG_MARKER marker,
                                       size_t& offset, size_t& remaining);

private:
    CImg m_imgBack;
    bool m_bDuplex;
    tagCOLLECTARRAYINFO m_info;
};

// Stand-alone raw collection of one-sided pages, band by band.
class CCollectArrayForSimplex : public CCollectArray {
public:
    CCollectArrayForSimplex();
    ~CCollectArrayForSimplex() override;

    const char* getName() const override;
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR for a null record, one of another size or a pixel-order
    // image; else copies the record.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    // Widens an 8-bit raw page (pixel or line order) to 16 bits in place;
    // lWidth becomes the record's.  RTN_PAR for any other page (another
    // depth, layout 2, a JPEG stream, a record width outside the page),
    // RTN_NOMEM without a buffer; the image is unchanged on failure.
    static RTN CollectArray(CImg& image, const tagCOLLECTARRAYINFO& info);

private:
    tagCOLLECTARRAYINFO m_info;
};

// Stand-alone raw collection of two-sided pages (the front in the first
// half of each line, the back in the second), band by band.
class CCollectArrayForDuplex : public CCollectArray {
public:
    CCollectArrayForDuplex();
    ~CCollectArrayForDuplex() override;

    const char* getName() const override;
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // As the one-sided filter.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;
    // Moves the back side of the last collection out.
    void getBackImage(CImg& image) override;

    // As the one-sided collection, the front into the image and the back
    // into back, each half the width; RTN_PAR also for an odd width.
    static RTN CollectArray(CImg& front, CImg& back, const tagCOLLECTARRAYINFO& info);

private:
    tagCOLLECTARRAYINFO m_info;
    CImg m_imgBack;
};

// Widening of 12-bit pages to 16 bits; other depths pass unchanged.  Runs
// band by band: all four image slots do the same.
class CExtendBitData12To16 : public CCollectArray {
public:
    CExtendBitData12To16();
    ~CExtendBitData12To16() override;

    const char* getName() const override;
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR for a null record or one of another size; the image is not
    // examined.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    // RTN_OK and nothing done for a page that is not 12-bit (or empty);
    // a 12-bit page's packed rows become 16-bit samples.  RTN_PAR for a
    // record that does not match its buffer, RTN_NOMEM without a buffer.
    RTN Extend12To16(CImg& image);
    // Mirrors each line of a 16-bit page (its samples in reverse order).
    // RTN_PAR for any other page or a record that does not match its
    // buffer, RTN_NOMEM without memory; the page is unchanged on failure.
    RTN extend12To16WithInvert(CImg& image);

private:
    tagCOLLECTARRAYINFO m_info;
};

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
