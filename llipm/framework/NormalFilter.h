// CNormalFilter: the generic processing chain of a scanned page.
//
// Per page (or per band) the caller hands over the chain record with
// setInfo: the formats of the input and output page and, per side, the
// settings that switch the filter steps on (llipm/NormalFilterInfo.h).  The
// chain then runs its steps on each band or whole page of a side in a fixed
// order; the first step that answers anything but RTN_OK ends the run.
// Every filter runs through its own band controller, one per side, created
// at its first use and kept from page to page.
//
// The class is abstract: a model pipeline derives from it, supplies the
// name and the IP family, the steps left here as placeholders (colour or
// gray decision, both resolution conversions, deskew, automatic size, which
// answer RTN_NOSPT here) and, usually, its own chain of one side; it drives
// the steps, the core operations and the controllers of this class.  A
// deriving class that overrides one execNormalFilter brings the other back
// into scope with a using-declaration.
//
// The one-shot operations run one filter on a whole image with the front
// controllers.  The folio operations join the back of a sheet to the right
// of its front and run the gamma step on each half of the joined page.
//
// Constructing a chain opens the image-side log /tmp/LLiPm.log when that
// file exists; destroying any chain closes it.  A chain belongs to one
// thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "llipm/filters/GRCInfo.h"
#include "llipm/framework/IPBase.h"
#include "llipm/framework/IPController.h"
#include "llipm/framework/IPSettings.h"
#include "llipm/framework/LLiPmRtn.h"

namespace Qor {
namespace LLiPm {

// The filters the chain drives.  The deriving pipeline creates those of its
// own steps and includes their headers; here they are only named.
class CDetectColorOrGray;
class CResolutionConvertNormal;
class CResolutionConvertWithReduceMoire;
class CDropOutColor;
class CEmphasisColor;
class CEraseBackPage;
class CColorToGray;
class CGRC;
class CEmphasisEdge;
class CAutoSize;
class CSkewCorrection;
class CGrayToBinary;
class CEPubFilter;
class CBinIPFilter;
class CInverse;
class CPutImageOnSide;
class CTextImageDirection;
class CRotate90x;
class CIsBlankPage;
class CIsBlankPage2;

class CNormalFilter : public CIPBase {
public:
    using tagIMAGESTATE = LLiPm::tagIMAGESTATE;

    // Size of the text-orientation library's path, terminating zero included.
    static constexpr std::size_t kOcrPathSize = 4096;
    // Colour arguments of the blank-page step.
    static constexpr int kBlankPageColor = 128;

    CNormalFilter();
    ~CNormalFilter() override;

    // Takes the chain record (a tagNORMALFILTERSIMPLEXINFO or a
    // tagNORMALFILTERDUPLEXINFO of a size its version gives); the image is
    // not read.  RTN_PAR, the stored record unchanged, for a null record;
    // RTN_PAR, the stored record cleared (every step off), for a size that
    // is no version, or settings whose ulSize is not the version the size
    // word gives.  Otherwise the record is stored in the full two-side form
    // (a one-side record as the front, the back off, no folio) and the
    // settings are checked with cehckInfoSEQError: RTN_SEQ for settings that
    // contradict each other (the record is kept all the same).
    RTN setInfo(CImg& image, void* record) override;
    // All three call setInfo, so that a deriving class's setInfo serves all.
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    // Deletes every filter created so far and the bands they gathered; the
    // controllers keep their modes and first-band flags.
    virtual void clear();
    // RTN_SEQ when the side's settings ask for binarisation method 8 (whole
    // page text enhancement) together with show-through erasure, or with a
    // brightness-and-contrast curve while the automatic colour decision is
    // off; RTN_OK otherwise.
    virtual RTN cehckInfoSEQError(tagSIDE side);

