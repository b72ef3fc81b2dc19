// Slant and corners from two frame edge profiles.
#include "QorIp/frame/FrameSlant.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>

#include "QorIp/detect/EdgeProfile.h"
#include "QorIp/detect/SizeDetectMath.h"

using Qor::tagPOINT;
using Qor::Ip::Clamp32;

namespace FrameSlant {

namespace {

// Only this exact value means "no edge seen". Several tests below use e >= 0 instead, so another
// negative value counts as valid in some places and not in others.
constexpr int32_t kNone = -1;
constexpr double kPi = 3.1415; // as the angles were always measured
constexpr int kMaxDepth = 6;
constexpr double kPartyDeg = 0.5;
constexpr double kOtherDirDeg = 2.0;
constexpr double kMajorityDeg = 1.0;
constexpr double kMaxConfidence = 0.6;
constexpr long kSecondSideBonus = 110; // percent
constexpr long kMaxDigits = 5;
constexpr double kRidgeDeg = 2.0;
constexpr long kRidgeTenths = 600; // 60 mm
constexpr long kHalfMmHundredths = 50;
constexpr long kFiveMmTenths = 50;
constexpr long kTenthsPerInch = 254;

// The angle comes from the ratio y / x alone, so (-1, -1) gives the same result as (1, 1) and the
// sign follows the slope.
double Degree(long x, long y)
{
    // Dividing by zero is avoided with the limit that atan reaches for a steep vector. Scaled by
    // the shorter kPi that is about 90.003, in line with its neighbours; the zero vector gets 0.
    if (x == 0)
        return y == 0 ? 0.0 : std::copysign(90.0 * (3.14159265358979323846 / kPi), static_cast<double>(y));
    return std::atan(static_cast<double>(y) / static_cast<double>(x)) * 180.0 / kPi;
}

bool Kept(const tagVECTOR_INFO& v) { return v.confidence >= 0; }

// The zero length matters as well as the confidence: a discarded slot adds nothing when lengths
// are compared.
tagVECTOR_INFO Discarded()
{
    tagVECTOR_INFO v{};
    v.confidence = -1;
    return v;
}

// Clamps to the 32-bit range before the cast, since converting an out-of-range double to an
// integer is undefined.
long Trunc(double v) { return static_cast<long>(std::clamp(v, -2147483648.0, 2147483647.0)); }

} // namespace

// ---- indices ----

void get_4index(const Profile& v, long idx[4])
{
    // The defaults set here stand when no value qualifies. Example: {-1, 5, 3, 3, 7, -1} gives 1,
    // 2, 3, 4, so [0]..[1] is the stretch down to the minimum and [2]..[3] the stretch after it.
    const long n = static_cast<long>(v.size());
    idx[0] = 0;
    idx[1] = n - 1;
    idx[2] = 0;
    idx[3] = n - 1;
    long first = -1, last = -1, lo = -1;
    for (long i = 0; i < n; ++i) {
        const int32_t e = v[static_cast<std::size_t>(i)];
        if (e != kNone) {
            if (first < 0)
                first = i;
            last = i;
        }
        // The strict comparison keeps the first of several equal minima; the loop further down
        // then finds the last one.
        if (e >= 0 && (lo < 0 || e < v[static_cast<std::size_t>(lo)]))
            lo = i;
    }
    if (first >= 0) {
        idx[0] = first;
        idx[3] = last;
    }
    if (lo >= 0) {
        idx[1] = lo;
        long hi = lo;
        for (long i = lo; i < n; ++i)
            if (v[static_cast<std::size_t>(i)] == v[static_cast<std::size_t>(lo)])
                hi = i;
        idx[2] = hi;
    }
}

// ---- outline ----

Profile revise_outline_data(const Profile& v, long base)
{
    Profile out(v);
    for (int32_t& e : out)
        if (e < 0)
            e = static_cast<int32_t>(base);
    return out;
}

long get_left_index(const Profile& v)
{
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] >= 0)
            return static_cast<long>(i);
    return 0;
}

long get_right_index(const Profile& v)
{
    for (std::size_t i = v.size(); i-- > 0;)
        if (v[i] >= 0)
            return static_cast<long>(i);
    return static_cast<long>(v.size()) - 1;
}

