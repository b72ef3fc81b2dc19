// Edge counting: the transitions of an image's binary form in a rectangle.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "QorIp/binarize/ExtractRGBElement.h"
#include "QorIp/core/CpuFeatures.h"
#include "QorIp/core/ImageInfo.h"
#include "QorIp/core/IpAlloc.h"
#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"

using namespace Qor::Ip;

namespace {

constexpr long kFormatBinary = 1;
constexpr long kFormatGray = 8;
constexpr long kFormatColour = 24;

struct EdgeCounts {
    unsigned long horz = 0;
    unsigned long vert = 0;
};

// The rectangle clipped to a width x height image (right and bottom
// exclusive, never before left and top).
struct Area {
    long left, top, right, bottom;
};

Area Clipped(const tagCOUNT_EDGE_INFO& rec, long width, long height)
{
    Area a;
    a.left = std::min(std::max(rec.lLeft, 0L), width);
    a.top = std::min(std::max(rec.lTop, 0L), height);
    a.right = std::min(std::max(rec.lRight, a.left), width);
    a.bottom = std::min(std::max(rec.lBottom, a.top), height);
    return a;
}

// The bytes of a line whose bits are the columns [from, to).
void ColumnMask(unsigned char* mask, long bytes, long from, long to)
{
    std::memset(mask, 0, static_cast<std::size_t>(bytes));
    for (long x = from; x < to;) {
        if (x % 8 == 0 && x + 8 <= to) {
            mask[x / 8] = 0xFF;
            x += 8;
        } else {
            mask[x / 8] = static_cast<unsigned char>(mask[x / 8] | (0x80u >> (x % 8)));
            ++x;
        }
    }
}

inline unsigned long Ones(unsigned v) { return static_cast<unsigned long>(__builtin_popcount(v)); }

// Words are read as eight bytes; turned round, the first pixel is the top
// bit.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian words");
constexpr long kEdgeWordBytes = 8;

inline uint64_t EdgeWordAt(const unsigned char* p)
{
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return __builtin_bswap64(w);
}

#if defined(__x86_64__) || defined(__i386__)
// The edges of the whole words of a line (below null: no line below),
// counted with the processor's population count; returns the bytes done.
__attribute__((target("popcnt"))) long EdgeWordsPopcnt(const unsigned char* line, const unsigned char* below,
                                                       const unsigned char* horzMask, const unsigned char* vertMask,
                                                       long bytes, EdgeCounts& counts)
{
    const long whole = bytes / kEdgeWordBytes * kEdgeWordBytes;
    for (long i = 0; i < whole; i += kEdgeWordBytes) {
        const uint64_t w = EdgeWordAt(line + i);
        const uint64_t next = i + kEdgeWordBytes < bytes ? uint64_t{line[i + kEdgeWordBytes]} >> 7 : 0;
        const uint64_t shifted = (w << 1) | next;
        counts.horz += static_cast<unsigned long>(__builtin_popcountll((shifted ^ w) & EdgeWordAt(horzMask + i)));
    }
    if (below != nullptr)
        for (long i = 0; i < whole; i += kEdgeWordBytes)
            counts.vert += static_cast<unsigned long>(
                __builtin_popcountll((EdgeWordAt(line + i) ^ EdgeWordAt(below + i)) & EdgeWordAt(vertMask + i)));
    return whole;
}
#else
long EdgeWordsPopcnt(const unsigned char*, const unsigned char*, const unsigned char*, const unsigned char*, long,
                     EdgeCounts&)
{
    return 0;
}
#endif

// A new binary image of width x height, lines padded to 32-bit words.
std::unique_ptr<CImageInfo> NewBinary(long width, long height, long xres, long yres)
{
    std::unique_ptr<CImageInfo> img = IpMakeUnique<CImageInfo>(width, height, 1L, 1L, kOrderInterleaved);
    if (img->Info()->lpImage == nullptr)
        IpRaise(IP_ERROR_NOMEMORY);
    img->SetResolution(xres, yres);
    return img;
}

// The counting, on the caller's record copy.
class CountEdgeFunc {
public:
    explicit CountEdgeFunc(const tagCOUNT_EDGE_INFO& rec) : m_rec(rec) {}

    // False for a format that is not counted.
    bool Count(const tagQORIMAGEINFO& image, EdgeCounts& out) const;

private:
    EdgeCounts CountBinary(const tagQORIMAGEINFO& binary) const;
    EdgeCounts CountGray(const tagQORIMAGEINFO& gray) const;
    EdgeCounts CountColour(const tagQORIMAGEINFO& colour) const;

