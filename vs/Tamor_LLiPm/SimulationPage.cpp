// The model's page factory of the simulation scanner: a blank page of the
// scanner's page-size parameters, as JPEG when compression is asked for.
#include <memory>
#include <new>

#include "IVS.h"
#include "Log.h"
#include "vs/Image/Img.h"
#include "vs/Scan/Page.h"
#include "vs/Tamor_LLiPm/ModelFactories.h"

using Qor::LLiPm::CImg;

CPage* CreatePageForSimulation(IVS* vs)
{
    if (vs == nullptr)
        return nullptr;
    const long width = vs->get(VS_WIDTH);
    const long length = vs->get(VS_LENGTH);
    const long bps = vs->get(VS_BPS);
    const long spp = vs->get(VS_SPP);
    const long dpi = vs->get(VS_DPI);
    std::unique_ptr<CImg> img(new (std::nothrow) CImg());
    if (!img || !img->createImg(width, length, bps, spp, Qor::IMG_ORDER_PIXEL, dpi, dpi) || img->isNull()) {
        WriteErrorLog("simulation page %ldx%ld %ld bps %ld spp cannot be made", width, length, bps, spp);
        return nullptr;
    }
    if (vs->get(VS_COMP) != 0 && !img->convertToJpg(static_cast<int>(CPage::kQuality)))
        WriteLog("simulation page stays raw: no JPEG of %ld bps %ld spp", bps, spp);
    CPage* page = new_page(img.get());
    if (page == nullptr)
        return nullptr;
    img.release();
    return page;
}