long GetContactPoint(const Profile& v, long a, long b)
{
    // A single position has no chord, and the slope below would divide by zero.
    if (a == b)
        return a;
    const double slope = (static_cast<double>(v[static_cast<std::size_t>(b)]) - v[static_cast<std::size_t>(a)]) /
                         static_cast<double>(b - a);
    long best = a;
    // Every point is compared by where a line through it with the chord's slope meets position 0.
    // With values 10, 5, 7, 4 from a = 0 to b = 3 the slope is -2 and the offsets are 10, 7, 11,
    // 10, so position 1 is returned.
    double low = v[static_cast<std::size_t>(a)] - static_cast<double>(a) * slope;
    for (long i = a; i <= b; ++i) {
        const int32_t e = v[static_cast<std::size_t>(i)];
        if (e < 0)
            continue;
        const double off = e - static_cast<double>(i) * slope;
        if (off < low) {
            low = off;
            best = i;
        }
    }
    return best;
}

void EnumContactPoint(const Profile& v, long a, long b, int depth, Outline& out)
{
    // The depth starts at 1, so the recursion ends after six levels even on a profile that keeps
    // yielding new contact points.
    if (a == b || depth > kMaxDepth)
        return;
    const long c = GetContactPoint(v, a, b);
    // Getting an end back means nothing lies below the chord, so this stretch is already straight.
    // Recursing on it would only repeat the same search.
    if (c == a || c == b)
        return;
    // Left half, contact point, right half: this order keeps the outline ascending, which gives
    // the vectors built from it a positive position step.
    EnumContactPoint(v, a, c, depth + 1, out);
    out.append(c);
    EnumContactPoint(v, c, b, depth + 1, out);
}

void get_outline(const Profile& v, long start, long end, Outline& out)
{
    out.append(start);
    EnumContactPoint(v, start, end, 1, out);
    out.append(end);
}

void get_outline_data(const Profile& v, long base, Outline& out)
{
    if (v.empty())
        return;
    // The range is taken from the untouched profile. After the replacement a gap at either end
    // would read as base and could pass for a valid position.
    get_outline(revise_outline_data(v, base), get_left_index(v), get_right_index(v), out);
}

// ---- vectors ----

void get_vector_data(const Profile& data, const Outline& outline, long yres, VectorList& out)
{
    const long n = static_cast<long>(data.size());
    // Without a chord a unit vector stands in, so the list is not empty. Its confidence of 0 keeps
    // it for now; remove_lower_confidence drops it when the minimum length is above 1.
    if (outline.count() < 2) {
        tagVECTOR_INFO one{};
        one.vec = tagPOINT{1, 0};
        one.length = 1;
        out.append(one);
        return;
    }
    // Half a millimetre of lines; formed in 32 bits for any resolution.
    const int32_t tol = static_cast<int32_t>(kHalfMmHundredths * static_cast<int32_t>(yres) / (kTenthsPerInch * 10));
    // Two neighbouring outline positions make one vector, so count positions give at most count -
    // 1 vectors.
    const long* p = outline.begin();
    for (long k = 0; k + 1 < outline.count(); ++k) {
        const long f = p[k], t = p[k + 1];
        if (f < 0 || t < 0 || f >= n || t >= n)
            continue;
        const double vf = data[static_cast<std::size_t>(f)], vt = data[static_cast<std::size_t>(t)];
        tagVECTOR_INFO info{};
        // The vector's x is the step in position and its y the change in profile value, the
        // reverse of the point convention. get_slant_from_candidates swaps them back at the end.
        info.vec = tagPOINT{Clamp32(static_cast<int64_t>(t) - f), Clamp32(static_cast<int64_t>(vt - vf))};
        info.length = std::hypot(static_cast<double>(info.vec.x), static_cast<double>(info.vec.y));
        double area = 0;
        for (long i = std::min(f, t); i <= std::max(f, t); ++i) {
            // The chord is interpolated at each position. Only what rises above it by more than
            // tol adds to the area, so small roughness costs a straight edge nothing; at yres 300
            // tol is 5.
            const double chord = t == f ? vf : vf + (vt - vf) * static_cast<double>(i - f) / static_cast<double>(t - f);
            area += std::max(0.0, data[static_cast<std::size_t>(i)] - chord - tol);
        }
        info.area = area;
        // A lower confidence is the better one: it is the excess area per unit of length, 0 for an
        // edge that stays within the tolerance. A vector of no length is discarded instead of
        // divided by.
        info.confidence = info.length == 0 ? -1 : area / info.length;
        out.append(info);
    }
}

