/*
 * Loads a picture file into a raster after deciding by its leading bytes whether it is JPEG or
 * PNM. ReadImageFile first has CheckHeader settle the kind and the pixel limit, then checks the
 * file size, and only then loads and decodes the data. Results reach the caller's objects after
 * everything has succeeded, so a refused file leaves them unchanged.
 */
#include "ImageFile.h"

#include "Jpeg.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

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
    // A zero density would otherwise pass as a real resolution.
    if (density <= 0)
        return 0;
    if (unit == 1)
        return density;
    // Dots per centimetre: 118 gives 118 * 2.54 = 299.72 per inch.
    if (unit == 2)
        return density * kCmPerInch;
    return 0;
}

// The first bytes of a file: enough for its kind and for a PNM header.
constexpr std::size_t kHeadBytes = 4096;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The file's kind, and an image too large refused from its header alone.
bool CheckHeader(const std::string& path, FileKind* kind, std::string* err)
{
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        *err = path + ": cannot open the file";
        return false;
    }
    std::string head(kHeadBytes, '\0');
    // Cuts the buffer to what was really read, so a short file is not judged by padding zeros.
    head.resize(std::fread(&head[0], 1, head.size(), f.get()));
    *kind = KindOf(head);
    long w = 0, h = 0;
    switch (*kind) {
    case FileKind::Jpeg: {
        int jw, jh;
        JpegFileInfo info;
        std::string why;
        // Reading the head moved the position, and the JPEG header has to be read from the file's
        // first byte.
        std::rewind(f.get());
        if (!ReadJpegHeader(f.get(), &jw, &jh, &info, &why)) {
            *err = path + ": " + why;
            return false;
        }
        w = jw;
        h = jh;
        break;
    }
    case FileKind::Pnm:
        // A header that does not fit the first bytes is refused by the
        // reader, which reads it whole.
        PnmSize(head, &w, &h);
        break;
    case FileKind::Unknown:
        *err = path + ": not a JPEG or PNM image (recognised by content, not by name)";
        return false;
    }
    // The sizes are multiplied as 64-bit values because 100000 by 100000 is 10^10, past 32 bits.
    // Both must be positive first, since a negative one would turn into a huge unsigned number.
    if (w > 0 && h > 0 && uint64_t(w) * uint64_t(h) > kMaxFilePixels) {
        *err = path + ": " + TooManyPixels(uint64_t(w), uint64_t(h));
        return false;
    }
    return true;
}

} // namespace

bool IsImageFile(const std::string& path)
{
    File f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return false;
    // Three bytes are enough for the longest signature KindOf compares.
    std::string head(3, '\0');
    head.resize(std::fread(&head[0], 1, head.size(), f.get()));
    return KindOf(head) != FileKind::Unknown;
}

bool ReadImageFile(const std::string& path, Raster* out, ImageFacts* facts, std::string* err)
{
    FileKind kind;
    if (!CheckHeader(path, &kind, err))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *err = path + ": cannot open the file";
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    // tellg gives -1 on failure, so the sign is tested before the cast to an unsigned size.
    if (size < 0 || std::size_t(size) > kMaxImageFileBytes) {
        *err = path + ": not a readable file of at most " + std::to_string(kMaxImageFileBytes >> 20) + " MiB";
        return false;
    }
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Raster r;
    ImageFacts f;
    switch (kind) {
    case FileKind::Jpeg: {
        JpegFileInfo info;
        std::string why;
        if (!DecodeJpegFile(reinterpret_cast<const uint8_t*>(data.data()), data.size(), &r, &info, &why)) {
            *err = path + ": " + why;
            return false;
        }
        f.xdpi = PerInch(info.density_unit, info.x_density);
        f.ydpi = PerInch(info.density_unit, info.y_density);
        // The two resolutions count only as a pair: if one is missing, both are reported as
        // unrecorded.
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
    // The size comes from the decoded raster, not from the header checked earlier.
    f.width = r.width;
    f.height = r.height;
    if (facts)
        *facts = f;
    *out = std::move(r);
    return true;
}

} // namespace scanemu
