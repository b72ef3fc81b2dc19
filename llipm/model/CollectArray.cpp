#include "llipm/model/CollectArray.h"

#include <cstring>
#include <new>

#include "QorIp/core/QorLogger.h"
#include "llipm/framework/ImageCheck.h"
#include "vs/Image/JpegCodec.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

namespace {

constexpr const char* kDecompressJpeg = "DecompressJpeg";
// The most lines and columns a JPEG stream can describe: a stream image that
// carries no width of its own is bounded by this alone.
constexpr long kMostJpegLines = 65500;
// The decoded page has at most three samples per pixel.
constexpr int kMostComponents = 3;
// A scanner may round its line width up or down by a pixel from the
// record's (truncated) width; the decoded side is cut or padded to it.
constexpr long kWidthRounding = 1;

// Lines of `width` pixels, lSync apart, become lines of `to` pixels at
// their least line length: a column too many is cut, a missing column
// repeats the line's last pixel.
void ToRecordWidth(tagIMAGEINFO& o, long width, long to)
{
    const long spp = o.lSpp;
    const long sync = CImg::calcMinSync(to, 8, spp, IMG_ORDER_PIXEL);
    const long keep = (width < to ? width : to) * spp;
    if (sync != o.lSync) {
        // Narrower lines move forward, wider ones backward, so no line is
        // overwritten before it has moved.
        const bool forward = sync < o.lSync;
        for (long k = 0; k < o.lHeight; ++k) {
            const long y = forward ? k : o.lHeight - 1 - k;
            std::memmove(o.lpImage + y * sync, o.lpImage + y * o.lSync, static_cast<size_t>(keep));
        }
    }
    if (width > 0 && width < to)
        for (long y = 0; y < o.lHeight; ++y) {
            unsigned char* line = o.lpImage + y * sync;
            for (long x = width; x < to; ++x)
                std::memcpy(line + x * spp, line + (width - 1) * spp, static_cast<size_t>(spp));
        }
    o.lWidth = to;
    o.lSync = sync;
    o.tImageSize = static_cast<unsigned long>(o.lHeight * sync);
}

// The raw pages the collections read.
const std::initializer_list<ImageFormat> kRawFormats = {
    {8, 1, IMG_ORDER_PIXEL}, {8, 3, IMG_ORDER_PIXEL}, {8, 3, IMG_ORDER_LINE}};
const std::initializer_list<ImageFormat> kPacked12Formats = {
    {12, 1, IMG_ORDER_PIXEL}, {12, 3, IMG_ORDER_PIXEL}, {12, 3, IMG_ORDER_LINE}};

RTN CopyRecord(tagCOLLECTARRAYINFO& to, const void* record)
{
    if (record == nullptr)
        return RTN_PAR;
    tagCOLLECTARRAYINFO given;
    std::memcpy(&given, record, sizeof(given.ulSize));
    if (given.ulSize != sizeof(tagCOLLECTARRAYINFO))
        return RTN_PAR;
    std::memcpy(&to, record, sizeof(to));
    return RTN_OK;
}

// A 16-bit image of the input's record with width and sync of our own.
RTN Create16(CImg& out, const tagIMAGEINFO& in, long width, long sync)
{
    tagIMAGEINFO rec = in;
    rec.lpImage = nullptr;
    rec.lBps = 16;
    rec.lWidth = width;
    rec.lSync = sync;
    rec.tImageSize = static_cast<unsigned long>(CImg::calcSize(sync, in.lHeight, in.lSpp, in.ulRGBOrder));
    if (!out.createImgUncleared(&rec))
        return RTN_PAR;
    return out.isNull() ? RTN_NOMEM : RTN_OK;
}

} // namespace

// ---------------------------------------------------------------- base

void CCollectArray::getBackImage(CImg&) {}

void CCollectArray::setBackImage(CImg&) {}

void CCollectArray::Extend8To16BitCore(unsigned short* dst, const unsigned char* src, long count)
{
    for (long i = 0; i < count; ++i)
        dst[i] = src[i];
}