void revise_vector_left(VectorList& list)
{
    // Two adjacent sides of a rectangle are perpendicular and slope in opposite ways. Turning the
    // falling one by 90 degrees makes them agree: (2, -100) becomes (100, 2), the same as its
    // neighbour (100, 2), so both can support one direction.
    for (tagVECTOR_INFO& v : list) {
        long x = v.vec.x, y = v.vec.y;
        if ((x < 0 && y > 0) || (x > 0 && y < 0)) {
            const long ax = std::labs(x), ay = std::labs(y);
            x = ay;
            y = ax;
        } else if (x == 0) {
            x = y;
            y = 0;
        }
        v.vec = tagPOINT{static_cast<int32_t>(x), static_cast<int32_t>(y)};
        v.degree = Degree(x, y);
    }
}

void revise_vector_right(VectorList& list)
{
    // This profile is held as base - value, so its slopes are mirrored and the cases are reversed
    // against revise_vector_left. A falling (100, -2) becomes (100, 2), and a rising (2, 100) is
    // swapped to (100, 2) too.
    for (tagVECTOR_INFO& v : list) {
        long x = v.vec.x, y = v.vec.y;
        if ((x < 0 && y > 0) || (x > 0 && y < 0)) {
            x = std::labs(x);
            y = std::labs(y);
        } else if (x != 0 && y != 0) {
            std::swap(x, y);
        }
        v.vec = tagPOINT{static_cast<int32_t>(x), static_cast<int32_t>(y)};
        v.degree = Degree(x, y);
    }
}

void remove_lower_confidence(VectorList& list, long minLength)
{
    // Entries are only marked and stay in the list, so later loops have to test Kept.
    for (tagVECTOR_INFO& v : list)
        if (v.length < static_cast<double>(minLength) || v.confidence > kMaxConfidence)
            v.confidence = -1;
}

bool IsNear(double a, double b, double tolerance)
{
    // Folding at 45 makes a direction and its swapped form equal: 89.8 folds to 0.2 and is near
    // 0.1 for a tolerance of 0.5. It also means 30 and 60 degrees are treated as the same.
    if (a > 45)
        a = 90 - a;
    if (b > 45)
        b = 90 - b;
    return std::fabs(a - b) < tolerance;
}

double get_party(const VectorList& list, const tagVECTOR_INFO& p)
{
    double sum = 0;
    // A kept p that is itself in the list counts towards its own sum.
    for (const tagVECTOR_INFO& v : list)
        if (Kept(v) && IsNear(v.degree, p.degree, kPartyDeg))
            sum += v.length;
    return sum;
}

tagPOINT add_same_dir_vec(tagPOINT sum, tagPOINT v)
{
    // Swapping v onto the axis the sum leans to stops two parts of one direction from cancelling
    // it: (100, 2) plus (1, 50) gives (150, 3), not (101, 52). The first vector meets a sum of (0,
    // 0), is added as it stands and so sets the axis.
    const bool turn = (sum.x > sum.y && v.y > v.x) || (sum.y > sum.x && v.x > v.y);
    const int64_t x = turn ? v.y : v.x, y = turn ? v.x : v.y;
    return tagPOINT{Clamp32(sum.x + x), Clamp32(sum.y + y)};
}

void get_party(const VectorList& list, const tagVECTOR_INFO& p, tagVECTOR_INFO& out)
{
    // The result is cleared before p is read, so out must not be the same object as p.
    out = tagVECTOR_INFO{};
    for (const tagVECTOR_INFO& v : list) {
        if (!Kept(v) || !IsNear(v.degree, p.degree, kPartyDeg))
            continue;
        out.length += v.length;
        // Confidences are summed, not averaged, so a group of many vectors ends with a higher,
        // that is worse, value than one of its members. The area stays 0.
        out.confidence += v.confidence;
        out.vec = add_same_dir_vec(out.vec, v.vec);
    }
    out.degree = Degree(out.vec.x, out.vec.y);
}

