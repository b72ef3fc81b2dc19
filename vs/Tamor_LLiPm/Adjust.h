// Pre-scan adjustment of the model: before every scan, prescan and white
// scan the driver core tells the scanner the paper area of both sides.
// IAdjust also keeps the bookkeeping of the last adjustment.
#pragma once

#include <ctime>

#include "vs/Image/Img.h"

class CQorDriver;

class IAdjust {
public:
    explicit IAdjust(CQorDriver* driver);
    virtual ~IAdjust() = default;
    IAdjust(const IAdjust&) = delete;
    IAdjust& operator=(const IAdjust&) = delete;

    // 0 on success.
    virtual int adjust() = 0;

    // Records an adjustment made with the current scanner-side settings.
    void adjustment_done();
    // Whether a further adjustment may be skipped: never while one is
    // pending; otherwise after more than an hour of processor time, when the
    // scanner-side settings are those of the last adjustment, or when a
    // prescan is held on a unit without a feeder.
    bool skip_adjustment();

protected:
    CQorDriver* m_driver;
    bool m_pending;
    std::clock_t m_time;
    long m_spp;
    long m_bps;
    long m_xdpi;
    long m_ydpi;
    bool m_duplex;
};

class CAdjust : public IAdjust {
public:
    explicit CAdjust(CQorDriver* driver);
    // Sends the adjust-area page (0x11) for the front and the back with the
    // scanner-side window's offsets, width and length in window units.
    int adjust() override;

    // Reference images of the front and the back (empty in this model).
    Qor::LLiPm::CImg& front() { return m_front; }
    Qor::LLiPm::CImg& back() { return m_back; }

private:
    Qor::LLiPm::CImg m_front;
    Qor::LLiPm::CImg m_back;
};