void CCollectArray::Extend12To16BitAndArrayCollect(unsigned short* dst, const unsigned char* src, long count, int, int)
{
    if (dst == nullptr || src == nullptr)
        return;
    Extend8To16BitCore(dst, src, count);
}

void CCollectArray::Extend12To16BitAndSeparate(unsigned short* first, unsigned short* second, const unsigned char* src,
                                               long count, int, int)
{
    if (first == nullptr || second == nullptr || src == nullptr || count <= 0)
        return;
    // Widened straight into the two halves: the same samples as through a
    // temporary row, without one.
    const long half = count / 2;
    Extend8To16BitCore(first, src, half);
    Extend8To16BitCore(second, src + half, half);
}

void CCollectArray::Extend12To16BitCore(unsigned short* dst, const unsigned char* src, long count)
{
    if (dst == nullptr || src == nullptr)
        return;
    long i = 0;
    for (; i + 1 < count; i += 2, src += 3) {
        dst[i] = static_cast<unsigned short>(src[0] | ((src[1] & 0x0F) << 8));
        dst[i + 1] = static_cast<unsigned short>((src[1] >> 4) | (src[2] << 4));
    }
    if (i < count)
        dst[i] = static_cast<unsigned short>(src[0] | ((src[1] & 0x0F) << 8));
}

namespace {

template <class T> void CollectBackwards(T* dst, const T* src, long step, long count)
{
    if (dst == nullptr || src == nullptr)
        return;
    for (long i = 0; i < count; ++i)
        *(dst - i) = src[i * step];
}

// A sensor's segment layout: where each segment's values start in the
// output line (written backwards), and how many triples carry segments 0
// and 2, all three, 1 and 2, and 1 alone.
struct SegmentTable {
    long resolution;
    long start1, start0, start2;
    long phase1, phase2, phase3, phase4;
};
constexpr SegmentTable kSegmentTables[] = {
    {300, 2551, 1626, 924, 11, 691, 223, 11},
    {600, 5103, 3253, 1849, 22, 1382, 446, 22},
};
constexpr long kTriple = 3;

} // namespace

void CCollectArray::ArrayCollectPara(unsigned char* dst, const unsigned char* src, long step, long count)
{
    CollectBackwards(dst, src, step, count);
}

void CCollectArray::ArrayCollectPara(unsigned short* dst, const unsigned short* src, long step, long count)
{
    CollectBackwards(dst, src, step, count);
}

void CCollectArray::ArrayCollection(const unsigned char* src, unsigned char* dst, long, long resolution, int index)
{
    if (src == nullptr || dst == nullptr || index != 0)
        return;
    for (const SegmentTable& t : kSegmentTables) {
        if (t.resolution != resolution)
            continue;
        // Segment 0 in phases 1 and 2, segment 2 in phases 1 to 3, segment
        // 1 in phases 2 to 4.
        ArrayCollectPara(dst + t.start0, src + 0, kTriple, t.phase1 + t.phase2);
        ArrayCollectPara(dst + t.start2, src + 2, kTriple, t.phase1 + t.phase2 + t.phase3);
        ArrayCollectPara(dst + t.start1, src + kTriple * t.phase1 + 1, kTriple, t.phase2 + t.phase3 + t.phase4);
        return;
    }
}

void CCollectArray::ArrayCollection(const unsigned char* src, unsigned char* dst, long width,
                                    const tagDUMMYPIXELS& dummy)
{
    const long c = dummy.lDummyFirst;
    const long b = dummy.lDummySecond;
    const long p = dummy.lDummyThird;
    if (src == nullptr || dst == nullptr || width <= 0 || width % kTriple != 0 || c < 0 || b < 0 || p < 0 || c > p)
        return;
    const long n = width / kTriple;
    if (b > n || p > n)
        return;
    const long start1 = width - c - b - p - 1;
    ArrayCollectPara(dst + start1, src + kTriple * c + 1, kTriple, n - p);
    ArrayCollectPara(dst + start1 - (n - p), src + 0, kTriple, n - b);
    ArrayCollectPara(dst + n - c - 1, src + 2, kTriple, n - c);
}

