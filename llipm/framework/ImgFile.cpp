/*
 * Saves an image as a raw dump, a bitmap or a JPEG stream, and loads the first two back; a
 * header-only form serves bare records. The image savers pass Savable, prepare and range-check
 * their data in memory, and open the file after that, so a refused image leaves an existing file
 * as it was. The image loaders empty the image, check the header's sizes against the length of the
 * file, and then allocate. Writer and Reader step through header bytes, so the order of their
 * calls is the file layout.
 */
#include "llipm/framework/ImgFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace Qor {
namespace LLiPm {

namespace {

// Raw dump and info file header: thirteen 32-bit words.
constexpr std::size_t kQorHeaderBytes = 52;
// The same 52 (13 words x 4 bytes) serves as word 0 of a raw dump and as ulSize of a loaded
// record.
constexpr uint32_t kQorHeaderSize = 52;

// Bitmap file: file header, info header, gray palette of 4-byte entries.
constexpr uint16_t kBmpType = 0x4D42; // "BM"
constexpr std::size_t kBmpFileHeaderBytes = 14;
constexpr std::size_t kBmpInfoHeaderBytes = 40;
constexpr uint32_t kBmpInfoHeaderSize = 40;
// The two headers together, 14 + 40 bytes; the palette or the first row starts here.
constexpr uint32_t kBmpHeadersSize = 54;
constexpr uint32_t kBmpPaletteEntry = 4;
constexpr uint16_t kBmpPlanes = 1;
constexpr uint32_t kBmpUncompressed = 0;
constexpr long kTenthMmPerInch = 254; // dots per metre: dpi x 10000 / 254
constexpr long kTenthMmPerMetre = 10000;
constexpr double kPelsPerMeterPerDpi = 39.37;

// Closes on early returns, where the result of fclose no longer matters; paths that must know it
// go through Close.
struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

// True when every byte reached the file.
bool Close(File& file) { return std::fclose(file.release()) == 0; }

// A length of zero succeeds without touching the file, which is how a 24-bit bitmap writes its
// empty palette.
bool Write(std::FILE* f, const void* data, std::size_t n) { return n == 0 || std::fwrite(data, 1, n, f) == n; }

bool Read(std::FILE* f, void* data, std::size_t n) { return n == 0 || std::fread(data, 1, n, f) == n; }

// Bytes from the current position to the end; the position stays.
bool BytesLeft(std::FILE* f, unsigned long& left)
{
    const long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0)
        return false;
    const long end = std::ftell(f);
    // The seek back is part of the result: if it fails the next read would start at the end, so
    // the whole call fails.
    if (end < here || std::fseek(f, here, SEEK_SET) != 0)
        return false;
    left = static_cast<unsigned long>(end - here);
    return true;
}

// Appends little-endian fields byte by byte, independent of the machine's byte order and of struct
// padding: u16(0x4D42) stores 0x42, then 0x4D. It does not know the size of the buffer, so the
// caller must provide room for every field it writes.
class Writer {
public:
    explicit Writer(unsigned char* p) : p_(p) {}
    void u16(uint16_t v)
    {
        *p_++ = static_cast<unsigned char>(v);
        *p_++ = static_cast<unsigned char>(v >> 8);
    }
    void u32(uint32_t v)
    {
        for (int shift = 0; shift < 32; shift += 8)
            *p_++ = static_cast<unsigned char>(v >> shift);
    }
    void s32(int32_t v) { u32(static_cast<uint32_t>(v)); }

private:
    unsigned char* p_;
};

// The counterpart of Writer: each call takes the next little-endian field and moves on. A field of
// no interest must still be read, or the ones after it shift. There is no end check; the caller
// must have filled the bytes before asking for them.
class Reader {
public:
    explicit Reader(const unsigned char* p) : p_(p) {}
    uint16_t u16()
    {
        const uint16_t v = static_cast<uint16_t>(p_[0] | p_[1] << 8);
        p_ += 2;
        return v;
    }
    uint32_t u32()
    {
        uint32_t v = 0;
        for (int shift = 0; shift < 32; shift += 8)
            v |= static_cast<uint32_t>(*p_++) << shift;
        return v;
    }
    int32_t s32() { return static_cast<int32_t>(u32()); }

private:
    const unsigned char* p_;
};

// A long can be wider than 32 bits, so values are tested here before a cast to int32_t could
// change them.
bool FitsS32(long v) { return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max(); }

bool FitsU32(unsigned long v) { return v <= std::numeric_limits<uint32_t>::max(); }

// The header of a raw dump or info file: first, 0, then the record's
// words from lXpos on.  False when a value does not fit its word.
bool PackHeader(const tagIMAGEINFO& info, unsigned long first, unsigned char* out)
{
    // All values are tested before the first byte is written, so a false answer leaves out
    // untouched.
    const long words[] = {info.lXpos, info.lYpos, info.lWidth,       info.lHeight,     info.lSync,
                          info.lBps,  info.lSpp,  info.lXResolution, info.lYResolution};
    for (long w : words)
        if (!FitsS32(w))
            return false;
    if (!FitsU32(first) || !FitsU32(info.tImageSize) || !FitsU32(info.ulRGBOrder))
        return false;
    Writer w(out);
    w.u32(static_cast<uint32_t>(first));
    w.u32(0);
    w.s32(static_cast<int32_t>(info.lXpos));
    w.s32(static_cast<int32_t>(info.lYpos));
    w.s32(static_cast<int32_t>(info.lWidth));
    w.s32(static_cast<int32_t>(info.lHeight));
    w.s32(static_cast<int32_t>(info.lSync));
    w.u32(static_cast<uint32_t>(info.tImageSize));
    w.s32(static_cast<int32_t>(info.lBps));
    w.s32(static_cast<int32_t>(info.lSpp));
    w.u32(static_cast<uint32_t>(info.ulRGBOrder));
    w.s32(static_cast<int32_t>(info.lXResolution));
    w.s32(static_cast<int32_t>(info.lYResolution));
    return true;
}

// The words from lXpos on; ulSize and the buffer pointer are the caller's.
void UnpackHeader(const unsigned char* in, tagIMAGEINFO& info)
{
    // Skips the first two words, eight bytes, so in must point at the start of the whole header,
    // not at lXpos.
    Reader r(in + 2 * sizeof(uint32_t));
    info.lXpos = r.s32();
    info.lYpos = r.s32();
    info.lWidth = r.s32();
    info.lHeight = r.s32();
    info.lSync = r.s32();
    info.tImageSize = r.u32();
    info.lBps = r.s32();
    info.lSpp = r.s32();
    info.ulRGBOrder = r.u32();
    info.lXResolution = r.s32();
    info.lYResolution = r.s32();
}

bool IsStream(const tagIMAGEINFO& info)
{
    return info.ulRGBOrder > IMG_ORDER_LINE + 1; // orders above 2
}

// A record that describes tImageSize bytes: lines that fit (checkInfo) or
// a JPEG stream that is not empty.
bool Describes(const tagIMAGEINFO& info)
{
    if (info.tImageSize == 0)
        return false;
    // A stream has no lines to measure, so checkInfo is asked about raw orders only; for a stream
    // a size above zero is enough.
    return IsStream(info) || CImg::checkInfo(&info);
}

// An image whose record matches its buffer.
bool Readable(const CImg& image) { return !image.isNull() && Describes(*static_cast<const tagIMAGEINFO*>(image)); }

// Stricter than Readable, which compQor uses: saving also needs a record whose ulSize is set.
bool Savable(const CImg& image) { return Readable(image) && static_cast<const tagIMAGEINFO*>(image)->ulSize != 0; }

// A null path gives an empty File, just like a failed fopen, so callers have one test for both;
// the deleter does not run on an empty pointer.
File OpenForWriting(const char* path) { return File(path != nullptr ? std::fopen(path, "wb") : nullptr); }

File OpenForReading(const char* path) { return File(path != nullptr ? std::fopen(path, "rb") : nullptr); }

// 1, 4 and 8-bit gray or 8-bit three-sample colour, the bitmap depths.
long BitmapBits(const tagIMAGEINFO& info)
{
    // The result is bits per pixel, and 0 means that a bitmap cannot hold the format. Colour gives
    // 24 in either sample order, because FillRow interleaves the planes.
    if (info.lSpp == 1 && (info.lBps == 1 || info.lBps == 4 || info.lBps == 8))
        return info.lBps;
    if (info.lSpp == 3 && info.lBps == 8)
        return 24;
    return 0;
}

// One bitmap row (blue, green, red for colour) of image line y.
void FillRow(const tagIMAGEINFO& info, long bits, long y, unsigned char* row, long row_bytes)
{
    if (bits != 24) {
        // The shorter length wins, so neither the image line nor the row is overrun. When lSync is
        // less than row_bytes, the tail of the row keeps the zeros it was allocated with, as each
        // line copies the same number of bytes.
        std::memcpy(row, info.lpImage + y * info.lSync, std::min(info.lSync, row_bytes));
        return;
    }
    if (info.ulRGBOrder == IMG_ORDER_LINE) {
        const unsigned char* red = info.lpImage + y * 3 * info.lSync;
        const unsigned char* green = red + info.lSync;
        const unsigned char* blue = green + info.lSync;
        for (long x = 0; x < info.lWidth; ++x, row += 3) {
            row[0] = blue[x];
            row[1] = green[x];
            row[2] = red[x];
        }
        return;
    }
    const unsigned char* in = info.lpImage + y * info.lSync;
    // The samples are swapped from red, green, blue to the bitmap's blue, green, red. Bytes after
    // the last pixel are not written and stay zero from the allocation.
    for (long x = 0; x < info.lWidth; ++x, row += 3, in += 3) {
        row[0] = in[2];
        row[1] = in[1];
        row[2] = in[0];
    }
}

} // namespace

