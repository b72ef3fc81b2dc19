// CImageInfoPtr: owns at most one working image and deletes it when it is
// replaced, released or destroyed; with the 90-degree turns and the image
// comparison built on it.
#pragma once

#include <memory>

#include "QorIp/core/ImageInfo.h"

class CImageInfoPtr {
public:
    CImageInfoPtr() = default;
    explicit CImageInfoPtr(std::unique_ptr<CImageInfo> image);
    CImageInfoPtr(const CImageInfoPtr&) = delete;
    CImageInfoPtr& operator=(const CImageInfoPtr&) = delete;
    virtual ~CImageInfoPtr();

    // Deletes the held image and takes p (owned from now); returns p.
    CImageInfo* Attach(CImageInfo* p);
    CImageInfo* Attach(std::unique_ptr<CImageInfo> p);
    // Hands the held image over and forgets it.
    std::unique_ptr<CImageInfo> Detach();
    void ReleaseImage();

    CImageInfo* get() const { return m_pImg.get(); }
    CImageInfo* operator->() const { return m_pImg.get(); }
    explicit operator bool() const { return m_pImg != nullptr; }

    // The held image's fields; an empty pointer is a programming error.
    long Width() const;
    long Height() const;
    long Sync() const;
    long Bps() const;
    long Spp() const;
    long XResolution() const;
    long YResolution() const;
    unsigned char* GetPtr() const;
    unsigned long GetSize() const;
    unsigned long RGBOrder() const;

    // Inverts every byte of the held image; returns 1.
    int ReverseColor();
    // An owning zero-filled image (order 0 for 3 samples, 1 otherwise) with
    // the resolutions set as SetResolution does, attached; 1, or 0 with the
    // held image unchanged when it cannot be had.
    int CreateImage(long width, long sync, long height, long bps, long spp, long xres, long yres);
    // Turn the held image clockwise / counter-clockwise by 90 degrees.  The new
    // image is old height wide and old width rounded up to 8 high, lines padded
    // to 32-bit words, the same resolutions.  1 when turned; 0 when the new
    // image cannot be had (the old one stays).  Formats other than binary,
    // 8-bit gray and interleaved 8-bit colour raise IP_ERROR_NOMEMORY.
    int Rotate90R();
    int Rotate90L();

private:
    const tagQORIMAGEINFO& Held() const;
    int Rotate90(bool clockwise);

    std::unique_ptr<CImageInfo> m_pImg;
};

// dst takes a zero-filled image of src's geometry (SameSizeCImageInfo) or a
// copy of src (CopyCImageInfo); 1, or 0 with dst unchanged when memory ran out.
int SameSizeCImageInfo(CImageInfoPtr& dst, const CImageInfo& src);
int CopyCImageInfo(CImageInfoPtr& dst, const CImageInfo& src);

// 0 when the images are equal; 1 when bits, samples, width, height,
// resolutions or order differ; otherwise the sign of the first differing
// byte of the lines (plane lines for planar colour), the trailing bits of a
// line compared under a mask (1 when a's are greater, else -1).  Padding
// after the pixels of a line is not compared.
int CompareImages(const CImageInfo& a, const CImageInfo& b);