void CCollectArray::Separate(unsigned char*, unsigned char*, unsigned char*, long, long, int) {}

// ---------------------------------------------------------------- raw pages

namespace {

// The rows of a raw page: plane lines in line order, whole lines otherwise.
struct RawRows {
    long rows;
    long count; // samples of a row
};

RawRows RowsOf(const tagIMAGEINFO& in)
{
    const bool planes = in.ulRGBOrder == IMG_ORDER_LINE;
    return RawRows{planes ? in.lHeight * in.lSpp : in.lHeight, planes ? in.lWidth : in.lWidth * in.lSpp};
}

// A 16-bit image of the input's geometry and the given width.
RTN Create16Of(CImg& out, const tagIMAGEINFO& in, long width)
{
    const bool planes = in.ulRGBOrder == IMG_ORDER_LINE;
    return Create16(out, in, width, planes ? width * 2 : width * 2 * in.lSpp);
}

RTN CheckRaw(const CImg& image, const tagCOLLECTARRAYINFO& info, long width)
{
    if (CheckImage(image, kRawFormats) != RTN_OK || info.lWidth < 0 || info.lWidth > width)
        return RTN_PAR;
    return RTN_OK;
}

RTN TakeRecord(tagCOLLECTARRAYINFO& to, const CImg& image, const void* record)
{
    if (static_cast<const tagIMAGEINFO*>(image)->ulRGBOrder == IMG_ORDER_PIXEL)
        return RTN_PAR;
    return CopyRecord(to, record);
}

} // namespace

CCollectArrayForSimplex::CCollectArrayForSimplex() : m_info{} {}

CCollectArrayForSimplex::~CCollectArrayForSimplex() = default;

const char* CCollectArrayForSimplex::getName() const { return "CollectArrayForSimplex"; }

RTN CCollectArrayForSimplex::IP(CImg& image) { return CollectArray(image, m_info); }
RTN CCollectArrayForSimplex::IPFirst(CImg& image) { return CollectArray(image, m_info); }
RTN CCollectArrayForSimplex::IPMiddle(CImg& image) { return CollectArray(image, m_info); }
RTN CCollectArrayForSimplex::IPLast(CImg& image) { return CollectArray(image, m_info); }

RTN CCollectArrayForSimplex::setInfo(CImg& image, void* record) { return TakeRecord(m_info, image, record); }
RTN CCollectArrayForSimplex::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }
RTN CCollectArrayForSimplex::setInfoMiddle(CImg&, void*) { return RTN_OK; }
RTN CCollectArrayForSimplex::setInfoLast(CImg&, void*) { return RTN_OK; }

RTN CCollectArrayForSimplex::CollectArray(CImg& image, const tagCOLLECTARRAYINFO& info)
{
    if (image.isNull())
        return RTN_OK;
    const tagIMAGEINFO& in = *static_cast<const tagIMAGEINFO*>(image);
    if (CheckRaw(image, info, in.lWidth) != RTN_OK)
        return RTN_PAR;
    try {
        CImg out;
        const RTN made = Create16Of(out, in, in.lWidth);
        if (made != RTN_OK)
            return made;
        const RawRows r = RowsOf(in);
        const tagIMAGEINFO& o = *static_cast<const tagIMAGEINFO*>(out);
        for (long y = 0; y < r.rows; ++y)
            Extend12To16BitAndArrayCollect(reinterpret_cast<unsigned short*>(o.lpImage + y * o.lSync),
                                           in.lpImage + y * in.lSync, r.count, 0, 0);
        image.attachImg(out);
        static_cast<tagIMAGEINFO*>(image)->lWidth = info.lWidth;
        return RTN_OK;
    } catch (const std::bad_alloc&) {
        return RTN_NOMEM;
    }
}

CCollectArrayForDuplex::CCollectArrayForDuplex() : m_info{} {}

