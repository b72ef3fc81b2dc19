/*
 * Turns gray pages or bands into 1-bit ones by building a second image, letting the library
 * binarise into it and swapping it in only on success. setInfo must store a record first, since
 * its method, brightness and contrast drive each run. The library's method object sits in m_bin
 * between calls, so a banded page runs IPFirst, then IPMiddle, then IPLast, while IP releases it
 * on both sides. A failed band leaves that object in place until IPLast, a new first band or the
 * destructor releases it.
 */
#include "llipm/filters/GrayToBinary.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "llipm/framework/ImageCheck.h"
#include "llipm/framework/QorImageRecord.h"
#include "llipm/model/ThresholdTable.h"

namespace Qor {
namespace LLiPm {

namespace {

constexpr char kName[] = "GrayToBinary";
constexpr long kGrayBits = 8;
constexpr long kBinaryBits = 1;
constexpr long kOneSample = 1;
constexpr long kWhiteLevel = 255;
constexpr long kLowestVardexSlice = 1;

bool IsGray(const CImg& image)
{
    const tagIMAGEINFO& info = *static_cast<const tagIMAGEINFO*>(image);
    return info.lBps == kGrayBits && info.lSpp == kOneSample;
}

} // namespace

CGrayToBinary::CGrayToBinary() : m_info(), m_bin() {}

CGrayToBinary::~CGrayToBinary() { releaseBinalizeHandle(); }

const char* CGrayToBinary::getName() const { return kName; }

void CGrayToBinary::releaseBinalizeHandle()
{
    if (m_bin.pBinFunc != nullptr)
        ::ReleaseBinalizeHandle(&m_bin);
    // Clearing the whole record also drops the method number and slices of the last page, so
    // IPFirst starts from a null pBinFunc, which the clearing test in GrayToBinary relies on.
    m_bin = tagBINFUNCINFO();
}

RTN CGrayToBinary::setInfo(CImg& image, void* record)
{
    if (record == nullptr)
        return RTN_PAR;
    uint32_t size;
    // Only the size field is read before it is checked, so a shorter record is not read past its
    // end; memcpy also spares the caller any alignment rule.
    std::memcpy(&size, record, sizeof(size));
    if (size != kInfoSize)
        return RTN_PAR;
    // An image without a buffer passes, so the settings can be stored before any pixels exist.
    if (!image.isNull() && !IsGray(image))
        return RTN_PAR;
    std::memcpy(&m_info, record, sizeof(m_info));
    return RTN_OK;
}

RTN CGrayToBinary::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }
RTN CGrayToBinary::setInfoMiddle(CImg&, void*) { return RTN_OK; }
RTN CGrayToBinary::setInfoLast(CImg&, void*) { return RTN_OK; }

RTN CGrayToBinary::IP(CImg& image)
{
    releaseBinalizeHandle();
    const RTN rc = GrayToBinary(image);
    releaseBinalizeHandle();
    return rc;
}

RTN CGrayToBinary::IPFirst(CImg& image)
{
    releaseBinalizeHandle();
    return GrayToBinary(image);
}

RTN CGrayToBinary::IPMiddle(CImg& image) { return GrayToBinary(image); }

RTN CGrayToBinary::IPLast(CImg& image)
{
    const RTN rc = GrayToBinary(image);
    releaseBinalizeHandle();
    return rc;
}

RTN CGrayToBinary::GrayToBinary(CImg& image)
{
    if (image.isNull())
        return RTN_OK;
    if (CheckImage(image, {{kGrayBits, kOneSample, IMG_ORDER_PIXEL}}) != RTN_OK)
        return RTN_PAR;
    const tagIMAGEINFO& src = *static_cast<const tagIMAGEINFO*>(image);

    long width = src.lWidth;
    long height = src.lHeight;
    long xdpi = src.lXResolution;
    long ydpi = src.lYResolution;
    if (m_info.Method == kMethodDoubleCubic) {
        // Checked before doubling, because signed overflow would be undefined.
        if (width > LONG_MAX / 2 || height > LONG_MAX / 2 || xdpi > LONG_MAX / 2 || ydpi > LONG_MAX / 2)
            return RTN_PAR;
        width *= 2;
        height *= 2;
        xdpi *= 2;
        ydpi *= 2;
    }

    CImg binary;
    // Rounds up without adding 7 first, which could overflow for a width near LONG_MAX. A width of
    // 17 gives 2 + 1 = 3 bytes.
    const long sync = width / 8 + (width % 8 != 0 ? 1 : 0);
    // The fixed slice writes every byte of every line but the unused low
    // bits of a last partial byte, which it keeps: only those bytes need
    // clearing.  Every other method gets a cleared page, and so does a band
    // that would go to a method object of another method made earlier on
    // the page.
    const bool writesEveryByte =
        m_info.Method == BINALIZE_SLICE && (m_bin.pBinFunc == nullptr || m_bin.ulMethod == BINALIZE_SLICE);
    try {
        // Carries the output geometry, already doubled for method 13: 100 x 50 pixels at 300 dpi
        // become 200 x 100 at 600 dpi, with 25 bytes per line.
        tagIMAGEINFO record = {sizeof(tagIMAGEINFO),
                               nullptr,
                               0,
                               0,
                               width,
                               height,
                               sync,
                               static_cast<unsigned long>(CImg::calcSize(sync, height, kOneSample, src.ulRGBOrder)),
                               kBinaryBits,
                               kOneSample,
                               src.ulRGBOrder,
                               xdpi,
                               ydpi};
        if (!(writesEveryByte ? binary.createImgUncleared(&record) : binary.createImg(&record)))
            return RTN_PAR;
    } catch (const std::bad_alloc&) {
        return RTN_NOMEM;
    }
    if (binary.isNull())
        return RTN_NOMEM;
    if (writesEveryByte && width % 8 != 0) {
        // Starts at the last byte of the first line and moves one line at a time: with 17 pixels
        // and 3 bytes per line it clears offsets 2, 5, 8 and so on.
        unsigned char* last = static_cast<tagIMAGEINFO*>(binary)->lpImage + sync - 1;
        for (long y = 0; y < height; ++y, last += sync)
            *last = 0;
    }

    // Only the low byte counts, so 0x180 acts as 128.
    const unsigned char brightness = static_cast<unsigned char>(m_info.ulBrightness & 0xFF);
    m_bin.ulSize = ::kBinFuncInfoHandleSize;
    m_bin.ulMethod = m_info.Method;
    if (m_info.Method == kMethodAdaptRegion) {
        const long t = Tamor::BinarizeTableBuilder::getThresholdTableVardex(brightness);
        // The table value is turned round and kept at 1 or more: 100 gives 155, while 255 would
        // give 0 and is raised to 1. Contrast serves as the second slice in this method only.
        m_bin.lSlice = std::max(kLowestVardexSlice, kWhiteLevel - t);
        m_bin.lCurrentSlice = static_cast<long>(m_info.ulContrast);
    } else {
        m_bin.lSlice = Tamor::BinarizeTableBuilder::getThresholdTable(brightness);
        m_bin.lCurrentSlice = m_bin.lSlice;
    }

    tagQORIMAGEINFO dstRecord = QorRecordOf(binary);
    tagQORIMAGEINFO srcRecord = QorRecordOf(image);
    // m_bin goes in by address so that the method object stays with the filter for the next band.
    if (::BinalizeRectEx(&dstRecord, &srcRecord, &m_bin) != 0)
        return RTN_PAR; // the gray image stays as it came
    image.attachImg(binary);
    return RTN_OK;
}

} // namespace LLiPm
} // namespace Qor
