// CImageInfo: the algorithm library's working image over one image record.
// The record and the pixel buffer are each either borrowed or owned:
//   - CImageInfo(tagQORIMAGEINFO*) borrows the caller's record and buffer and
//     rewrites the record's tImageSize by the size rule;
//   - the other constructors own a record of their own; those that allocate
//     own their zero-filled buffer (lpImage null when memory ran out).
// Owned buffers come from IpAllocBytes; DetachImageBuffer hands one over
// (free it with IpFreeBytes).  The setters call each other through the
// virtual slots (SetHeight and SetSync call SetSize, SetBps calls SetSync),
// so a derived image (page detection's) sees every change.
//
// Rectangles of GetRectData, RectSum, RectAve and Trim are read as left, top,
// width, height from the four words of Qor::tagRECT.
#pragma once

#include <cstddef>
#include <memory>

#include "QorIp/QorIp.h"

class CImageInfo {
public:
    CImageInfo();
    // Borrows rec and its buffer; stores tImageSize by the size rule in rec.
    explicit CImageInfo(tagQORIMAGEINFO* rec);
    // Own record of rec's geometry (offsets and resolutions 0) and an own copy
    // of its pixels, as many bytes as the size rule gives.
    explicit CImageInfo(const tagQORIMAGEINFO& rec);
    // Own record and own zero-filled buffer of sync * height * planes bytes.
    CImageInfo(long width, long sync, long height, long bps, long spp, unsigned long order);
    // As above with lSync padded to whole 32-bit words.
    CImageInfo(long width, long height, long bps, long spp, unsigned long order);
    // Own record over the borrowed buffer data of size bytes (sync 0: padded).
    CImageInfo(long width, long sync, long height, long bps, long spp, unsigned long order, unsigned char* data,
               unsigned long size);
    // As above; owns says that data (from IpAllocBytes) is now this image's,
    // virtualAlloc that it came from an allocator this class may not free.
    CImageInfo(long width, long sync, long height, long bps, long spp, unsigned long order, unsigned char* data,
               unsigned long size, bool owns, bool virtualAlloc);
    // Own record with other's thirteen words; other's buffer, not owned.
    CImageInfo(CImageInfo& other);
    CImageInfo& operator=(const CImageInfo&) = delete;

    // The virtual slots, in order.
    virtual ~CImageInfo();
    // n zero-filled bytes marked as owned, or null without other effect.  The
    // caller stores the buffer in the record.
    virtual unsigned char* AllocateBuffer(unsigned long n);
    virtual void ReleaseImageBuffer();
    virtual unsigned char* DetachImageBuffer();
    virtual unsigned char* SetPtr(unsigned char* p);
    virtual long SetWidth(long w);
    virtual long SetHeight(long h);
    virtual long SetSync(long s);
    virtual long SetBps(long b);
    virtual unsigned long SetSize(unsigned long n);
    virtual unsigned long SetRGBOrder(unsigned long o);
    virtual long SetResolution(long x, long y);

    // The record, made on first use: thirteen zero words with ulSize set.
    tagQORIMAGEINFO* CreateQorImageInfoStruct();
    tagQORIMAGEINFO* Info() { return m_pInfo; }
    const tagQORIMAGEINFO* Info() const { return m_pInfo; }
    bool OwnsBuffer() const { return m_bOwnBuffer; }
    bool OwnsRecord() const { return m_ownInfo != nullptr; }
    bool BlackIs() const { return m_bBlackIs; }

    // Fill the record's geometry, buffer and size (making the record when
    // there is none); a buffer owned before is released first.  The first
    // form allocates through AllocateBuffer (lpImage null when it cannot).
    void Init(long width, long sync, long height, long bps, long spp, unsigned long order);
    void Init(long width, long sync, long height, long bps, long spp, unsigned long order, unsigned char* data,
              unsigned long size);
    // The by-value constructor's work; pixels copied only when copy != 0.
    void Init(const tagQORIMAGEINFO& rec, int copy);

    // Inverts every bit of the first tImageSize bytes.
    void Reverse();
    // Reverses the image when black is not yet v; returns the black value.
    bool SetBlackIs(bool v);
    bool SetWhiteIs(bool v);

    // Pixel access; outside the image reads 0 and writes nothing.
    long PGET2(long x, long y) const;
    void PSET2(long x, long y, bool on);
    long PGET8(long x, long y) const;
    void PSET8(long x, long y, long v);
    long PGET16(long x, long y) const;
    void PSET16(long x, long y, long v);
    void PSET24(long x, long y, unsigned long c);
    void VertLine(long x, long y, long n, unsigned long c);

    // Line, column and rectangle copies (bytes copied, 0 when not served).
    long GetHLineData(unsigned char* buf, long y) const;
    long GetVLineData(unsigned char* buf, long x) const;
    long GetRectData(unsigned char* buf, long x, long y, long w, long ignored, long h) const;
    long GetRectData(unsigned char* buf, const Qor::tagRECT& rect) const;
    unsigned long RectSum(const Qor::tagRECT& rect, unsigned long& count) const;
    unsigned char RectAve(const Qor::tagRECT& rect) const;

    void Trim(const Qor::tagRECT& rect);
    void Trim(double ratio);
    bool PutImage(long x, long y, const CImageInfo& src);
    bool CutOffH(long y, long n);
    bool ShiftLeft(long n);
    bool CutOffV(long x, long n);
    bool Shift(long n);
    long SetPack1(long x);
    long SetPackN(long m, long x);
    void CrearUnusedArea(unsigned char v);

    std::unique_ptr<CImageInfo> CreateSameSize() const;
    std::unique_ptr<CImageInfo> CreateCopy() const;
    bool operator==(const CImageInfo& other) const;
    bool operator!=(const CImageInfo& other) const { return !(*this == other); }

    // Kept for completeness; they change nothing.
    void HorzLine(long x, long y, long n, unsigned long c);
    void ShiftRight(long n);
    long MirrorLeftRight();

protected:
    // Byte address of (plane) line y, or null when y is outside the image.
    unsigned char* LineAt(long y) const;

    tagQORIMAGEINFO* m_pInfo = nullptr;
    std::unique_ptr<tagQORIMAGEINFO> m_ownInfo;
    bool m_bOwnBuffer = false;
    bool m_bAllocTypeVirtualYes = false;
    bool m_bBlackIs = false;

private:
    void Rebuild(const tagQORIMAGEINFO& geometry, const unsigned char* copyFrom);
    bool Relay(long newSync, long offset);
};

// Compares two images as CompareImages does: 0 equal; 1 when a field
// differs; otherwise the sign of the first differing line byte, the trailing
// bits of each line compared under a mask.  withResolutions selects the fields:
// with resolutions (CompareImages) or without (operator==).
int CompareImageContent(const CImageInfo& a, const CImageInfo& b, bool withResolutions);
