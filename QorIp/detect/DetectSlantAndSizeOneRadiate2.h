// The front-and-back detector behind type 11 when a back image comes with
// every band: CDetectSizeWithDuplex over both sides, its results written
// untrimmed into the record's front fields and back head.
#pragma once

#include <memory>

#include "QorIp/size/DetectSizeWithDuplex.h"
#include "QorIp/detect/DetectSlantAndSizeOneRadiate.h"

class CDetectSlantAndSize_OneRadiate_With_Duplex_Main : public CDetectSlantAndSizeBase {
public:
    bool CanBandProcess() override { return false; }
    // Each step: 87 for a record that is not a full type-11 record with a
    // back flag; the two-sided detector's codes as DuplexResultCode maps
    // them, non-negative ones as 0.
    long InitProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record) override;
    // image is the front band, the record's pBackImage the back band.
    long FirstProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record) override;
    long MidProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record) override;
    long LastProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record) override;
    long ResultProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record) override;

private:
    enum class Band {
        First,
        Mid,
        Last
    };
    long BandProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record, Band band);

    std::unique_ptr<CDetectSizeWithDuplex> m_pDetector;
    long m_lXdpi = 0; // the pages' resolutions at preparation
    long m_lYdpi = 0;
};
