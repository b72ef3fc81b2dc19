// The model pipeline's entry functions: pipeline handles for band-wise work,
// whole pages on the process-wide pipeline, its one-shot gamma step and its
// light adjustment.
//
// Every filtering entry works on its input image in place and, on RTN_OK,
// moves the input's buffer into the output image; on failure the output is
// not touched.  A null record gives RTN_PAR before anything happens; a null
// handle gives RTN_PAR and touches nothing.
//
// The process-wide pipeline is built when the library loads.  Its entries
// (those without a handle) are serialised by one lock, so that the scan
// engine's gamma computation may run while a batch's image thread is inside
// a page.  A handle serves one thread at a time and takes no lock.
#pragma once

#include "Export.h"
#include "llipm/calibration/AdjustLight.h"
#include "llipm/filters/GRCInfo.h"
#include "llipm/framework/IPSettings.h"
#include "llipm/framework/LLiPmRtn.h"
#include "llipm/model/SpecialFilterInfo.h"
#include "vs/Image/Img.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

class CSpecialFilter;

// A new pipeline; null when it cannot be made.
QOR_EXPORT_CXX void* createLLiPm();
QOR_EXPORT_CXX void deleteLLiPm(void* handle);

// resolution x the offset (micrometres) / 25400, truncated toward zero.
QOR_EXPORT_CXX long getOffset(long resolution);
QOR_EXPORT_CXX void setOffset(long offset);
QOR_EXPORT_CXX long getDummyPixelCount(long resolution, int variant);
QOR_EXPORT_CXX void setOcrPath(const char* path);

QOR_EXPORT_CXX RTN FilterSimplexFirst(void* handle, CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info);
QOR_EXPORT_CXX RTN FilterSimplexMiddle(void* handle, CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info);
QOR_EXPORT_CXX RTN FilterSimplexLast(void* handle, CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info);
QOR_EXPORT_CXX RTN FilterSimplex(void* handle, CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info);
QOR_EXPORT_CXX RTN FilterDuplexFirst(void* handle, CImg& frontOut, CImg& backOut, CImg& in, tagFILTERDUPLEXINFO* info);
QOR_EXPORT_CXX RTN FilterDuplexMiddle(void* handle, CImg& frontOut, CImg& backOut, CImg& in, tagFILTERDUPLEXINFO* info);
QOR_EXPORT_CXX RTN FilterDuplexLast(void* handle, CImg& frontOut, CImg& backOut, CImg& in, tagFILTERDUPLEXINFO* info);
QOR_EXPORT_CXX RTN FilterDuplex(void* handle, CImg& frontOut, CImg& backOut, CImg& in, tagFILTERDUPLEXINFO* info);

// The same on the process-wide pipeline.
QOR_EXPORT_CXX RTN FilterSimplexFirst(CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info);
QOR_EXPORT_CXX RTN FilterSimplexMiddle(CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info);
QOR_EXPORT_CXX RTN FilterSimplexLast(CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info);
QOR_EXPORT_CXX RTN FilterSimplex(CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info);
QOR_EXPORT_CXX RTN FilterDuplexFirst(CImg& frontOut, CImg& backOut, CImg& in, tagFILTERDUPLEXINFO* info);
QOR_EXPORT_CXX RTN FilterDuplexMiddle(CImg& frontOut, CImg& backOut, CImg& in, tagFILTERDUPLEXINFO* info);
QOR_EXPORT_CXX RTN FilterDuplexLast(CImg& frontOut, CImg& backOut, CImg& in, tagFILTERDUPLEXINFO* info);
QOR_EXPORT_CXX RTN FilterDuplex(CImg& frontOut, CImg& backOut, CImg& in, tagFILTERDUPLEXINFO* info);
// A whole two-sided page handed in as two images.
QOR_EXPORT_CXX RTN FilterDuplex(CImg& frontOut, CImg& backOut, CImg& frontIn, CImg& backIn, tagFILTERDUPLEXINFO* info);
// Only the generic chain of one side, or the folio chain of a joined page.
QOR_EXPORT_CXX RTN NormalFilterSimplex(CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info, bool front);
QOR_EXPORT_CXX RTN NormalFilterFolio(CImg& out, CImg& in, tagFILTERDUPLEXINFO* info);

// One-shot steps on the process-wide pipeline: one filter on a whole page
// with the front's controllers, the record the caller's; the step's result
// is returned unchanged (RTN_PAR for a null record).
// The gamma step; flag is the curve's error-diffusion flag.
QOR_EXPORT_CXX RTN GRC(CImg& image, tagGRCINFO* info, ColorMode mode, bool flag);
// The blank-page decision, into info's bBlankPage.
QOR_EXPORT_CXX RTN IsBlankPage(CImg& image, tagBLANKPAGEINFO* info);
QOR_EXPORT_CXX RTN Rotate90x(CImg& image, tagROTATE90XINFO* info);
// The text's direction, into info's nDeg.
QOR_EXPORT_CXX RTN TextImageDirection(CImg& image, tagTEXTIMAGEDIRECTIONINFO* info);
// right joined to the right of left; on RTN_OK out takes the joined page and
// left is empty.
QOR_EXPORT_CXX RTN PutImageOnSide(CImg& out, CImg& left, CImg& right);
QOR_EXPORT_CXX RTN Inverse(CImg& image);
QOR_EXPORT_CXX RTN GrayToBinary(CImg& image, tagGRAYTOBINARYINFO* info);
QOR_EXPORT_CXX RTN EmphasisEdge(CImg& image, tagEMPHASISEDGEINFO* info);
QOR_EXPORT_CXX RTN ColorToGray(CImg& image);
QOR_EXPORT_CXX RTN EraseBackPage(CImg& image, tagERASEBACKPAGEINFO* info);
QOR_EXPORT_CXX RTN EmphasisColor(CImg& image, tagEMPHASISCOLORINFO* info);
QOR_EXPORT_CXX RTN DropOutColor(CImg& image, tagDROPOUTCOLORINFO* info);

// Light adjustment (llipm/SpecialFilter.h): the shading data of a side on a
// handle or on the process-wide pipeline, and the calibration steps on the
// process-wide pipeline.  A null handle or record gives RTN_PAR and touches
// nothing.  AdjustLightFirst answers the pipeline's variant word (0 or 1).
QOR_EXPORT_CXX RTN AdjustLightFix(void* handle, CImg& white, CImg& black, tagADJUSTINFO* info, tagSIDE side,
                                  unsigned char* data, unsigned long length);
QOR_EXPORT_CXX RTN AdjustLightFix(CImg& white, CImg& black, tagADJUSTINFO* info, tagSIDE side, unsigned char* data,
                                  unsigned long length);
QOR_EXPORT_CXX RTN AdjustLightFirst(tagADJUSTINFO* info, long value);
QOR_EXPORT_CXX RTN AdjustLightNext(CImg& in, tagADJUSTINFO* info);
QOR_EXPORT_CXX RTN AdjustLightLast(CImg& out, CImg& back, CImg& in, tagADJUSTINFO* info);

// Not exported: the side a one-sided page shows (CSpecialFilter::
// setOneSidedSide), on a handle's pipeline (null: nothing happens) or, for
// one whole page, on the process-wide pipeline.
void setOneSidedSide(void* handle, tagSIDE side);
RTN FilterSimplexShowing(CImg& out, CImg& in, tagFILTERSIMPLEXINFO* info, tagSIDE side);

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor

// |getOffset(1200)|.
QOR_EXPORT_CXX long duplex_offset_mud();
