// CSpecialFilter's light adjustment: calibration scans through the
// pipeline's collection into one-line images, and the shading data of a
// side from its white and black references.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "QorIp/core/QorLogger.h"
#include "llipm/framework/ImageCheck.h"
#include "llipm/calibration/Shading.h"
#include "llipm/model/SpecialFilter.h"
#include "llipm/model/WispenLogger.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

namespace {

// Reduces calibration scans to one-line averages and passes them to the light adjustment, and
// builds a side's shading data from reference lines. AdjustLightFirst starts the adjustment and
// takes over its variant, which the later line width depends on. AdjustLightNext has
// AdjustLightLast collect, widen and average a scan, then runs the adjustment's next step on the
// result. The steps share m_info.input_image, which AdjustLightLast overwrites to describe the
// scan. makeShadingData works on copies of finished lines and keeps its shading filter per side.
const tagIMAGEINFO& InfoOf(const CImg& image) { return *static_cast<const tagIMAGEINFO*>(image); }

// The switch file of the shading-data dumps, and the dumps of each side:
// white, then black.
const char* const kShadingSwitch = "ShadingDebug";
// Indexed directly with the side, so the rows must follow the order of the tagSIDE values;
// makeShadingData rejects other sides before it gets here.
const char* const kShadingDumps[kSides][2] = {
    {"Front_White_ShadingData.log", "Front_Black_ShadingData.log"},
    {"Back_White_ShadingData.log", "Back_Black_ShadingData.log"},
};

using LoggerPtr = std::unique_ptr<QorLogger, decltype(&QorLogger::releaseLogger)>;

// The first line of image into /tmp/<name>, made whether or not it existed.
void DumpFirstLine(const char* name, const CImg& image)
{
    // The logger is given back through releaseLogger, not delete, when the function ends, also by
    // an exception.
    LoggerPtr logger(QorLogger::createLogger(name, true), &QorLogger::releaseLogger);
    WispenLogger::dumpFirstLine(logger.get(), image);
}

// Depths a calibration scan may have when it is cut to one line; 8 and 16
// bits are averaged.
constexpr long kDepths[] = {1, 4, 8, 12, 16};
constexpr long kColorSpp = 3;

// Tries the depths one after the other and accepts the image at the first that fits as one-sample
// or three-sample data. It has to pass before the averaging, which reads lHeight lines of lSync
// bytes without further checks.
bool CanCutToOneLine(const CImg& image)
{
    for (long bps : kDepths)
        if (CheckImage(image, {{bps, 1, IMG_ORDER_PIXEL},
                               {bps, kColorSpp, IMG_ORDER_PIXEL},
                               {bps, kColorSpp, IMG_ORDER_LINE}}) == RTN_OK)
            return true;
    return false;
}

// Goes through memcpy because a row in a byte buffer need not be aligned for a 16-bit read.
template <class T> T Load(const unsigned char* at)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

template <class T> void Store(unsigned char* at, T v) { std::memcpy(at, &v, sizeof v); }

// Each value of the first line of to (same planes and line bytes as in)
// becomes the integer mean of its column over all of in's lines.
template <class T> void AverageColumns(const tagIMAGEINFO& in, unsigned char* to)
{
    const bool planar = in.ulRGBOrder == IMG_ORDER_LINE;
    const long planes = planar ? in.lSpp : 1;
    const long values = planar ? in.lWidth : in.lWidth * in.lSpp;
    // Wide sums: at the full level 65535 a 32-bit sum would wrap after 65537 lines.
    std::vector<uint64_t> sums(static_cast<size_t>(planes * values), 0);
    for (long y = 0; y < in.lHeight; ++y)
        for (long k = 0; k < planes; ++k) {
            const unsigned char* row = in.lpImage + (y * planes + k) * in.lSync;
            uint64_t* sum = sums.data() + k * values;
            for (long i = 0; i < values; ++i)
                sum[i] += Load<T>(row + i * static_cast<long>(sizeof(T)));
        }
    // Must not be 0, as it divides below; execMackOneLineImage turns away images without lines.
    // The division drops the fraction: 10 and 11 average to 10.
    const uint64_t lines = static_cast<uint64_t>(in.lHeight);
    for (long k = 0; k < planes; ++k) {
        unsigned char* row = to + k * in.lSync;
        const uint64_t* sum = sums.data() + k * values;
        for (long i = 0; i < values; ++i)
            Store<T>(row + i * static_cast<long>(sizeof(T)), static_cast<T>(sum[i] / lines));
    }
}

} // namespace

RTN CSpecialFilter::AdjustLightFirst(tagADJUSTINFO* info, long value)
{
    if (info == nullptr)
        return RTN_PAR;
    WispenLogger::writeADJUSTINFO(*info);
    const RTN started = m_adjustLight.AdjustLightFirst(info, value);
    if (started != RTN_OK)
        return started;
    // Reached only after a successful start, so a failed one leaves the former variant.
    // execMackOneLineImage passes it on to find the usable width.
    m_lVariant = static_cast<int32_t>(m_adjustLight.GetVariant());
    return static_cast<RTN>(m_lVariant);
}

RTN CSpecialFilter::AdjustLightNext(CImg& in, tagADJUSTINFO* info)
{
    if (info == nullptr)
        return RTN_PAR;
    // For a one-sided scan back stays empty and is handed on that way. The steps work in the
    // caller's image itself, so in does not keep the raw scan.
    CImg front;
    CImg back;
    const RTN made = AdjustLightLast(front, back, in, info);
    if (made != RTN_OK)
        return made;
    return m_adjustLight.AdjustLightNext(front, back, info);
}

