// Slant and corners from two frame edge profiles (detector type 10): the
// helpers by hand (frame_points_golden.py beside this test for the
// corners), the record through the entry, refused input, and profiles of
// generated turned rectangles.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "QorIp/detect/DetectSlantAndSizeFromFrame.h"
#include "QorIp/frame/FrameSlant.h"

// Named: the test files of this folder build as one unit.
namespace frame_slant_test {

using namespace FrameSlant;
using Qor::tagPOINT;

// Tests how two edge profiles, one x value per line with -1 for no edge, become a slant vector and
// four corners. The helpers run first with numbers worked by hand: outline points, vectors between
// them, grouping by direction, the choice between both sides, the ridge check and the corners. The
// same path is then taken through DetectSlantAndSizeEx, with Frame holding the record and
// profiles, and last with rectangles turned by known angles. Vectors with a negative confidence
// count as discarded throughout. Those made here lie along x whatever their degree, so a sum shows
// which ones were added.
tagVECTOR_INFO Vec(double degree, double length, double confidence = 0.1)
{
    tagVECTOR_INFO v{};
    v.degree = degree;
    v.length = length;
    v.confidence = confidence;
    v.vec = tagPOINT{static_cast<int32_t>(length), 0};
    return v;
}

TEST(FrameSlantHelpers, ArrayAtAndAboveCapacity)
{
    CQorArray<long> a(3);
    EXPECT_TRUE(a.append(7));
    EXPECT_EQ(a.count(), 1);
    // Writing by index moves the count up to cover that index, so this one write fills the array
    // and the next append is refused.
    a[2] = 9;
    EXPECT_EQ(a.count(), 3) << "reaching element 2 covers it";
    EXPECT_FALSE(a.append(5)) << "full";
    a[10] = 4;
    EXPECT_EQ(a[2], 4) << "an index above the capacity is the last element";
    EXPECT_EQ(a.count(), 3);
}

TEST(FrameSlantHelpers, NearnessFoldsAt45Degrees)
{
    // Angles above 45 are taken as 90 minus the angle before comparing, because the two directions
    // of a rectangle's sides describe the same slant. So 47 becomes 43, a full degree from 44, and
    // the pair is not near.
    struct Case {
        double a, b, tol;
        bool near;
    } cases[] = {
        {44.8, 45.3, 0.5, true},                            // 45.3 counts as 44.7
        {10.0, 80.0, 0.5, true},                            // 80 counts as 10
        {44.0, 47.0, 0.5, false}, {10.0, 10.5, 0.5, false}, // the difference must be below the tolerance
        {10.0, 10.4, 0.5, true},  {3.0, 4.9, 2.0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNear(c.a, c.b, c.tol), c.near) << c.a << " " << c.b;
}

TEST(FrameSlantHelpers, PartyGroupsWithinHalfADegree)
{
    VectorList list(4);
    list.append(Vec(10.0, 100));
    list.append(Vec(10.4, 50));
    list.append(Vec(10.6, 30));
    list.append(Vec(10.2, 80, -1)); // discarded
    // The group is 100 + 50: 10.6 is too far from 10.0, and the vector at 10.2 is near enough but
    // discarded.
    EXPECT_DOUBLE_EQ(get_party(list, list.begin()[0]), 150);
    // Groups depend on the vector they start from. From 10.6 the vector at 10.4 is within reach
    // but 10.0 is not, which gives 30 + 50; the vector at 10.4 belongs to both groups.
    EXPECT_DOUBLE_EQ(get_party(list, list.begin()[2]), 80);
    tagVECTOR_INFO sum{};
    // This form adds up the whole vector, confidence included, instead of returning the length
    // alone.
    get_party(list, list.begin()[0], sum);
    EXPECT_DOUBLE_EQ(sum.length, 150);
    EXPECT_DOUBLE_EQ(sum.confidence, 0.2);
    EXPECT_EQ(sum.vec.x, 150);

    // A vector leaning to the other axis is turned before it is added.
    const tagPOINT s = add_same_dir_vec(tagPOINT{10, 2}, tagPOINT{1, 9});
    EXPECT_EQ(s.x, 19);
    EXPECT_EQ(s.y, 3);
}

TEST(FrameSlantHelpers, ReductionThenFiveDigits)
{
    long x = 246914, y = 15780;
    // Dividing by the common factor 2 keeps the direction exactly.
    reduction(x, y);
    EXPECT_EQ(x, 123457);
    EXPECT_EQ(y, 7890);
    // Both parts lose their last digit together, 123457 to 12345 and 7890 to 789, so the direction
    // changes very little while later products stay smaller.
    revise_vec_value(x, y);
    EXPECT_EQ(x, 12345);
    EXPECT_EQ(y, 789);
    long a = -6, b = 4;
    // The result is formed from the magnitudes: the sign of -6 is gone.
    reduction(a, b);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 2);
    long c = 5, d = 0;
    reduction(c, d);
    EXPECT_EQ(c, 5) << "a zero component leaves both alone";
}

TEST(FrameSlantHelpers, CandidatesAndTheChoice)
{
    // First side: the strongest direction and a second one more than 2
    // degrees away; the second side agrees with the first side's second.
    VectorList left(3), right(1);
    // Alone, neither 200 nor 100 beats the 250 at 1.0 degree; only grouped to 300 does this
    // direction take the first slot.
    left.append(Vec(5.0, 200));
    left.append(Vec(5.3, 100));
    left.append(Vec(1.0, 250));
    right.append(Vec(1.2, 250));
    // Two slots for each side, the stronger direction first; the calls below fill one pair each.
    tagVECTOR_INFO slots[4];
    get_candidate(left, slots);
    get_candidate(right, slots + 2);
    EXPECT_DOUBLE_EQ(slots[0].length, 300) << "5.0 and 5.3 grouped";
    EXPECT_DOUBLE_EQ(slots[1].length, 250);
    EXPECT_DOUBLE_EQ(slots[2].length, 250);
    EXPECT_LT(slots[3].confidence, 0) << "no second direction";
    // majority: slot 1 and slot 2 are within a degree: each doubles; the
    // first side's best is 500, the second's 500 x 1.1: the second wins.
    tagPOINT slant{1, 0};
    // The slant starts as (1, 0) and must still be that afterwards, so a winner of (250, 0)
    // written through as it is would fail the check.
    get_slant_from_candidates(slots, slant);
    EXPECT_EQ(slant.x, 1) << "(250, 0) has no slant";
    EXPECT_EQ(slant.y, 0);
}

TEST(FrameSlantHelpers, OutlineOfOneValidPositionAndOfOneEntry)
{
    // A single line with an edge is both start and end of the outline, so index 2 is stored twice.
    const Profile one = {-1, -1, 40, -1, -1};
    Outline o(static_cast<long>(one.size()) / 2 + 1);
    get_outline_data(one, 40, o);
    ASSERT_EQ(o.count(), 2);
    EXPECT_EQ(o.begin()[0], 2);
    EXPECT_EQ(o.begin()[1], 2);
    VectorList v(o.count());
    get_vector_data(revise_outline_data(one, 40), o, 200, v);
    ASSERT_EQ(v.count(), 1);
    EXPECT_DOUBLE_EQ(v.begin()[0].length, 0);
    // From a point to itself there is no direction, so the vector is marked as discarded right
    // away.
    EXPECT_LT(v.begin()[0].confidence, 0);

    const Profile single = {17};
    Outline o1(1);
    get_outline_data(single, 17, o1);
    EXPECT_EQ(o1.count(), 1);
    VectorList v1(1);
    get_vector_data(single, o1, 200, v1);
    ASSERT_EQ(v1.count(), 1);
    // With only one outline point there is no pair to connect, and the vector falls back to (1,
    // 0), no slant.
    EXPECT_EQ(v1.begin()[0].vec.x, 1);
    EXPECT_EQ(v1.begin()[0].vec.y, 0);
    EXPECT_DOUBLE_EQ(v1.begin()[0].length, 1);
    remove_lower_confidence(v1, 55);
    EXPECT_LT(v1.begin()[0].confidence, 0) << "shorter than 5 mm";
}

TEST(FrameSlantHelpers, AreaAboveTheChordLessHalfAMillimetre)
{
    // Chord from (0, 10) to (4, 10); at 254 dpi the tolerance is 5.
    const Profile v = {10, 18, 12, 20, 10};
    Outline o(3);
    o.append(0);
    o.append(4);
    VectorList list(1);
    get_vector_data(v, o, 254, list);
    ASSERT_EQ(list.count(), 1);
    // The heights above the chord are 8, 2 and 10. Each is lowered by the tolerance of 5 and stops
    // at zero, which leaves 3, 0 and 5.
    EXPECT_DOUBLE_EQ(list.begin()[0].area, 3 + 0 + 5);
    // The area divided by the chord's length of 4, so the value grows as the edge strays further
    // from a straight line.
    EXPECT_DOUBLE_EQ(list.begin()[0].confidence, 8.0 / 4);
    // At 32767 dpi the tolerance (645 lines) is formed without overflow.
    VectorList fine(1);
    get_vector_data(v, o, 32767, fine);
    // The profile rises at most 10 above the chord, far below a tolerance of 645, so nothing is
    // left.
    EXPECT_DOUBLE_EQ(fine.begin()[0].area, 0);
}

TEST(FrameSlantHelpers, RidgeCheckByHand)
{
    // 100 dpi: 60 mm is 236 columns.  The first profile holds left edges,
    // the second right edges as base - x (base 1000).
    struct Case {
        const char* what;
        // Lines before the start hold -1. The distance between the two starts, taken over the
        // width, gives the tilt of the upper edge: atan(50 / 490) is 5.8 degrees.
        long firstStart, secondStart;
        int32_t left, right;
        // True where the found slant is to be put back to (1, 0). That takes a width above 60 mm
        // and starts that differ by less than 2 degrees.
        bool reset;
    } cases[] = {
        {"straight and wide", 0, 0, 10, 500, true},
        {"straight and narrow (200 columns)", 0, 0, 10, 210, false},
        {"a start 50 lines apart over 490 columns: 5.8 degrees", 0, 50, 10, 500, false},
        {"a start 17 lines apart: 1.99 degrees", 0, 17, 10, 500, true},
    };
    for (const Case& c : cases) {
        Profile first(300, -1), second(300, -1);
        for (long i = c.firstStart; i < 300; ++i)
            first[static_cast<std::size_t>(i)] = c.left;
        // The second profile counts from the base towards the left, so a right edge at 500 is
        // stored as 1000 - 500.
        for (long i = c.secondStart; i < 300; ++i)
            second[static_cast<std::size_t>(i)] = 1000 - c.right;
        // A slant other than (1, 0), so that a reset can be seen.
        tagPOINT slant{3, 1};
        final_slant_check_for_ridgel(first, second, 1000, 100, slant);
        EXPECT_EQ(slant.x == 1 && slant.y == 0, c.reset) << c.what;
    }
    // Without a single edge there is neither width nor start to judge by, and the slant has to
    // stay as it is.
    tagPOINT none{1, 0};
    Profile empty(10, -1);
    final_slant_check_for_ridgel(empty, empty, 1000, 100, none);
    EXPECT_EQ(none.x, 1);
}

TEST(FrameSlantHelpers, CornersFromTheSlantLines)
{
    const Profile first = {30, 24, 18, 12, 10, 16, 22, 28};
    const Profile second = {34, 40, 46, 52, 50, 44, 38, 32};
    const long idx1[4] = {0, 4, 4, 7}, idx2[4] = {0, 3, 3, 7};
    struct Case {
        long xres, yres;
        int32_t pt[4][2];
    } cases[] = {
        {200, 200, {{9, 3}, {47, 16}, {52, 3}, {14, -9}}},
        {200, 400, {{9, 1}, {47, 14}, {51, 0}, {13, -11}}},
    };
    for (const Case& c : cases) {
        tagPOINT pts[4]{};
        // The sides run along and across (3, 1) through (10, 4) and (52, 3). At equal resolutions
        // the second corner lies on x - 3y = -2 and 3x + y = 159; these meet at (47.5, 16.5),
        // which comes out as (47, 16). Corners may fall outside the profile, as the negative y
        // values show.
        get_points_core(first, second, idx1, idx2, c.xres, c.yres, tagPOINT{3, 1}, pts);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(pts[i].x, c.pt[i][0]) << c.yres << " " << i;
            EXPECT_EQ(pts[i].y, c.pt[i][1]) << c.yres << " " << i;
        }
    }
    // Values of five digits times a five-digit slant need more than 32 bits.
    const Profile wide = {30000, 30000}, wide2 = {32000, 32000};
    const long w[4] = {0, 0, 1, 1};
    tagPOINT pts[4]{};
    // 32000 x 99999 is 3,199,968,000, already past the largest signed 32-bit value of
    // 2,147,483,647.
    get_points_core(wide, wide2, w, w, 100, 100, tagPOINT{99999, 12345}, pts);
    const int32_t want[4][2] = {{29999, 1}, {31969, 244}, {32000, 0}, {30030, -243}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pts[i].x, want[i][0]) << i;
        EXPECT_EQ(pts[i].y, want[i][1]) << i;
    }
}