CCollectArrayForDuplex::~CCollectArrayForDuplex() = default;

const char* CCollectArrayForDuplex::getName() const { return "CollectArrayForDuplex"; }

RTN CCollectArrayForDuplex::IP(CImg& image) { return CollectArray(image, m_imgBack, m_info); }
RTN CCollectArrayForDuplex::IPFirst(CImg& image) { return CollectArray(image, m_imgBack, m_info); }
RTN CCollectArrayForDuplex::IPMiddle(CImg& image) { return CollectArray(image, m_imgBack, m_info); }
RTN CCollectArrayForDuplex::IPLast(CImg& image) { return CollectArray(image, m_imgBack, m_info); }

RTN CCollectArrayForDuplex::setInfo(CImg& image, void* record) { return TakeRecord(m_info, image, record); }
RTN CCollectArrayForDuplex::setInfoFirst(CImg& image, void* record) { return setInfo(image, record); }
RTN CCollectArrayForDuplex::setInfoMiddle(CImg&, void*) { return RTN_OK; }
RTN CCollectArrayForDuplex::setInfoLast(CImg&, void*) { return RTN_OK; }

void CCollectArrayForDuplex::getBackImage(CImg& image) { image.attachImg(m_imgBack); }

RTN CCollectArrayForDuplex::CollectArray(CImg& front, CImg& back, const tagCOLLECTARRAYINFO& info)
{
    if (front.isNull())
        return RTN_OK;
    const tagIMAGEINFO& in = *static_cast<const tagIMAGEINFO*>(front);
    if (in.lWidth % 2 != 0 || CheckRaw(front, info, in.lWidth / 2) != RTN_OK)
        return RTN_PAR;
    try {
        const long half = in.lWidth / 2;
        CImg first;
        CImg second;
        RTN made = Create16Of(first, in, half);
        if (made == RTN_OK)
            made = Create16Of(second, in, half);
        if (made != RTN_OK)
            return made;
        const RawRows r = RowsOf(in);
        const tagIMAGEINFO& f = *static_cast<const tagIMAGEINFO*>(first);
        const tagIMAGEINFO& s = *static_cast<const tagIMAGEINFO*>(second);
        for (long y = 0; y < r.rows; ++y)
            Extend12To16BitAndSeparate(reinterpret_cast<unsigned short*>(f.lpImage + y * f.lSync),
                                       reinterpret_cast<unsigned short*>(s.lpImage + y * s.lSync),
                                       in.lpImage + y * in.lSync, r.count, 0, 0);
        front.attachImg(first);
        back.attachImg(second);
        static_cast<tagIMAGEINFO*>(front)->lWidth = info.lWidth;
        static_cast<tagIMAGEINFO*>(back)->lWidth = info.lWidth;
        return RTN_OK;
    } catch (const std::bad_alloc&) {
        return RTN_NOMEM;
    }
}

// ---------------------------------------------------------------- collection step

CCollectArrayForJpeg::CCollectArrayForJpeg(bool duplex) : m_bDuplex(duplex), m_info{} {}

CCollectArrayForJpeg::~CCollectArrayForJpeg() = default;

const char* CCollectArrayForJpeg::getName() const { return "CCollectArrayForJpeg"; }

RTN CCollectArrayForJpeg::IP(CImg& image)
{
    try {
        const tagIMAGEINFO* info = image;
        if (info->ulRGBOrder <= 2)
            return m_bDuplex ? CCollectArrayForDuplex::CollectArray(image, m_imgBack, m_info)
                             : CCollectArrayForSimplex::CollectArray(image, m_info);
        return m_bDuplex ? Separate(image) : DecompressJpeg(image);
    } catch (const std::bad_alloc&) {
        return RTN_NOMEM;
    }
}

RTN CCollectArrayForJpeg::IPFirst(CImg&) { return RTN_NOSPT; }
RTN CCollectArrayForJpeg::IPMiddle(CImg&) { return RTN_NOSPT; }
RTN CCollectArrayForJpeg::IPLast(CImg&) { return RTN_NOSPT; }

