// The 90-degree turns of the working image.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "QorIp/ImageInfoPtr.h"
#include "QorIp/IpError.h"
#include "QorIp/IpLayout.h"

using namespace Qor::Ip;

namespace {

// Transposes an 8 x 8 bit block held as eight row bytes, row 0 in the top
// byte, the first pixel of a row in its top bit: afterwards byte j (from the
// top) holds column j, its top bit from row 0.
inline uint64_t Transpose8x8(uint64_t x)
{
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x = x ^ t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x = x ^ t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x = x ^ t ^ (t << 28);
    return x;
}

// Eight pixels of a binary line from column s on (columns before 0 are white).
inline unsigned Window8(const unsigned char* line, long s)
{
    if (s < 0)
        return static_cast<unsigned>(line[0] >> (-s));
    long byte = s >> 3;
    unsigned shift = static_cast<unsigned>(s & 7);
    if (shift == 0)
        return line[byte];
    return ((static_cast<unsigned>(line[byte]) << 8 | line[byte + 1]) >> (8 - shift)) & 0xFFu;
}

struct Geometry {
    const unsigned char* src;
    long srcSync;
    long width;    // old width W
    long height;   // old height H
    unsigned char* dst;
    long dstSync;
};

// Clockwise: new (x', y') = old (y', H-1-x').  New byte b of line 8c+j holds
// old lines H-1-8b .. H-8-8b at column 8c+j; the columns of old byte c are
// exactly new lines 8c .. 8c+7, so lines beyond the old width take the old
// lines' padding bits.
void TurnBinaryRight(const Geometry& g)
{
    long blocks = (g.height + 7) / 8;
    long cols = (g.width + 7) / 8;
    for (long b = 0; b < blocks; ++b) {
        const unsigned char* rows[8];
        for (int i = 0; i < 8; ++i) {
            long line = g.height - 1 - (8 * b + i);
            rows[i] = line >= 0 ? g.src + static_cast<std::size_t>(line) * g.srcSync : nullptr;
        }
        for (long c = 0; c < cols; ++c) {
            uint64_t x = 0;
            for (int i = 0; i < 8; ++i)
                x = (x << 8) | (rows[i] != nullptr ? rows[i][c] : 0u);
            x = Transpose8x8(x);
            unsigned char* out = g.dst + static_cast<std::size_t>(8 * c) * g.dstSync + b;
            for (int j = 0; j < 8; ++j)
                out[static_cast<std::size_t>(j) * g.dstSync] =
                    static_cast<unsigned char>(x >> (56 - 8 * j));
        }
    }
}

// Counter-clockwise: new (x', y') = old (W-1-y', x').  New line 8c+j is old
// column W-1-8c-j; columns before 0 (new lines beyond the old width) are white.
void TurnBinaryLeft(const Geometry& g)
{
    long blocks = (g.height + 7) / 8;
    long groups = (g.width + 7) / 8;
    for (long b = 0; b < blocks; ++b) {
        const unsigned char* rows[8];
        for (int i = 0; i < 8; ++i) {
            long line = 8 * b + i;
            rows[i] = line < g.height ? g.src + static_cast<std::size_t>(line) * g.srcSync : nullptr;
        }
        for (long c = 0; c < groups; ++c) {
            long s = g.width - 8 - 8 * c;
            uint64_t x = 0;
            for (int i = 0; i < 8; ++i)
                x = (x << 8) | (rows[i] != nullptr ? Window8(rows[i], s) : 0u);
            x = Transpose8x8(x);
            // byte k of the transposed block is column s+k = new line 8c+7-k
            unsigned char* out = g.dst + static_cast<std::size_t>(8 * c) * g.dstSync + b;
            for (int k = 0; k < 8; ++k)
                out[static_cast<std::size_t>(7 - k) * g.dstSync] =
                    static_cast<unsigned char>(x >> (56 - 8 * k));
        }
    }
}

// Gray (bytes 1) and interleaved colour (bytes 3): each new line is one old
// column, taken in tiles so that the old lines of a tile stay in cache.
template <long kBytes>
void TurnSamples(const Geometry& g, bool clockwise)
{
    constexpr long kTile = 32;
    for (long y0 = 0; y0 < g.width; y0 += kTile) {
        long y1 = std::min(y0 + kTile, g.width);
        for (long x0 = 0; x0 < g.height; x0 += kTile) {
            long x1 = std::min(x0 + kTile, g.height);
            for (long ny = y0; ny < y1; ++ny) {
                unsigned char* out = g.dst + static_cast<std::size_t>(ny) * g.dstSync;
                long col = clockwise ? ny : g.width - 1 - ny;
                const unsigned char* in = g.src + col * kBytes;
                for (long nx = x0; nx < x1; ++nx) {
                    long line = clockwise ? g.height - 1 - nx : nx;
                    const unsigned char* p = in + static_cast<std::size_t>(line) * g.srcSync;
                    for (long k = 0; k < kBytes; ++k)
                        out[nx * kBytes + k] = p[k];
                }
            }
        }
    }
}

} // namespace

int CImageInfoPtr::Rotate90R()
{
    return Rotate90(true);
}

int CImageInfoPtr::Rotate90L()
{
    return Rotate90(false);
}

int CImageInfoPtr::Rotate90(bool clockwise)
{
    const tagQORIMAGEINFO old = Held();
    bool binary = old.lBps == 1 && old.lSpp == 1;
    bool gray = old.lBps == 8 && old.lSpp == 1;
    bool color = old.lBps == 8 && old.lSpp == 3 && !IpIsPlanar(old.ulRGBOrder);
    if (!binary && !gray && !color)
        IpRaise(IP_ERROR_NOMEMORY);
    if (old.lWidth < 0 || old.lHeight < 0 || old.lSync < IpLineBytes(old) ||
        (old.lpImage == nullptr && old.lWidth > 0 && old.lHeight > 0))
        IpRaise(IP_ERROR_BADPARAM);

    long bits = old.lBps * old.lSpp;
    long newSync = IpPaddedSync(old.lHeight, bits);
    long newHeight = (old.lWidth + 7) / 8 * 8;
    CImageInfoPtr turned;
    if (!turned.CreateImage(old.lHeight, newSync, newHeight, old.lBps, old.lSpp,
                            old.lXResolution, old.lYResolution))
        return 0;
    turned->Info()->lYResolution = old.lYResolution;   // copied as it is, also 0 or less

    if (old.lWidth > 0 && old.lHeight > 0) {
        Geometry g{old.lpImage, old.lSync, old.lWidth, old.lHeight, turned.GetPtr(), newSync};
        if (binary)
            clockwise ? TurnBinaryRight(g) : TurnBinaryLeft(g);
        else if (gray)
            TurnSamples<1>(g, clockwise);
        else
            TurnSamples<3>(g, clockwise);
    }
    Attach(turned.Detach());
    return 1;
}