    tagCOUNT_EDGE_INFO m_rec;
};

bool CountEdgeFunc::Count(const tagQORIMAGEINFO& image, EdgeCounts& out) const
{
    // Depth and samples are told apart before they are multiplied: either
    // may be any word.
    if (!(image.lBps == 1 && image.lSpp == 1) && !(image.lBps == 8 && (image.lSpp == 1 || image.lSpp == 3)))
        return false;
    const long format = image.lBps * image.lSpp;
    if (!IpCheckImage(&image))
        IpRaise(COUNTEDGE_ERROR_BADPARAM);
    // The image is read from its first byte, whatever its offsets say.
    tagQORIMAGEINFO whole = image;
    whole.lXpos = 0;
    whole.lYpos = 0;
    if (format == kFormatBinary) {
        // Read in place: the count only reads the line bytes.
        out = CountBinary(whole);
    } else if (format == kFormatGray) {
        out = CountGray(whole);
    } else {
        out = CountColour(whole);
    }
    return true;
}

EdgeCounts CountEdgeFunc::CountGray(const tagQORIMAGEINFO& gray) const
{
    std::unique_ptr<CImageInfo> binary = NewBinary(gray.lWidth, gray.lHeight, gray.lXResolution, gray.lYResolution);
    tagBINFUNCINFO bin{};
    bin.ulSize = kBinFuncInfoHandleSize;
    bin.ulMethod = m_rec.ulMethod;
    bin.lSlice = m_rec.lSlice;
    bin.lCurrentSlice = m_rec.lCurrentSlice;
    tagQORIMAGEINFO src = gray;
    const long result = BinalizeRectEx(binary->Info(), &src, &bin);
    const int code = IpGetLastError();
    ReleaseBinalizeHandle(&bin);
    if (result != 0)
        IpRaise(code != IP_ERROR_NONE ? code : COUNTEDGE_ERROR_BADPARAM);
    return CountBinary(*binary->Info());
}

EdgeCounts CountEdgeFunc::CountColour(const tagQORIMAGEINFO& colour) const
{
    CImageInfo plane(colour.lWidth, colour.lHeight, 8L, 1L, kOrderInterleaved);
    if (plane.Info()->lpImage == nullptr)
        IpRaise(IP_ERROR_NOMEMORY);
    plane.SetResolution(colour.lXResolution, colour.lYResolution);
    CExtractRGBElementFromColor extract;
    EdgeCounts sum;
    for (long channel :
         {CExtractRGBElementFromColor::kRed, CExtractRGBElementFromColor::kBlue, CExtractRGBElementFromColor::kGreen}) {
        extract.Rect(plane.Info(), &colour, channel);
        const EdgeCounts c = CountGray(*plane.Info());
        sum.horz += c.horz;
        sum.vert += c.vert;
    }
    const auto channels = static_cast<unsigned long>(colour.lSpp);
    sum.horz /= channels;
    sum.vert /= channels;
    return sum;
}

EdgeCounts CountEdgeFunc::CountBinary(const tagQORIMAGEINFO& b) const
{
    EdgeCounts counts;
    const Area a = Clipped(m_rec, b.lWidth, b.lHeight);
    if (a.left >= a.right || a.top >= a.bottom)
        return counts;
    const long bytes = IpLineBytes(b);
    IpVector<unsigned char> masks(static_cast<std::size_t>(2 * bytes));
    unsigned char* vertMask = masks.data();
    unsigned char* horzMask = vertMask + bytes;
    ColumnMask(vertMask, bytes, a.left, a.right);
    // The last pixel of a line has no right neighbour.
    ColumnMask(horzMask, bytes, a.left, std::min(a.right, b.lWidth - 1));

    const bool words = IpPopcntAvailable();
    for (long y = a.top; y < a.bottom; ++y) {
        const unsigned char* line = b.lpImage + y * b.lSync;
        const unsigned char* below = y + 1 < b.lHeight ? line + b.lSync : nullptr;
        const long done = words ? EdgeWordsPopcnt(line, below, horzMask, vertMask, bytes, counts) : 0;
        for (long i = done; i < bytes; ++i) {
            const unsigned next = i + 1 < bytes ? line[i + 1] : 0u;
            const unsigned shifted = (static_cast<unsigned>(line[i]) << 1 | next >> 7) & 0xFFu;
            counts.horz += Ones((shifted ^ line[i]) & horzMask[i]);
        }
        if (below != nullptr)
            for (long i = done; i < bytes; ++i)
                counts.vert += Ones(static_cast<unsigned>(line[i] ^ below[i]) & vertMask[i]);
    }
    return counts;
}

} // namespace

QOR_EXPORT long CountEdge(tagQORIMAGEINFO* image, tagCOUNT_EDGE_INFO* info)
{
    IpSetLastError(IP_ERROR_NONE);
    return IpCallGuarded(-1L, true, [&]() -> long {
        if (info == nullptr || info->ulSize < kCountEdgeInfoSize)
            IpRaise(COUNTEDGE_ERROR_BADPARAM);
        tagCOUNT_EDGE_INFO rec{};
        std::memcpy(&rec, info, kCountEdgeInfoSize);
        if (image == nullptr || image->lpImage == nullptr)
            IpRaise(COUNTEDGE_ERROR_BADPARAM);
        EdgeCounts counts;
        if (CountEdgeFunc(rec).Count(*image, counts)) {
            info->lHorzEdges = static_cast<long>(counts.horz);
            info->lVertEdges = static_cast<long>(counts.vert);
        }
        return 0;
    });
}