RTN CCollectArrayForJpeg::setInfo(CImg&, void* record) { return CopyRecord(m_info, record); }
RTN CCollectArrayForJpeg::setInfoFirst(CImg&, void*) { return RTN_NOSPT; }
RTN CCollectArrayForJpeg::setInfoMiddle(CImg&, void*) { return RTN_NOSPT; }
RTN CCollectArrayForJpeg::setInfoLast(CImg&, void*) { return RTN_NOSPT; }

void CCollectArrayForJpeg::getBackImage(CImg& image) { image.attachImg(m_imgBack); }

void CCollectArrayForJpeg::setBackImage(CImg& image) { m_imgBack.attachImg(image); }

RTN CCollectArrayForJpeg::DecompressJpeg(CImg& image)
{
    const tagIMAGEINFO& in = *static_cast<const tagIMAGEINFO*>(image);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    jmp_buf jb;
    createDecompErrorMgr(&cinfo, &err, &jb);
    // The stream may not describe a page wider than the record's collected
    // images allow, so that a damaged header cannot make the decoder size a
    // huge page.  The stream image's own width says nothing here: the scan
    // engine hands every piece over in a record of a fixed nominal width.
    const long want_width = m_info.lWidth;
    const long most_width = want_width > 0 ? want_width + kWidthRounding : kMostJpegLines;
    const unsigned char* data = in.ulRGBOrder > 2 ? in.lpImage : nullptr;
    const unsigned long size = data != nullptr ? in.tImageSize : 0;
    if (initJpegDecompressWithin(&cinfo, data, size, m_info.lHeight, most_width, kMostJpegLines, kMostComponents) !=
        0) {
        QorLogger::writeLog("%s initJpegDecompress() '%s'", kDecompressJpeg, getDcmpLastErrorMsg());
        return RTN_PAR;
    }

    // The decoder never delivers more lines than the header holds: a page
    // asked to be longer is given no room it cannot fill.
    const long header_lines = static_cast<long>(cinfo.output_height);
    const long lines = m_info.lHeight < 0 || m_info.lHeight > header_lines ? header_lines : m_info.lHeight;
    const long width = static_cast<long>(cinfo.output_width);
    const long spp = cinfo.output_components;
    // The side must be of the form the scanner was set to: as many samples
    // as the window asked, 8 bits, and the window's width up to the
    // scanner's rounding of it either way.  Nothing else is guessed at.
    const bool form = (in.lSpp != 1 && in.lSpp != kMostComponents) || spp == in.lSpp;
    const bool bits = in.lBps == 8 && cinfo.data_precision == 8;
    // A side whose length is not known in advance (automatic size, the
    // scanner's own deskew) comes at the sheet's own width: any width up to
    // the window's; it keeps its width unless it is the window's rounded.
    const bool own_size = m_info.lHeight < 0;
    const bool narrower = want_width > 0 && width < want_width - kWidthRounding;
    const bool fits = want_width <= 0 || (width <= want_width + kWidthRounding && (own_size || !narrower));
    if (!form || !bits || !fits) {
        QorLogger::writeLog("%s side of %ld x %ld with %ld samples of %d bits where the window asks %ld wide with %ld "
                            "samples of %ld bits",
                            kDecompressJpeg, width, header_lines, spp, cinfo.data_precision, want_width, in.lSpp,
                            in.lBps);
        jpeg_destroy_decompress(&cinfo);
        return RTN_PAR;
    }
    const long out_width = want_width > 0 && !narrower ? want_width : width;
    const long decoded_sync = CImg::calcMinSync(width, 8, spp, IMG_ORDER_PIXEL);
    const long out_sync = CImg::calcMinSync(out_width, 8, spp, IMG_ORDER_PIXEL);
    tagIMAGEINFO rec{};
    rec.ulSize = sizeof(tagIMAGEINFO);
    rec.lWidth = out_width > width ? out_width : width;
    rec.lHeight = lines;
    rec.lBps = 8;
    rec.lSpp = spp;
    rec.ulRGBOrder = IMG_ORDER_PIXEL;
    rec.lSync = decoded_sync > out_sync ? decoded_sync : out_sync;
    rec.tImageSize = static_cast<unsigned long>(CImg::calcSize(rec.lSync, lines, spp, IMG_ORDER_PIXEL));
    rec.lXResolution = in.lXResolution;
    rec.lYResolution = in.lYResolution;
    // Lines the stream does not deliver lie outside the page's record.
    CImg out;
    if (!out.createImgUncleared(&rec)) {
        QorLogger::writeLog("%s createImg() return false", kDecompressJpeg);
        jpeg_destroy_decompress(&cinfo);
        return RTN_PAR;
    }
    if (out.isNull()) {
        QorLogger::writeLog("%s nomemory", kDecompressJpeg);
        jpeg_destroy_decompress(&cinfo);
        return RTN_NOMEM;
    }

    tagIMAGEINFO& o = *static_cast<tagIMAGEINFO*>(out);
    // A failed read has destroyed the decoder already.
    if (decompressFromJpegFile(&cinfo, o.lSync, lines, o.lpImage) != 0) {
        QorLogger::writeLog("%s decompressFromJpegFile() '%s'", kDecompressJpeg, getDcmpLastErrorMsg());
        return RTN_PAR;
    }
    const long delivered = static_cast<long>(cinfo.output_scanline);
    o.lHeight = delivered < lines ? delivered : lines;
    if (termJpegDecompress(&cinfo) != 0) {
        QorLogger::writeLog("%s termJpegDecompress() '%s'", kDecompressJpeg, getDcmpLastErrorMsg());
        return RTN_PAR;
    }
    ToRecordWidth(o, width, out_width);
    image.attachImg(out);
    return RTN_OK;
}

