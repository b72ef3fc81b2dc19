// Tamor::CSpecialFilter: the model's whole image pipeline.
//
// It turns what the scanner sent for one page (or one band of a page) into
// the page the user asked for: the model's own steps (collection and
// widening of the sensor data, offset cut, shading, then the geometry chain
// of page making, colour-gap correction, resolution conversion, shadow
// removal, deskew, automatic size and cut-out), the model's version of the
// generic chain (CNormalFilter), and last the layout the caller asked for.
// The first step that answers anything but RTN_OK ends the page with that
// code.
//
// A page runs as setInfo + IP, or as setInfo + IPFirst, setInfo + IPMiddle
// per middle band and setInfo + IPLast (an empty last band is handed over
// too), with the same record each time: a tagFILTERSIMPLEXINFO or a
// tagFILTERDUPLEXINFO (llipm/SpecialFilterInfo.h).  For a two-sided page the
// image carries the front; the back travels in the back image (setBackImage
// before, getBackImage after).
//
// The class takes no lock; one thread at a time.
#pragma once

#include <functional>

#include "llipm/calibration/AdjustLight.h"
#include "llipm/model/CollectArray.h"
#include "llipm/framework/NormalFilter.h"
#include "llipm/model/SpecialFilterInfo.h"

namespace Qor {
namespace LLiPm {

class CMakePage;
class CColorGapCorrect;
class CDetectRes;

namespace Tamor {

class CExtendBitData12To16;
class CDetect4Points;
class CDetect4PointsDuplex;
class CCorrectUnusualScanningDirection;
class CCutOffset;
class CShading;
class CCutOut;
class CRmvShadow;
class CSRGBConversion;
class CColorSaturate;
class CDetectPatchCode;

class CSpecialFilter : public CNormalFilter {
public:
    using CNormalFilter::execNormalFilter;

    // The offset cut's sensor distance, micrometres.
    static constexpr long kOffsetCutDistance = -8500;
    // Micrometres per inch.
    static constexpr long kMicrometresPerInch = 25400;

    CSpecialFilter();
    ~CSpecialFilter() override;

    const char* getName() const override;
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // Takes a tagFILTERSIMPLEXINFO or a tagFILTERDUPLEXINFO, by its size
    // word (exactly sizeof either); logs and answers RTN_PAR for a null
    // record or another size.  A one-sided record fills both sides alike.
    // Then the generic chain's setInfo and checkParamError of each side.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    // Deletes the filters the model steps created (those of shading and
    // patch codes stay), then the generic chain's.
    void clear() override;

    // RTN_PAR when the side asks for automatic size or deskew without a
    // four-point record, or for card scanning without a four-point or a
    // feeding-direction record.
    RTN checkParamError(tagSIDE side);

    // setInfo, then only the model's generic chain of one side (whole page).
    RTN NormalFilterSimplex(CImg& image, tagFILTERSIMPLEXINFO* info, bool front);
    // setInfo, then the folio chain on a page holding both sides.
    RTN NormalFilterFolio(CImg& image, tagFILTERDUPLEXINFO* info);

    // Move an image's buffer into or out of the back image.
    void setBackImage(CImg& image);
    void getBackImage(CImg& image);

    // The dummy pixels of the sensor; none on this model.
    static tagDUMMYPIXELS getDummyPixels(long xResolution, int variant);
    static long getMaxWidthWithoutDummyPixels(long width, long xResolution, int variant);

    // The main routine: the chain for one image state.
    RTN WispenFilter(CImg& image, tagIMAGESTATE state);

    // The model's generic chain of a side, and of a joined two-sided page.
    RTN execNormalFilter(CImg& image, tagSIDE side, tagIMAGESTATE state) override;
    RTN execNormalFolioFilter(CImg& image, tagIMAGESTATE state);
    // The geometry chain of a side.
    RTN execSpecialFilter(CImg& image, tagSIDE side, tagIMAGESTATE state);

    // Overridden generic steps.
    RTN execDetectColorOrGray(CImg& image, tagSIDE side, tagIMAGESTATE state) override;
    RTN execResolutionConvertNormal(CImg& image, tagSIDE side, tagIMAGESTATE state) override;
    RTN execResolutionConvertWithReduceMoire(CImg& image, tagSIDE side, tagIMAGESTATE state) override;
    RTN execSkewCorrection(CImg& image, tagSIDE side, tagIMAGESTATE state) override;
    RTN execAutoSize(CImg& image, tagSIDE side, tagIMAGESTATE state) override;
    RTN execGrayToBinary(CImg& image, tagSIDE side, tagIMAGESTATE state) override;
    RTN execRotate90x(CImg& image, tagSIDE side, tagIMAGESTATE state) override;

