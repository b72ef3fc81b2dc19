// Dot erasing: the speck search and the band-wise frame around it.
#include "QorIp/binary/EraseDot.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "QorIp/core/IpError.h"
#include "QorIp/core/IpLayout.h"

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
constexpr uint32_t kRing =
    (7u << 27) | (1u << 24) | (1u << 20) | (1u << 18) | (1u << 14) | (1u << 12) | (1u << 8) | (7u << 3);
// The inner 3 x 3.
constexpr uint32_t kInner = (7u << 21) | (7u << 15) | (7u << 9);
// The inner columns among five pixels of a line.
constexpr unsigned kInnerColumns = 0x0Eu;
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
        : pixels_(pixels), width_(width), height_(height), stride_(stride), flip_(black ? 0u : kFivePixels),
          black_(black), lastByte_((width - 1) / 8),
          lastMask_(static_cast<unsigned>(0xFF00u >> (width - lastByte_ * 8)) & 0xFFu)
    {}

    void Run()
    {
        if (height_ < kWindow || width_ < kWindow)
            return;
        const long lastX = width_ - kWindow;
        for (long top = 0; top + kWindow <= height_; ++top) {
            for (long x = 0;;) {
                const long step = InnerEmpty(top, x) ? StepsOverEmpty(top, x) : Examine(top, x);
                if (x == lastX)
                    break;
                x = std::min(x + step, lastX);
            }
        }
    }

private:
    unsigned char* Line(long y) const { return pixels_ + static_cast<std::size_t>(y) * stride_; }

    // Ink is what a speck is made of: black, or white in white mode.
    unsigned InkOfInner(long top, long x) const
    {
        unsigned ink = 0;
        for (long r = 1; r < kWindow - 1; ++r)
            ink |= FivePixels(Line(top + r), x) ^ flip_;
        return ink & kInnerColumns;
    }
    bool InnerEmpty(long top, long x) const { return InkOfInner(top, x) == 0; }

    // The columns of byte b with ink on one of the inner lines of the
    // windows at top (none past the width).
    unsigned InkColumns(long top, long b) const
    {
        const unsigned char a = Line(top + 1)[b], c = Line(top + 2)[b], d = Line(top + 3)[b];
        unsigned ink = black_ ? (a | c | d) : (~(a & c & d) & 0xFFu);
        return b == lastByte_ ? ink & lastMask_ : ink;
    }

    // The first column from `from` on with ink on an inner line; width_ when
    // there is none.
    long NextInk(long top, long from) const
    {
        long b = from >> 3;
        unsigned ink = b <= lastByte_ ? InkColumns(top, b) & (0xFFu >> (from & 7)) : 0;
        while (ink == 0) {
            if (++b > lastByte_)
                return width_;
            ink = InkColumns(top, b);
        }
        long column = b * 8;
        for (unsigned bit = 0x80u; (ink & bit) == 0; bit >>= 1)
            ++column;
        return column;
    }

    // At x the inner block is empty: the window steps on by threes, and every
    // position before the one whose inner block reaches the next ink column
    // is empty too, so the steps over them are taken at once.
    long StepsOverEmpty(long top, long x) const
    {
        const long ink = NextInk(top, x + kWindow - 1);
        const long innerReach = kWindow - 2; // from a position to its last inner column
        const long steps = (ink - innerReach - x + kStepEmpty - 1) / kStepEmpty;
        return std::max(steps, 1L) * kStepEmpty;
    }

    uint32_t Window(long top, long x) const
    {
        uint32_t w = 0;
        for (long r = 0; r < kWindow; ++r)
            w |= static_cast<uint32_t>(FivePixels(Line(top + r), x) ^ flip_) << (kTopRowLow - kRowBits * r);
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
                joined | (((joined << 1) | (joined >> 1) | (joined << kRowBits) | (joined >> kRowBits)) & inner);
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
    long lastByte_;
    unsigned lastMask_; // the pixels of the last byte
};

} // namespace

CEraseDot::~CEraseDot() = default;

long CEraseDot::ReadyOf(long held, long incoming, bool finish)
{
    const long lines = held + incoming;
    return finish ? lines : std::max(lines - kHeldLines, 0L);
}

long CEraseDot::Ready(long incoming, bool finish) const { return ReadyOf(m_keeping.Lines(), incoming, finish); }

long CEraseDot::Start(tagQORIMAGEINFO* dst, const tagQORIMAGEINFO* src) { return Cont(dst, src); }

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
    SpeckEraser(image.lpImage, image.lWidth, image.lHeight, IpLineStride(image), m_mode != ERASEDOT_WHITE).Run();
    return 1;
}
