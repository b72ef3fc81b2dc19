// Slant and corners of a document on a white background inside a frame,
// from two edge profiles: one value per position along the document (the
// distance of one edge, and of the opposite edge, from the frame), -1
// where no edge was seen.  Points have x = profile value, y = position.
//
// The convex outline of each profile gives candidate slant vectors; long,
// straight ones are grouped by direction and the strongest direction wins.
// The corners are then fitted to the profiles along that direction.
//
// These helpers keep to a namespace of their own: the outline search here
// has its own depth limit and its own measure, unlike the general edge
// profile helpers.
#pragma once

#include <cstdint>
#include <vector>

#include "QorIp/QorIp.h"

namespace FrameSlant {

// One candidate vector; a negative confidence marks it discarded.
struct tagVECTOR_INFO {
    Qor::tagPOINT vec;
    double area;
    double length;
    double degree;
    double confidence;
};

// A fixed-capacity array: an index at or above the capacity addresses the
// last element; reaching an element raises the count to cover it; append
// adds only while there is room.
template <class T> class CQorArray {
public:
    explicit CQorArray(long capacity) : m_items(static_cast<std::size_t>(capacity > 0 ? capacity : 0)) {}
    long capacity() const { return static_cast<long>(m_items.size()); }
    long count() const { return m_lCount; }
    // Needs a capacity of at least one.
    T& operator[](long i)
    {
        const long k = i < 0 ? 0 : (i >= capacity() ? capacity() - 1 : i);
        if (k + 1 > m_lCount)
            m_lCount = k + 1;
        return m_items[static_cast<std::size_t>(k)];
    }
    bool append(const T& v)
    {
        if (m_lCount >= capacity())
            return false;
        m_items[static_cast<std::size_t>(m_lCount++)] = v;
        return true;
    }
    T* begin() { return m_items.data(); }
    T* end() { return m_items.data() + m_lCount; }
    const T* begin() const { return m_items.data(); }
    const T* end() const { return m_items.data() + m_lCount; }

private:
    std::vector<T> m_items;
    long m_lCount = 0;
};

using Profile = std::vector<int32_t>;
using Outline = CQorArray<long>;
using VectorList = CQorArray<tagVECTOR_INFO>;

// Candidate order: kept entries before discarded ones, larger party first.
class CJudge {
public:
    explicit CJudge(const VectorList& list) : m_list(list) {}
    bool operator()(const tagVECTOR_INFO* a, const tagVECTOR_INFO* b) const;

private:
    const VectorList& m_list;
};

// ---- entry ----

// slant, points and rect of two 16-bit profiles of n entries (the second
// one given as base - value); nothing for a null pointer.
void get_slant_fromFrame(short* first, short* second, long n, long base, short xres, short yres, Qor::tagPOINT* slant,
                         Qor::tagPOINT* points, Qor::tagPOINT* rect);
// [0] first valid position (0 when none), [1] first and [2] last position
// of the smallest value >= 0 (n - 1 and 0 when none), [3] last valid
// position (n - 1 when none).
void get_4index(const Profile& v, long idx[4]);

// ---- outline ----

// Negative values replaced by base.
Profile revise_outline_data(const Profile& v, long base);
// First position with a value >= 0 (0 when none); last one (n - 1 when none).
long get_left_index(const Profile& v);
long get_right_index(const Profile& v);
// The position in [a, b] lying furthest below the chord from a to b; a
// when none lies below it.
long GetContactPoint(const Profile& v, long a, long b);
// Appends the contact points between a and b in position order, at most
// six levels deep.
void EnumContactPoint(const Profile& v, long a, long b, int depth, Outline& out);
void get_outline(const Profile& v, long start, long end, Outline& out);
// The outline of a profile over its valid range, gaps read as base.
void get_outline_data(const Profile& v, long base, Outline& out);

// ---- vectors ----

// The vectors between neighbouring outline positions, with the area the
// profile leaves above each chord (less tolerance) and the confidence
// area / length.
void get_vector_data(const Profile& outlineData, const Outline& outline, long yres, VectorList& out);
void revise_vector_left(VectorList& list);
void revise_vector_right(VectorList& list);
// Discards vectors shorter than minLength or of a confidence above 0.6.
void remove_lower_confidence(VectorList& list, long minLength);
// Degrees above 45 count as 90 minus them.
bool IsNear(double a, double b, double tolerance);
// Summed length of the kept entries near p within half a degree.
double get_party(const VectorList& list, const tagVECTOR_INFO& p);
// Those entries combined: lengths, confidences and vectors summed.
void get_party(const VectorList& list, const tagVECTOR_INFO& p, tagVECTOR_INFO& out);
// sum + v, v turned when the two lean to different axes.
Qor::tagPOINT add_same_dir_vec(Qor::tagPOINT sum, Qor::tagPOINT v);
// The two strongest directions of a side (slots discarded when none).
void get_candidate(const VectorList& list, tagVECTOR_INFO slots[2]);
void disable(tagVECTOR_INFO& v);
// Lengthens each kept slot once per kept slot of the other side near it.
void majority(tagVECTOR_INFO slots[4]);
// The kept one, or the longer (b on a tie).
const tagVECTOR_INFO& max_vec_info(const tagVECTOR_INFO& a, const tagVECTOR_INFO& b);
// (x, y) over their greatest common divisor, both >= 0, when both are
// non-zero.
void reduction(long& x, long& y);
// Both divided by ten until neither has more than five digits.
void revise_vec_value(long& x, long& y);
void get_slant_from_candidates(tagVECTOR_INFO slots[4], Qor::tagPOINT& slant);
void calc_slant(VectorList& first, VectorList& second, Qor::tagPOINT& slant);
void get_slant_core(const Profile& first, const Profile& second, long base, long xres, long yres, Qor::tagPOINT& slant);

// ---- final check and corners ----

// First and last valid (position, value) of a profile.
bool get_rside(const Profile& v, long& pos, long& value);
bool get_lside(const Profile& v, long& pos, long& value);
// Resets the slant when both ends of the document run straight across
// (within 2 degrees) over more than 60 mm: the second profile is still in
// its base - value form here.
void final_slant_check_for_ridgel(const Profile& first, const Profile& second, long base, long xres,
                                  Qor::tagPOINT& slant);
Qor::tagPOINT get_points_core_helper(int64_t q, int64_t p, long sx, long sy);
void get_points_core(const Profile& first, const Profile& second, const long idx1[4], const long idx2[4], long xres,
                     long yres, Qor::tagPOINT slant, Qor::tagPOINT* points);
void get_rect(const Profile& first, const Profile& second, const long idx1[4], const long idx2[4], Qor::tagPOINT* rect);
void get_points(const Profile& first, Profile& second, long base, long xres, long yres, Qor::tagPOINT slant,
                const long idx1[4], const long idx2[4], Qor::tagPOINT* points, Qor::tagPOINT* rect);

// ---- debugging ----

// "position, value" per line into path, replacing it.
void dump_data(const short* v, long n, const char* path);
void dump_vector();
void dump_degree();
void dump_area();
void dump_pvvec();
void dump_confidence();
void dump_length();
void dump_xvec();
void dump_sort();
void dump_sort2();
void dump_candidate_left();
void dump_candidate_right();

} // namespace FrameSlant