bool CImgFile::saveQor(const char* path)
{
    if (!Savable(*this))
        return false;
    const tagIMAGEINFO& info = *static_cast<const tagIMAGEINFO*>(*this);
    unsigned char header[kQorHeaderBytes];
    if (!PackHeader(info, kQorHeaderSize, header))
        return false;
    File file = OpenForWriting(path);
    if (!file)
        return false;
    const bool written = Write(file.get(), header, sizeof header) && Write(file.get(), info.lpImage, info.tImageSize);
    // Close comes first so that it runs even after a failed write; it also reports buffered bytes
    // that could not be flushed, which fwrite may have accepted.
    return Close(file) && written;
}

bool CImgFile::loadQor(const char* path)
{
    // Emptied before anything can fail, so each early return below leaves an empty image and not
    // the previous one.
    deleteImg();
    File file = OpenForReading(path);
    if (!file)
        return false;
    unsigned char header[kQorHeaderBytes];
    if (!Read(file.get(), header, sizeof header))
        return false;
    tagIMAGEINFO record = {};
    UnpackHeader(header, record);
    // UnpackHeader leaves ulSize alone. Without this line it would stay 0 and Savable would refuse
    // the loaded image.
    record.ulSize = kQorHeaderSize;
    unsigned long left;
    // tImageSize comes from the file, so it is held against the bytes that follow the header
    // before it decides the size of an allocation.
    if (!Describes(record) || !BytesLeft(file.get(), left) || record.tImageSize > left)
        return false;

    // A buffer of the stream's size, then the file's record in place of
    // the stand-in one.
    if (!createJpg(record.lWidth, record.lBps, record.lSpp, record.lXResolution, record.lYResolution,
                   record.tImageSize))
        return false;
    tagIMAGEINFO& info = *static_cast<tagIMAGEINFO*>(*this);
    // The new buffer's pointer has to go into record before the assignment, which would otherwise
    // overwrite it with null and lose the buffer.
    record.lpImage = info.lpImage;
    info = record;
    // A short read would leave part of the buffer without file data, so the image is dropped.
    if (!Read(file.get(), info.lpImage, info.tImageSize)) {
        deleteImg();
        return false;
    }
    return true;
}

