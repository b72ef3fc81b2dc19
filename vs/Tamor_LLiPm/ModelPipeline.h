// Functions of the model's image pipeline that the scan engine calls
// directly (the image-processing hook itself comes from the factory
// LLiPmCtrl in ModelFactories.h).
#pragma once

#include "Export.h"
#include "llipm/filters/GRCInfo.h"

class CQorDriver;
namespace Qor {
struct tagIMAGEINFO;
namespace LLiPm {
class CImg;
}
} // namespace Qor

// Fills the record of one piece of scanner data: 2048 x 500 pixels at the
// scanner side's depth, samples and resolutions, marked as a JPEG stream
// whose buffer has the raw size of such a piece.  Returns that size.
long MakeImageInfo_for_PieceImage(Qor::tagIMAGEINFO& record, CQorDriver* driver);

// The pipeline's gamma, brightness and contrast step on image with the
// record's brightness and contrast; builds the record's four tables (also
// for an empty image).  0 on success.
QOR_EXPORT_CXX int LLiPm_GRC(Qor::LLiPm::CImg& image, Qor::LLiPm::tagGRCINFO* record, Qor::LLiPm::ColorMode mode,
                             bool flag);