// ---- through the entry ----

struct Frame {
    std::vector<int32_t> first, second;
    tagDETECTSLANTSIZEEX_FROMFRAME rec{};

    Frame(std::vector<int32_t> a, std::vector<int32_t> b, long kind = DETECTSLANTSIZEEX_PROFILE_PLAIN)
        : first(std::move(a)), second(std::move(b))
    {
        rec.head.cbsize = sizeof rec;
        rec.head.detectorType = DETECTSLANTSIZEEX_TYPE_FROMFRAME;
        rec.head.command = DETECTSLANTSIZEEX_CMD_PAGE;
        rec.head.resultFlags = 7;
        rec.profileKind = kind;
        // Taken from the first profile alone, so the second must be at least as long.
        rec.profileLength = static_cast<long>(first.size());
        rec.firstProfile = first.data();
        rec.secondProfile = second.data();
    }
    // Releases the detector after refused runs too, because the handle is kept when a command is
    // refused.
    ~Frame() { ReleaseSlantSizeExHandle(&rec.head); }
    long run(long xdpi = 200, long ydpi = 200)
    {
        // The image carries no pixels, only resolutions. Its size must be set, since the
        // resolutions of a record that is too short are not read.
        tagQORIMAGEINFO img{};
        img.ulSize = sizeof img;
        img.lXResolution = xdpi;
        img.lYResolution = ydpi;
        return DetectSlantAndSizeEx(&img, &rec.head);
    }
};

