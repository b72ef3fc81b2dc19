// Detector types 8 and 11 of the slant-and-size entry point: holders over
// the older size detectors.  Type 8 drives the band entry point
// DetectSlantAndSize through a back-shadow detector; type 11 does the same
// without a back image and otherwise drives the two-sided detector
// CDetectSizeWithDuplex.  Neither trims the results.
#pragma once

#include <cstddef>
#include <memory>

#include "QorIp/detect/DetectSlantAndSize.h"
#include "QorIp/detect/DetectSlantAndSizeEx.h"

// Detector type 8's record.
struct tagDETECTSLANTSIZEEX_ONERADIATE {
    tagDETECTSLANTSIZEEXBASIC head;
    long radiateMode;    // 0 or 1
    long bandOption[10]; // the band record's words from ref1x on
};

// Detector type 11's record: type 8's, then the back side.
struct tagDETECTSLANTSIZEEX_ONERADIATE_DUPLEX {
    tagDETECTSLANTSIZEEX_ONERADIATE front;
    unsigned char bBackImage;       // non-zero: pBackImage comes with every band
    tagQORIMAGEINFO* pBackImage;    // back image
    long backOption;                // option word of the two-sided detector
    tagDETECTSLANTSIZEEXBASIC back; // only its result fields are written
};

constexpr std::size_t kDetectSlantSizeExOneRadiateSize = sizeof(tagDETECTSLANTSIZEEX_ONERADIATE);
// A type-11 record reaches at least past its back flag.
constexpr std::size_t kDetectSlantSizeExOneRadiateDuplexMinSize =
    offsetof(tagDETECTSLANTSIZEEX_ONERADIATE_DUPLEX, bBackImage) + 1;
constexpr std::size_t kDetectSlantSizeExOneRadiateDuplexSize = sizeof(tagDETECTSLANTSIZEEX_ONERADIATE_DUPLEX);
static_assert(kDetectSlantSizeExOneRadiateSize == kDetectSlantSizeExBasicSize + 11 * sizeof(long),
              "type 8: the head and eleven words");
static_assert(offsetof(tagDETECTSLANTSIZEEX_ONERADIATE_DUPLEX, bBackImage) == kDetectSlantSizeExOneRadiateSize,
              "type 11: the back flag follows type 8's fields");

// What types 8 and 11 share: an inner detector that takes every step.
class COneRadiateHolder : public CDetectSlantAndSizeBase {
public:
    bool CanBandProcess() override { return true; }
    // The inner detector's code, or 1 without one.
    long FirstProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record) override;
    long MidProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record) override;
    long LastProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record) override;
    long ResultProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record) override;

    bool hasInnerForTest() const { return m_pInner != nullptr; }

protected:
    // Makes T the inner detector (8 without memory) and runs its
    // preparation.
    template <class T> long Replace(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record);

    std::unique_ptr<CDetectSlantAndSizeBase> m_pInner;
};

// Type 8.
class CDetectSlantAndSize_OneRadiate : public COneRadiateHolder {
public:
    // 87 for a record of another size, 120 for a radiate mode other than 0
    // or 1, 8 without memory; else the back-shadow detector's code.
    long InitProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record) override;
};

// Type 11.
class CDetectSlantAndSize_OneRadiate_With_Duplex : public COneRadiateHolder {
public:
    // 87 for a null record, one that ends before its back flag, or one
    // with the flag set that is not of the full size (nothing read or
    // written then).  Without the flag the record's size becomes type 8's
    // and type 8's preparation runs on it.
    long InitProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record) override;
};

// The band entry point's command flow behind type 8.  Its result step
// releases the band detector, so it answers once.  An image beyond the
// layout limits is refused with 87 before the band entry sees it.
class CDetectSlantAndSizeBackShadow : public CDetectSlantAndSizeBase {
public:
    CDetectSlantAndSizeBackShadow() = default;
    // Releases a band detector that no result step has released.
    ~CDetectSlantAndSizeBackShadow() override;
    CDetectSlantAndSizeBackShadow(const CDetectSlantAndSizeBackShadow&) = delete;
    CDetectSlantAndSizeBackShadow& operator=(const CDetectSlantAndSizeBackShadow&) = delete;

    bool CanBandProcess() override { return false; }
    long InitProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record) override;
    long FirstProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record) override;
    long MidProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record) override;
    long LastProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record) override;
    long ResultProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record) override;

    const tagSLANTSIZEINFO& bandRecordForTest() const { return m_info; }

private:
    long Band(tagQORIMAGEINFO* image, long command);

    tagSLANTSIZEINFO m_info{};
};

// The band entry point's code as the slant-and-size entry point returns it:
// the same 32-bit value.
inline long BandCode(int rc) { return static_cast<long>(static_cast<unsigned int>(rc)); }
