// Line kernels of edge emphasis.
#include "QorIp/EdgeKernels.h"

#include <cstring>

namespace Qor {
namespace Ip {

namespace {

// Computes one output line of edge emphasis or smoothing: a sample's weighted difference from its
// neighbours picks a level, which is added to the sample and clamped to a byte. The four-neighbour
// kernel flips the sign of the difference for smoothing, while the 3 x 5 kernel takes its weights
// from tables chosen by position and by the neighbour lines present. No state is kept between
// lines. Responses can be negative, so level0 must point inside its table, not at its start.
template <bool Smooth>
inline int Response(int n, int c, int sum)
{
    return Smooth ? sum - n * c : n * c - sum;
}

// step keeps colour channels apart: with 3, a sample is compared with the same channel of the next
// pixel. out must not be the centre line, whose earlier samples are still read.
template <bool Smooth>
void FourNeighbour(uint8_t* out, const uint8_t* a, const uint8_t* c, const uint8_t* b,
                   long bytes, long step, const int* level0)
{
    // Any sample, with the neighbours that lie inside the image.
    auto border = [&](long i) {
        int sum = 0;
        int n = 0;
        if (a != nullptr) {
            sum += a[i];
            ++n;
        }
        if (b != nullptr) {
            sum += b[i];
            ++n;
        }
        if (i >= step) {
            sum += c[i - step];
            ++n;
        }
        if (i + step < bytes) {
            sum += c[i + step];
            ++n;
        }
        // n shrinks together with sum, so flat areas give 0 at borders too. Three neighbours of 90
        // around 100 give 300 - 270 = 30.
        out[i] = EdgeClampByte(c[i] + level0[Response<Smooth>(n, c[i], sum)]);
    };
    // Without a line above or below, or with no sample that has both side neighbours, the counting
    // form handles the whole line.
    if (a == nullptr || b == nullptr || bytes <= 2 * step) {
        for (long i = 0; i < bytes; ++i)
            border(i);
        return;
    }
    for (long i = 0; i < step; ++i)
        border(i);
    const long end = bytes - step;
    for (long i = step; i < end; ++i) {
        const int sum = a[i] + b[i] + c[i - step] + c[i + step];
        out[i] = EdgeClampByte(c[i] + level0[Response<Smooth>(4, c[i], sum)]);
    }
    for (long i = end; i < bytes; ++i)
        border(i);
}

// Weights of the 3 x 5 rule at columns x - 2 .. x + 2: the own line and
// each neighbour line, for the first, second, inner, second-last and last
// pixel of a line.
struct Weights5 {
    int own[5];
    int row[5];
};
// Own weights and twice the row weights add up to 0 in each entry, so a flat area gives response
// 0; the inner entry has 14 against 2 * -7. Changed weights must keep this balance.
constexpr Weights5 kBothRows[5] = {
    {{0, 0, 8, 1, -1}, {0, 0, -1, -1, -2}},
    {{0, 1, 9, 1, -1}, {0, -1, -1, -1, -2}},
    {{-1, 2, 12, 2, -1}, {-2, -1, -1, -1, -2}},
    {{-1, 1, 9, 1, 0}, {-2, -1, -1, -1, 0}},
    {{-1, 1, 8, 0, 0}, {-2, -1, -1, 0, 0}},
};
// The same balance with a single neighbour line: the inner own weights add up to 7 and the row to
// -7.
constexpr Weights5 kOneRow[5] = {
    {{0, 0, 4, 1, -1}, {0, 0, -1, -1, -2}},
    {{0, 1, 4, 1, -1}, {0, -1, -1, -1, -2}},
    {{-1, 1, 7, 1, -1}, {-2, -1, -1, -1, -2}},
    {{-1, 1, 4, 1, 0}, {-2, -1, -1, -1, 0}},
    {{-1, 1, 4, 0, 0}, {-2, -1, -1, 0, 0}},
};
constexpr int kInner = 2;

int Weighted(const Weights5& w, const uint8_t* a, const uint8_t* c, const uint8_t* b, long x)
{
    int k = 0;
    for (int j = 0; j < 5; ++j) {
        // Besides saving work, this skip keeps reads inside the line: at x = 0 the first two
        // columns have no weight, so c[-2] and c[-1] are never touched.
        if (w.own[j] == 0 && w.row[j] == 0)
            continue;
        const long xx = x + j - 2;
        k += w.own[j] * c[xx];
        if (a != nullptr)
            k += w.row[j] * a[xx];
        if (b != nullptr)
            k += w.row[j] * b[xx];
    }
    return k;
}

} // namespace

void EdgeFourNeighbourLine(uint8_t* out, const uint8_t* above, const uint8_t* centre,
                           const uint8_t* below, long bytes, long step, const int* level0,
                           bool smooth)
{
    if (smooth)
        FourNeighbour<true>(out, above, centre, below, bytes, step, level0);
    else
        FourNeighbour<false>(out, above, centre, below, bytes, step, level0);
}

void EdgeThreeByFiveLine(uint8_t* out, const uint8_t* above, const uint8_t* centre,
                         const uint8_t* below, long width, const int* level0)
{
    // Four pixels are the least at which the two left and two right positions are distinct; at
    // width 3, position 1 would read past the end.
    if (width < 4 || (above == nullptr && below == nullptr)) {
        if (out != centre)
            std::memcpy(out, centre, static_cast<std::size_t>(width));
        return;
    }
    const Weights5* w = (above != nullptr && below != nullptr) ? kBothRows : kOneRow;
    auto at = [&](long x, int pos) {
        const int k = Weighted(w[pos], above, centre, below, x);
        out[x] = EdgeClampByte(centre[x] + level0[k]);
    };
    at(0, 0);
    at(1, 1);
    if (above != nullptr && below != nullptr) {
        const uint8_t* a = above;
        const uint8_t* b = below;
        const uint8_t* c = centre;
        for (long x = 2; x < width - 2; ++x) {
            // The inner entry of kBothRows written out, so both must change together. A pixel of
            // 110 among 100s gives 1520 for its own line and 1400 for the others, a response of
            // 120.
            const int own = 12 * c[x] + 2 * (c[x - 1] + c[x + 1]) - c[x - 2] - c[x + 2];
            const int rows = 2 * (a[x - 2] + a[x + 2] + b[x - 2] + b[x + 2]) + a[x - 1] +
                             a[x] + a[x + 1] + b[x - 1] + b[x] + b[x + 1];
            out[x] = EdgeClampByte(c[x] + level0[own - rows]);
        }
    } else {
        for (long x = 2; x < width - 2; ++x)
            at(x, kInner);
    }
    at(width - 2, 3);
    at(width - 1, 4);
}

} // namespace Ip
} // namespace Qor
