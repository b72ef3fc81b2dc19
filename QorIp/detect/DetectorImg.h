// The page detectors' own small image classes (global namespace; not the
// framework's Qor::LLiPm::CImg).  An image set describes an image or a band
// without owning it; CImg wraps caller memory (Set) or owns a copy (Create).
//
// Four formats: CBinaryImg (1 bit, most significant bit first, a set bit is
// black), CGrayImg (8 bit), CColorImg (24 bit, the three samples of a pixel
// together) and CColorImg2 (24 bit in line order: each line holds three
// sample planes of sync / 3 bytes).
//
// Pixel access goes through put, get and black, each bounds-checked: outside
// 0 <= x < width, 0 <= y < height put does nothing, get gives 0 and black
// false.  Colour values cross as one unsigned long: sample 0 in bits 0-7,
// sample 1 in bits 8-15, sample 2 in bits 16-23.  Every colour-to-gray and
// colour-to-black decision reads sample 1 alone.
//
// Conversions (binary, gray, color, clone, cutout, rivise_resolution) return
// a new owned image, or null when the class has no such conversion, the
// request does not fit the source, or memory runs out; the caller deletes it.
//
// The pixel loops of the detectors work on whole lines (line()), never
// through the per-pixel operations.
#pragma once

#include <cstdint>

#include "QorIp/QorIp.h"

class CImg {
public:
    struct tagIMGSET {
        unsigned char* img; // first byte of the first line (may be null in Create)
        long width;         // pixels per line
        long height;        // lines
        long sync;          // bytes per line (Create: 0 computes it)
        long xdpi;
        long ydpi;
        long bpp;                 // bits per pixel
        unsigned long pixelorder; // 24 bit: 1 line order, other values interleaved
    };
    typedef tagIMGSET IMGSET;

    // Wraps img (not owned).  Null for a null img, a sync shorter than one
    // line of the format (0 included), a format without a class here, or
    // when the object cannot be allocated.
    static CImg* Set(tagIMGSET& set);
    // Owns a buffer of height x sync bytes (sync 0: the least line length),
    // copied from img when img is set, zero-filled otherwise.  Null for a
    // format without a class here, a width or height below 1, a sync shorter
    // than one line, or when memory runs out.
    static CImg* Create(tagIMGSET& set);

    virtual ~CImg();
    CImg(const CImg&) = delete;
    CImg& operator=(const CImg&) = delete;

    virtual void put(long x, long y, unsigned long value) = 0;
    virtual unsigned long get(long x, long y) = 0;
    // 1 bit where sample 1 lies below threshold.
    virtual CImg* binary(long threshold) = 0;
    // 8 bit of sample 1.
    virtual CImg* gray() = 0;
    // 24 bit, interleaved.
    virtual CImg* color() = 0;
    virtual bool black(long x, long y, long threshold) = 0;
    // Not offered: always kDetectHrNotImplemented.
    virtual long past(long x, long y, CImg* src);
    // Equal resolutions, the denser axis thinned; null for a resolution
    // below 1.
    virtual CImg* rivise_resolution();
    // Bounding box of the black pixels (threshold 128) and the first black
    // pixel on each side: points[0] left, [1] top, [2] right, [3] bottom.
    // Without black: top -1, left width, right -1, bottom height, points
    // untouched.  Always 0.
    virtual long rect(Qor::tagRECT& rc, Qor::tagPOINT* points);
    // A w x h piece at (x, y); null unless it lies inside the image.
    virtual CImg* cutout(long x, long y, long w, long h);
    // Inverts every byte.
    virtual void revers();
    // Appends src's lines (converted to this format) after the lines
    // appended so far; lines beyond the height are dropped.
    virtual void add(CImg* src) = 0;

    void imgset(tagIMGSET& set) const;
    CImg* clone() const;
    // Points a wrapped image at other pixels; an owned image stays as it is.
    CImg* change_pImg(unsigned char* img);

    long width() const { return m_lWidth; }
    long height() const { return m_lHeight; }
    long sync() const { return m_lSync; }
    long bpp() const { return m_lBpp; }
    long xdpi() const { return m_lXdpi; }
    long ydpi() const { return m_lYdpi; }
    long added() const { return m_lAddLines; }
    unsigned char* line(long y) const { return m_pImg + y * m_lSync; }

protected:
    CImg() = default;
    bool inside(long x, long y) const { return x >= 0 && x < m_lWidth && y >= 0 && y < m_lHeight; }
    bool holds(long x, long y, long w, long h) const;
    // A new zero-filled image of this one's geometry and resolution.
    CImg* blank(long bpp, long width, long height, long sync) const;
    // The line copy of add for a converted source (deleted here).
    void append(CImg* converted);
    // The first h lines, byte for byte, w pixels wide.
    CImg* cutout_lines(long w, long h) const;
    // Line i of the result: bytes bytes of line y + i from byte x on.
    CImg* cutout_bytes(long x, long y, long w, long h, long bytes) const;

private:
    template <class T> static CImg* make(const tagIMGSET& set, bool own);

    unsigned char* m_pImg = nullptr;
    long m_lWidth = 0;
    long m_lHeight = 0;
    long m_lSync = 0;
    long m_lXdpi = 0;
    long m_lYdpi = 0;
    long m_lBpp = 0;
    bool m_bOwner = false;
    unsigned char* m_pAddPos = nullptr;
    long m_lAddLines = 0;
};

// 1 bit per pixel.
class CBinaryImg : public CImg {
public:
    void put(long x, long y, unsigned long value) override;
    unsigned long get(long x, long y) override;
    CImg* binary(long threshold) override;
    CImg* gray() override;
    CImg* color() override;
    bool black(long x, long y, long threshold) override;
    void revers() override;
    void add(CImg* src) override;
};

// 8 bits per pixel.
class CGrayImg : public CImg {
public:
    void put(long x, long y, unsigned long value) override;
    unsigned long get(long x, long y) override;
    CImg* binary(long threshold) override;
    CImg* gray() override;
    CImg* color() override;
    bool black(long x, long y, long threshold) override;
    CImg* cutout(long x, long y, long w, long h) override;
    void add(CImg* src) override;
};

// 24 bits per pixel, the three samples of a pixel together.
class CColorImg : public CImg {
public:
    void put(long x, long y, unsigned long value) override;
    unsigned long get(long x, long y) override;
    CImg* binary(long threshold) override;
    CImg* gray() override;
    CImg* color() override;
    bool black(long x, long y, long threshold) override;
    // x is a byte offset into the line; the result is interleaved.
    CImg* cutout(long x, long y, long w, long h) override;
    void add(CImg* src) override;
};

// 24 bits per pixel in line order.  binary, gray and cutout are the
// interleaved class's and read the buffer as interleaved bytes.
class CColorImg2 : public CColorImg {
public:
    void put(long x, long y, unsigned long value) override;
    unsigned long get(long x, long y) override;
    CImg* color() override;
};

// True when the first line of the set is one value throughout (sample by
// sample for colour); false for a set without pixels or another format.
bool is_artful_image(CImg::tagIMGSET& set);
bool is_artful_image_gray(CImg::tagIMGSET& set);
bool is_artful_image_color(CImg::tagIMGSET& set);
