// Shared helpers of the band filter tests: small pages filled from byte
// patterns, their bytes, and a page run through a controller whole or in
// bands.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "llipm/framework/IPController.h"

namespace filterkit {

using Bytes = std::vector<unsigned char>;
using Qor::tagIMAGEINFO;
using Qor::LLiPm::CImg;

inline tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

// The record of an 8-bit page of width x height at dpi in both directions,
// without a buffer (a description as the filter records carry them).
inline tagIMAGEINFO Description(long width, long height, long spp, unsigned long order, long dpi)
{
    tagIMAGEINFO i{};
    i.ulSize = sizeof i;
    i.lWidth = width;
    i.lHeight = height;
    i.lBps = 8;
    i.lSpp = spp;
    i.ulRGBOrder = order;
    i.lXResolution = dpi;
    i.lYResolution = dpi;
    return i;
}

// Every byte of the buffer (none for an empty image).
inline Bytes Data(CImg& img)
{
    if (img.isNull())
        return {};
    return Bytes(Info(img).lpImage, Info(img).lpImage + Info(img).tImageSize);
}

// A page of minimal lines plus pad bytes, 200 x 300 dpi, filled from data
// (repeated; left zero when data is empty).
inline void Make(CImg& img, long width, long height, long bps, long spp, unsigned long order, const Bytes& data,
                 long pad = 0)
{
    long sync = CImg::calcMinSync(width, bps, spp, order) + pad;
    ASSERT_TRUE(img.createImg(width, height, sync, bps, spp, order, 200, 300));
    ASSERT_FALSE(img.isNull());
    for (unsigned long i = 0; i < Info(img).tImageSize && !data.empty(); ++i)
        Info(img).lpImage[i] = data[i % data.size()];
}

// The bytes of a pixel-order page of minimal lines (data holds them all)
// after a controller of mode ran over it: whole when rows is empty, else as
// a first, middle and last band of rows[0], rows[1] and rows[2] lines.  The
// first call gets record, later ones later (the record when null).
template <class T, class MakeFilter>
Bytes RunPage(MakeFilter make, long mode, long width, long bps, long spp, const Bytes& data, std::vector<long> rows,
              void* record, void* later = nullptr)
{
    using namespace Qor::LLiPm;
    const long sync = CImg::calcMinSync(width, bps, spp, Qor::IMG_ORDER_PIXEL);
    const long height = static_cast<long>(data.size()) / sync;
    if (rows.empty())
        rows = {height};
    CIPController<T> controller;
    Bytes out;
    long line = 0;
    for (size_t b = 0; b < rows.size(); ++b) {
        tagIMAGESTATE state = rows.size() == 1       ? IMAGE_STATE_PAGE
                              : b == 0               ? IMAGE_STATE_FIRST
                              : b + 1 == rows.size() ? IMAGE_STATE_LAST
                                                     : IMAGE_STATE_MIDDLE;
        CImg band;
        Make(band, width, rows[b], bps, spp, Qor::IMG_ORDER_PIXEL,
             Bytes(data.begin() + line * sync, data.begin() + (line + rows[b]) * sync));
        void* r = b == 0 || later == nullptr ? record : later;
        EXPECT_EQ(RTN_OK, RunStep(controller, mode, make, band, r, state)) << "band " << b;
        Bytes part = Data(band);
        out.insert(out.end(), part.begin(), part.end());
        line += rows[b];
    }
    return out;
}

} // namespace filterkit
