// CImgFile: an image that saves itself to a file and loads itself back, for
// looking at a page the pipeline saw.  Formats:
//   - raw dump (".qor"): a 52-byte header of thirteen little-endian 32-bit
//     words (52, 0, then lXpos to lYResolution in record order) followed by
//     the tImageSize bytes of the buffer as held in memory;
//   - info file: the same header without data, word 0 holding the record's
//     own ulSize;
//   - Windows bitmap, uncompressed, bottom-up, 1, 4, 8 or 24 bits (gray
//     palette; pixel values are loaded back as stored, palette unread);
//   - JPEG stream.
// Headers are written and read field by field.  A record with a value that
// does not fit its 32-bit field is not saved.  Every failure answers false;
// a loader that fails leaves the image empty.  Savers read only images
// whose record matches their buffer (CImg::checkInfo; a JPEG stream: a
// buffer of tImageSize > 0 bytes).
#pragma once

#include "vs/Image/Img.h"

namespace Qor {
namespace LLiPm {

class CImgFile : public CImg {
public:
    CImgFile() = default;

    bool saveQor(const char* path);
    // Refuses a header whose record does not describe an image, or whose
    // data would not fit in the rest of the file, before allocating.
    bool loadQor(const char* path);
    // True when the file's image has this image's position, width, line
    // length, format and resolutions and the bytes both buffers hold agree
    // (the height and size may differ).
    bool compQor(const char* path);

    static bool saveImgInf(const char* path, tagIMAGEINFO* info);
    static bool loadImgInf(const char* path, tagIMAGEINFO* info);

    bool saveBmp(const char* path);
    // A biSizeImage of 0 means rows of calcSync bytes.  Refused before
    // allocating: rows shorter than a line's pixels, rows that cannot all
    // lie in the file.
    bool loadBmp(const char* path);

    // Writes a JPEG stream of the image (compressed at quality unless it is
    // one already); the image itself is unchanged.
    bool saveJpg(const char* path, int quality);
    // Not offered.
    bool savePdf(const char* path, bool, int, bool, unsigned int, unsigned int);

    // A bitmap row: ((width x bitsPerPixel + 31) / 32) x 4 bytes.
    static long calcSync(long width, unsigned short bitsPerPixel);
};

} // namespace LLiPm
} // namespace Qor
