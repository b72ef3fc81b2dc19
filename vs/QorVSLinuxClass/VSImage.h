// Finished pages as the caller of a virtual scanner receives them.
// CVSPageImage answers the page slots of IVSImage from a page of the scan
// engine; CVSImage is a page that stays the scan job's: Release gives it
// back (which lets the scan thread read one more sheet) and destroys the
// object.
#pragma once

#include "IVS.h"

class CQorDriver;
class IPage;

class CVSPageImage : public IVSImage {
public:
    CVSPageImage(const CVSPageImage&) = delete;
    CVSPageImage& operator=(const CVSPageImage&) = delete;

    unsigned char* image() override;
    long width() override;
    long height() override;
    long sync() override;
    long size() override;
    long bps() override;
    long spp() override;
    long xdpi() override;
    long ydpi() override;
    long cmp() override;
    long quality() override;
    long set(long, long) override { return 0; }
    long get(long) override { return 0; }

protected:
    explicit CVSPageImage(IPage* page) : m_page(page) {}
    ~CVSPageImage() = default;

    IPage* m_page;
};

class CVSImage final : public CVSPageImage {
public:
    CVSImage(IPage* page, CQorDriver* driver) : CVSPageImage(page), m_driver(driver) {}

    long Release() override;

private:
    ~CVSImage() = default;

    CQorDriver* m_driver;
};
