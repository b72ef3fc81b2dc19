// Checks of caller image records against the layout rule.
#include "QorIp/core/IpLayout.h"

namespace Qor {
namespace Ip {

bool IpCheckImage(const tagQORIMAGEINFO* rec, const IpImageNeeds& needs)
{
    if (rec == nullptr)
        return false;
    if (rec->ulSize != 0 && rec->ulSize < kQorImageInfoSize)
        return false;
    if (rec->lpImage == nullptr)
        return false;
    long minDim = needs.emptyOk ? 0 : 1;
    // Bounding the width here keeps width * bits small in IpLineBytes, which the lSync and lXpos
    // tests below rely on.
    if (rec->lWidth < minDim || rec->lHeight < minDim || rec->lWidth > kIpMaxDimension ||
        rec->lHeight > kIpMaxDimension)
        return false;
    if (rec->lBps != 1 && rec->lBps != 8 && rec->lBps != 16)
        return false;
    if (rec->lSpp != 1 && rec->lSpp != 3)
        return false;
    if (rec->lBps == 1 && rec->lSpp != 1)
        return false;
    if ((needs.bps != 0 && rec->lBps != needs.bps) || (needs.spp != 0 && rec->lSpp != needs.spp))
        return false;
    // A line of 100 pixels with 3 samples of 8 bits needs 300 bytes interleaved but 100 planar.
    // The test against 1 matters for an allowed width of 0, whose line bytes are 0.
    if (rec->lSync < IpLineBytes(*rec) || rec->lSync < 1 || rec->lSync > kIpMaxSync)
        return false;
    if (IpSizeRule(*rec) > static_cast<unsigned long>(kIpMaxImageBytes))
        return false;
    if (!IpResolutionFits(rec->lXResolution) || !IpResolutionFits(rec->lYResolution))
        return false;
    if (needs.offsets) {
        // lXpos counts bytes within the spare room of a line: an lSync of 304 over 300 pixel bytes
        // admits 0 to 4.
        if (rec->lXpos < 0 || rec->lYpos < 0 || rec->lYpos >= rec->lHeight ||
            rec->lXpos > rec->lSync - IpLineBytes(*rec))
            return false;
    }
    return true;
}

} // namespace Ip
} // namespace Qor
