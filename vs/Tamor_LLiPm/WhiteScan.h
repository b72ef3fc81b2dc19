// CWhiteScan: the model's white (reference) scan job.  This model takes no
// white reference through the scan engine: the job starts at once and has
// no page, so asking it for one is a bad sequence.
#pragma once

#include <memory>

#include "vs/Scan/IPage.h"
#include "vs/Scan/IScan.h"

class CQorDriver;
class CWindow;
namespace Qor {
namespace LLiPm {
class CImg;
}
} // namespace Qor

class CWhiteScan : public IScan {
public:
    explicit CWhiteScan(CQorDriver* driver);

    int start() override;
    int image(IPage** page) override;
    void release_image() override;

private:
    CQorDriver* m_driver;
    std::unique_ptr<IPage> m_page;
};

// The record of a white image for a window: 8 bits per sample, the window's
// samples per pixel, pixel order 0, its size in pixels (both sides side by
// side when the scanner scans duplex); 0, or the out-of-memory code.
int make_data_for_whiteimage(CQorDriver* driver, Qor::LLiPm::CImg& image, CWindow& window);