    // The model steps.
    RTN execCollectArrayForSimplex(CImg& image, tagIMAGESTATE state);
    RTN execCollectArrayForDuplex(CImg& image, CImg& back, tagIMAGESTATE state);
    RTN execExtendBitData12To16(CImg& image, tagIMAGESTATE state);
    RTN execMakePage(CImg& image, tagSIDE side, tagIMAGESTATE state);
    RTN execFixPage(CImg& image, tagSIDE side, tagIMAGESTATE state);
    RTN execDetect4Points(CImg& image, tagSIDE side, tagIMAGESTATE state);
    RTN execDetect4PointsDuplex(CImg& image, CImg& back, tagIMAGESTATE state);
    RTN execCutOffset(CImg& image, tagSIDE side, tagIMAGESTATE state);
    RTN execShading(CImg& image, tagSIDE side, tagIMAGESTATE state);
    RTN execLinearExpansion(CImg& image, tagSIDE side, tagIMAGESTATE state);
    RTN execCorrectUnusualScanningDirection(CImg& image, tagSIDE side, tagIMAGESTATE state);
    RTN execColorGapCorrect(CImg& image, tagSIDE side, tagIMAGESTATE state);
    RTN execRmvShadow(CImg& image, tagSIDE side, tagIMAGESTATE state);
    RTN execRemoveBorder(CImg& image, tagSIDE side, tagIMAGESTATE state);
    RTN execCutOut(CImg& image, tagSIDE side, tagIMAGESTATE state);
    RTN execMocr(CImg& image, tagSIDE side, tagIMAGESTATE state);
    RTN execOcr(CImg& image, tagSIDE side, tagIMAGESTATE state);
    RTN execDetectResolution(CImg& image, tagSIDE side, tagIMAGESTATE state);
    RTN execSRGBConversion(CImg& image, tagSIDE side, tagIMAGESTATE state);
    RTN execColorSaturate(CImg& image, tagSIDE side, tagIMAGESTATE state);
    RTN execAddOn(CImg& image, tagSIDE side, tagIMAGESTATE state);
    RTN execPatchCode(CImg& image, tagSIDE side, tagIMAGESTATE state);
    RTN execPutImageOnSide(CImg& image, CImg& back, tagIMAGESTATE state);

    // Light adjustment: the calibration scans of llipm/AdjustLight.h run
    // through the pipeline's collection.  First, Next and Last dump the
    // record to the image-side log first.
    //
    // Starts an adjustment; the pipeline's variant word follows the
    // adjustment's (1 once value 2 chose it).  Answers that variant word (0
    // or 1), not a status; RTN_PAR for a null record.
    RTN AdjustLightFirst(tagADJUSTINFO* info, long value);
    // One calibration step on a scan as the scanner sent it: the scan is
    // made into one-line images (AdjustLightLast), then the adjustment's
    // next step runs on them.
    RTN AdjustLightNext(CImg& in, tagADJUSTINFO* info);
    // A scan as the scanner sent it becomes one-line 16-bit images: with
    // bDuplex the front (into out) and the back (into back) of a scan
    // carrying both sides side by side, else the front alone (back is not
    // touched).  The first failing step's code; out is set only on RTN_OK.
    RTN AdjustLightLast(CImg& out, CImg& back, CImg& in, tagADJUSTINFO* info);
    // The side's shading data from one-line white and black references:
    // with a light-curve block (length not 0), the white line is first
    // corrected with its curves (a block that cannot be used is logged and
    // the line taken as it is); the caller's images are not changed.  With
    // /tmp/ShadingDebug present, the first lines of both are dumped to
    // /tmp/<Front|Back>_<White|Black>_ShadingData.log.  The shading
    // filter's result; RTN_PAR for a null record or another side.
    RTN makeShadingData(CImg& white, CImg& black, tagADJUSTINFO* info, tagSIDE side, unsigned char* data,
                        unsigned long length);
    // The image becomes one line: each value the integer mean of its column
    // over all lines (8 and 16-bit samples; other depths keep the first
    // line), width less the sensor's dummy pixels.  RTN_PAR, image
    // unchanged, for an image without lines, a JPEG stream or one whose
    // record does not fit its buffer; RTN_NOMEM without memory.
    RTN execMackOneLineImage(CImg& image);