    // One filter on a whole image with the front controllers (state 0); the
    // record is the caller's.
    virtual RTN DropOutColor(CImg& image, tagDROPOUTCOLORINFO* info);
    virtual RTN EmphasisColor(CImg& image, tagEMPHASISCOLORINFO* info);
    virtual RTN EraseBackPage(CImg& image, tagERASEBACKPAGEINFO* info);
    virtual RTN ColorToGray(CImg& image);
    // errorDiffusion and grayColor are the two flags of CGRC::setMode.
    virtual RTN GRC(CImg& image, tagGRCINFO* info, ColorMode mode, bool errorDiffusion, bool grayColor);
    virtual RTN EmphasisEdge(CImg& image, tagEMPHASISEDGEINFO* info);
    virtual RTN GrayToBinary(CImg& image, tagGRAYTOBINARYINFO* info);
    virtual RTN EPubFilter(CImg& image, tagEPUBFILTERINFO* info);
    virtual RTN BinIPFilter(CImg& image, tagBINIPFILTERINFO* info);
    virtual RTN Inverse(CImg& image);
    // right joined to the right of left; on RTN_OK out takes the joined page
    // and left is empty; right stays as it was.
    virtual RTN PutImageOnSide(CImg& out, CImg& left, CImg& right);
    virtual RTN TextImageDirection(CImg& image, tagTEXTIMAGEDIRECTIONINFO* info);
    virtual RTN Rotate90x(CImg& image, tagROTATE90XINFO* info);
    virtual RTN IsBlankPage(CImg& image, tagBLANKPAGEINFO* info);

    // The chain of one side: colour or gray decision, both resolution
    // conversions, erase back page, drop-out colour, colour emphasis, colour
    // to gray, gamma, edge emphasis, deskew, automatic size, text direction,
    // rotation, blank page, gray to binary, inverse.  Alone, this class's
    // chain stops at its first step (a placeholder).
    virtual RTN execNormalFilter(CImg& image, tagSIDE side, tagIMAGESTATE state);
    // The chain of both sides: front, then back; with the folio flag the
    // back is joined to the right of the front and the joined page turned as
    // the front's settings ask (RTN_PAR afterwards when a side asks for the
    // blank-page decision, which a joined page cannot answer).
    virtual RTN execNormalFilter(CImg& front, CImg& back, tagIMAGESTATE state);

    // The steps.  Each runs when the side's settings ask for it and answers
    // RTN_OK without touching the image otherwise; the placeholders answer
    // RTN_NOSPT.
    virtual RTN execDetectColorOrGray(CImg& image, tagSIDE side, tagIMAGESTATE state);
    virtual RTN execResolutionConvertNormal(CImg& image, tagSIDE side, tagIMAGESTATE state);
    virtual RTN execResolutionConvertWithReduceMoire(CImg& image, tagSIDE side, tagIMAGESTATE state);
    virtual RTN execDropOutColor(CImg& image, tagSIDE side, tagIMAGESTATE state);
    virtual RTN execEmphasisColor(CImg& image, tagSIDE side, tagIMAGESTATE state);
    virtual RTN execEraseBackPage(CImg& image, tagSIDE side, tagIMAGESTATE state);
    // A three-sample image when the output has one sample.
    virtual RTN execColorToGray(CImg& image, tagSIDE side, tagIMAGESTATE state);
    // The curve's kind follows the output: colour, binary (which needs the
    // binarisation settings: RTN_PAR without them) or gray.
    virtual RTN execGRC(CImg& image, tagSIDE side, tagIMAGESTATE state);
    // Gamma of a joined two-side page: the left half with the front's
    // curve, the right half with the back's (an odd last column untouched).
    virtual RTN execGRCFolio(CImg& image, tagIMAGESTATE state);
    virtual RTN execEmphasisEdge(CImg& image, tagSIDE side, tagIMAGESTATE state);
    virtual RTN execSkewCorrection(CImg& image, tagSIDE side, tagIMAGESTATE state);
    virtual RTN execAutoSize(CImg& image, tagSIDE side, tagIMAGESTATE state);
    virtual RTN execGrayToBinary(CImg& image, tagSIDE side, tagIMAGESTATE state);
    virtual RTN execEPubFilter(CImg& image, tagSIDE side, tagIMAGESTATE state);
    virtual RTN execBinIPFilter(CImg& image, tagSIDE side, tagIMAGESTATE state);
    // An 8-bit image packed into 4 bits per pixel when the output asks for
    // 4 bits: each pixel keeps its high nibble, two pixels a byte.
    virtual RTN execGray4Bit(CImg& image, tagSIDE side, tagIMAGESTATE state);
    virtual RTN execInverse(CImg& image, tagSIDE side, tagIMAGESTATE state);
    // With the folio flag, joins back to the right of front (the shading
    // objects paint the parts, see tagPUTIMAGEONSIDEINFO); the joined band
    // is left in front, or in back when front came empty, and the other
    // image is emptied.
    virtual RTN execPutImageOnSide(CImg& front, CImg& back, tagIMAGESTATE state, void* shading1, void* shading2);
    virtual RTN execTextImageDirection(CImg& image, tagSIDE side, tagIMAGESTATE state);
    // The turn: the text direction's correction plus the requested angle
    // (subtracted on the back, which is seen from behind).
    virtual RTN execRotate90x(CImg& image, tagSIDE side, tagIMAGESTATE state);
    virtual RTN execIsBlankPage(CImg& image, tagSIDE side, tagIMAGESTATE state);