TEST(FrameSlantEntry, ParallelProfilesGiveTheRectangle)
{
    Frame f(std::vector<int32_t>(400, 50), std::vector<int32_t>(400, 150));
    ASSERT_EQ(f.run(), 0);
    EXPECT_EQ(f.rec.head.slantVector.x, 1);
    EXPECT_EQ(f.rec.head.slantVector.y, 0);
    EXPECT_EQ(f.rec.head.rectXY.cx, 50);
    EXPECT_EQ(f.rec.head.rectXY.cy, 0);
    // Both edge columns belong to the page: 150 - 50 + 1. The height counts the lines in the same
    // way.
    EXPECT_EQ(f.rec.head.rectSize.cx, 101);
    EXPECT_EQ(f.rec.head.rectSize.cy, 400);
    // Slant x > y: left-top is P0 = (L, B).
    EXPECT_EQ(f.rec.head.leftTop.x, 50);
    EXPECT_EQ(f.rec.head.leftTop.y, 399);
    EXPECT_EQ(f.rec.head.rightBottom.x, 150);
    EXPECT_EQ(f.rec.head.rightBottom.y, 0);
    EXPECT_NE(f.rec.head.handle, nullptr);
}

TEST(FrameSlantEntry, ProfilesWithoutEdgesGiveNoSlant)
{
    Frame f(std::vector<int32_t>(50, -1), std::vector<int32_t>(50, -1));
    // Profiles without an edge are no error: the call succeeds and reports no slant.
    ASSERT_EQ(f.run(), 0);
    EXPECT_EQ(f.rec.head.slantVector.x, 1);
    EXPECT_EQ(f.rec.head.slantVector.y, 0);
    Frame one(std::vector<int32_t>{5}, std::vector<int32_t>{9});
    ASSERT_EQ(one.run(), 0);
    EXPECT_EQ(one.rec.head.slantVector.x, 1);
    EXPECT_EQ(one.rec.head.rectSize.cy, 1);
}

