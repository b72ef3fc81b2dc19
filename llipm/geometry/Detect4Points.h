// The four-point filters: they find a document's four corners, its
// bounding rectangle and its slant on one side of a page
// (Tamor::CDetect4Points) or on a front and back pair
// (Tamor::CDetect4PointsDuplex, which also knows carrier sleeves), by the
// slant-and-size entry point's detector type 13, fed band by band or with
// the whole page.  The results go into the side's four-point record
// (tagDETECT4POINTSINFO); the image is not changed.
//
// A page: setInfo (prepares a detector), the band calls, and IPLast, which
// fetches the result and releases the detector; or setInfo and IP.  Each
// detector command is sent with records built afresh for it; the detector
// travels between the calls in the filter.  The first command that fails
// ends the band's sequence with RTN_PAR (the detector is then kept until
// the next setInfo or the filter's end releases it); an allocation failure
// gives RTN_NOMEM.  The chain runs both filters in IP_MODE_HOLD_LINES2, so
// that IPLast is reached (and the result fetched) even for an empty band.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QorIp/detect/DetectSlantAndSizeEx.h"
#include "llipm/framework/IPBase.h"
#include "llipm/framework/ImgList.h"
#include "llipm/model/PageGeometryRecords.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

// The detector of one filter: its handle, held from the preparation to the
// release, and one call with the records a command needs.
class CSlantDetectorHandle {
public:
    CSlantDetectorHandle() = default;
    CSlantDetectorHandle(const CSlantDetectorHandle&) = delete;
    CSlantDetectorHandle& operator=(const CSlantDetectorHandle&) = delete;

    bool held() const { return m_handle != nullptr; }
    // Sends the record's command with the held handle and keeps the handle
    // the detector gives back; the detector's code.
    long call(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEX_ONERADIATE_EX& record);

private:
    void* m_handle = nullptr;
};

class CDetect4Points : public CIPBase {
public:
    struct INFO {
        unsigned long ulSize;                     // sizeof(INFO)
        tagDETECT4POINTSINFO* pDetect4PointsInfo; // the side's record
        Qor::tagPOINT sensorPos[2];
        long lWidth;                // page width in pixels, without dummy pixels
        long lHeight;               // page height in lines
        long shadowID;              // 1 front, 0 back
        unsigned char bIsBaseBack;  // 1: the side is fed turned
        unsigned char bIsBackBlack; // black background behind the page
    };

    CDetect4Points();
    ~CDetect4Points() override; // releases a held detector

    const char* getName() const override;
    // The first band (1), a middle band (2), the last band (3, then the
    // result and the release); IP: the whole page as a first band, then the
    // result and the release.
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR for a null record, another size, a null or too short
    // four-point record, or an image whose resolutions are below 1.  Then
    // releases a held detector and prepares one for a page of the record's
    // width and height in the image's format: its code is the result.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    // Checks the record and takes the paper size and margins of its
    // four-point record.
    RTN setInfoLast(CImg& image, void* record) override;

    // The records of a detector call, one line a value, to the image-side
    // log; nothing for a null record.
    static void DumpInfo(const tagDETECTSLANTSIZEEX_ONERADIATE_EX* record);

    bool holdsDetectorForTest() const { return m_detector.held(); }

private:
    // Record checks shared by setInfo and setInfoLast.
    static bool Acceptable(const void* record, INFO& out);
    RTN command(long command, CImg* image);
    RTN command(long command, tagQORIMAGEINFO* image);

    INFO m_info;
    tagQORIMAGEINFO m_page; // the page's description, no pixels
    CSlantDetectorHandle m_detector;
};

class CDetect4PointsDuplex : public CIPBase {
public:
    struct INFO {
        unsigned long ulSize;             // sizeof(INFO)
        tagDETECT4POINTSINFO* pFrontInfo; // whole records, both
        tagDETECT4POINTSINFO* pBackInfo;
        Qor::tagPOINT sensorPos[2];
        long lWidth;
        long lHeight;
        CImg* pBackImage;   // the back side of the band or page
        long duplex_offset; // lines between the front and back sensors
        long shadowID;
        unsigned char bIsBaseBack[2];    // front, back fed turned
        unsigned char bCarrierSheetMode; // the page lies in a carrier sleeve
    };

    CDetect4PointsDuplex();
    ~CDetect4PointsDuplex() override;

    const char* getName() const override;
    // In carrier-sleeve mode the bands of both sides are kept (the images
    // are empty afterwards) and the last band gets both whole pages back
    // after the detection, which needs the whole page; otherwise as the
    // one-sided filter, both sides at once.
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR, with a log line, for a null record, another size, a missing
    // or not whole four-point record; RTN_PAR for a null back image or
    // resolutions below 1.  Then as the one-sided filter.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    // Checks the record and takes its back image.
    RTN setInfoMiddle(CImg& image, void* record) override;
    // The same, and takes the paper size and margins of both four-point
    // records.
    RTN setInfoLast(CImg& image, void* record) override;

    bool holdsDetectorForTest() const { return m_detector.held(); }

private:
    static bool Acceptable(const void* record, INFO& out, bool log);
    bool carrier() const { return m_info.bCarrierSheetMode != 0; }
    RTN command(long command, CImg* image);
    RTN keepBands(CImg& image);
    void dropBands();

    INFO m_info;
    tagQORIMAGEINFO m_page;
    CSlantDetectorHandle m_detector;
    CImgList m_frontBands; // carrier-sleeve mode
    CImgList m_backBands;
};

constexpr std::size_t kDetect4PointsParamSize = sizeof(CDetect4Points::INFO);
constexpr std::size_t kDetect4PointsDuplexParamSize = sizeof(CDetect4PointsDuplex::INFO);

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(kDetect4PointsParamSize == 40, "one-sided four-point record of the 32-bit build");
static_assert(kDetect4PointsDuplexParamSize == 52, "two-sided four-point record of the 32-bit build");
static_assert(sizeof(tagDETECT4POINTSINFO) == 104, "four-point record of the 32-bit build");
static_assert(kDetect4PointsInfoNoTrimSize == 84 && kDetect4PointsInfoTrimSize == 100,
              "four-point versions of the 32-bit build");
#endif

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