    // The core operations: one filter on one band or page through the
    // controller of the side, created at its first use.  A null record, or
    // a side other than front and back, gives RTN_PAR; a failed allocation
    // RTN_NOMEM.
    RTN coreDropOutColor(CImg& image, tagSIDE side, tagIMAGESTATE state, tagDROPOUTCOLORINFO* info);
    RTN coreEmphasisColor(CImg& image, tagSIDE side, tagIMAGESTATE state, tagEMPHASISCOLORINFO* info);
    RTN coreEraseBackPage(CImg& image, tagSIDE side, tagIMAGESTATE state, tagERASEBACKPAGEINFO* info);
    RTN coreColorToGray(CImg& image, tagSIDE side, tagIMAGESTATE state);
    // Builds the filter's record from info and the variant word, sets the
    // curve's kind, runs the filter and, whatever the result, copies the
    // record's four tables back into info: after a call on an empty image
    // info holds the curves built from its brightness and contrast.
    RTN coreGRC(CImg& image, tagSIDE side, tagIMAGESTATE state, tagGRCINFO* info, ColorMode mode, bool grayColor,
                bool errorDiffusion);
    // Levels 1 to 5 (else RTN_PAR, image untouched), with the coefficients
    // of the colour or the gray table; a level whose coefficients are all 0
    // runs nothing.
    RTN coreEmphasisEdge(CImg& image, tagSIDE side, tagIMAGESTATE state, tagEMPHASISEDGEINFO* info);
    // Method 8 gathers the whole page; every other method runs band by band.
    RTN coreGrayToBinary(CImg& image, tagSIDE side, tagIMAGESTATE state, tagGRAYTOBINARYINFO* info);
    RTN coreEPubFilter(CImg& image, tagSIDE side, tagIMAGESTATE state, tagEPUBFILTERINFO* info);
    RTN coreBinIPFilter(CImg& image, tagSIDE side, tagIMAGESTATE state, tagBINIPFILTERINFO* info);
    RTN coreInverse(CImg& image, tagSIDE side, tagIMAGESTATE state);
    // On RTN_OK, nDeg of info receives the angle found (states 0 and 3) or
    // 0 (first and middle bands).
    RTN coreTextImageDirection(CImg& image, tagSIDE side, tagIMAGESTATE state, tagTEXTIMAGEDIRECTIONINFO* info);
    RTN coreRotate90x(CImg& image, tagSIDE side, tagIMAGESTATE state, tagROTATE90XINFO* info);
    // RTN_PAR for a record of another size; bBlankPage is cleared and, after
    // a whole page or the last band, receives the decision.  color0 is not
    // used.
    RTN coreIsBlankPage(CImg& image, tagSIDE side, tagIMAGESTATE state, tagBLANKPAGEINFO* info, int color0, int color1,
                        int color2);
    // Not offered: RTN_NOSPT.
    RTN coreIsBlankPage2(CImg& image, tagSIDE side, tagIMAGESTATE state, tagBLANKPAGEINFO* info);
    // The join has one controller for both sides.
    RTN corePutImageOnSide(CImg& image, tagIMAGESTATE state, tagPUTIMAGEONSIDEINFO* info);