TEST(FrameSlantEntry, TransposedKindTurnsTheResultBack)
{
    Frame f(std::vector<int32_t>(400, 50), std::vector<int32_t>(400, 150), DETECTSLANTSIZEEX_PROFILE_TRANSPOSED);
    ASSERT_EQ(f.run(), 0);
    // The same profiles as in the plain test, with x and y exchanged throughout: the slant (1, 0)
    // becomes (0, 1), the corner (50, 0) becomes (0, 50) and the size 101 x 400 becomes 400 x 101.
    EXPECT_EQ(f.rec.head.slantVector.x, 0);
    EXPECT_EQ(f.rec.head.slantVector.y, 1);
    EXPECT_EQ(f.rec.head.rectXY.cx, 0);
    EXPECT_EQ(f.rec.head.rectXY.cy, 50);
    EXPECT_EQ(f.rec.head.rectSize.cx, 400);
    EXPECT_EQ(f.rec.head.rectSize.cy, 101);
}

TEST(FrameSlantEntry, NoResultBitsWritesNothingNew)
{
    Frame f(std::vector<int32_t>(400, 50), std::vector<int32_t>(400, 150));
    // 0x10 shares no bit with the 7 that the other tests ask for, so the call succeeds but leaves
    // the old slant of (7, 7).
    f.rec.head.resultFlags = 0x10;
    f.rec.head.slantVector = tagPOINT{7, 7};
    ASSERT_EQ(f.run(), 0);
    EXPECT_EQ(f.rec.head.slantVector.x, 7);
}

