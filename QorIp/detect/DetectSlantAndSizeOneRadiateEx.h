// Detector type 13 of the slant-and-size entry point.  Its preparation
// picks a mode from the caller's records and makes the matching size
// detector: black background (CDetectSlantAndSize_SideEdge), carrier sheet
// and duplex (CDetectSizeWithDuplex2) or simplex (CDetectSize3).  The
// size detector's corners, slant and rectangle become the caller's result
// fields: pulled inwards by per-side trim margins along the document's own
// axes, then labelled left-top, right-top, left-bottom, right-bottom.
#pragma once

#include <cstdint>
#include <memory>

#include "QorIp/size/DetectSize3.h"
#include "QorIp/size/DetectSizeWithDuplex2.h"
#include "QorIp/detect/DetectSlantAndSizeEx.h"
#include "QorIp/size/DetectSlantAndSizeSideEdge.h"
#include "QorIp/detect/DetectorImg.h"

class CDetectSlantAndSize_OneRadiateEx : public CDetectSlantAndSizeBase {
public:
    CDetectSlantAndSize_OneRadiateEx();
    ~CDetectSlantAndSize_OneRadiateEx() override;

    bool CanBandProcess() override { return true; }
    long InitProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record) override;
    long FirstProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record) override;
    long MidProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record) override;
    long LastProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record) override;
    long ResultProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record) override;
    long PageProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record) override;

    // State, for tests.
    bool duplexForTest() const { return m_bDuplex != 0; }
    bool blackBackForTest() const { return m_bBlackBack != 0; }
    bool carrierSheetForTest() const { return m_bCarrierSheet != 0; }
    bool hasSizeDetectorForTest() const { return m_pSimplex || m_pDuplex || m_pSide; }
    const long* marginFrontForTest() const { return m_lMarginFront; }
    const long* marginBackForTest() const { return m_lMarginBack; }
    const tagQORIMAGEINFO& imageFrontForTest() const { return m_ImageFront; }
    const tagQORIMAGEINFO& imageBackForTest() const { return m_ImageBack; }
    bool secondPassForTest() const { return m_bSecondPass != 0; }
    const CDetectSlantAndSize_SideEdge* sideForTest() const { return m_pSide.get(); }

    // Carrier-sheet steps: a first two-sided pass, the sleeve kind from the
    // setting record, then a second pass on both sides cut out (or
    // straightened) around the sleeve.
    long InitProc_CarrierSheet(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record);
    long PageProc_CarrierSheet(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record);
    long ResultProc_CarrierSheet(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record);
    // Band steps of this mode are not offered: 87.
    long FirstProc_CarrierSheet(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record);
    long MidProc_CarrierSheet(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record);
    long LastProc_CarrierSheet(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record);
    // 0 when the sleeve's black belt is seen on this side, 1 when not, 87
    // for a missing image or entry.
    long PageProc_CarrierSheet_DetectBlackBelt(const tagQORIMAGEINFO* image,
                                               const tagDETECTSLANTSIZEEX_ONERADIATE_EX_CARRIERSHEET_INFO* entry,
                                               Qor::tagPOINT leftTop, Qor::tagPOINT rightTop, Qor::tagPOINT slant,
                                               bool back, long duplexOffset);
    // Index of the first matching sleeve kind, or -1.
    long PageProc_CarrierSheet_Detect(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEX_ONERADIATE_EX& rec,
                                      tagDETECTSLANTSIZEEX_ONERADIATE_EX_CARRIERSHEET_INFO& entry);
    long PageProc_CarrierSheet_FilterCore(tagQORIMAGEINFO* src, tagQORIMAGEINFO* dst, tagROTATEINFO* rot,
                                          const tagDETECTSLANTSIZEEX_ONERADIATE_EX_CARRIERSHEET_INFO* entry,
                                          bool sheetLength);
    long PageProc_CarrierSheet_FilterRotInfoCorrect(tagROTATEINFO* rot, const tagQORIMAGEINFO& work,
                                                    const tagDETECTSLANTSIZEEX_ONERADIATE_EX_CARRIERSHEET_INFO& entry,
                                                    bool sheetLength);

