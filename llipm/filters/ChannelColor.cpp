/*
 * Replaces the three samples of each pixel by one value computed from that pixel alone. setInfo
 * stores the record that names the colour, and the four image calls all lead to Process, which
 * checks the band and runs the walk chosen by the constructor's flag. No state passes from band to
 * band, so whole pages and bands are treated alike.
 */
#include "llipm/filters/ChannelColor.h"

#include "llipm/framework/ImageCheck.h"

namespace Qor {
namespace LLiPm {

namespace {

constexpr long kColorSpp = 3;

bool IsColor8(const tagIMAGEINFO& info) { return info.lBps == 8 && info.lSpp == kColorSpp; }

// v of one pixel: drop-out keeps channel c, emphasis takes the mean of the
// two others.
template <bool Emphasis> void Walk(const tagIMAGEINFO& info, int channel)
{
    // The two other channels, wrapping round: channel 2 gives a = 0 and b = 1. For a pixel of 200,
    // 60, 41 and channel 0, drop-out writes 200 three times and emphasis (60 + 41) / 2 = 50.
    const int a = (channel + 1) % kColorSpp;
    const int b = (channel + 2) % kColorSpp;
    for (long y = 0; y < info.lHeight; ++y) {
        unsigned char* p = info.lpImage + y * info.lSync;
        for (long x = 0; x < info.lWidth; ++x, p += kColorSpp) {
            // v must be taken before the writes, which overwrite the samples it is computed from.
            const unsigned char v = Emphasis ? static_cast<unsigned char>((p[a] + p[b]) / 2) : p[channel];
            p[0] = v;
            p[1] = v;
            p[2] = v;
        }
    }
}

} // namespace

// The zeroed record means colour 0, so bands pass unchanged until setInfo succeeds.
CChannelColorFilter::CChannelColorFilter(bool emphasis) : m_emphasis(emphasis), m_info{}
{
    m_info.ulSize = kDropOutColorInfoSize;
}

CChannelColorFilter::~CChannelColorFilter() = default;

RTN CChannelColorFilter::setInfo(CImg& image, void* record)
{
    const tagDROPOUTCOLORINFO* info = static_cast<const tagDROPOUTCOLORINFO*>(record);
    if (info == nullptr || info->ulSize != kDropOutColorInfoSize)
        return RTN_PAR;
    if (m_emphasis && !IsColor8(*static_cast<const tagIMAGEINFO*>(image)))
        return RTN_PAR;
    m_info = *info;
    return RTN_OK;
}

RTN CChannelColorFilter::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }

RTN CChannelColorFilter::setInfoMiddle(CImg& /*image*/, void* /*record*/) { return RTN_OK; }

RTN CChannelColorFilter::setInfoLast(CImg& /*image*/, void* /*record*/) { return RTN_OK; }

RTN CChannelColorFilter::Process(CImg& image)
{
    const tagIMAGEINFO& info = *static_cast<const tagIMAGEINFO*>(image);
    if (image.isNull())
        return RTN_OK;
    if (!IsColor8(info))
        return RTN_PAR;
    if (info.ulRGBOrder != IMG_ORDER_PIXEL)
        return RTN_NOSPT;
    // This comes before the buffer check, so with no colour chosen a band is accepted on its
    // format alone.
    if (m_info.ulColor == CHANNEL_COLOR_NONE)
        return RTN_OK;
    if (m_info.ulColor > CHANNEL_COLOR_BLUE)
        return RTN_NOSPT;
    if (CheckImage(image, {{8, kColorSpp, IMG_ORDER_PIXEL}}) != RTN_OK)
        return RTN_PAR;
    // Colours 1 to 3 become the sample offsets 0 to 2 within a pixel.
    const int channel = static_cast<int>(m_info.ulColor) - CHANNEL_COLOR_RED;
    if (m_emphasis)
        Walk<true>(info, channel);
    else
        Walk<false>(info, channel);
    return RTN_OK;
}

RTN CChannelColorFilter::IP(CImg& image) { return Process(image); }

RTN CChannelColorFilter::IPFirst(CImg& image) { return Process(image); }

RTN CChannelColorFilter::IPMiddle(CImg& image) { return Process(image); }

RTN CChannelColorFilter::IPLast(CImg& image) { return Process(image); }

CDropOutColor::CDropOutColor() : CChannelColorFilter(false) {}

const char* CDropOutColor::getName() const { return "DropOutColor"; }

CEmphasisColor::CEmphasisColor() : CChannelColorFilter(true) {}

const char* CEmphasisColor::getName() const { return "EmphasisColor"; }

} // namespace LLiPm
} // namespace Qor
