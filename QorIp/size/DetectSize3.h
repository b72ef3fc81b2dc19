// Simplex size detector.  The page is fed band by band over a light
// platen; the line scanner keeps, per column, where the brightness changed
// in six ways.  After the last band the detector turns the shadow edge and
// the border edge of the paper into a slant, a bounding rectangle and four
// corner points, checks them for plausibility and falls back to the
// margin rectangle (or to the rectangle without slant) when a check fails.
//
// Calling order: Initialize, first, any number of mid, last, result; one
// object per page.  Values are pixels of the page image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "QorIp/size/CalcEdge3.h"
#include "QorIp/detect/DetectorImg.h"
#include "QorIp/QorIp.h"

class CDetectSize3 {
public:
    // Caller-filled; size must be sizeof(tagOPTION).
    struct tagOPTION {
        int32_t size;
        int32_t sensor1x; // paper sensors (pixels); any negative value
        int32_t sensor1y; // switches the sensor check off
        int32_t sensor2x;
        int32_t sensor2y;
        int32_t paperWidth;  // set for result; not read here
        int32_t paperLength; // set for result; 0 = not known
        int32_t bottomMargin;
        int32_t topMargin;
        int32_t leftMargin;
        int32_t rightMargin;
        int32_t lowThreshold;  // negative: 10; the low byte is used
        int32_t highThreshold; // negative: 50; the low byte is used
        int32_t inset;         // 0 or more replaces 1 mm
        int32_t lineDistance;  // below 1: 1.5 mm of lines
        int32_t runCap;        // below 1: 1.5 mm of lines
        int32_t darkLevel;     // below 1: 100
        int32_t flags;         // carried for the caller
        unsigned char shadowAtTop;
        unsigned char baseBack; // take the slant from the bottom edge
    };
    // P0..P3 and the slant as the detector labels them; left, bottom, right,
    // top of the paper.  size must be sizeof(tagDETECTSIZEINFO) for the
    // whole-image result.
    struct tagDETECTSIZEINFO {
        int32_t size;
        Qor::tagPOINT pt[4];
        Qor::tagPOINT slant;
        int32_t left;
        int32_t bottom;
        int32_t right;
        int32_t top;
    };

    static constexpr int kRows = CCalcEdge3::kRows;

    CDetectSize3();
    virtual ~CDetectSize3() = default;
    CDetectSize3(const CDetectSize3&) = delete;
    CDetectSize3& operator=(const CDetectSize3&) = delete;

    // 0; kDetectHrBadArg for a wrong option size, a resolution below 1 or a
    // negative width; kDetectHrNoMemory for width 0 or no memory.
    long Initialize(CImg::tagIMGSET& img, tagOPTION& option);
    long first(CImg::tagIMGSET& band) { return piece(band); }
    long mid(CImg::tagIMGSET& band) { return piece(band); }
    // An empty set (no pixels or no lines) closes the page and reads nothing.
    long last(CImg::tagIMGSET& band);
    // Scans every line of the band.  kDetectHrBadArg, nothing read, for a
    // band of another format or resolution than the page's, lines without
    // pixels, a line length shorter than the page's, or before Initialize.
    long piece(CImg::tagIMGSET& band);

    // Takes the paper size and margins from option and fills info.  0, or
    // kDetectHrBadArg before Initialize.
    virtual long result(tagDETECTSIZEINFO& info, tagOPTION& option);
    // Initialize, one band of the whole image, last, result.
    virtual long result(CImg::tagIMGSET& img, tagDETECTSIZEINFO& info, tagOPTION& option);

    bool IsTooLongPaper() const;