namespace {

constexpr unsigned char kMarkerPrefix = 0xFF;
constexpr unsigned char kStartOfScan = 0xDA;
constexpr unsigned char kEndOfImage = 0xD9;
constexpr unsigned char kFirstRestart = 0xD0;
constexpr unsigned char kLastRestart = 0xD7;
constexpr unsigned char kRestartCodes = 8;
// A marker segment's prefix, code and two length bytes.
constexpr size_t kSegmentHead = 4;

// Markers followed by a segment length.
bool CarriesLength(unsigned char m)
{
    return (m >= 0xC0 && m <= 0xC7) || (m >= 0xC9 && m <= 0xCF) || (m >= 0xDA && m <= 0xEF) || m == 0xFE;
}

// Appends to one side's stream, never past its buffer.
struct SideWriter {
    unsigned char* data;
    unsigned long capacity;
    unsigned long used;

    bool put(unsigned char a, unsigned char b)
    {
        if (capacity - used < 2)
            return false;
        data[used++] = a;
        data[used++] = b;
        return true;
    }
    bool put(unsigned char a)
    {
        if (used == capacity)
            return false;
        data[used++] = a;
        return true;
    }
};

} // namespace

bool CCollectArrayForJpeg::ProcessInHeaderSegment(const unsigned char* pos, size_t rest, size_t* consumed,
                                                  JPEG_MARKER marker, size_t& offset, size_t& remaining)
{
    if (pos == nullptr || consumed == nullptr)
        return false;
    if (offset > 0 && remaining > 0) {
        // The rest of a segment begun in an earlier call.
        const size_t take = rest < remaining ? rest : remaining;
        *consumed = take;
        remaining -= take;
        if (remaining > 0) {
            offset += take;
            return true;
        }
        offset = 0;
        return marker != kStartOfScan;
    }
    if (rest < kSegmentHead) {
        // The length bytes themselves are cut off.
        *consumed = rest;
        offset += rest;
        remaining = 0;
        return true;
    }
    const size_t length = 2 + 256 * static_cast<size_t>(pos[2]) + pos[3];
    if (rest >= length) {
        *consumed = length;
        offset = 0;
        remaining = 0;
        return marker != kStartOfScan;
    }
    *consumed = rest;
    offset += rest;
    remaining = length - rest;
    return true;
}

