// The 90-degree turns of the working image.
#include "QorIp/core/ImageInfoPtr.h"
#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"
#include "QorIp/geometry/QuarterTurn.h"

using namespace Qor::Ip;

// Both directions share one body, which checks the held image, turns its pixels into a newly
// created one and attaches that in its place. Until the final attach the held image is only read,
// so a failed creation returns 0 with it unchanged.
int CImageInfoPtr::Rotate90R() { return Rotate90(true); }

int CImageInfoPtr::Rotate90L() { return Rotate90(false); }

int CImageInfoPtr::Rotate90(bool clockwise)
{
    const tagQORIMAGEINFO old = Held();
    bool binary = old.lBps == 1 && old.lSpp == 1;
    bool gray = old.lBps == 8 && old.lSpp == 1;
    bool color = old.lBps == 8 && old.lSpp == 3 && !IpIsPlanar(old.ulRGBOrder);
    if (!binary && !gray && !color)
        IpRaise(IP_ERROR_NOMEMORY);
    // The turn kernels step by lSync without bounds checks, so a line must hold all its pixels. A
    // null buffer passes only for an empty page.
    if (old.lWidth < 0 || old.lHeight < 0 || old.lSync < IpLineBytes(old) ||
        (old.lpImage == nullptr && old.lWidth > 0 && old.lHeight > 0))
        IpRaise(IP_ERROR_BADPARAM);

    long bits = old.lBps * old.lSpp;
    long newSync = IpPaddedSync(old.lHeight, bits);
    // Binary turns write whole groups of eight lines: a width of 21 gives 24.
    long newHeight = (old.lWidth + 7) / 8 * 8;
    CImageInfoPtr turned;
    if (!turned.CreateImage(old.lHeight, newSync, newHeight, old.lBps, old.lSpp, old.lXResolution, old.lYResolution))
        return 0;
    turned->Info()->lYResolution = old.lYResolution; // copied as it is, also 0 or less

    if (old.lWidth > 0 && old.lHeight > 0) {
        TurnGeometry g{old.lpImage, old.lSync, old.lWidth, old.lHeight, turned.GetPtr(), newSync, newHeight};
        if (binary)
            TurnBinary(g, clockwise);
        else
            TurnPixels(g, gray ? 1 : 3, clockwise);
    }
    Attach(turned.Detach());
    return 1;
}
