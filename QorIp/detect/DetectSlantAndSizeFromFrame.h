// Detector type 10 of the slant-and-size entry point: no image, two edge
// profiles of a document on a white background inside a frame (one value
// per position, -1 where no edge was seen) give the document's slant, its
// corners and its bounding rectangle.  The work is done at the result
// step; bands are refused.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QorIp/detect/DetectSlantAndSizeEx.h"
#include "QorIp/QorIp.h"

// Detector type 10's record.
struct tagDETECTSLANTSIZEEX_FROMFRAME {
    tagDETECTSLANTSIZEEXBASIC head;
    long profileKind;       // DETECTSLANTSIZEEX_PROFILE_*
    long profileLength;     // entries of each profile
    int32_t* firstProfile;  // one edge
    int32_t* secondProfile; // the opposite edge
};

constexpr std::size_t kDetectSlantSizeExFromFrameSize = sizeof(tagDETECTSLANTSIZEEX_FROMFRAME);
static_assert(kDetectSlantSizeExFromFrameSize == kDetectSlantSizeExBasicSize + 2 * sizeof(long) + 2 * sizeof(void*),
              "type 10: the head, two words and two pointers");

// Profiles as given, or transposed (results are transposed back).
constexpr long DETECTSLANTSIZEEX_PROFILE_PLAIN = 32;
constexpr long DETECTSLANTSIZEEX_PROFILE_TRANSPOSED = 33;

// The profile analysis of one result step.
class CWhiteBkg4PtDetector {
public:
    // Analyses n entries of both profiles; base < 0 takes their largest
    // value.  False for no entries, resolutions outside 1 .. 32767 or
    // values that do not fit 16 bits.
    bool GetSlant(const int32_t* first, const int32_t* second, long n, long base, long xres, long yres);

    Qor::tagPOINT m_slant{1, 0};
    Qor::tagPOINT m_pt[4]{};
    Qor::tagPOINT m_rect[4]{};
    unsigned char m_bTranspose = 0;
};

class CDetectSlantAndSize_FromFrame : public CDetectSlantAndSizeBase {
public:
    bool CanBandProcess() override { return false; }
    // Takes the image's resolutions when an image is given.
    long InitProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record) override;
    // 0; 120 for another profile kind; 87 for a missing profile, a length
    // below 1, resolutions outside 1 .. 32767 or values beyond 16 bits.
    long ResultProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record) override;

    long m_lXResolution = 100;
    long m_lYResolution = 100;

private:
    void TakeResolutions(const tagQORIMAGEINFO* image);
};