bool CJudge::operator()(const tagVECTOR_INFO* a, const tagVECTOR_INFO* b) const
{
    // Two discarded entries compare as equal, which the sort needs for a consistent order. Each
    // comparison of kept entries walks the list twice, so the list must not change while it is
    // being sorted.
    if (!Kept(*a))
        return false;
    return !Kept(*b) || get_party(m_list, *b) < get_party(m_list, *a);
}

void get_candidate(const VectorList& list, tagVECTOR_INFO slots[2])
{
    slots[0] = slots[1] = Discarded();
    std::vector<const tagVECTOR_INFO*> order;
    for (const tagVECTOR_INFO& v : list)
        order.push_back(&v);
    if (order.empty())
        return;
    // Being stable, the sort leaves groups of equal length in profile order, so the result does
    // not depend on the sort's internals.
    std::stable_sort(order.begin(), order.end(), CJudge(list));
    const tagVECTOR_INFO& top = *order.front();
    if (!Kept(top))
        return;
    get_party(list, top, slots[0]);
    for (std::size_t k = 1; k < order.size(); ++k) {
        // Discarded entries sort last, so the first one met ends the search.
        if (!Kept(*order[k]))
            break;
        // The second direction must lie at least 2 degrees from the first. Groups reach only half
        // a degree from their centre, so no vector is counted in both slots.
        if (!IsNear(order[k]->degree, top.degree, kOtherDirDeg)) {
            get_party(list, *order[k], slots[1]);
            break;
        }
    }
}

void disable(tagVECTOR_INFO& v)
{
    v.confidence = -1;
    v.length = 0;
}

void majority(tagVECTOR_INFO slots[4])
{
    // The lengths are copied first so that each bonus is the slot's original length. A slot of 300
    // near one of 200 on the other side becomes 600 and the other 400, whatever the loop order.
    double len[4];
    for (int i = 0; i < 4; ++i)
        len[i] = slots[i].length;
    for (int i = 0; i < 4; ++i) {
        if (!Kept(slots[i]))
            continue;
        const int from = i < 2 ? 2 : 0;
        for (int j = from; j < from + 2; ++j)
            if (Kept(slots[j]) && IsNear(slots[i].degree, slots[j].degree, kMajorityDeg))
                slots[i].length += len[i];
    }
}

const tagVECTOR_INFO& max_vec_info(const tagVECTOR_INFO& a, const tagVECTOR_INFO& b)
{
    if (Kept(a) != Kept(b))
        return Kept(a) ? a : b;
    return a.length > b.length ? a : b;
}

void reduction(long& x, long& y)
{
    // With a zero component there is nothing to reduce and the signs stay. Otherwise both become
    // positive: (300, -12) turns into (25, 1).
    if (x == 0 || y == 0)
        return;
    x = std::labs(x);
    y = std::labs(y);
    const long g = std::gcd(x, y);
    x /= g;
    y /= g;
}

void revise_vec_value(long& x, long& y)
{
    auto digits = [](long v) {
        long d = 1;
        for (v = std::labs(v); v >= 10; v /= 10)
            ++d;
        return d;
    };
    // Both are divided by the same power of ten to keep their ratio roughly. The smaller one can
    // drop to 0, as (1234567, 31) becomes (12345, 0), which the caller then treats as no slant.
    const long excess = std::max(digits(x), digits(y)) - kMaxDigits;
    for (long k = 0; k < excess; ++k) {
        x /= 10;
        y /= 10;
    }
}