RTN CCollectArrayForJpeg::SeparateStream(const CImg& image, CImg& front, CImg& back)
{
    const tagIMAGEINFO& in = *static_cast<const tagIMAGEINFO*>(image);
    if (image.isNull() || in.ulRGBOrder <= 2 || in.tImageSize == 0 || in.lWidth <= 0 || in.lWidth % 2 != 0)
        return RTN_PAR;
    const unsigned char* data = in.lpImage;
    const size_t size = in.tImageSize;
    // Each side keeps the stream's samples per pixel, which its decode holds
    // the side to.
    if (!front.createJpg(in.lWidth / 2, 8, in.lSpp, in.lXResolution, in.lYResolution, in.tImageSize) ||
        !back.createJpg(in.lWidth / 2, 8, in.lSpp, in.lXResolution, in.lYResolution, in.tImageSize) || front.isNull() ||
        back.isNull())
        return RTN_NOMEM;

    // The header: every byte up to the end of the first complete scan
    // header, or of the data.
    size_t pos = 0;
    while (pos < size) {
        if (data[pos] != kMarkerPrefix) {
            ++pos;
            continue;
        }
        if (pos + 1 == size)
            return RTN_PAR;
        const unsigned char marker = data[pos + 1];
        if (!CarriesLength(marker)) {
            ++pos;
            continue;
        }
        size_t consumed = 0;
        size_t offset = 0;
        size_t remaining = 0;
        const bool more = ProcessInHeaderSegment(data + pos, size - pos, &consumed, marker, offset, remaining);
        pos += consumed;
        if (!more)
            break;
    }

    SideWriter side[2] = {{static_cast<tagIMAGEINFO*>(front)->lpImage, in.tImageSize, 0},
                          {static_cast<tagIMAGEINFO*>(back)->lpImage, in.tImageSize, 0}};
    std::memcpy(side[0].data, data, pos);
    std::memcpy(side[1].data, data, pos);
    side[0].used = side[1].used = pos;

    // The intervals, alternating between the sides; each side numbers its
    // restart markers on its own.
    unsigned char code[2] = {0, 0};
    int cur = 0;
    bool ok = true;
    while (ok && pos < size) {
        const unsigned char b = data[pos];
        if (b != kMarkerPrefix) {
            ok = side[cur].put(b);
            ++pos;
            continue;
        }
        if (pos + 1 == size)
            return RTN_PAR;
        const unsigned char m = data[pos + 1];
        pos += 2;
        if (m >= kFirstRestart && m <= kLastRestart) {
            ok = side[cur].put(kMarkerPrefix, static_cast<unsigned char>(kFirstRestart + code[cur]));
            code[cur] = static_cast<unsigned char>((code[cur] + 1) % kRestartCodes);
            cur ^= 1;
        } else if (m == kEndOfImage) {
            ok = side[cur].put(kMarkerPrefix, kEndOfImage) && side[cur ^ 1].put(kMarkerPrefix, kEndOfImage);
            break;
        } else {
            ok = side[cur].put(kMarkerPrefix, m);
        }
    }
    if (!ok)
        return RTN_PAR;
    static_cast<tagIMAGEINFO*>(front)->tImageSize = side[0].used;
    static_cast<tagIMAGEINFO*>(back)->tImageSize = side[1].used;
    return RTN_OK;
}

RTN CCollectArrayForJpeg::Separate(CImg& image)
{
    CImg front;
    CImg back;
    RTN r = SeparateStream(image, front, back);
    if (r == RTN_OK)
        r = DecompressJpeg(front);
    if (r == RTN_OK)
        r = DecompressJpeg(back);
    if (r != RTN_OK)
        return r;
    image.attachImg(front);
    m_imgBack.attachImg(back);
    return RTN_OK;
}

// ---------------------------------------------------------------- 12-bit widening

CExtendBitData12To16::CExtendBitData12To16() : m_info{} {}

