// The settings of the generic chain (CNormalFilter): which filters run on
// one side of a page, and the chain record that carries them with the
// formats of the input and the output page.
//
// Both records grow by versions: the size word selects how many fields the
// caller filled.  Every size is our own layout's (offsetof / sizeof below),
// so that the same sources serve 32-bit and 64-bit processes; the
// static_asserts pin the 32-bit sizes callers of that build hand in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "llipm/framework/IPSettings.h"
#include "vs/Image/Img.h"

namespace Qor {
namespace LLiPm {

// Which side of a sheet a step works on.
enum tagSIDE : int32_t {
    SIDE_FRONT = 0,
    SIDE_BACK = 1,
};
constexpr int kSides = 2;

// The settings of one side.  A null pointer or a zero flag switches its step
// off; the sub-records belong to the caller and must stay valid while the
// page runs.
struct tagNORMALFILTERINFO {
    uint32_t ulSize;              // one of the kNormalFilterInfoV* sizes
    uint8_t bReduceMoire;         // resolution step with moire reduction
    void* pDetectColorOrGrayInfo; // automatic colour or gray decision
    tagDROPOUTCOLORINFO* pDropOutColorInfo;
    tagEMPHASISCOLORINFO* pEmphasisColorInfo;
    tagERASEBACKPAGEINFO* pEraseBackPageInfo;
    tagGRCINFO* pGRCInfo;
    tagEMPHASISEDGEINFO* pEmphasisEdgeInfo;
    uint8_t bAutoSize;       // crop to the document
    uint8_t bSkewCorrection; // deskew
    tagTEXTIMAGEDIRECTIONINFO* pTextImageDirectionInfo;
    tagROTATE90XINFO* pRotate90xInfo;
    tagGRAYTOBINARYINFO* pGrayToBinaryInfo;
    uint8_t bInverse;
    tagBLANKPAGEINFO* pBlankPageInfo;
    // from kNormalFilterInfoV2
    uint32_t bDetectResolution;
    uint32_t bColorSaturation;
    // from kNormalFilterInfoV3
    tagEPUBFILTERINFO* pEPubFilterInfo;
    // from kNormalFilterInfoV4
    void* pSkewCorrectionInfo;
    uint32_t ulGRCOption; // nonzero: gamma curves of the gray-and-colour kind
    // from kNormalFilterInfoV5
    tagBINIPFILTERINFO* pBinIPFilterInfo;
};

// The versions: each ends where the next one's first field begins.
constexpr uint32_t kNormalFilterInfoV1 = offsetof(tagNORMALFILTERINFO, bDetectResolution);
constexpr uint32_t kNormalFilterInfoV2 = offsetof(tagNORMALFILTERINFO, pEPubFilterInfo);
constexpr uint32_t kNormalFilterInfoV3 = offsetof(tagNORMALFILTERINFO, pSkewCorrectionInfo);
constexpr uint32_t kNormalFilterInfoV4 = offsetof(tagNORMALFILTERINFO, pBinIPFilterInfo);
constexpr uint32_t kNormalFilterInfoV5 = sizeof(tagNORMALFILTERINFO);
constexpr uint32_t kNormalFilterInfoVersions[] = {kNormalFilterInfoV1, kNormalFilterInfoV2, kNormalFilterInfoV3,
                                                  kNormalFilterInfoV4, kNormalFilterInfoV5};

constexpr bool IsNormalFilterInfoVersion(uint32_t size)
{
    for (uint32_t v : kNormalFilterInfoVersions)
        if (v == size)
            return true;
    return false;
}

// The chain record of one side.  Only the size of the settings' version is
// present: ulSize is kNormalFilterChainHeader plus that version, and the
// settings' own ulSize must be the same version.
struct tagNORMALFILTERSIMPLEXINFO {
    uint32_t ulSize;
    tagIMAGEINFO input_image;
    tagIMAGEINFO output_image; // the chain reads its lBps and lSpp
    tagNORMALFILTERINFO normal_filter_info;
};

// The chain record of both sides, in its full form.  A shorter form holds
// both settings in one shorter version, one after the other, then the folio
// byte: see NormalFilterDuplexSize.
struct tagNORMALFILTERDUPLEXINFO {
    uint32_t ulSize;
    tagIMAGEINFO input_image;
    tagIMAGEINFO output_image;
    tagNORMALFILTERINFO normal_filter_info_front;
    tagNORMALFILTERINFO normal_filter_info_back;
    uint8_t bFolio; // nonzero: the back is joined to the right of the front
};

// The size word and the two image records before the settings.
constexpr uint32_t kNormalFilterChainHeader = offsetof(tagNORMALFILTERSIMPLEXINFO, normal_filter_info);
static_assert(offsetof(tagNORMALFILTERDUPLEXINFO, normal_filter_info_front) == kNormalFilterChainHeader,
              "both chain records start alike");

// The chain record's size for settings of version v.
constexpr uint32_t NormalFilterSimplexSize(uint32_t v) { return kNormalFilterChainHeader + v; }
constexpr uint32_t NormalFilterDuplexSize(uint32_t v)
{
    constexpr uint32_t align = alignof(tagNORMALFILTERDUPLEXINFO);
    return (kNormalFilterChainHeader + 2 * v + 1 + align - 1) / align * align;
}
static_assert(NormalFilterSimplexSize(kNormalFilterInfoV5) == sizeof(tagNORMALFILTERSIMPLEXINFO),
              "one-side record size");
static_assert(NormalFilterDuplexSize(kNormalFilterInfoV5) == sizeof(tagNORMALFILTERDUPLEXINFO), "two-side record size");
static_assert(offsetof(tagNORMALFILTERDUPLEXINFO, normal_filter_info_back) ==
                  kNormalFilterChainHeader + kNormalFilterInfoV5,
              "the back settings follow the front ones");
static_assert(offsetof(tagNORMALFILTERDUPLEXINFO, bFolio) == kNormalFilterChainHeader + 2 * kNormalFilterInfoV5,
              "the folio byte follows the back settings");
// The one-side and the two-side sizes never meet.
static_assert(NormalFilterSimplexSize(kNormalFilterInfoV5) < NormalFilterDuplexSize(kNormalFilterInfoV1),
              "one-side and two-side sizes overlap");

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(kNormalFilterInfoV1 == 56 && kNormalFilterInfoV2 == 64 && kNormalFilterInfoV3 == 68 &&
                  kNormalFilterInfoV4 == 76 && kNormalFilterInfoV5 == 80,
              "settings versions of the 32-bit build");
static_assert(kNormalFilterChainHeader == 108, "chain record header of the 32-bit build");
static_assert(NormalFilterDuplexSize(kNormalFilterInfoV1) == 224 &&
                  NormalFilterDuplexSize(kNormalFilterInfoV2) == 240 &&
                  NormalFilterDuplexSize(kNormalFilterInfoV3) == 248 &&
                  NormalFilterDuplexSize(kNormalFilterInfoV4) == 264 &&
                  NormalFilterDuplexSize(kNormalFilterInfoV5) == 272,
              "two-side sizes of the 32-bit build");
#endif

} // namespace LLiPm
} // namespace Qor