void get_slant_from_candidates(tagVECTOR_INFO slots[4], tagPOINT& slant)
{
    // Expects a to be kept. The second slot wins only with a strictly lower confidence, so the
    // longer group is preferred on a tie.
    auto better = [](const tagVECTOR_INFO& a, const tagVECTOR_INFO& b) -> const tagVECTOR_INFO& {
        return Kept(b) && b.confidence < a.confidence ? b : a;
    };
    auto same = [](const tagVECTOR_INFO& a, const tagVECTOR_INFO& b) {
        return a.vec.x == b.vec.x && a.vec.y == b.vec.y && a.area == b.area && a.length == b.length &&
               a.degree == b.degree && a.confidence == b.confidence;
    };
    const tagVECTOR_INFO* pick = nullptr;
    // With candidates on one side only, straightness decides. With both sides present, the lengths
    // decide after each side has supported the other.
    if (Kept(slots[0]) && !Kept(slots[2])) {
        pick = &better(slots[0], slots[1]);
    } else if (!Kept(slots[0]) && Kept(slots[2])) {
        pick = &better(slots[2], slots[3]);
    } else if (Kept(slots[0]) && Kept(slots[2])) {
        // A slot equal to its partner is dropped before majority, where it would lengthen the
        // other side's slots a second time.
        if (same(slots[1], slots[0]))
            disable(slots[1]);
        if (same(slots[3], slots[2]))
            disable(slots[3]);
        majority(slots);
        const tagVECTOR_INFO& first = max_vec_info(slots[0], slots[1]);
        const tagVECTOR_INFO& second = max_vec_info(slots[2], slots[3]);
        // The first side must be more than 10 percent longer to win: against a second length of
        // 200, 220 still loses and 221 wins.
        pick = first.length > second.length * kSecondSideBonus / 100 ? &first : &second;
    }
    // Nothing was kept on either side, so the slant stays as the caller set it.
    if (pick == nullptr)
        return;
    long x = pick->vec.x, y = pick->vec.y;
    reduction(x, y);
    revise_vec_value(x, y);
    // Swapped back to x = value, y = position, so the vector (50, 1) becomes the slant (1, 50).
    // The result (1, 0) stands for no slant, which later steps recognise by the zero component.
    slant = x != 0 && y != 0 ? tagPOINT{static_cast<int32_t>(y), static_cast<int32_t>(x)} : tagPOINT{1, 0};
}

void calc_slant(VectorList& first, VectorList& second, tagPOINT& slant)
{
    tagVECTOR_INFO slots[4];
    get_candidate(first, slots);
    get_candidate(second, slots + 2);
    get_slant_from_candidates(slots, slant);
}

void get_slant_core(const Profile& first, const Profile& second, long base, long xres, long yres, tagPOINT& slant)
{
    Outline o1(static_cast<long>(first.size()) / 2 + 1), o2(static_cast<long>(second.size()) / 2 + 1);
    get_outline_data(first, base, o1);
    get_outline_data(second, base, o2);
    VectorList l1(std::max(1L, o1.count())), l2(std::max(1L, o2.count()));
    get_vector_data(revise_outline_data(first, base), o1, yres, l1);
    get_vector_data(revise_outline_data(second, base), o2, yres, l2);
    // Both sides must be brought to a common direction before calc_slant, which compares degrees
    // across the two lists.
    revise_vector_left(l1);
    revise_vector_right(l2);
    const int64_t fx = static_cast<int64_t>(xres) * kFiveMmTenths / kTenthsPerInch;
    const int64_t fy = static_cast<int64_t>(yres) * kFiveMmTenths / kTenthsPerInch;
    // The minimum length is the diagonal of a 5 mm square in pixels: at 300 by 300 each side is 59
    // and the diagonal 83.
    const long d = static_cast<long>(std::sqrt(static_cast<double>(fx * fx + fy * fy)));
    remove_lower_confidence(l1, d);
    remove_lower_confidence(l2, d);
    calc_slant(l1, l2, slant);
}

// ---- final check ----

bool get_rside(const Profile& v, long& pos, long& value)
{
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] != kNone) {
            pos = static_cast<long>(i);
            value = v[i];
            return true;
        }
    return false;
}

bool get_lside(const Profile& v, long& pos, long& value)
{
    for (std::size_t i = v.size(); i-- > 0;)
        if (v[i] != kNone) {
            pos = static_cast<long>(i);
            value = v[i];
            return true;
        }
    return false;
}

