/*
 * Describes one fixed-size piece of scanner data by filling an image record from the driver's
 * scanner-side settings and working out its raw byte size.
 */
#include "vs/Driver/QorDriver.h"
#include "vs/Driver/Settings.h"
#include "vs/Image/Img.h"
#include "vs/Tamor_LLiPm/ModelPipeline.h"

namespace {
constexpr long kPieceWidth = 2048;
constexpr long kPieceHeight = 500;
} // namespace

long MakeImageInfo_for_PieceImage(Qor::tagIMAGEINFO& record, CQorDriver* driver)
{
    // A null driver or missing settings is accepted: depth, samples and resolutions then keep the
    // values of the fresh record.
    CSettings* s = driver != nullptr ? driver->settings() : nullptr;
    record = Qor::tagIMAGEINFO{};
    record.ulSize = sizeof(Qor::tagIMAGEINFO);
    record.lWidth = kPieceWidth;
    record.lHeight = kPieceHeight;
    if (s != nullptr) {
        record.lBps = s->bps_from_scanner();
        record.lSpp = s->spp_from_scanner();
        record.lXResolution = s->xdpi_from_scanner();
        record.lYResolution = s->ydpi_from_scanner();
    }
    record.ulRGBOrder = Qor::IMG_ORDER_PIXEL;
    // Bits per line rounded up to whole bytes: 2048 pixels of 3 samples at 8 bits give 6144 bytes,
    // and 500 lines give 3072000.
    record.lSync = (kPieceWidth * record.lBps * record.lSpp + 7) / 8;
    record.tImageSize = static_cast<unsigned long>(record.lSync * kPieceHeight);
    record.ulRGBOrder = Qor::IMG_ORDER_JPEG;
    return static_cast<long>(record.tImageSize);
}
