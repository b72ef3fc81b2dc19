#include "vs/Image/ImgJpg.h"

#include <cstdlib>
#include <cstring>

#include "QorIp/core/QorLogger.h"
#include "vs/Image/Img.h"
#include "vs/Image/JpegCodec.h"

namespace Qor {
namespace LLiPm {

namespace {

bool compressible(const CImg& image)
{
    const tagIMAGEINFO* info = image;
    return !image.isNull() && info->ulRGBOrder == IMG_ORDER_PIXEL && CImg::checkInfo(info) && info->lBps == 8 &&
           (info->lSpp == 1 || info->lSpp == 3);
}

// Frees the output buffers of a compression: ours (AllocImgBuffer) and, when the
// stream outgrew it, the one libjpeg-turbo took with malloc.
void release(unsigned char* out, unsigned char* own)
{
    if (out != own)
        std::free(out);
    FreeImgBuffer(own);
}

} // namespace

bool CImgJpg::CanHold(const CImg& image)
{
    const tagIMAGEINFO* info = image;
    return info->ulRGBOrder > 2 || compressible(image);
}

bool CImgJpg::Compress(CImg& image, int quality)
{
    tagIMAGEINFO* info = image;
    if (info->ulRGBOrder > 2)
        return true;
    if (!compressible(image))
        return false;

    // The stream is written straight into a buffer of the raw image's size,
    // which becomes the page's buffer.
    unsigned char* own = AllocImgBuffer(info->tImageSize, false);
    unsigned char* out = own;
    unsigned long out_size = own != nullptr ? info->tImageSize : 0;

    struct jpeg_compress_struct cinfo;
    struct jpeg_error_mgr err;
    jmp_buf jb;
    createErrorMgr(&cinfo, &err, &jb);
    if (initJpegCompress(&cinfo, &out, &out_size, quality, info->lWidth, info->lHeight, static_cast<int>(info->lSpp),
                         info->lXResolution, info->lYResolution) != 0) {
        QorLogger::writeLog("%s initJpegCompress() '%s'", "Compress", getLastErrorMsg());
        release(out, own);
        return false;
    }
    if (compressToJpegFile(&cinfo, info->lSync, info->lHeight, info->lpImage) != 0) {
        QorLogger::writeLog("%s compressToJpegFile() '%s'", "Compress", getLastErrorMsg());
        release(out, own);
        return false;
    }
    if (termJpegCompress(&cinfo) != 0) {
        QorLogger::writeLog("%s termJpegCompress() '%s'", "Compress", getLastErrorMsg());
        release(out, own);
        return false;
    }

    unsigned char* stream = out;
    if (out != own) {
        // Longer than the raw image: keep the whole stream in a buffer of
        // our own, so that the image gives it back with FreeImgBuffer.
        stream = AllocImgBuffer(out_size, false);
        if (stream != nullptr)
            std::memcpy(stream, out, out_size);
        release(out, own);
        if (stream == nullptr)
            return false;
    }
    CImg jpeg;
    tagIMAGEINFO* record = jpeg;
    *record = *info;
    record->lpImage = stream;
    record->tImageSize = out_size;
    record->ulRGBOrder = IMG_ORDER_JPEG;
    image.attachImg(jpeg);
    return true;
}

} // namespace LLiPm
} // namespace Qor