private:
    enum class Band {
        First,
        Mid,
        Last
    };

    // Deletes the size detector of any mode.
    void ReleaseSizeDetector();
    void DefaultMargins(const tagDETECTSLANTSIZEEX_SCANINFO& scan, bool duplex, bool doubled);
    void ReviseMargins(const tagDETECTSLANTSIZEEX_SETTINGINFO& setting, bool back);

    long InitProc_Simplex(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEX_ONERADIATE_EX& rec);
    long InitProc_Duplex(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEX_ONERADIATE_EX& rec);
    long InitProc_BlackBack(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEX_ONERADIATE_EX& rec);

    long BandProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record, Band band);
    long BandProc_Simplex(tagQORIMAGEINFO* image, Band band);
    long BandProc_Duplex(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEX_ONERADIATE_EX& rec, Band band);

    long PageProc_Simplex(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEX_ONERADIATE_EX& rec);
    long PageProc_Duplex(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEX_ONERADIATE_EX& rec);
    long PageProc_BlackBack(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEX_ONERADIATE_EX& rec);

    long ResultProc_Simplex(tagDETECTSLANTSIZEEX_ONERADIATE_EX& rec);
    // Trims and labels with the resolutions of the detector's images.
    long ResultProc_Duplex(tagDETECTSLANTSIZEEX_ONERADIATE_EX& rec, const tagQORIMAGEINFO& front,
                           const tagQORIMAGEINFO& back);
    long ResultProc_BlackBack(tagDETECTSLANTSIZEEX_ONERADIATE_EX& rec);

    using CSInfo = tagDETECTSLANTSIZEEX_ONERADIATE_EX_CARRIERSHEET_INFO;
    long InitializeCore_CarrierSheet(tagQORIMAGEINFO* front, tagDETECTSLANTSIZEEX_ONERADIATE_EX& rec, bool second);
    long PageProc_CarrierSheet_First(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEX_ONERADIATE_EX& rec);
    long PageProc_CarrierSheet_SecondPrepare(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEX_ONERADIATE_EX& rec,
                                             const CSInfo& entry, tagQORIMAGEINFO* a, tagQORIMAGEINFO* b);
    // One side cut out or straightened around the sleeve the first pass
    // found on it (found: that side's results).
    long PageProc_CarrierSheet_Filter(tagQORIMAGEINFO* src, tagQORIMAGEINFO* dst, tagROTATEINFO* rot, long offset,
                                      const tagDETECTSLANTSIZEEXBASIC& found, tagDETECTSLANTSIZEEX_ONERADIATE_EX& rec,
                                      const CSInfo& entry);
    // Whitens the parts of a cut-out (made with cut from src) that lie
    // outside the sleeve's outline (its corners and slant in src) trimmed
    // by the sleeve's margins.
    void BlankOutsideSleeve(const tagQORIMAGEINFO& src, tagQORIMAGEINFO* dst, const tagROTATEINFO& cut,
                            tagROTATEINFO outline, const CSInfo& entry, bool sheetLength);
    long PageProc_CarrierSheet_Second(tagQORIMAGEINFO* a, tagQORIMAGEINFO* b, tagDETECTSLANTSIZEEX_ONERADIATE_EX& rec);
    long PageProc_CarrierSheet_SecondInitialize(tagQORIMAGEINFO* a, tagDETECTSLANTSIZEEX_ONERADIATE_EX& rec);
    long PageProc_CarrierSheet_SecondPage(tagQORIMAGEINFO* a, tagQORIMAGEINFO* b,
                                          tagDETECTSLANTSIZEEX_ONERADIATE_EX& rec);

    // The simplex detector works its rows over in its result step, so its
    // first result of a page is kept for a repeated result command.
    bool m_bSimplexDone = false;
    long m_lSimplexRc = 0;
    CDetectSize3::tagDETECTSIZEINFO m_SimplexInfo{};

    long m_bDuplex = 0;
    long m_bBlackBack = 0;
    long m_bCarrierSheet = 0;
    long m_bSecondPass = 0;
    std::unique_ptr<CDetectSize3> m_pSimplex;
    std::unique_ptr<CDetectSizeWithDuplex2> m_pDuplex;
    std::unique_ptr<CDetectSlantAndSize_SideEdge> m_pSide;
    long m_lMarginFront[4] = {}; // pixels: top, left, right, bottom
    long m_lMarginBack[4] = {};
    tagROTATEINFO m_RotInfoFront{};
    tagROTATEINFO m_RotInfoBack{};
    tagQORIMAGEINFO m_ImageFront{};
    tagQORIMAGEINFO m_ImageBack{};
    tagQORIMAGEINFO m_ImageSecond{}; // description of the second pass's images
};

// Trims four corner points inwards by margins (top, left, right, bottom)
// along the axes of the slant, in place; the points stay as they were when
// the trimmed ones no longer form a proper quadrilateral.  p is labelled as
// the size detectors label it.
void TrimFourPoint(Qor::tagPOINT* p, const long* margins, Qor::tagPOINT slant);
// The same worked in micrometres for pages of unequal resolutions (dpi);
// nothing for a resolution of 0, half the margins along the image axes for
// a slant with a zero component.
void TrimFourPoint(Qor::tagPOINT* p, const long* margins, Qor::tagPOINT slant, long xdpi, long ydpi);
// 1 unless the page is unslanted and the points are exactly the
// rectangle's corners.
int NeedTrimFourPoint(const CDetectSize3::tagDETECTSIZEINFO& info);
int NeedTrimFourPointD(const CDetectSizeWithDuplex2::tagDETECTSIZEINFO& info);
// rect as the side-edge detector gives it: left, lower-edge y, right,
// upper-edge y.
int NeedTrimFourPoint_BlackBack(const Qor::tagRECT& rect, Qor::tagPOINT slant, const Qor::tagPOINT* points);
// The size detectors' image set of an image record; a null image leaves
// the set as it is.  False (the set untouched) for a record beyond the
// layout limits: a width or height outside 0 to kIpMaxDimension, an lSync
// outside 0 to kIpMaxSync, a negative depth or sample count, or lines that
// hold more than kIpMaxImageBytes or whose sizes do not fit a long.
bool Convert_QORIMAGEINFOtoIMGSET(const tagQORIMAGEINFO* image, CImg::tagIMGSET& set);
// Labels P0..P3 as corners into out: the page's own top-left is P0 when
// the slant leans towards the narrow side at the resolutions (compared in
// 64 bits, so any resolutions will do).
void PutFourPoints(tagDETECTSLANTSIZEEXBASIC& out, const Qor::tagPOINT* p, Qor::tagPOINT slant, long xdpi, long ydpi);
// The two-sided detector's result code as the caller sees it: a negative
// code keeps its low word when its facility is 7, else it becomes 8.
long DuplexResultCode(long rc);
// The record's results, front and (when two-sided) back, to the log.
void DumpResult(const tagDETECTSLANTSIZEEX_ONERADIATE_EX* record);
void DumpImageInfo(const tagQORIMAGEINFO* image);