CExtendBitData12To16::~CExtendBitData12To16() = default;

const char* CExtendBitData12To16::getName() const { return "CExtendBitData12To16"; }

RTN CExtendBitData12To16::IP(CImg& image) { return Extend12To16(image); }
RTN CExtendBitData12To16::IPFirst(CImg& image) { return Extend12To16(image); }
RTN CExtendBitData12To16::IPMiddle(CImg& image) { return Extend12To16(image); }
RTN CExtendBitData12To16::IPLast(CImg& image) { return Extend12To16(image); }

RTN CExtendBitData12To16::setInfo(CImg&, void* record) { return CopyRecord(m_info, record); }
RTN CExtendBitData12To16::setInfoFirst(CImg&, void* record) { return CopyRecord(m_info, record); }
RTN CExtendBitData12To16::setInfoMiddle(CImg&, void*) { return RTN_OK; }
RTN CExtendBitData12To16::setInfoLast(CImg&, void*) { return RTN_OK; }

RTN CExtendBitData12To16::Extend12To16(CImg& image)
{
    const tagIMAGEINFO& in = *static_cast<const tagIMAGEINFO*>(image);
    if (image.isNull() || in.lBps != 12)
        return RTN_OK;
    if (CheckImage(image, kPacked12Formats) != RTN_OK)
        return RTN_PAR;
    try {
        const bool whole_pixels = in.lSpp == 3 && in.ulRGBOrder == IMG_ORDER_PIXEL;
        const long sync = whole_pixels ? in.lWidth * 6 : in.lWidth * 2;
        CImg out;
        const RTN made = Create16(out, in, in.lWidth, sync);
        if (made != RTN_OK)
            return made;
        const long rows = whole_pixels ? in.lHeight : in.lHeight * in.lSpp;
        const long count = whole_pixels ? in.lWidth * 3 : in.lWidth;
        const tagIMAGEINFO& o = *static_cast<const tagIMAGEINFO*>(out);
        for (long y = 0; y < rows; ++y)
            Extend12To16BitCore(reinterpret_cast<unsigned short*>(o.lpImage + y * o.lSync), in.lpImage + y * in.lSync,
                                count);
        image.attachImg(out);
        return RTN_OK;
    } catch (const std::bad_alloc&) {
        return RTN_NOMEM;
    }
}

RTN CExtendBitData12To16::extend12To16WithInvert(CImg& image)
{
    if (image.isNull() ||
        CheckImage(image, {{16, 1, IMG_ORDER_PIXEL}, {16, 3, IMG_ORDER_PIXEL}, {16, 3, IMG_ORDER_LINE}}) != RTN_OK)
        return RTN_PAR;
    const tagIMAGEINFO& in = *static_cast<const tagIMAGEINFO*>(image);
    try {
        CImg out;
        if (!out.createImg(in.lWidth, in.lHeight, 16, in.lSpp, in.ulRGBOrder, in.lXResolution, in.lYResolution))
            return RTN_PAR;
        if (out.isNull())
            return RTN_NOMEM;
        const tagIMAGEINFO& o = *static_cast<const tagIMAGEINFO*>(out);
        // The new lines are the shortest that hold the samples: the words
        // mirrored are those of a new line, never past an input line.
        const long words = o.lSync / 2;
        const long rows = in.ulRGBOrder == IMG_ORDER_LINE ? in.lHeight * in.lSpp : in.lHeight;
        for (long y = 0; y < rows; ++y) {
            unsigned short* to = reinterpret_cast<unsigned short*>(o.lpImage + y * o.lSync);
            const unsigned char* from = in.lpImage + y * in.lSync;
            for (long i = 0; i < words; ++i)
                std::memcpy(to + words - 1 - i, from + 2 * i, 2);
        }
        CImg copy(out);
        if (copy.isNull())
            return RTN_NOMEM;
        image.attachImg(copy);
        return RTN_OK;
    } catch (const std::bad_alloc&) {
        return RTN_NOMEM;
    }
}

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