    // The side a one-sided page shows.  The scanner delivers a back side on
    // its own the way it lies in a two-sided page (its leading edge on top),
    // so its shadow lies along its trailing edge as on the two-sided road.
    // Front until set; kept from page to page.
    void setOneSidedSide(tagSIDE side) { m_oneSidedSide = side == SIDE_BACK ? SIDE_BACK : SIDE_FRONT; }

    // Called with the step's name before every filter the pipeline creates;
    // a test throws std::bad_alloc from it to fail a creation.
    void setCreateHookForTest(std::function<void(const char*)> hook) { m_createHook = std::move(hook); }

protected:
    tagSPECIALFILTERINFO& special(tagSIDE side)
    {
        return side == SIDE_BACK ? m_info.special_filter_info_back : m_info.special_filter_info_front;
    }
    const tagNORMALFILTERINFO& stored(tagSIDE side) const
    {
        return side == SIDE_BACK ? m_info.normal_filter_info_back : m_info.normal_filter_info_front;
    }
    bool turned(tagSIDE side);
    bool isSimplex() const { return m_info.ulSize == sizeof(tagFILTERSIMPLEXINFO); }
    bool isDuplex() const { return m_info.ulSize == sizeof(tagFILTERDUPLEXINFO); }
    void* shadingOf(tagSIDE side) const;
    tagCOLLECTARRAYINFO collectInfo(long height) const;
    // The first level from which the gray curve of the colour-or-gray test
    // stays white; 255 when it never reaches white.
    static uint8_t WhiteThreshold(int variant);
    // Before a resolution conversion of a whole page: the side's corners to
    // the output resolution.
    RTN rescaleCornersForOutput(tagSIDE side, tagIMAGESTATE state);
    // The model's generic chain; folio: of a joined page (the folio gamma,
    // before sRGB, instead of the side's).
    RTN runGenericChain(CImg& image, tagSIDE side, tagIMAGESTATE state, bool folio);
    // A resolution conversion to the output resolutions, whole page.
    template <class T>
    RTN convertResolution(CIPController<T>& controller, const char* name, CImg& image, tagSIDE side,
                          tagIMAGESTATE state);
    // A model step: creates the filter (via make) when the controller has
    // none, then runs it for the state.
    template <class T, class Make>
    RTN run(CIPController<T>& controller, long mode, const char* name, Make make, CImg& image, void* record,
            tagIMAGESTATE state);
    template <class T>
    RTN run(CIPController<T>& controller, long mode, const char* name, CImg& image, void* record, tagIMAGESTATE state);

    // The caller's record, kept in the two-sided layout; ulSize says which
    // one came.
    tagFILTERDUPLEXINFO m_info;
    CImg m_imgBack;

    CIPController<CCollectArrayForJpeg> m_collectArrayForSimplex[kSides]; // only the front used
    CIPController<CExtendBitData12To16> m_extendBitData12To16;
    CIPController<CCollectArrayForJpeg> m_collectArrayForDuplex;
    CIPController<CDetect4PointsDuplex> m_detect4PointsDuplex;
    CIPController<CCutOffset> m_cutOffset[kSides];
    CIPController<CDetect4Points> m_detect4Points[kSides];
    CIPController<CShading> m_shading[kSides];
    CIPController<CCorrectUnusualScanningDirection> m_correctUnusualScanningDirection[kSides];
    CIPController<CMakePage> m_makePage[kSides];
    CIPController<CColorGapCorrect> m_colorGapCorrect[kSides];
    CIPController<CCutOut> m_cutOut[kSides];
    CIPController<CRmvShadow> m_rmvShadow[kSides];
    CIPController<CSRGBConversion> m_sRGBConversion[kSides];
    CIPController<CColorSaturate> m_colorSaturate[kSides];
    CIPController<CDetectRes> m_detectRes[kSides];
    CIPController<CMakePage> m_fixPage[kSides];
    CIPController<CDetectPatchCode> m_patchCode[kSides];

    long m_lOffsetCut;
    CAdjustLight m_adjustLight;
    tagSIDE m_oneSidedSide;

private:
    std::function<void(const char*)> m_createHook;
};

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