TEST(FrameSlantEntry, BandsAreRefusedAndTheDetectorStays)
{
    Frame f(std::vector<int32_t>(4, 50), std::vector<int32_t>(4, 150));
    // The profiles always describe a whole page, so the commands that feed a page in bands are
    // refused.
    for (long cmd : {DETECTSLANTSIZEEX_CMD_MID, DETECTSLANTSIZEEX_CMD_FIRST, DETECTSLANTSIZEEX_CMD_LAST}) {
        f.rec.head.command = cmd;
        EXPECT_EQ(f.run(), 87) << cmd;
        EXPECT_NE(f.rec.head.handle, nullptr) << "made by the first command, kept until release";
    }
    // After this the handle is null, and the destructor of f calls the release once more on it.
    f.rec.head.command = DETECTSLANTSIZEEX_CMD_RELEASE;
    EXPECT_EQ(f.run(), 0);
    EXPECT_EQ(f.rec.head.handle, nullptr);
}

TEST(FrameSlantEntry, RefusedInput)
{
    const std::vector<int32_t> ok(40, 50), ok2(40, 150);
    std::vector<int32_t> big = ok;
    // The profile type could hold 40000, but values have to fit in 16 signed bits, so at most
    // 32767.
    big[3] = 40000;
    struct Case {
        const char* what;
        // Applied after the constructor has filled the record, so each case spoils just one thing
        // in a record that would otherwise be accepted.
        void (*change)(tagDETECTSLANTSIZEEX_FROMFRAME&);
        std::vector<int32_t> first;
        // 120 answers an unknown profile kind and 87 the other refusals. Fields beyond cbsize
        // count as zero: a record cut to its head has kind 0 and gets 120 although its profiles
        // are missing as well, so the kind is looked at first. A record longer than known is
        // accepted.
        long xdpi, ydpi, rc;
    } cases[] = {
        {"kind 31", [](tagDETECTSLANTSIZEEX_FROMFRAME& r) { r.profileKind = 31; }, ok, 200, 200, 120},
        {"null first", [](tagDETECTSLANTSIZEEX_FROMFRAME& r) { r.firstProfile = nullptr; }, ok, 200, 200, 87},
        {"null second", [](tagDETECTSLANTSIZEEX_FROMFRAME& r) { r.secondProfile = nullptr; }, ok, 200, 200, 87},
        {"length 0", [](tagDETECTSLANTSIZEEX_FROMFRAME& r) { r.profileLength = 0; }, ok, 200, 200, 87},
        {"length -5", [](tagDETECTSLANTSIZEEX_FROMFRAME& r) { r.profileLength = -5; }, ok, 200, 200, 87},
        {"x resolution 0", [](tagDETECTSLANTSIZEEX_FROMFRAME&) {}, ok, 0, 200, 87},
        {"y resolution 32768", [](tagDETECTSLANTSIZEEX_FROMFRAME&) {}, ok, 200, 32768, 87},
        {"a value beyond 16 bits", [](tagDETECTSLANTSIZEEX_FROMFRAME&) {}, big, 200, 200, 87},
        {"one word short: no second profile",
         [](tagDETECTSLANTSIZEEX_FROMFRAME& r) { r.head.cbsize = sizeof r - sizeof(void*); }, ok, 200, 200, 87},
        {"head only: kind 0", [](tagDETECTSLANTSIZEEX_FROMFRAME& r) { r.head.cbsize = sizeof r.head; }, ok, 200, 200,
         120},
        {"one word long", [](tagDETECTSLANTSIZEEX_FROMFRAME& r) { r.head.cbsize = sizeof r + sizeof(long); }, ok, 200,
         200, 0},
    };
    for (const Case& c : cases) {
        Frame f(c.first, ok2);
        c.change(f.rec);
        EXPECT_EQ(f.run(c.xdpi, c.ydpi), c.rc) << c.what;
    }
    EXPECT_EQ(DetectSlantAndSizeEx(nullptr, nullptr), 87);
}

