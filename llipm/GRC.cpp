/*
 * Maps the 8-bit samples of an image through lookup tables, in place. setMode selects the gamma
 * curve, setInfo builds it from brightness and contrast and keeps the tables in m_grc, and GRC
 * applies them. setMode has to come before setInfo, since a later change of mode does not rebuild
 * the tables. A sample's result depends on no other sample, so whole pages and parts of pages go
 * through the same code.
 */
#include "llipm/GRC.h"

#include <cstring>

#include "llipm/GammaBuilder.h"
#include "llipm/ImageCheck.h"

namespace Qor {
namespace LLiPm {

namespace {

constexpr long kColorSpp = 3;
constexpr unsigned kMaxContrastIndex = 7;
constexpr int kGrayTable = 0;
constexpr int kRedTable = 1;
constexpr int kGreenTable = 2;
constexpr int kBlueTable = 3;

using Builder = Merrow::GammaBuilderImp;

} // namespace

// Until setInfo succeeds the tables are all zeros, and GRC would turn every sample into 0.
CGRC::CGRC() : m_grc{}, m_mode(COLOR_MODE_BINARY), m_grayColor(false), m_errorDiffusion(false)
{
    m_grc.ulSize = sizeof(tagGRCINFO);
}

CGRC::~CGRC() = default;

const char* CGRC::getName() const { return "GRC"; }

// A flag is kept only in the modes it applies to and is false otherwise, whatever the caller
// passed.
void CGRC::setMode(ColorMode mode, bool grayColor, bool errorDiffusion)
{
    m_mode = mode;
    m_grayColor = false;
    m_errorDiffusion = false;
    if (mode == COLOR_MODE_GRAY || mode == COLOR_MODE_COLOR)
        m_grayColor = grayColor;
    else if (mode == COLOR_MODE_BINARY)
        m_errorDiffusion = errorDiffusion;
}

// Scales 0..255 to an index of 1..7: 0 gives 1, 128 gives 896 / 255 + 1 = 4, and 255 gives 8,
// which is lowered to 7.
unsigned char CGRC::ContrastIndex(unsigned char contrast)
{
    unsigned index = kMaxContrastIndex * contrast / 255u + 1u;
    if (index > kMaxContrastIndex)
        index = kMaxContrastIndex;
    return static_cast<unsigned char>(index);
}

void CGRC::setGRCTable(INFO* record)
{
    tagGRCINFO& grc = record->grc;
    // With either value 0 no curve is built, and setInfo takes the tables the caller put in the
    // record.
    if (grc.ucBrightness == 0 || grc.ucContrast == 0)
        return;
    const unsigned char index = ContrastIndex(grc.ucContrast);
    const int variant = static_cast<int>(record->ulVariant);
    switch (m_mode) {
    case COLOR_MODE_COLOR:
        Builder::buildColorGamma(grc.table[kRedTable], kGRCTableSize, grc.ucBrightness, index, variant);
        std::memcpy(grc.table[kGreenTable], grc.table[kRedTable], kGRCTableSize);
        std::memcpy(grc.table[kBlueTable], grc.table[kRedTable], kGRCTableSize);
        break;
    case COLOR_MODE_GRAY:
        Builder::buildGrayGamma(grc.table[kGrayTable], kGRCTableSize, grc.ucBrightness, index, variant);
        break;
    default:
        if (m_errorDiffusion)
            Builder::buildErrorDiffusionGamma(grc.table[kGrayTable], kGRCTableSize, grc.ucBrightness, index, variant);
        else
            Builder::buildBinGamma(grc.table[kGrayTable], kGRCTableSize, grc.ucBrightness, index, variant);
        break;
    }
}

RTN CGRC::setInfo(CImg& /*image*/, void* record)
{
    INFO* info = static_cast<INFO*>(record);
    if (info == nullptr || info->grc.ulSize != kGRCFilterInfoSize)
        return RTN_PAR;
    // The curves are built inside the caller's record, overwriting its tables for the current
    // mode, and copied from there.
    setGRCTable(info);
    m_grc.ucBrightness = info->grc.ucBrightness;
    m_grc.ucContrast = info->grc.ucContrast;
    std::memcpy(m_grc.table, info->grc.table, sizeof(m_grc.table));
    return RTN_OK;
}

RTN CGRC::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }

RTN CGRC::setInfoMiddle(CImg& /*image*/, void* /*record*/) { return RTN_OK; }

RTN CGRC::setInfoLast(CImg& /*image*/, void* /*record*/) { return RTN_OK; }

RTN CGRC::GRC(CImg& image)
{
    const tagIMAGEINFO& info = *static_cast<const tagIMAGEINFO*>(image);
    if (image.isNull() || info.lBps != 8)
        return RTN_PAR;
    // This test precedes CheckImage, whose failures are all reported as RTN_PAR.
    if (info.lSpp == kColorSpp && info.ulRGBOrder == IMG_ORDER_LINE)
        return RTN_NOSPT;
    if (info.lSpp != 1 && info.lSpp != kColorSpp)
        return RTN_NOSPT;
    if (CheckImage(image, {{8, 1, IMG_ORDER_PIXEL}, {8, kColorSpp, IMG_ORDER_PIXEL}}, FirstColumn::Xpos) != RTN_OK)
        return RTN_PAR;

    const long bytes = info.lSpp;
    for (long y = 0; y < info.lHeight; ++y) {
        // lXpos counts pixels: at lXpos 10 with three samples the line starts 30 bytes in.
        unsigned char* p = info.lpImage + y * info.lSync + info.lXpos * bytes;
        // The image's sample count picks the tables, not m_mode, so the mode given before setInfo
        // has to suit the image.
        if (bytes == 1) {
            const unsigned char* t = m_grc.table[kGrayTable];
            for (long x = 0; x < info.lWidth; ++x)
                p[x] = t[p[x]];
        } else {
            const unsigned char* r = m_grc.table[kRedTable];
            const unsigned char* g = m_grc.table[kGreenTable];
            const unsigned char* b = m_grc.table[kBlueTable];
            for (long x = 0; x < info.lWidth; ++x, p += kColorSpp) {
                p[0] = r[p[0]];
                p[1] = g[p[1]];
                p[2] = b[p[2]];
            }
        }
    }
    return RTN_OK;
}

RTN CGRC::IP(CImg& image) { return GRC(image); }

RTN CGRC::IPFirst(CImg& image) { return GRC(image); }

RTN CGRC::IPMiddle(CImg& image) { return GRC(image); }

RTN CGRC::IPLast(CImg& image) { return GRC(image); }

} // namespace LLiPm
} // namespace Qor
