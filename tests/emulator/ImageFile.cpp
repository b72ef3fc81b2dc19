#include "ImageFile.h"

#include "Jpeg.h"

#include <fstream>
#include <iterator>

namespace scanemu {

namespace {

constexpr double kCmPerInch = 2.54;

enum class FileKind {
    Unknown,
    Jpeg,
    Pnm
};

FileKind KindOf(const std::string& head)
{
    if (head.size() >= 3 && uint8_t(head[0]) == 0xFF && uint8_t(head[1]) == 0xD8 && uint8_t(head[2]) == 0xFF)
        return FileKind::Jpeg;
    if (head.size() >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6')
        return FileKind::Pnm;
    return FileKind::Unknown;
}

// The JFIF density as dots per inch; 0 when the file records none.
double PerInch(int unit, int density)
{
    if (density <= 0)
        return 0;
    if (unit == 1)
        return density;
    if (unit == 2)
        return density * kCmPerInch;
    return 0;
}

} // namespace

bool ReadImageFile(const std::string& path, Raster* out, ImageFacts* facts, std::string* err)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *err = path + ": cannot open the file";
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0 || std::size_t(size) > kMaxImageFileBytes) {
        *err = path + ": not a readable file of at most " + std::to_string(kMaxImageFileBytes >> 20) + " MiB";
        return false;
    }
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Raster r;
    ImageFacts f;
    switch (KindOf(data)) {
    case FileKind::Jpeg: {
        JpegFileInfo info;
        std::string why;
        if (!DecodeJpegFile(reinterpret_cast<const uint8_t*>(data.data()), data.size(), &r, &info, &why)) {
            *err = path + ": damaged JPEG image (" + why + ")";
            return false;
        }
        f.xdpi = PerInch(info.density_unit, info.x_density);
        f.ydpi = PerInch(info.density_unit, info.y_density);
        if (f.xdpi <= 0 || f.ydpi <= 0)
            f.xdpi = f.ydpi = 0;
        break;
    }
    case FileKind::Pnm:
        if (!ReadPnm(path, &r, err))
            return false;
        break;
    case FileKind::Unknown:
        *err = path + ": not a JPEG or PNM image (recognised by content, not by name)";
        return false;
    }
    f.width = r.width;
    f.height = r.height;
    if (facts)
        *facts = f;
    *out = std::move(r);
    return true;
}

} // namespace scanemu