TEST(FrameSlantEntry, ResolutionsFromPreparation)
{
    CDetectSlantAndSize_FromFrame d;
    EXPECT_EQ(d.m_lXResolution, 100);
    tagQORIMAGEINFO img{};
    // One byte short is enough for the record to be ignored: the call still returns 0 and the
    // default of 100 stays, although 300 is set.
    img.ulSize = sizeof img - 1;
    img.lXResolution = 300;
    EXPECT_EQ(d.InitProc(&img, nullptr), 0);
    EXPECT_EQ(d.m_lXResolution, 100) << "a short image record is not read";
    img.ulSize = sizeof img;
    img.lYResolution = 150;
    EXPECT_EQ(d.InitProc(&img, nullptr), 0);
    EXPECT_EQ(d.m_lXResolution, 300);
    EXPECT_EQ(d.m_lYResolution, 150);
}

// ---- generated turned rectangles ----

struct Turned {
    std::vector<int32_t> left, right;
    double corner[4][2];
};

// A w x h pixel rectangle centred at (cx, cy), turned by deg: per line the
// leftmost and rightmost x of the rectangle on that line.
Turned MakeTurned(double w, double h, double cx, double cy, double deg, long lines)
{
    const double a = deg * M_PI / 180, c = std::cos(a), s = std::sin(a);
    Turned t;
    const double uv[4][2] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
    for (int k = 0; k < 4; ++k) {
        // The usual rotation about the centre. Its angle is the one that atan2 of the found slant
        // should give back.
        t.corner[k][0] = cx + uv[k][0] * c - uv[k][1] * s;
        t.corner[k][1] = cy + uv[k][0] * s + uv[k][1] * c;
    }
    t.left.assign(static_cast<std::size_t>(lines), -1);
    t.right.assign(static_cast<std::size_t>(lines), -1);
    for (long y = 0; y < lines; ++y) {
        // The limits start crossed over, so lo stays above hi on a line that no side meets, and
        // that line keeps its -1.
        double lo = 1e9, hi = -1e9;
        for (int k = 0; k < 4; ++k) {
            const double* p = t.corner[k];
            const double* q = t.corner[(k + 1) % 4];
            // Both ends are included, so a line that passes exactly through a corner still finds
            // it, whichever way the side runs.
            if ((p[1] <= y && q[1] >= y) || (q[1] <= y && p[1] >= y)) {
                // A level side would divide by zero, so its first corner is used; its other corner
                // is found through the next side.
                const double x = p[1] == q[1] ? p[0] : p[0] + (q[0] - p[0]) * (y - p[1]) / (q[1] - p[1]);
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
        }
        if (lo <= hi) {
            t.left[static_cast<std::size_t>(y)] = static_cast<int32_t>(std::lround(lo));
            t.right[static_cast<std::size_t>(y)] = static_cast<int32_t>(std::lround(hi));
        }
    }
    return t;
}

TEST(FrameSlantPages, TurnedRectanglesGiveTheirSlantAndCorners)
{
    const long dpi = 200;
    const double px = dpi / 25.4;
    for (double deg : {0.0, 1.0, 3.0, -2.0, 7.5}) {
        // At 200 dpi this is about 1181 x 1575 pixels. Turned by 7.5 degrees it still spans only
        // about 12 to 1388 across and 142 to 1858 down, so no edge becomes negative, which would
        // look like a missing one, and no corner is cut off by the 2000 lines.
        const Turned t = MakeTurned(150 * px, 200 * px, 700, 1000, deg, 2000);
        Frame f(t.left, t.right);
        ASSERT_EQ(f.run(dpi, dpi), 0) << deg;
        const tagPOINT sv = f.rec.head.slantVector;
        const double a = std::atan2(sv.y, sv.x) * 180 / M_PI;
        // The slant may be measured along either pair of sides. For a page turned by -2 degrees it
        // can come out as 88, and taking off 90 gives the same answer.
        const double found = a > 45 ? a - 90 : a;
        EXPECT_NEAR(found, deg, 0.5) << deg << ": slant " << sv.x << ", " << sv.y;
        const tagPOINT got[4] = {f.rec.head.leftTop, f.rec.head.rightTop, f.rec.head.rightBottom,
                                 f.rec.head.leftBottom};
        for (const tagPOINT& g : got) {
            double best = 1e9;
            for (const auto& c : t.corner)
                best = std::min(best, std::hypot(g.x - c[0], g.y - c[1]) / px);
            EXPECT_LT(best, 2.0) << deg << ": corner " << g.x << ", " << g.y;
        }
    }
}

} // namespace frame_slant_test