bool CImgFile::compQor(const char* path)
{
    // An empty image may be compared, but one that has a buffer must match its record, since
    // memcmp below relies on tImageSize.
    if (!isNull() && !Readable(*this))
        return false;
    CImgFile other;
    other.loadQor(path);
    const tagIMAGEINFO& a = *static_cast<const tagIMAGEINFO*>(*this);
    const tagIMAGEINFO& b = *static_cast<const tagIMAGEINFO*>(other);
    if (a.lXpos != b.lXpos || a.lYpos != b.lYpos || a.lWidth != b.lWidth || a.lSync != b.lSync || a.lBps != b.lBps ||
        a.lSpp != b.lSpp || a.ulRGBOrder != b.ulRGBOrder || a.lXResolution != b.lXResolution ||
        a.lYResolution != b.lYResolution)
        return false;
    if (a.lpImage == nullptr || b.lpImage == nullptr)
        return true;
    return std::memcmp(a.lpImage, b.lpImage, std::min(a.tImageSize, b.tImageSize)) == 0;
}

bool CImgFile::saveImgInf(const char* path, tagIMAGEINFO* info)
{
    if (info == nullptr || info->ulSize == 0)
        return false;
    unsigned char header[kQorHeaderBytes];
    // Word 0 is the record's own ulSize here, not the fixed 52 of a raw dump; loadImgInf restores
    // it from there.
    if (!PackHeader(*info, info->ulSize, header))
        return false;
    File file = OpenForWriting(path);
    if (!file)
        return false;
    const bool written = Write(file.get(), header, sizeof header);
    return Close(file) && written;
}