    // Path of the text-orientation library for text-direction filters made
    // from now on.  -1, the path unchanged, for null or a path of
    // kOcrPathSize bytes or more; 0 otherwise.
    int setOcrPath(const char* path);

    // One call of a page's band stream through a controller's filter.
    static RTN execIP(CIPControllerBase& controller, CImg& image, void* record, tagIMAGESTATE state);

protected:
    // The settings of a side in the stored record.
    tagNORMALFILTERINFO& settings(tagSIDE side)
    {
        return side == SIDE_BACK ? m_chainInfo.normal_filter_info_back : m_chainInfo.normal_filter_info_front;
    }
    static bool isSide(tagSIDE side) { return side == SIDE_FRONT || side == SIDE_BACK; }

    // The chain record of the page, in its full two-side form.
    tagNORMALFILTERDUPLEXINFO m_chainInfo;

    // The controllers, index 0 the front and 1 the back.
    CIPController<CIPBase> m_ipBase[kSides]; // never used
    CIPController<CDetectColorOrGray> m_detectColorOrGray[kSides];
    CIPController<CResolutionConvertNormal> m_resolutionConvertNormal[kSides];
    CIPController<CResolutionConvertWithReduceMoire> m_resolutionConvertWithReduceMoire[kSides];
    CIPController<CDropOutColor> m_dropOutColor[kSides];
    CIPController<CEmphasisColor> m_emphasisColor[kSides];
    CIPController<CEraseBackPage> m_eraseBackPage[kSides];
    CIPController<CColorToGray> m_colorToGray[kSides];
    CIPController<CGRC> m_grc[kSides];
    CIPController<CEmphasisEdge> m_emphasisEdge[kSides];
    CIPController<CAutoSize> m_autoSize[kSides];
    CIPController<CSkewCorrection> m_skewCorrection[kSides];
    CIPController<CGrayToBinary> m_grayToBinary[4]; // only the two sides used
    CIPController<CEPubFilter> m_ePubFilter[kSides];
    CIPController<CBinIPFilter> m_binIPFilter[kSides];
    CIPController<CInverse> m_inverse[4]; // only the two sides used
    CIPController<CPutImageOnSide> m_putImageOnSide;
    CIPController<CTextImageDirection> m_textImageDirection[kSides];
    CIPController<CRotate90x> m_rotate90x[kSides];
    CIPController<CIsBlankPage> m_isBlankPage[kSides];
    CIPController<CIsBlankPage2> m_isBlankPage2[kSides]; // never used

    // The pipeline variant word handed to the gamma and binarisation
    // filters; 0 unless the model's light adjustment sets it.
    int32_t m_lVariant;
    // Path of the text-orientation library, zero-terminated.
    char m_szOcrPath[kOcrPathSize];

private:
    // A step that runs core with the side's sub-record field when it is set.
    template <class Info>
    RTN runIfSet(RTN (CNormalFilter::*core)(CImg&, tagSIDE, tagIMAGESTATE, Info*), Info* tagNORMALFILTERINFO::*field,
                 CImg& image, tagSIDE side, tagIMAGESTATE state);

    // Samples per pixel of the last non-empty image each side's edge
    // emphasis saw, which picks the coefficients for an empty band.
    long m_edgeSamples[kSides];
};

} // namespace LLiPm
} // namespace Qor
