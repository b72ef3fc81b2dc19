// CDetectColorOrGray: automatic colour mode.  Looks at a whole colour page
// and decides whether it needs a colour, a gray or a black-and-white output,
// by the library's colour-mode test (DetectColorMode: the colour test first,
// the gray test second), and writes the decision to a word of the caller.
// The image is not changed.  Whole pages only: run it in the gathering mode.
#pragma once

#include <cstdint>

#include "QorIp/classify/DetectColor.h"
#include "QorIp/classify/DetectGray.h"
#include "QorIp/QorIp.h"
#include "llipm/model/ColorOrGrayThresholdBuilder.h"
#include "llipm/framework/IPBase.h"
#include "llipm/framework/IPSettings.h"

namespace Qor {
namespace LLiPm {

// The decision written to INFO::plResult.
enum tagCOLORORGRAYRESULT : int32_t {
    COLOR_OR_GRAY_RESULT_COLOR = 0,
    COLOR_OR_GRAY_RESULT_GRAY = 1,
    COLOR_OR_GRAY_RESULT_BINARY = 2,
};

class CDetectColorOrGray : public CIPBase {
public:
    // The record of setInfo, built per call by the chain.
    struct INFO {
        uint32_t ulSize;
        tagDETECTCOLORORGRAYINFO* pDetectColorOrGrayInfo; // the side's setting; not null
        ColorOrGrayThresholdBuilder* pThresholdBuilder;   // null: the colour test's preset level
        // The gray test: dark below ucBinarizeThreshold, white from
        // ucWhiteThreshold, gray between the lower and upper thresholds.
        uint8_t ucBinarizeThreshold;
        uint8_t ucWhiteThreshold;
        uint8_t ucGrayThresholdLow;
        uint8_t ucGrayThresholdHigh;
        int32_t* plResult; // receives a tagCOLORORGRAYRESULT; not null
        uint32_t ulReserved1;
        uint32_t ulReserved2;
        uint32_t ulGrayBlockThreshold; // the gray test's proportion of gray
    };
    static constexpr uint32_t kInfoSize = sizeof(INFO);

    // The colour test's command for a whole page.
    static constexpr int kCommandPage = static_cast<int>(DETECTCOLOR_PAGE);

    // The three records handed to DetectColorMode; mode points at the other
    // two, so the set stays where it was built.
    struct Records {
        Records() = default;
        Records(const Records&) = delete;
        Records& operator=(const Records&) = delete;
        tagDETECT_COLOR_INFO color{};
        tagDETECT_GRAY_INFO gray{};
        tagDETECT_COLOR_MODE_INFO mode{};
    };

    CDetectColorOrGray();
    ~CDetectColorOrGray() override;

    const char* getName() const override;
    // IP decides on the whole page; the band calls answer RTN_NOSPT.
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR for a null record, a size other than kInfoSize, or a null
    // setting or result pointer.  The middle and last ones take nothing.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    // The decision on image with the colour test's command.  RTN_OK, or the
    // test's failure (MapDetectResult); RTN_DEBUG without asking the test
    // for an image that is not 24-bit colour in pixel order or does not
    // match its buffer, RTN_NOMEM when memory runs out.  The result word is
    // written on every path once a record was taken (colour after a
    // failure); an empty page is colour and RTN_OK.
    RTN DetectColorOrGray(CImg& image, int command);

    // The test's records for image as the current setting asks.
    void BuildRecords(const tagQORIMAGEINFO& image, int command, Records& out) const;
    // The filter's code for a result of DetectColorMode.
    static RTN MapDetectResult(long result);
    // The decision for the test's result mask.
    static int32_t ResultOfMode(unsigned long mask);

    const INFO& info() const { return m_info; }

private:
    INFO m_info;
};

} // namespace LLiPm
} // namespace Qor