bool CImgFile::loadImgInf(const char* path, tagIMAGEINFO* info)
{
    if (info == nullptr)
        return false;
    File file = OpenForReading(path);
    unsigned char header[kQorHeaderBytes];
    if (!file || !Read(file.get(), header, sizeof header))
        return false;
    // info is changed only after the full header has been read, so a failure leaves the caller's
    // record as it was. This Reader is used for word 0 alone, as UnpackHeader starts its own. The
    // file holds no pixels, so lpImage becomes null, and a buffer it pointed to before remains the
    // caller's concern. The values are not checked against each other.
    Reader r(header);
    info->ulSize = r.u32();
    info->lpImage = nullptr;
    UnpackHeader(header, *info);
    return true;
}

bool CImgFile::saveBmp(const char* path)
{
    if (!Savable(*this))
        return false;
    const tagIMAGEINFO& info = *static_cast<const tagIMAGEINFO*>(*this);
    const long bits = IsStream(info) ? 0 : BitmapBits(info);
    if (bits == 0 || info.lHeight == 0)
        return false;

    // Rows padded to 4 bytes; every size must fit its 32-bit field.
    long row_bits;
    // Rounds up to a multiple of 32 bits: 5 pixels of 24 bits are 120, plus 31 is 151, masked to
    // 128, which makes 16 bytes. Overflow is caught here because a wrapped value would give a row
    // buffer too small for FillRow.
    if (__builtin_mul_overflow(bits, info.lWidth, &row_bits) || __builtin_add_overflow(row_bits, 31L, &row_bits))
        return false;
    const long row_bytes = (row_bits & ~31L) / 8;
    // 2, 16 or 256 entries for gray and none for colour, so the pixels of an 8-bit image start at
    // 54 + 4 x 256 = 1078.
    const unsigned long palette = bits == 24 ? 0 : 1UL << bits;
    const unsigned long off_bits = kBmpHeadersSize + kBmpPaletteEntry * palette;
    const unsigned long size_image = static_cast<unsigned long>(row_bytes) * info.lHeight;
    long x_pels;
    long y_pels;
    // Multiplying before dividing keeps the precision: 300 dpi gives 3000000 / 254 = 11811 dots
    // per metre.
    if (__builtin_mul_overflow(info.lXResolution, kTenthMmPerMetre, &x_pels) ||
        __builtin_mul_overflow(info.lYResolution, kTenthMmPerMetre, &y_pels))
        return false;
    x_pels /= kTenthMmPerInch;
    y_pels /= kTenthMmPerInch;
    if (!FitsU32(size_image) || !FitsU32(off_bits + size_image) || !FitsS32(info.lWidth) || !FitsS32(info.lHeight) ||
        !FitsS32(x_pels) || !FitsS32(y_pels))
        return false;

    unsigned char headers[kBmpFileHeaderBytes + kBmpInfoHeaderBytes];
    Writer w(headers);
    w.u16(kBmpType);
    w.u32(static_cast<uint32_t>(off_bits + size_image));
    w.u16(0);
    w.u16(0);
    w.u32(static_cast<uint32_t>(off_bits));
    w.u32(kBmpInfoHeaderSize);
    w.s32(static_cast<int32_t>(info.lWidth));
    // A positive height means that the rows are stored bottom-up, which the loop from the last
    // line to the first relies on.
    w.s32(static_cast<int32_t>(info.lHeight));
    w.u16(kBmpPlanes);
    w.u16(static_cast<uint16_t>(bits));
    w.u32(kBmpUncompressed);
    w.u32(static_cast<uint32_t>(size_image));
    w.s32(static_cast<int32_t>(x_pels));
    w.s32(static_cast<int32_t>(y_pels));
    w.u32(static_cast<uint32_t>(palette));
    w.u32(static_cast<uint32_t>(palette));

    // Gray palette: entry i = min(i x 256 / (n - 1), 255) in blue, green, red.
    unsigned char colours[kBmpPaletteEntry << 8] = {};
    for (unsigned long i = 0; i < palette; ++i) {
        // With 16 entries, entry 1 is 256 / 15 = 17 and entry 15 is 256, capped to 255. Without
        // the cap the cast would turn the last entry, white, into 0.
        const auto level = static_cast<unsigned char>(std::min<unsigned long>(i * 256 / (palette - 1), 255));
        // Sets three of the entry's four bytes; the fourth, reserved in the format, stays zero.
        std::memset(colours + kBmpPaletteEntry * i, level, 3);
    }

    // The row starts zeroed so that padding bytes have a defined value in the file; nothrow turns
    // a lack of memory into a false answer.
    std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[row_bytes]());
    File file = OpenForWriting(path);
    if (!row || !file)
        return false;
    bool written = Write(file.get(), headers, sizeof headers) && Write(file.get(), colours, kBmpPaletteEntry * palette);
    for (long y = info.lHeight - 1; written && y >= 0; --y) {
        FillRow(info, bits, y, row.get(), row_bytes);
        written = Write(file.get(), row.get(), row_bytes);
    }
    return Close(file) && written;
}