    // State after result, for tests.
    Qor::tagPOINT slantForTest() const { return m_slant; }
    const std::array<Qor::tagPOINT, 2>& candidatesForTest() const { return m_candidate; }
    bool confirmedForTest() const { return m_bConfirmed; }
    bool referenceIsTopForTest() const { return m_bRefTop; }
    std::vector<int32_t>& rowForTest(int i) { return m_EdgePoints[static_cast<std::size_t>(i)]; }
    long counter() const { return m_scanner.counter(); }
    // Pipeline steps, reachable for tests on hand-made rows.
    bool calc_slant_and_width_core(std::vector<int32_t>& row, bool top, Qor::tagPOINT& slant, int32_t& first,
                                   int32_t& last);
    void calc_slant_and_rect();
    void calc_points();
    void setRectForTest(int32_t left, int32_t bottom, int32_t right, int32_t top)
    {
        m_left = left;
        m_bottom = bottom;
        m_right = right;
        m_top = top;
    }
    void setSlantForTest(Qor::tagPOINT slant, bool confirmed, bool refTop)
    {
        m_slant = slant;
        m_bConfirmed = confirmed;
        m_bRefTop = refTop;
    }
    const std::array<Qor::tagPOINT, 4>& pointsForTest() const { return m_pt; }
    void setPointsForTest(const std::array<Qor::tagPOINT, 4>& p)
    {
        m_pt = p;
        m_q = {p[0], m_bRefTop ? p[3] : p[1], p[2]};
    }
    void make_result(tagDETECTSIZEINFO& info);

private:
    void revise_edge_data();
    void revise_resolution();
    void revise_shadow_edge_data();
    void revise_border_edge_data();
    void remove_noize();
    void edge_remove_from_bottom(std::vector<int32_t>& row);
    void calc_rect();
    void rect_top_bottom();
    void calc_intercept();
    void compare_points_result(const std::array<Qor::tagPOINT, 4>& a, std::array<Qor::tagPOINT, 4> b, int32_t len,
                               std::array<Qor::tagPOINT, 4>& out) const;
    void rect_points(std::array<Qor::tagPOINT, 4>& p, int32_t k) const;
    void revise_datas();
    void revise_result(tagDETECTSIZEINFO& info);
    bool check_inner_error(const tagDETECTSIZEINFO& info) const;
    int check_image_length(const tagDETECTSIZEINFO& info) const;
    bool check_sensor_pos(const tagDETECTSIZEINFO& info) const;
    int check_document_line() const;
    void roll_back_result(tagDETECTSIZEINFO& info) const;
    void roll_back_slant_result(tagDETECTSIZEINFO& info) const;

    // Hooks between the steps for diagnostic output; quiet in this build.
    void write_original_image() {}
    void dump_edge() {}
    void write_side_edge() {}
    void dump_edge2() {}
    void write_side_edge2() {}
    void write_original_image_with_result() {}
    void write_rct() {}
    void write_compare_image() {}
    void write_result() {}

    int topRow() const;
    int bottomRow() const;
    int32_t n() const { return m_option.lineDistance; }
    // Page lines as lines of the working resolution, in which the rows are
    // kept until the result goes back to the page's.
    int64_t workLines(int64_t v) const { return m_input.ydpi > 0 ? v * m_work.ydpi / m_input.ydpi : v; }

    int32_t m_lTenMm = 118;
    int32_t m_lInset = 25;
    CImg::tagIMGSET m_input{};
    CImg::tagIMGSET m_work{};
    Qor::tagPOINT m_slant{};
    std::array<Qor::tagPOINT, 2> m_candidate{};
    int32_t m_left = 0;
    int32_t m_bottom = 0;
    int32_t m_right = 0;
    int32_t m_top = 0;
    std::array<Qor::tagPOINT, 4> m_pt{};
    bool m_bConfirmed = false;
    bool m_bRefTop = false;
    std::array<std::vector<int32_t>, kRows> m_EdgePoints;
    int32_t* m_pRows[kRows] = {};
    tagOPTION m_option{};
    CCalcEdge3 m_scanner;
    std::array<Qor::tagPOINT, 3> m_q{};
    CImg::tagIMGSET m_img{};
    long m_lPageSync = 0; // bytes per line the scanner keeps of each line
};

static_assert(sizeof(CDetectSize3::tagOPTION) == 76, "option record is 76 bytes");
static_assert(sizeof(CDetectSize3::tagDETECTSIZEINFO) == 60, "result record is 60 bytes");