void final_slant_check_for_ridgel(const Profile& first, const Profile& second, long base, long xres, tagPOINT& slant)
{
    // A slant with a zero component is already treated as straight.
    if (slant.x == 0 || slant.y == 0)
        return;
    long i1 = 0, a1 = 0, j1 = 0, b1 = 0, i2 = 0, a2 = 0, j2 = 0, b2 = 0;
    if (!get_rside(first, i1, a1) || !get_lside(first, j1, b1) || !get_rside(second, i2, a2) ||
        !get_lside(second, j2, b2))
        return;
    // The second profile is turned back with base - value, so w is the width between the two edges
    // and s how far their end positions differ. Both are 64-bit to keep the differences from
    // overflowing.
    const int64_t w1 = static_cast<int64_t>(base - a2) - a1, s1 = static_cast<int64_t>(i2) - i1;
    const int64_t w2 = static_cast<int64_t>(base - b2) - b1, s2 = static_cast<int64_t>(j2) - j1;
    const double deg1 = w1 != 0 ? std::atan(static_cast<double>(s1) / std::llabs(w1)) * 180.0 / kPi : 0.0;
    const double deg2 = w2 != 0 ? std::atan(static_cast<double>(s2) / std::llabs(w2)) * 180.0 / kPi : 0.0;
    // At xres 300 the limit is 708 pixels; one end longer than that is enough.
    const int64_t limit = static_cast<int64_t>(xres) * kRidgeTenths / kTenthsPerInch;
    const auto len = [](int64_t w, int64_t s) {
        return static_cast<int64_t>(std::sqrt(static_cast<double>(w) * w + static_cast<double>(s) * s));
    };
    if (deg1 <= kRidgeDeg && deg2 <= kRidgeDeg && (len(w2, s2) > limit || len(w1, s1) > limit))
        slant = tagPOINT{1, 0};
}

// ---- corners ----

tagPOINT get_points_core_helper(int64_t q, int64_t p, long sx, long sy)
{
    // Intersects the line x - e * y = q, which runs along the slant, with its perpendicular x + y
    // / e = p. For slant (1, 2), q = 10 and p = 60, e is 0.5 and the point is (20, 20). Both slant
    // components must be non-zero.
    const double e = static_cast<double>(sx) / static_cast<double>(sy);
    const double y = static_cast<double>(p - q) / (e + 1 / e);
    const double x = static_cast<double>(q) + e * y;
    return tagPOINT{static_cast<int32_t>(Trunc(x)), static_cast<int32_t>(Trunc(y))};
}

void get_points_core(const Profile& first, const Profile& second, const long idx1[4], const long idx2[4], long xres,
                     long yres, tagPOINT slant, tagPOINT* points)
{
    const int64_t sx = slant.x, sy = slant.y;
    // f and l take the smallest and largest q, h and g the smallest and largest p. These extremes
    // are the four lines that bound the document.
    int64_t f = INT64_MAX, g = INT64_MIN, h = INT64_MAX, l = INT64_MIN;
    const auto visit = [&](const Profile& v, long from, long to, bool far) {
        from = std::max(0L, from);
        to = std::min(static_cast<long>(v.size()) - 1, to);
        for (long i = from; i <= to; ++i) {
            const int64_t e = v[static_cast<std::size_t>(i)];
            if (e == kNone)
                continue;
            // Positions are scaled to the horizontal resolution so that angles hold when xres and
            // yres differ. The y of the resulting corners is therefore in xres units too.
            const int64_t yp = static_cast<int64_t>(i) * xres / yres;
            const int64_t q = (sy * e - sx * yp) / sy;
            const int64_t p = (sx * e + sy * yp) / sx;
            if (far) {
                f = std::min(f, q);
                g = std::max(g, p);
            } else {
                h = std::min(h, p);
                l = std::max(l, q);
            }
        }
    };
    visit(first, idx1[2], idx1[3], true);
    visit(second, idx2[2], idx2[3], true);
    visit(second, idx2[0], idx2[1], false);
    visit(first, idx1[0], idx1[1], false);
    // f is set together with g, and h together with l, so these two tests cover all four. When one
    // pair found no valid entry the points are left untouched.
    if (f == INT64_MAX || h == INT64_MAX)
        return;
    points[0] = get_points_core_helper(f, h, sx, sy);
    points[1] = get_points_core_helper(f, g, sx, sy);
    points[2] = get_points_core_helper(l, g, sx, sy);
    points[3] = get_points_core_helper(l, h, sx, sy);
}

