// Dot erasing: the speck search and the band-wise frame around it.
#include "QorIp/EraseDot.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "QorIp/IpError.h"
#include "QorIp/IpLayout.h"

using namespace Qor::Ip;

namespace {

// The 5 x 5 window in one word: row r (0 at the top) in bits 30 - 6r down
// to 26 - 6r, its left pixel highest, one spare bit between rows, so that
// neighbours are 1 bit (left, right) or 6 bits (up, down) apart.
constexpr long kWindow = 5;
constexpr int kRowBits = 6;
constexpr int kTopRowLow = 26;
constexpr int kTopLeftBit = 30;
constexpr unsigned kFivePixels = 0x1Fu;
// The ring: the window's border without its corners.
constexpr uint32_t kRing = (7u << 27) | (1u << 24) | (1u << 20) | (1u << 18) | (1u << 14) |
                           (1u << 12) | (1u << 8) | (7u << 3);
// The inner 3 x 3.
constexpr uint32_t kInner = (7u << 21) | (7u << 15) | (7u << 9);
// Steps: past a full inner block joined to the ring, past an empty one.
constexpr long kStepFull = 4;
constexpr long kStepEmpty = 3;
constexpr long kStepSearched = 1;
// Lines held back at every band but the last.
constexpr long kHeldLines = kWindow - 1;

// Pixels x to x + 4 of a line, the first in bit 4.
inline unsigned FivePixels(const unsigned char* line, long x)
{
    const unsigned pair = (static_cast<unsigned>(line[x >> 3]) << 8) | line[(x + 4) >> 3];
    return (pair >> (11 - (x & 7))) & kFivePixels;
}

class SpeckEraser {
public:
    SpeckEraser(unsigned char* pixels, long width, long height, long stride, bool black)
        : pixels_(pixels), width_(width), height_(height), stride_(stride),
          flip_(black ? 0u : kFivePixels), black_(black)
    {
    }

    void Run()
    {
        if (height_ < kWindow || width_ < kWindow)
            return;
        const long lastX = width_ - kWindow;
        for (long top = 0; top + kWindow <= height_; ++top) {
            for (long x = 0;;) {
                const long step = Examine(top, x);
                if (x == lastX)
                    break;
                x = std::min(x + step, lastX);
            }
        }
    }

private:
    unsigned char* Line(long y) const { return pixels_ + static_cast<std::size_t>(y) * stride_; }

    uint32_t Window(long top, long x) const
    {
        uint32_t w = 0;
        for (long r = 0; r < kWindow; ++r)
            w |= static_cast<uint32_t>(FivePixels(Line(top + r), x) ^ flip_)
                 << (kTopRowLow - kRowBits * r);
        return w;
    }

    // Erases the window's speck, if any; returns the step to the next one.
    long Examine(long top, long x)
    {
        const uint32_t w = Window(top, x);
        const uint32_t ring = w & kRing;
        const uint32_t inner = w & kInner;
        if (ring != 0 && inner == kInner)
            return kStepFull;
        if (inner == 0)
            return kStepEmpty;
        uint32_t joined = ring;
        for (;;) {
            const uint32_t grown =
                joined | (((joined << 1) | (joined >> 1) | (joined << kRowBits) |
                           (joined >> kRowBits)) & inner);
            if (grown == joined)
                break;
            joined = grown;
        }
        const uint32_t speck = inner & ~joined;
        if (speck != 0)
            Erase(speck, top, x);
        return kStepSearched;
    }

    void Erase(uint32_t speck, long top, long x)
    {
        for (int bit = 0; bit <= kTopLeftBit; ++bit) {
            if ((speck & (1u << bit)) == 0)
                continue;
            const int at = kTopLeftBit - bit;
            const long px = x + at % kRowBits;
            unsigned char& byte = Line(top + at / kRowBits)[px >> 3];
            const unsigned char mask = static_cast<unsigned char>(0x80u >> (px & 7));
            if (black_)
                byte = static_cast<unsigned char>(byte & ~mask);
            else
                byte = static_cast<unsigned char>(byte | mask);
        }
    }

    unsigned char* pixels_;
    long width_;
    long height_;
    long stride_;
    unsigned flip_;
    bool black_;
};

}  // namespace

CEraseDot::~CEraseDot() = default;

long CEraseDot::ReadyOf(long held, long incoming, bool finish)
{
    const long lines = held + incoming;
    return finish ? lines : std::max(lines - kHeldLines, 0L);
}

long CEraseDot::Ready(long incoming, bool finish) const
{
    return ReadyOf(m_keeping.Lines(), incoming, finish);
}

long CEraseDot::Start(tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src)
{
    return Cont(dst, src);
}

long CEraseDot::Cont(tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src)
{
    const long ready = Ready(src != nullptr ? src->lHeight : 0, false);
    return dst == nullptr ? ready : Func_SliceOfImage(dst, src, ready);
}

long CEraseDot::Finish(tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src)
{
    const long ready = Ready(src != nullptr ? src->lHeight : 0, true);
    return dst == nullptr ? ready : Func_SliceOfImage(dst, src, ready);
}

long CEraseDot::Func_SliceOfImage(tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src, long ready)
{
    IpAssert(dst->lHeight >= ready, "pDst->lHeight >= lRequiredHeightToDst");
    if (src != nullptr)
        m_keeping.PushBack(*src);
    if (ready > 0)
        Func(*m_keeping.Held()->Info());
    dst->lHeight = ready;
    m_keeping.PopFront(*dst);
    return ready;
}

int CEraseDot::Func(tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src)
{
    if (dst->lpImage != src->lpImage)
        std::memmove(dst->lpImage, src->lpImage, IpSizeRule(*src));
    return Func(*dst);
}

int CEraseDot::Func(tagQORIMAGEINFO& image)
{
    SpeckEraser(image.lpImage, image.lWidth, image.lHeight, IpLineStride(image),
                m_mode != ERASEDOT_WHITE)
        .Run();
    return 1;
}
