// The benchmark page of the framework's filters as a CImg, and its copy as
// an OpenCV matrix for the peer.
#pragma once

#include <cstring>

#include <opencv2/core.hpp>

#include "../qorip/PeerPage.h"
#include "vs/Image/Img.h"

namespace qorbench {

using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using Qor::LLiPm::CImg;

inline tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

// The page pattern as a CImg of bps x spp bits per pixel (1, 8 or 24).
inline CImg FilterPage(long bps, long spp)
{
    CImg page;
    page.createImg(kPageWidth, kPageHeight, bps, spp, IMG_ORDER_PIXEL, kPageDpi, kPageDpi);
    tagIMAGEINFO& i = Info(page);
    for (long y = 0; y < kPageHeight; ++y)
        for (long x = 0; x < kPageWidth; ++x) {
            unsigned char v = PagePixel(x, y);
            unsigned char* line = i.lpImage + y * i.lSync;
            if (bps == 1) {
                if (v < 128)
                    line[x / 8] |= static_cast<unsigned char>(0x80u >> (x % 8));
                continue;
            }
            for (long c = 0; c < spp; ++c)
                line[x * spp + c] = static_cast<unsigned char>(v + 40 * c);
        }
    return page;
}

inline cv::Mat PeerMat(CImg& page)
{
    tagIMAGEINFO& i = Info(page);
    cv::Mat m(static_cast<int>(i.lHeight), static_cast<int>(i.lWidth), i.lSpp == 3 ? CV_8UC3 : CV_8UC1);
    for (long y = 0; y < i.lHeight; ++y)
        std::memcpy(m.ptr(static_cast<int>(y)), i.lpImage + y * i.lSync, static_cast<std::size_t>(i.lWidth * i.lSpp));
    return m;
}

} // namespace qorbench
