// The page detectors' own small image classes (global namespace; not the
// framework's Qor::LLiPm::CImg).  An image set describes an image or a band
// without owning it; CImg wraps caller memory (Set) or owns a copy (Create).
//
// Pixel access goes through put, get and black, each bounds-checked: outside
// 0 <= x < width, 0 <= y < height put does nothing, get gives 0 and black
// false.  Colour values cross as one unsigned long: sample 0 in bits 0-7,
// sample 1 in bits 8-15, sample 2 in bits 16-23.  Every colour-to-black
// decision reads sample 1 alone.
//
// The pixel loops of the detectors work on whole lines (line()), never
// through the per-pixel operations.
#pragma once

#include <cstdint>

class CImg {
public:
    struct tagIMGSET {
        unsigned char* img;        // first byte of the first line (may be null in Create)
        long width;                // pixels per line
        long height;               // lines
        long sync;                 // bytes per line (Create: 0 computes it)
        long xdpi;
        long ydpi;
        long bpp;                  // bits per pixel
        unsigned long pixelorder;  // 24 bit: 1 line order, other values interleaved
    };
    typedef tagIMGSET IMGSET;

    // Wraps img (not owned).  Null for a null img, a sync of 0, a format
    // without a class here, or when the object cannot be allocated.
    static CImg* Set(tagIMGSET& set);
    // Owns a buffer of height x sync bytes (sync 0: the least line length),
    // copied from img when img is set.  Null for a format without a class here
    // or when memory runs out.
    static CImg* Create(tagIMGSET& set);

    virtual ~CImg();
    CImg(const CImg&) = delete;
    CImg& operator=(const CImg&) = delete;

    virtual void put(long x, long y, unsigned long value) = 0;
    virtual unsigned long get(long x, long y) = 0;
    virtual bool black(long x, long y, long threshold) = 0;

    long width() const { return m_lWidth; }
    long height() const { return m_lHeight; }
    long sync() const { return m_lSync; }
    long bpp() const { return m_lBpp; }
    unsigned char* line(long y) const { return m_pImg + y * m_lSync; }

protected:
    CImg() = default;
    bool inside(long x, long y) const { return x >= 0 && x < m_lWidth && y >= 0 && y < m_lHeight; }

private:
    template <class T>
    static CImg* make(const tagIMGSET& set, bool own);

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

// 8 bits per pixel.
class CGrayImg : public CImg {
public:
    void put(long x, long y, unsigned long value) override;
    unsigned long get(long x, long y) override;
    bool black(long x, long y, long threshold) override;
};

// 24 bits per pixel, the three samples of a pixel together.
class CColorImg : public CImg {
public:
    void put(long x, long y, unsigned long value) override;
    unsigned long get(long x, long y) override;
    bool black(long x, long y, long threshold) override;
};