void get_rect(const Profile& first, const Profile& second, const long idx1[4], const long idx2[4], tagPOINT* rect)
{
    const auto at = [](const Profile& v, long i) {
        return v.empty() ? 0 : v[static_cast<std::size_t>(std::clamp<long>(i, 0, static_cast<long>(v.size()) - 1))];
    };
    // The second profile has already been turned back by get_points, while idx2 was taken before
    // that. Its smallest stored values are now the largest, hence the maximum on that side.
    const int32_t L = std::min(at(first, idx1[1]), at(first, idx1[2]));
    const int32_t R = std::max(at(second, idx2[1]), at(second, idx2[2]));
    const int32_t T = static_cast<int32_t>(std::min(idx1[0], idx2[0]));
    const int32_t B = static_cast<int32_t>(std::max(idx1[3], idx2[3]));
    rect[0] = tagPOINT{L, B};
    rect[1] = tagPOINT{R, B};
    rect[2] = tagPOINT{R, T};
    rect[3] = tagPOINT{L, T};
}

void get_points(const Profile& first, Profile& second, long base, long xres, long yres, tagPOINT slant,
                const long idx1[4], const long idx2[4], tagPOINT* points, tagPOINT* rect)
{
    // Changes the profile in place, so a second call would undo it. Gaps must stay -1 or the
    // corner search would take them for edges.
    for (int32_t& e : second)
        if (e != kNone)
            e = static_cast<int32_t>(base - e);
    get_rect(first, second, idx1, idx2, rect);
    if (slant.x != 0 && slant.y != 0) {
        get_points_core(first, second, idx1, idx2, xres, yres, slant, points);
        return;
    }
    std::copy(rect, rect + 4, points);
}

// ---- entry ----

void get_slant_fromFrame(short* first, short* second, long n, long base, short xres, short yres, tagPOINT* slant,
                         tagPOINT* points, tagPOINT* rect)
{
    if (first == nullptr || second == nullptr || slant == nullptr || points == nullptr || rect == nullptr)
        return;
    *slant = tagPOINT{1, 0};
    // points and rect must each have room for four entries. They are set before the size checks,
    // so an early return leaves defined values.
    std::fill(points, points + 4, tagPOINT{0, 0});
    std::fill(rect, rect + 4, tagPOINT{0, 0});
    if (n < 1 || xres < 1 || yres < 1)
        return;
    // The work is done on 32-bit copies, which gives base - value more room than a short has.
    Profile a(first, first + n), b(second, second + n);
    const int32_t window = get_median_range(xres);
    revise_median(a.data(), static_cast<int32_t>(n), window);
    revise_median(b.data(), static_cast<int32_t>(n), window);
    long idx1[4], idx2[4];
    // The indices, the slant and the ridge check all read b in its base - value form, so they must
    // come before get_points, which converts it.
    get_4index(a, idx1);
    get_4index(b, idx2);
    get_slant_core(a, b, base, xres, yres, *slant);
    final_slant_check_for_ridgel(a, b, base, xres, *slant);
    get_points(a, b, base, xres, yres, *slant, idx1, idx2, points, rect);
    // The caller's arrays are overwritten: both with the revised profiles, and the second now
    // measured from the same side as the first.
    for (long i = 0; i < n; ++i) {
        first[i] = static_cast<short>(a[static_cast<std::size_t>(i)]);
        second[i] = static_cast<short>(b[static_cast<std::size_t>(i)]);
    }
}

// ---- debugging ----

void dump_data(const short* v, long n, const char* path)
{
    if (v == nullptr || path == nullptr)
        return;
    std::FILE* f = std::fopen(path, "w");
    if (f == nullptr)
        return;
    // With n of 0 or less the file is still created, but empty.
    for (long i = 0; i < n; ++i)
        std::fprintf(f, "%ld, %d\n", i, static_cast<int>(v[i]));
    std::fclose(f);
}

void dump_vector() {}
void dump_degree() {}
void dump_area() {}
void dump_pvvec() {}
void dump_confidence() {}
void dump_length() {}
void dump_xvec() {}
void dump_sort() {}
void dump_sort2() {}
void dump_candidate_left() {}
void dump_candidate_right() {}

} // namespace FrameSlant