RTN CSpecialFilter::AdjustLightLast(CImg& out, CImg& back, CImg& in, tagADJUSTINFO* info)
{
    if (info == nullptr)
        return RTN_PAR;
    WispenLogger::writeADJUSTINFO(*info);
    // Taken before the collection rewrites the image. The buffer pointer is cleared so that the
    // stored record does not point into a scan that is about to change.
    tagIMAGEINFO described = InfoOf(in);
    described.lpImage = nullptr;
    RTN result;
    if (info->bDuplex != 0) {
        // Both sides side by side: the collection halves each line.
        described.lWidth /= 2;
        // The record now describes one side: a scan 10000 pixels wide with 20000-byte lines is
        // stored as 5000 pixels and 10000 bytes.
        described.lSync /= 2;
        m_info.input_image = described;
        result = execCollectArrayForDuplex(in, back, IMAGE_STATE_PAGE);
        // Widening comes before the averaging, which takes the mean of 8 and 16-bit samples only;
        // 12-bit data would just keep its first line.
        if (result == RTN_OK)
            result = execExtendBitData12To16(in, IMAGE_STATE_PAGE);
        if (result == RTN_OK)
            result = execExtendBitData12To16(back, IMAGE_STATE_PAGE);
        if (result == RTN_OK)
            result = execMackOneLineImage(in);
        if (result == RTN_OK)
            result = execMackOneLineImage(back);
    } else {
        m_info.input_image = described;
        result = execCollectArrayForSimplex(in, IMAGE_STATE_PAGE);
        if (result == RTN_OK)
            result = execExtendBitData12To16(in, IMAGE_STATE_PAGE);
        if (result == RTN_OK)
            result = execMackOneLineImage(in);
    }
    // On failure out is untouched, but in, and back for a two-sided scan, may already have been
    // changed by the steps that ran.
    if (result == RTN_OK)
        out.attachImg(in);
    return result;
}

RTN CSpecialFilter::makeShadingData(CImg& white, CImg& black, tagADJUSTINFO* info, tagSIDE side, unsigned char* data,
                                    unsigned long length)
{
    if (info == nullptr || !isSide(side))
        return RTN_PAR;
    try {
        CImg whiteCopy(white);
        CImg blackCopy(black);
        // A copy that is null while its source is not means the buffer could not be allocated; a
        // source that is null itself goes through.
        if ((whiteCopy.isNull() && !white.isNull()) || (blackCopy.isNull() && !black.isNull()))
            return RTN_NOMEM;
        if (length != 0 && m_adjustLight.AdjustLightCurve(whiteCopy, blackCopy, info, side, data, length) != RTN_OK)
            QorLogger::writeLog("AdjustLightCurve data is not loaded.");
        // The dumps show the caller's lines, not the copies, so curve corrections do not appear in
        // them.
        if (QorLogger::isEnabled(kShadingSwitch)) {
            DumpFirstLine(kShadingDumps[side][0], white);
            DumpFirstLine(kShadingDumps[side][1], black);
        }
        CIPController<CShading>& shading = m_shading[side];
        if (!shading.hasFilter()) {
            // The hook runs inside the try, so a bad_alloc it throws ends as RTN_NOMEM and leaves
            // the controller without a filter, to be created on a later call.
            if (m_createHook)
                m_createHook("Shading");
            shading.create(std::make_unique<CShading>(), IP_MODE_BANDS);
        }
        return shading.filter()->makeShadingData(whiteCopy);
    } catch (const std::bad_alloc&) {
        return RTN_NOMEM;
    }
}

RTN CSpecialFilter::execMackOneLineImage(CImg& image)
{
    // An image without lines has no mean to take.
    if (image.isNull() || InfoOf(image).lHeight < 1 || !CanCutToOneLine(image))
        return RTN_PAR;
    const tagIMAGEINFO& in = InfoOf(image);
    // The smaller of the two widths, so the line is not made wider than the scan.
    const long width =
        std::min(in.lWidth, getMaxWidthWithoutDummyPixels(in.lWidth, in.lXResolution, static_cast<int>(m_lVariant)));
    try {
        CImg line;
        // The line keeps the scan's lSync even if it is narrower, because AverageColumns steps
        // both images by that length and writes in.lWidth values per row.
        if (!line.createImg(in.lXpos, in.lYpos, width, 1, in.lSync, in.lBps, in.lSpp, in.ulRGBOrder, in.lXResolution,
                            in.lYResolution))
            return RTN_PAR;
        // Creation can succeed without giving a buffer; that counts as lack of memory, while a
        // refused description is RTN_PAR.
        if (line.isNull())
            return RTN_NOMEM;
        const tagIMAGEINFO& out = InfoOf(line);
        const long planes = in.ulRGBOrder == IMG_ORDER_LINE ? in.lSpp : 1;
        // Copies one picture line, which is lSpp rows in line order. For 1, 4 and 12 bits this is
        // the final result; for 8 and 16 bits the means then replace the samples.
        std::memcpy(out.lpImage, in.lpImage, std::min<unsigned long>(out.tImageSize, planes * in.lSync));
        if (in.lBps == 8)
            AverageColumns<uint8_t>(in, out.lpImage);
        else if (in.lBps == 16)
            AverageColumns<uint16_t>(in, out.lpImage);
        // Has to come last: in refers to the record of image itself, which this call replaces.
        image.attachImg(line);
        return RTN_OK;
    } catch (const std::bad_alloc&) {
        return RTN_NOMEM;
    }
}

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