bool CImgFile::loadBmp(const char* path)
{
    deleteImg();
    File file = OpenForReading(path);
    if (!file)
        return false;
    unsigned long file_size;
    unsigned char headers[kBmpFileHeaderBytes + kBmpInfoHeaderBytes];
    // Nothing has been read yet, so the bytes left are the size of the whole file, as rows_end
    // needs it.
    if (!BytesLeft(file.get(), file_size) || !Read(file.get(), headers, kBmpFileHeaderBytes))
        return false;
    // One Reader covers both headers. It may be created before the info header is read because it
    // looks at bytes only when asked, and after the 14 bytes of the file header it stands exactly
    // where the second Read puts its data.
    Reader r(headers);
    if (r.u16() != kBmpType)
        return false;
    r.u32(); // bfSize
    r.u16();
    r.u16();
    unsigned long off_bits = r.u32();
    if (!Read(file.get(), headers + kBmpFileHeaderBytes, kBmpInfoHeaderBytes))
        return false;
    const uint32_t info_size = r.u32();
    const int32_t width = r.s32();
    const int32_t height = r.s32();
    r.u16(); // biPlanes
    const uint16_t bits = r.u16();
    const uint32_t compression = r.u32();
    const uint32_t size_image = r.u32();
    const int32_t x_pels = r.s32();
    const int32_t y_pels = r.s32();
    unsigned long colours_used = r.u32();
    // A negative height would mean rows stored top-down; such files are refused, as are compressed
    // ones and longer info headers.
    if (info_size != kBmpInfoHeaderSize || width <= 0 || height <= 0 || compression != kBmpUncompressed)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return false;
    // Zero means a full palette, so an 8-bit file has 256 colours; the count is used only to find
    // the pixels when off_bits is 0.
    if (colours_used == 0)
        colours_used = bits == 24 ? 0 : 1UL << bits;
    if (off_bits == 0)
        off_bits = kBmpHeadersSize + kBmpPaletteEntry * colours_used;

    tagIMAGEINFO record = {};
    record.ulSize = kQorHeaderSize;
    record.lWidth = width;
    record.lHeight = height;
    record.lSync = calcSync(width, bits);
    record.tImageSize = static_cast<unsigned long>(record.lSync) * height;
    record.lBps = bits == 24 ? 8 : bits;
    record.lSpp = bits == 24 ? 3 : 1;
    record.ulRGBOrder = IMG_ORDER_PIXEL;
    // Back from dots per metre to dpi, dropping the fraction: 2835 / 39.37 = 72.009 gives 72.
    record.lXResolution = static_cast<long>(x_pels / kPelsPerMeterPerDpi);
    record.lYResolution = static_cast<long>(y_pels / kPelsPerMeterPerDpi);

    // Before anything is allocated: every file row holds a line's pixels,
    // and all rows lie in the file.
    if (!CImg::checkInfo(&record))
        return false;
    // The file's own row length may differ from lSync: a size of 4000 with 100 rows means 40 bytes
    // a row. height is above zero here, so the division is defined.
    const unsigned long file_row = size_image == 0 ? static_cast<unsigned long>(record.lSync) : size_image / height;
    const long pixel_bytes = CImg::calcMinSync(width, record.lBps, record.lSpp, IMG_ORDER_PIXEL);
    const unsigned long rows_end = off_bits + file_row * static_cast<unsigned long>(height);
    if (file_row < static_cast<unsigned long>(pixel_bytes) || rows_end > file_size)
        return false;
    if (!createImg(&record) || isNull())
        return false;

    const tagIMAGEINFO& info = *static_cast<const tagIMAGEINFO*>(*this);
    // Limits each read to what both a file row and an image line hold, so a longer file row cannot
    // run into the next line.
    const std::size_t take = std::min(static_cast<unsigned long>(info.lSync), file_row);
    for (long i = 0; i < info.lHeight; ++i) {
        unsigned char* line = info.lpImage + (info.lHeight - 1 - i) * info.lSync;
        // Each row is sought by its own offset, because take can be less than file_row and reading
        // on would start in the leftover bytes.
        if (std::fseek(file.get(), static_cast<long>(off_bits + i * file_row), SEEK_SET) != 0 ||
            !Read(file.get(), line, take)) {
            deleteImg();
            return false;
        }
    }
    return true;
}

bool CImgFile::saveJpg(const char* path, int quality)
{
    if (!Savable(*this))
        return false;
    // The conversion changes the object it is called on, so it works on a copy, and the file is
    // opened only once it has succeeded.
    CImg copy(*this);
    if (copy.isNull() || !copy.convertToJpg(quality))
        return false;
    File file = OpenForWriting(path);
    if (!file)
        return false;
    const tagIMAGEINFO& info = *static_cast<const tagIMAGEINFO*>(copy);
    const bool written = Write(file.get(), info.lpImage, info.tImageSize);
    return Close(file) && written;
}

bool CImgFile::savePdf(const char*, bool, int, bool, unsigned int, unsigned int) { return false; }

// Integer division rounds up to whole 32-bit words: 10 pixels of 24 bits give (240 + 31) / 32 = 8
// words, 32 bytes for 30 bytes of pixels.
long CImgFile::calcSync(long width, unsigned short bitsPerPixel) { return (width * bitsPerPixel + 31) / 32 * 4; }

} // namespace LLiPm
} // namespace Qor
