// CPage: the page handed to the caller, an IPage over an image it owns.
#pragma once

#include "vs/Scan/IPage.h"

namespace Qor {
struct tagIMAGEINFO;
namespace LLiPm {
class CImg;
}
} // namespace Qor

class CPage : public IPage {
public:
    static constexpr long kQuality = 75;

    // Takes ownership of img (null allowed: every operation then reads 0).
    explicit CPage(Qor::LLiPm::CImg* img);
    ~CPage() override;
    CPage(const CPage&) = delete;
    CPage& operator=(const CPage&) = delete;

    unsigned char* img() override;
    long width() override;
    long height() override;
    long sync() override;
    long size() override;
    long bps() override;
    long spp() override;
    long dpi() override;
    long cmp() override;
    long quality() override;

private:
    // The image record; all zero when the page holds no image.
    const Qor::tagIMAGEINFO& info() const;

    Qor::LLiPm::CImg* m_img;
};

// A new page owning img; null when the page cannot be allocated, in which
// case img stays the caller's.
CPage* new_page(Qor::LLiPm::CImg* img);
